// String tables: blocks of names that arrive with loaded data and join the
// string pool in place, without copying.
//
// A table is a 4-byte aligned block (all offsets from its start, little-endian):
//
//   0   32-bit signed  number of records
//   4   32-bit         size of the block in bytes
//   8   32-bit         not read
//   12  32-bit signed  slot number (written at load)
//   16  32-bit         key by which data blocks name the table
//   20  32-bit signed  references into the table's records (0 when stored)
//   24  32-bit         head of the duplicate list (written at load)
//   28  1 byte         not read
//   29  records
//
// A record is its slot byte, 4 link bytes (written at load), the text, a
// zero byte and a pad byte when the next record would begin at an even
// offset: records begin at odd offsets, so their entries (3 bytes in front)
// lie at even addresses. Handles into a loaded table count on the table's
// reference word, and a table is unloaded only when no handle points into
// it. Up to 256 tables are loaded at once, each in its own slot.
//
// The block must stay where it is and below 2 GiB from load to unload.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/data/interned.h"

namespace VORN {

// A loaded (or loadable) table block; only ever used through its address.
struct StringTable {
  StringTable() = delete;
  // Where a name lies in the table: the handle's distance from the block's
  // start when it points inside the block, else the offset of the text of a
  // duplicate record with the same text; 0 when neither holds.
  static uint32_t OffsetOf(const StringTable* table, const String& handle);
};

constexpr size_t kStringTableHeaderSize = 29;
constexpr int kStringTableSlots = 256;

// Loads the table held in the first `available` bytes at the address.
// kStatusTableSlotsFull when 256 tables are loaded; kStatusTableLoaded when
// its slot number names a slot that holds this very table;
// kStatusTableMalformed when the block is not 4-byte aligned or does not end
// below 2 GiB, its count or size do not fit the available bytes, a record or
// its text runs past the stored size, or the stored reference count is not 0
// (nothing is written then). Otherwise the table takes the lowest empty
// slot, and each record joins the pool, or, when its text is pooled already
// (also by an earlier record), goes on the table's duplicate list.
// kStatusOk.
int LoadStringTable(StringTable* table, size_t available);
// kStatusTableReferenced while handles point into the table;
// kStatusTableNotLoaded when its slot number does not name a slot holding
// it. Otherwise the slot is emptied, the slot number set to 0 and the
// table's pooled records leave the pool; kStatusOk.
int UnloadStringTable(StringTable* table);
// The loaded table with the key, scanning slots 0 to 255: kStatusOk and
// the table, or kStatusTableNotFound and null.
int FindStringTable(uint32_t key, StringTable** table);
// Number of loaded tables.
int LoadedStringTables();

// Calls visit(offset of the record, text) for every record of a block of
// `available` bytes; false (after no call) when the block is malformed in
// any of the ways LoadStringTable refuses, the stored reference count and
// address aside. A null visit only checks.
bool WalkStringTable(const uint8_t* block, size_t available, void (*visit)(void* user, uint32_t offset, const char* text),
                     void* user);

}  // namespace VORN
