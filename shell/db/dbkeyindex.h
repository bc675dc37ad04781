// A hash index on the first key of an image record block: where the run of
// records with a given first key begins.
//
// The page store builds one for a remembered table that it holds whole and
// whose first keys are in order, once the table has been searched by its
// first key a few times. For keys in order, the first record of a key's run
// is exactly the lower bound a search would find, so the index changes
// which records are read, never the answer; a block with keys out of order
// (a damaged image) gets no index and keeps its searches, which answer the
// same whole or paged.
//
// Each slot is one 32-bit word: the run's first record + 1 in the upper 24
// bits, whether the run is that one record in bit 7, and 7 bits of the
// key's hash below (0: an empty slot). A slot whose tag matches is
// confirmed by reading the record's own key, which a lookup reads next
// anyway; a run of one record needs no read of the key after it. Slots
// are probed linearly and filled to at most 80 %, so that a table of 50,000
// distinct keys takes 65,536 slots (256 KB).
#pragma once

#include <cstddef>
#include <cstdint>

class DbKeyIndex {
 public:
  // At most this many slots (1 MB): a larger table keeps its searches.
  static constexpr int kMaxSlots = 1 << 18;
  // Records at most (the index of a record must fit 24 bits).
  static constexpr int kMaxRecords = (1 << 24) - 2;

  DbKeyIndex() = default;
  DbKeyIndex(const DbKeyIndex&) = delete;
  DbKeyIndex& operator=(const DbKeyIndex&) = delete;
  ~DbKeyIndex() { Free(); }

  // Indexes count records whose first keys are the little-endian words at
  // keys, keys + stride, ... (all of them readable). False, and no index,
  // when the keys are out of order, there are too many distinct keys or
  // records, or no block could be had from the current allocator.
  bool Build(const uint8_t* keys, size_t stride, int count);
  void Free();
  bool IsBuilt() const { return slots_ != nullptr; }
  // The records built over.
  int Count() const { return count_; }
  // The slots' size in bytes (0 when not built).
  size_t Bytes() const { return slots_ ? (static_cast<size_t>(mask_) + 1) * sizeof(uint32_t) : 0; }

  // The first record whose key is value, or -1 when no record has it;
  // key(i) reads record i's first key (i below the count built over).
  // *single tells whether that record is the only one with the key.
  template <class KeyFn>
  int Find(int32_t value, const KeyFn& key, bool* single) const {
    const uint64_t h = Hash(value);
    const uint32_t tag = Tag(h);
    for (uint32_t at = static_cast<uint32_t>(h >> shift_);; at = (at + 1) & mask_) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return -1;
      if ((slot & kTagMask) != tag) continue;
      const int record = static_cast<int>(slot >> 8) - 1;
      if (record < count_ && key(record) == value) {
        *single = (slot & kSingle) != 0;
        return record;
      }
    }
  }

 private:
  static constexpr uint32_t kSingle = 0x80, kTagMask = 0x7F;
  static uint64_t Hash(int32_t value) {
    return static_cast<uint64_t>(static_cast<uint32_t>(value)) * 0x9E3779B97F4A7C15ull;
  }
  static uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) & kTagMask; }

  uint32_t* slots_ = nullptr;  // a power of two of them, at least one empty
  uint32_t mask_ = 0;
  int shift_ = 64;  // 64 - log2(slots)
  int count_ = 0;
};
