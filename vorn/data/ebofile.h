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

#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"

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
constexpr uint32_t kFirstDerivedAt = 60;
constexpr uint32_t kPrevDerivedAt = 64;
constexpr uint32_t kParentAt = 68;
constexpr uint32_t kObjectPositionAt = 72;
constexpr uint32_t kSearchTextAt = 76;
constexpr uint32_t kSearchIndexAt = 92;

constexpr uint32_t kObjectSize = 20;
constexpr uint32_t kGroupSize = 16;
constexpr uint32_t kImportSize = 24;
constexpr uint32_t kExportSize = 12;

}  // namespace VORN::Ebo


namespace VORN {

class String;
class TypeDatabase;

constexpr int kStatusExportSearch = -242;  // the export at the search position has another name
constexpr int kStatusExportIndex = -244;   // no such export
constexpr int kStatusImportIndex = -245;   // no such import

// The header of a block, field by field; the accessors read a fixed block
// (or a stored one: they never change data, only the export search state).
struct EboFile {
  uint32_t magic;
  uint32_t version;
  uint32_t size;
  uint16_t storedSwapped;
  uint16_t swapped;
  uint32_t objects;
  uint32_t typeNames;
  uint32_t imports;
  uint32_t exports;
  uint32_t strings;
  uint16_t objectCount;
  uint16_t typeNameCount;
  uint16_t importCount;
  uint16_t exportCount;
  uint16_t stringCount;
  uint16_t unused;
  Ptr32<TypeDatabase> database;
  Ptr32<EboFile> nextFixed;
  Ptr32<EboFile> prevFixed;
  Ptr32<EboFile> firstDerived;  // in a derived block: the parent's next derived block
  Ptr32<EboFile> prevDerived;
  Ptr32<EboFile> parent;
  uint32_t objectPosition;
  Ptr32<const char> searchText;  // the interned name searched (no reference held)
  uint32_t searchReserved[3];
  uint16_t searchIndex;
  uint16_t searchPad;

  // The text at a string offset: in the inline area, or in the loaded string
  // table keyed by the word at 32, or "StringTableNotLoaded"; null for
  // offset 0 or one outside the strings.
  const char* GetString(uint32_t offset) const;
  // The i-th type name, null for a bad index.
  const char* GetTypeName(uint32_t i) const;
  // The creator's two values of object i: 1, or -250.
  int GetObjectInfo(uint32_t i, uint32_t* value1, uint32_t* value2) const;
  // Import i: its name, asset word (odd id or string offset), field count
  // and field-offset list: 1, or -245.
  int GetImport(uint32_t i, const char** name, uint32_t* asset, uint32_t* fields, const uint32_t** list) const;
  // Export i: its name, asset word and the exported object: 1, or -244.
  int GetExport(uint32_t i, const char** name, uint32_t* asset, void** object) const;
  // The first export with the name (its address; null when none); the search
  // state is kept in the header for FindNextExport and CheckExport.
  void* FindExport(const String& name);
  void* FindNextExport();
  // 1 when the export at the search position still has the searched name,
  // else -242.
  int CheckExport() const;

  // Derived blocks: the object record that holds the address (in this fixed
  // block) copied as a block of its own (128-byte aligned, stored form, not
  // fixed), with the header, the type-name table, the imports whose fields
  // lie in the object and the exports into it; linked at the front of this
  // block's derived list. Its pointers become offsets into the copy, or
  // with bit 31 set into this block; its strings are this block's. Null
  // when the block is not fixed, the address lies in no object or no memory
  // is left.
  EboFile* Extract(const void* address);
  // Unlinks a derived block from its parent and frees it: 1; 0 for a block
  // without a parent or one still fixed.
  static int ReleaseDerived(EboFile* derived);

  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(EboFile) == Ebo::kHeaderSize);
static_assert(offsetof(EboFile, stringCount) == Ebo::kStringCountAt);
static_assert(offsetof(EboFile, database) == Ebo::kDatabaseAt);
static_assert(offsetof(EboFile, parent) == Ebo::kParentAt);
static_assert(offsetof(EboFile, objectPosition) == Ebo::kObjectPositionAt);
static_assert(offsetof(EboFile, searchText) == Ebo::kSearchTextAt);
static_assert(offsetof(EboFile, searchIndex) == Ebo::kSearchIndexAt);

}  // namespace VORN
