// Entry headers and chains of the string pool, shared by the pool and the
// string tables (not for other callers). Entries are addressed by their
// header's address; every field is read and written byte by byte, because a
// table record's entry is only 2-byte aligned and its count words belong to
// the bytes in front of the record.
#pragma once

#include <cstdint>

#include "platform/byteorder.h"

namespace VORN::pool {

// Handles and links are addresses in 31 bits.
constexpr uintptr_t kAddressLimit = uintptr_t{1} << 31;

inline uint8_t* EntryOf(uint32_t textWord) { return reinterpret_cast<uint8_t*>(uintptr_t{textWord} - 8); }
inline char* TextOf(uint8_t* entry) { return reinterpret_cast<char*>(entry + 8); }
inline uint32_t WordOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

inline uint8_t* Next(const uint8_t* entry) {
  const uint32_t a = BYTES_getle16(entry + 4);
  const uint32_t b = BYTES_getle16(entry + 6);
  return reinterpret_cast<uint8_t*>(uintptr_t{(a << 16) | ((b & 0x7FFF) << 1)});
}
inline bool TableFlag(const uint8_t* entry) { return (BYTES_getle16(entry + 6) & 0x8000) != 0; }
inline void SetLink(uint8_t* entry, const uint8_t* next, bool tableFlag) {
  const uint32_t a = WordOf(next);
  BYTES_putle16(entry + 4, a >> 16);
  BYTES_putle16(entry + 6, ((a >> 1) & 0x7FFF) | (tableFlag ? 0x8000 : 0));
}
inline uint32_t Count(const uint8_t* entry) {
  return static_cast<uint32_t>(BYTES_getle16(entry)) << 16 | BYTES_getle16(entry + 2);
}
inline void SetCount(uint8_t* entry, uint32_t count) {
  BYTES_putle16(entry, count >> 16);
  BYTES_putle16(entry + 2, count & 0xFFFF);
}
// A table record's slot number: the upper byte of the low count word.
inline uint8_t SlotOf(const uint8_t* entry) { return entry[3]; }

// The first pooled entry with the text, null when there is none.
uint8_t* Find(const char* text);
// Links the entry behind its chain's tail (its own link becomes 0, its flag
// is kept).
void Append(uint8_t* entry);
// Unhooks the first entry of the chain with the entry's text.
void Unlink(uint8_t* entry);
// Entries in every chain.
int CountAll();

// The loaded table in a slot, null when the slot is empty (stringtable.cpp).
uint8_t* TableInSlot(uint8_t slot);

}  // namespace VORN::pool
