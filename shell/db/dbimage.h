// The layout of a database image and the read-only operations on it.
//
// An image is a heap of 32-bit little-endian words addressed by handles;
// every structure is reached from the root directory at offset 0:
//
//   DbDirectory     word 3: handle of the perfect hash of the table names;
//                   word 4 + i: handle of the record block of table i
//   DbPerfectHash   seed 1, seed 2, size, then size displacement values
//   DbRecordBlock   record count, handle of the table header, then records
//   DbTableHeader   name, attribute-name hash, record size, the counts of
//                   int, float, string and packed attributes, the packed
//                   ranges (minimum, maximum), then one name per attribute
//   DbString        16-bit length, then the bytes (no terminator)
//
// Records are fixed-size and sorted by their int (key) attributes. Packed
// attributes follow the 32-bit words: each takes DB_bitsFor(maximum -
// minimum) bits, most significant bit first, and stores value - minimum.
//
// All reads go through the current page store and are checked against the
// image: a damaged image reads as absent tables and attributes and zero
// values, never outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/db/dbhandle.h"

// Attribute kinds.
enum DbKind {
  DB_KIND_INT = 0,
  DB_KIND_FLOAT = 1,
  DB_KIND_STRING = 2,
  DB_KIND_PACKED = 3,
  DB_KIND_ABSENT = 4,
};

// h + delta, or DB_NOHANDLE when the offset leaves the handle's 26 bits.
// Inline: every field read of every record passes here.
inline DbHandle DB_offsetHandle(DbHandle h, int64_t delta) {
  if (h == DB_NOHANDLE) return DB_NOHANDLE;
  const int64_t offset = static_cast<int64_t>(h & DB_OFFSETMASK) + delta;
  if (offset < 0 || offset > static_cast<int64_t>(DB_OFFSETMASK)) return DB_NOHANDLE;
  return (h & ~DB_OFFSETMASK) | static_cast<DbHandle>(offset);
}

struct DbPerfectHash {
  DbHandle handle;

  // (length xor h) mod size, with h = seed + 128 x first character, then
  // h = (h x 1000003) xor c for every character (signed 8-bit, sign-extended),
  // all on unsigned 32-bit values. A size of 0 gives 0.
  static uint32_t HashName(const char* name, uint32_t seed, uint32_t size);
  // g[HashName(name, seed 1)] + g[HashName(name, seed 2)]; -1 when the hash
  // is empty or cannot be read. Callers check the range.
  int32_t Lookup(const char* name) const;
};

struct DbString {
  DbHandle handle;

  int GetLength() const;  // -1 when unreadable
  // Same length, same bytes.
  bool Equals(const char* text) const;
  // Copies the text (cut to capacity - 1 bytes) with a terminator; returns
  // its full length, or -1 (and an empty text) when unreadable.
  int CopyTo(char* destination, int capacity) const;
};

struct DbPackedRange {
  int32_t minimum;
  int32_t maximum;
  int GetWidth() const {
    return DB_bitsFor(static_cast<int32_t>(static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum)));
  }
};

struct DbAttribute {
  int32_t byteOffset;
  int32_t bitOffset;  // 0-7, from the most significant bit
  int32_t width;
  int32_t minimum;
  int32_t maximum;
  int32_t kind;

  static DbAttribute Absent() { return {-1, -1, -1, -1, -1, DB_KIND_ABSENT}; }
  bool IsAbsent() const { return kind == DB_KIND_ABSENT; }
  // The value of this attribute in a record (0 for an absent attribute or an
  // unreadable record).
  int32_t Decode(DbHandle record) const;
  static int32_t DecodeBits(DbHandle record, int32_t byteOffset, int32_t bitOffset, int32_t width,
                            int32_t minimum);
};

struct DbTableHeader {
  DbHandle handle;

  DbHandle GetName() const;
  int GetRecordSize() const;
  int GetKindCount(int kind) const;
  int GetAttributeCount() const;
  DbPackedRange GetPackedRange(int k) const;
  DbHandle GetAttributeName(int a) const;
  int FindAttribute(const char* name) const;
  // FindAttribute and GetAttributeByIndex in one, remembered per header and
  // name by the current page store: the index (or -1, with an absent
  // attribute).
  int LookupAttribute(const char* name, DbAttribute* attribute) const;
  DbAttribute GetAttributeByIndex(int a) const;
  DbAttribute GetAttribute(const char* name) const;
  int GetAttributeKind(const char* name) const;
  // The counts are sane, the header lies inside the image and the record
  // size holds every attribute.
  bool IsValid() const;
};

struct DbRecordBlock {
  DbHandle handle;

  int GetCount() const;
  DbHandle GetHeader() const;
  int GetRecordSize() const;
  // Record i, or -1 when i is outside the block.
  DbHandle GetRecord(int i) const;
  int IndexOf(DbHandle record) const;
  // Record i, or -1 when it is an image record that the table's overlay hides.
  DbHandle GetLiveRecord(int i) const;
  // The records lie inside the image (or the overlay buffer).
  bool IsValid() const;
};

struct DbTableLayout;

// The root directory of the current engine's image.
struct DbDirectory {
  static constexpr DbHandle kRoot = 0;
  // The table's place and layout (its name confirmed against its header,
  // header and record block checked), or null. Good until the next lookup.
  static const DbTableLayout* FindLayout(const char* name);
  // The same for a name of known length (strlen(name)), remembered or not
  // without a library call.
  static const DbTableLayout* FindLayout(const char* name, size_t length);
  // Index of the table (its name confirmed against its header), or -1.
  static int FindTable(const char* name);
  static DbHandle GetBlock(const char* name);
  // Word 4 + index, unchecked against names; -1 when unreadable.
  static DbHandle GetBlockAt(int index);
};
