/*
 * Loads name tables into the string pool in place, takes them out again and looks them up by key
 * or by handle. Walk is the single reader of the record layout: it first checks a block without
 * touching it, then serves the loading, unloading and listing passes. Loading gives the table a
 * slot and sorts its records into pooled entries, marked by the table flag, and duplicates,
 * chained from the header. Unloading relies on that flag. The slot array and its count are shared
 * by these functions without locking.
 */
#include "vorn/data/stringtable.h"

#include <cstring>

#include "vorn/data/pool_internal.h"

namespace VORN {

namespace {

uint8_t* g_slots[kStringTableSlots];
// Equals the number of non-null slots; loading and unloading change both together.
int g_loaded = 0;

constexpr size_t kSmallestRecord = 6;  // slot byte, 4 link bytes, the zero

// Walks the records of a block of `available` bytes, calling visit(offset,
// text) for each; false as soon as the block does not hold together.
template <typename Visit>
bool Walk(const uint8_t* b, size_t available, Visit&& visit) {
  if (!b || available < kStringTableHeaderSize) return false;
  const int32_t count = static_cast<int32_t>(BYTES_getle32(b));
  const uint32_t size = BYTES_getle32(b + 4);
  if (size < kStringTableHeaderSize || size > available) return false;
  // Dividing avoids an overflowing product and bounds the loop. A size of 41 leaves 12 bytes, so
  // at most 2 records.
  if (count < 0 || static_cast<size_t>(count) > (size - kStringTableHeaderSize) / kSmallestRecord) return false;
  size_t offset = kStringTableHeaderSize;
  for (int32_t i = 0; i < count; ++i) {
    // The first test keeps the unsigned subtraction from wrapping, since the pad step can move the
    // offset past the size.
    if (offset >= size || size - offset < kSmallestRecord) return false;
    const uint8_t* text = b + offset + 5;
    const void* zero = std::memchr(text, 0, size - offset - 5);
    if (!zero) return false;
    visit(static_cast<uint32_t>(offset), reinterpret_cast<const char*>(text));
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(zero) - b) + 1;
    // With "ab" at offset 29 the text begins at 34, its zero is at 36 and the next record at 37.
    // With "abc" the end is 38, so the next begins at 39.
    if ((end & 1) == 0) ++end;  // the pad byte: every record begins at an odd offset
    offset = end;
  }
  return true;
}

// Walk visits records before it can meet a bad one, so callers that must not act on a malformed
// block run this empty pass first.
bool HoldsTogether(const uint8_t* b, size_t available) {
  return Walk(b, available, [](uint32_t, const char*) {});
}

}  // namespace

namespace pool {
uint8_t* TableInSlot(uint8_t slot) { return g_slots[slot]; }
}  // namespace pool

int LoadStringTable(StringTable* table, size_t available) {
  auto* b = reinterpret_cast<uint8_t*>(table);
  if (g_loaded == kStringTableSlots) return kStatusTableSlotsFull;
  if (b && available >= kStringTableHeaderSize) {
    const int32_t slot = static_cast<int32_t>(BYTES_getle32(b + 12));
    // The stored number may be left over from anywhere, so only the slot's pointer proves that the
    // table is loaded.
    if (slot >= 0 && slot < kStringTableSlots && g_slots[slot] == b) return kStatusTableLoaded;
  }
  const uintptr_t address = reinterpret_cast<uintptr_t>(b);
  if (address % 4 != 0 || !HoldsTogether(b, available)) return kStatusTableMalformed;
  if (address + BYTES_getle32(b + 4) > pool::kAddressLimit || BYTES_getle32(b + 20) != 0)
    return kStatusTableMalformed;

  // The check for full slots above guarantees that this search ends.
  int slot = 0;
  while (g_slots[slot]) ++slot;
  g_slots[slot] = b;
  ++g_loaded;
  BYTES_putle32(b + 12, static_cast<uint32_t>(slot));
  uint8_t* duplicates = nullptr;
  Walk(b, available, [&](uint32_t offset, const char* text) {
    uint8_t* record = b + offset;
    // The entry begins 3 bytes early, so its text lands at entry + 8 and the slot byte at entry +
    // 3. For the first record that is 26, 34 and 29. The 3 bytes in front belong to other data;
    // SetLink writes only entry + 4 to entry + 7.
    uint8_t* entry = record - 3;
    record[0] = static_cast<uint8_t>(slot);
    if (pool::Find(text)) {
      // Pushed to the front with a clear flag, so the list runs from the last duplicate to the
      // first and ends at link 0.
      pool::SetLink(entry, duplicates, false);
      duplicates = entry;
    } else {
      // The flag is set before Append, which keeps it.
      pool::SetLink(entry, nullptr, true);
      pool::Append(entry);
    }
  });
  BYTES_putle32(b + 24, pool::WordOf(duplicates));
  return kStatusOk;
}

int UnloadStringTable(StringTable* table) {
  auto* b = reinterpret_cast<uint8_t*>(table);
  if (!b) return kStatusTableNotLoaded;
  if (BYTES_getle32(b + 20) != 0) return kStatusTableReferenced;
  const int32_t slot = static_cast<int32_t>(BYTES_getle32(b + 12));
  if (slot < 0 || slot >= kStringTableSlots || g_slots[slot] != b) return kStatusTableNotLoaded;
  g_slots[slot] = nullptr;
  --g_loaded;
  BYTES_putle32(b + 12, 0);
  Walk(b, BYTES_getle32(b + 4), [&](uint32_t offset, const char*) {
    uint8_t* entry = b + offset - 3;
    // Unlink searches by text, so calling it for a duplicate would unhook whichever entry is
    // pooled under that text.
    if (pool::TableFlag(entry)) pool::Unlink(entry);
  });
  return kStatusOk;
}

int FindStringTable(uint32_t key, StringTable** table) {
  // When several tables share a key, the lowest slot wins.
  for (uint8_t* b : g_slots) {
    if (b && BYTES_getle32(b + 16) == key) {
      if (table) *table = reinterpret_cast<StringTable*>(b);
      return kStatusOk;
    }
  }
  if (table) *table = nullptr;
  return kStatusTableNotFound;
}

int LoadedStringTables() { return g_loaded; }

uint32_t StringTable::OffsetOf(const StringTable* table, const String& handle) {
  const auto* b = reinterpret_cast<const uint8_t*>(table);
  if (!b || handle.IsNull()) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(b);
  const uintptr_t at = handle.Word();
  const uint32_t size = BYTES_getle32(b + 4);
  // A handle's word is the address of its text, so this is a text offset, at least 34 for a
  // record; 0 is therefore free to mean not found.
  if (at >= start && at - start < size) return static_cast<uint32_t>(at - start);
  // The duplicate list holds at most every record once.
  int32_t left = static_cast<int32_t>(BYTES_getle32(b));
  for (uint8_t* e = reinterpret_cast<uint8_t*>(uintptr_t{BYTES_getle32(b + 24)}); e && left > 0;
       e = pool::Next(e), --left)
    if (std::strcmp(pool::TextOf(e), handle.Text()) == 0)
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pool::TextOf(e)) - start);
  return 0;
}

bool WalkStringTable(const uint8_t* block, size_t available, void (*visit)(void* user, uint32_t offset, const char* text),
                     void* user) {
  // Checking the whole block first ensures that no visit happens for a malformed one.
  if (!HoldsTogether(block, available)) return false;
  if (!visit) return true;
  Walk(block, available, [&](uint32_t offset, const char* text) { visit(user, offset, text); });
  return true;
}

}  // namespace VORN
