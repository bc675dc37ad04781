// The stored layout of a data block (an "EBO" file: animation data,
// skeletons, evaluator graphs, AI data), as the type database fixes it up.
// Little-endian; offsets in bytes from the block's start; the block lies at
// a multiple of 128. Run-time words hold 32-bit addresses (every block lies
// in the game heaps, below 2 GiB).
//
// Header (96 bytes):
//   0  magic "EBO\0"          4  version 17            8  size of the block
//   12 16 bits: 1 when the writer stored 16- and 32-bit values byte-swapped
//   14 16 bits: 1 while they are still swapped (the first fix-up swaps them)
//   16 first object record    20 type-name table (objects end here)
//   24 import records         28 export records
//   32 inline string area, or the key of the string table holding the
//      strings when the count at 44 is 0
//   36 objects  38 type names  40 imports  42 exports  44 inline strings
//      (16 bits each)
//   48 run time: the type database that fixed the block
//   52, 56 run time: next and previous fixed block of that database
//   60, 64 run time: derived blocks (next, previous)
//   68 run time: parent block of a derived block   72 its object's position
//   76..95 run time: export search state
//
// Object record (20 bytes, then its groups and data; records follow each
// other up to the type-name table): 0 bit 0 plain; 2 16-bit group count;
// 4 offset from the record to its first group; 8, 12 the creator's values;
// 16 the record's whole size.
// Element group (16 bytes): 0 bit 0 plain; 2 16-bit type index; 4 element
// count; 8 stride; 12 offset from the group to its first element.
// Type-name table: one string offset per name.
// Import record (24 bytes): 0, 4 run time: previous and next import waiting
// on the same symbol; 8 name (string offset); 12 asset name (odd id, string
// offset or 0); 16 offset from the record to its field-offset list; 20 field
// count. Each field offset (from the import record) names a 32-bit field
// that receives the symbol's address.
// Export record (12 bytes): name, asset name, offset from the record to the
// exported object.
// Inline string area: a 4-byte word, then zero-terminated strings, each
// starting at an even offset; a string offset counts from the area's start
// (the first string is at 4; 0 is no string).
#pragma once

#include <cstdint>

namespace VORN::Ebo {

constexpr uint32_t kMagic = 0x004F4245;
constexpr uint32_t kVersion = 17;
constexpr uint32_t kAlignment = 128;
constexpr uint32_t kHeaderSize = 96;

constexpr uint32_t kMagicAt = 0;
constexpr uint32_t kVersionAt = 4;
constexpr uint32_t kSizeAt = 8;
constexpr uint32_t kStoredSwappedAt = 12;
constexpr uint32_t kSwappedAt = 14;
constexpr uint32_t kObjectsAt = 16;
constexpr uint32_t kTypeNamesAt = 20;
constexpr uint32_t kImportsAt = 24;
constexpr uint32_t kExportsAt = 28;
constexpr uint32_t kStringsAt = 32;
constexpr uint32_t kObjectCountAt = 36;
constexpr uint32_t kTypeNameCountAt = 38;
constexpr uint32_t kImportCountAt = 40;
constexpr uint32_t kExportCountAt = 42;
constexpr uint32_t kStringCountAt = 44;
constexpr uint32_t kDatabaseAt = 48;
constexpr uint32_t kNextFixedAt = 52;
constexpr uint32_t kPrevFixedAt = 56;
constexpr uint32_t kParentAt = 68;

constexpr uint32_t kObjectSize = 20;
constexpr uint32_t kGroupSize = 16;
constexpr uint32_t kImportSize = 24;
constexpr uint32_t kExportSize = 12;

}  // namespace VORN::Ebo
