// The cache of generated programs: up to 256 keys, each in a fixed slot
// whose program the back end keeps. A key beyond the capacity takes the
// slot of the least recently used key (the first time this happens a line
// goes to standard error). Lookups allocate nothing.
#pragma once

#include <cstdint>

#include "os/gpu/ffp/key.h"

namespace gpu::ffp {

class ProgramCache {
 public:
  static constexpr int kCapacity = 256;

  // The slot holding `key`, marked as just used, or -1.
  int Find(const Key& key, uint64_t hash);
  // A slot for a key Find did not hold: a free one, else the least recently
  // used one (*evicted true: the back end drops that slot's program first).
  int Insert(const Key& key, uint64_t hash, bool* evicted);
  void Clear();
  int Size() const { return size_; }
  const Key& KeyAt(int slot) const { return entries_[slot].key; }
  uint64_t Evictions() const { return evictions_; }

 private:
  struct Entry {
    Key key;
    uint64_t hash;
    uint64_t lastUse;
    bool live;
  };
  Entry entries_[kCapacity] = {};
  int size_ = 0;
  int last_ = -1;  // the slot of the last lookup
  uint64_t clock_ = 0;
  uint64_t evictions_ = 0;
  bool warned_ = false;
};

}  // namespace gpu::ffp
