// Relocatable trees of 16-byte records inside loaded data.
//
// A node: id, flags, item count and a link to its array, which holds the
// child nodes first and the items right after them. Flags: bit 1 the link is
// an offset in 16-byte units from the node (else a 32-bit address), bit 3 the
// items are sorted by id, bit 4 the children are sorted by id, bits 5 to 31
// the number of children. An item: id, flags (bit 1: its data link is a byte
// offset from the item, else a 32-bit address), a word the program does not
// read, and the data link.
//
// Fixed-up links are 32-bit addresses, so the data must lie below 2 GiB (the
// game heaps do). The links come from files: Fixup checks every one of them
// against the loaded data before it rewrites anything.
#pragma once

#include <cstddef>
#include <cstdint>

struct RelocItem {
  uint32_t id;
  uint32_t flags;
  uint32_t reserved;
  uint32_t data;

  // The item's data, whichever form its link has.
  static void* Data(RelocItem* item);
};

struct RelocNode {
  uint32_t id;
  uint32_t flags;
  uint32_t itemcount;
  uint32_t link;

  static constexpr uint32_t kRelative = 1u << 1;
  static constexpr uint32_t kItemsSorted = 1u << 3;
  static constexpr uint32_t kChildrenSorted = 1u << 4;

  static uint32_t ChildCount(const RelocNode* node) { return node->flags >> 5; }
  // The array's address (children first, then items); null when there is none.
  static RelocNode* Children(RelocNode* node);
  static RelocItem* Items(RelocNode* node);
  // The child with the id: with bit 4 by binary search (the first of equal
  // ids), else the first found by a scan. When none, the address just past the
  // last child (null when the node has no array).
  static RelocNode* FindChild(RelocNode* node, uint32_t id);
  // The same over the items, binary search with bit 3.
  static RelocItem* FindItem(RelocNode* node, uint32_t id);
  // Checks the tree against the loaded data [data, data + size): every node,
  // array and item link must lie inside it. Then, when the flag is set, turns
  // every self-relative link of the tree into an address and clears the bits,
  // in place (so a tree is fixed up once). Returns the tree, or null (and
  // changes nothing) when the tree is malformed.
  static RelocNode* Fixup(RelocNode* node, int flag, const void* data, size_t size);
};

static_assert(sizeof(RelocNode) == 16 && sizeof(RelocItem) == 16, "relocatable records are 16 bytes");
