// The first-key hash index of an image record block.
#include "shell/db/dbkeyindex.h"

#include <cstring>

#include "shell/db/dbmemory.h"

namespace {
int32_t KeyAt(const uint8_t* keys, size_t stride, int i) {
  int32_t key;
  std::memcpy(&key, keys + static_cast<size_t>(i) * stride, 4);  // little-endian
  return key;
}
}  // namespace

bool DbKeyIndex::Build(const uint8_t* keys, size_t stride, int count) {
  // Dropped first, so a failed build leaves no index rather than a stale one.
  Free();
  if (!keys || count <= 0 || count > kMaxRecords) return false;
  // In order, and how many runs: an index of keys out of order would answer
  // otherwise than the searches do.
  int runs = 1;
  for (int i = 1; i < count; ++i) {
    const int32_t before = KeyAt(keys, stride, i - 1), key = KeyAt(keys, stride, i);
    if (key < before) return false;
    runs += key != before;
  }
  // Doubles until the runs fill at most four fifths: 12 runs fit 16 slots (60 <= 64), 13 need 32
  // (65 > 64). The slots left empty end the probing in Find.
  uint32_t slots = 16;
  while (static_cast<uint64_t>(runs) * 5 > static_cast<uint64_t>(slots) * 4) slots *= 2;
  if (slots > static_cast<uint32_t>(kMaxSlots)) return false;
  auto* block = static_cast<uint32_t*>(dbmem::AllocTagged(slots * sizeof(uint32_t)));
  if (!block) return false;
  std::memset(block, 0, slots * sizeof(uint32_t));
  slots_ = block;
  mask_ = slots - 1;
  // The hash's top bits pick the slot: 16 slots give a shift of 60, leaving 4 bits.
  shift_ = 64 - __builtin_ctz(slots);
  count_ = count;
  for (int i = 0; i < count; ++i) {
    const int32_t key = KeyAt(keys, stride, i);
    if (i > 0 && key == KeyAt(keys, stride, i - 1)) continue;
    const uint64_t h = Hash(key);
    uint32_t at = static_cast<uint32_t>(h >> shift_);
    while (slots_[at] != 0) at = (at + 1) & mask_;
    const bool single = i + 1 == count || KeyAt(keys, stride, i + 1) != key;
    // The + 1 keeps record 0 from looking like an empty slot: alone in its run with tag 5, it is
    // stored as 0x185.
    slots_[at] = static_cast<uint32_t>(i + 1) << 8 | (single ? kSingle : 0) | Tag(h);
  }
  return true;
}

void DbKeyIndex::Free() {
  dbmem::FreeTagged(slots_);
  slots_ = nullptr;
  mask_ = 0;
  shift_ = 64;
  count_ = 0;
}
