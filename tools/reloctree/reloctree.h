// Writer of relocatable trees (the 16-byte node and item records the
// platform's RelocNode reads), from a tree in memory or from its text form,
// and a printer of a written tree through the reader's own fix-up.
// The layout is described in docs/formats/reloc-tree.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reloctree {

struct Item {
  uint32_t id = 0;
  std::vector<uint8_t> data;
};

struct Node {
  uint32_t id = 0;
  bool sorted = false;  // children and items stored in id order, both sorted bits set
  bool instance = false;  // flag bit 0: the id's low 16 bits are an instance number
  std::vector<Node> children;
  std::vector<Item> items;
};

// The id of up to four characters, the first in the most significant byte,
// short names padded with zero bytes ("DA" is 0x44410000).
uint32_t IdFromChars(const std::string& chars);

// The tree as the file's bytes: the root node first, every node's array
// (children, then items) after it, then the items' data, each 4-aligned.
std::vector<uint8_t> Write(const Node& root);

// Reads the text form (see the format document). File names are relative
// to base_dir. False, with a message naming the line, when the text is bad.
bool Parse(const std::string& text, const std::string& base_dir, Node* root, std::string* error);

// Prints the tree in [data, data + size) as the text form (data as bytes),
// after fixing it up with RelocNode::Fixup on a copy placed below 2 GiB.
// False, with a message, when the reader refuses the tree.
bool Dump(const uint8_t* data, size_t size, std::string* out, std::string* error);

}  // namespace reloctree
