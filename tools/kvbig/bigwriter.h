// Writer of BIG archives and their ".bh" header files, and the small file
// helpers the archive tools share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvbig {

using Bytes = std::vector<uint8_t>;

struct Member {
  std::string name;  // "/"-separated
  Bytes data;        // as stored (packed or not)
  bool packed = false;
};

struct Options {
  int kind = 2;       // 1: 0xC0 0xFB, 2: "BIGF", 3: "BIG" + width digit
  int width = 4;      // field width of kind 3 (1 to 8)
  bool pack = false;  // pack members that get smaller and unpack in place
};

// The one rule of the archive tools for "packed": a member is a packed
// member when it is a whole LZ block (header 0x10 or 0x11, 0xFB) that unpacks
// to at least one byte in place, in its unpacked size + 16 bytes, as the
// loader unpacks it. Returns the unpacked size, 0 for anything else.
size_t PackedMemberSize(const uint8_t* data, size_t size);

// Packs the members as the options say (Member::packed tells which were).
void PackMembers(std::vector<Member>* members, const Options& options);

// Lays out the archive image; false with a message when the kind's fields
// cannot hold the offsets, sizes or header length.
bool WriteArchive(const std::vector<Member>& members, const Options& options, Bytes* image,
                  std::string* error);

// The ".bh" header file for an archive image: one row (offset, size) per
// directory entry, in directory order.
bool WriteBigHeader(const Bytes& image, Bytes* header, std::string* error);

// The ".bh" path beside an archive path ("x/y.big" -> "x/y.bh").
std::string BigHeaderPath(const std::string& archive);

bool ReadFile(const std::string& path, Bytes* out);
bool WriteFile(const std::string& path, const Bytes& data);
// Every regular file below the folder, as sorted "/"-separated relative
// paths.
bool ListFolder(const std::string& folder, std::vector<std::string>* out, std::string* error);
// True for a member name that stays inside the folder it is extracted to:
// relative, no "." or ".." components, no "\" or empty components.
bool SafeMemberName(const std::string& name);

}  // namespace kvbig
