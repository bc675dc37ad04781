/*
 * Finds generated programs by key and picks the slot for a new one. Both lookups and inserts
 * advance one counter and stamp the slot with it, so lastUse orders the slots by age. Insert does
 * not look for duplicates: call it only after Find has returned -1 for the same key and hash.
 */
#include "os/gpu/ffp/cache.h"

#include <cstdio>

namespace gpu::ffp {

int ProgramCache::Find(const Key& key, uint64_t hash) {
  ++clock_;
  if (last_ >= 0 && entries_[last_].live && entries_[last_].hash == hash && SameKey(entries_[last_].key, key)) {
    entries_[last_].lastUse = clock_;
    return last_;
  }
  for (int i = 0; i < size_; ++i) {
    Entry& e = entries_[i];
    if (e.live && e.hash == hash && SameKey(e.key, key)) {
      e.lastUse = clock_;
      last_ = i;
      return i;
    }
  }
  return -1;
}

int ProgramCache::Insert(const Key& key, uint64_t hash, bool* evicted) {
  ++clock_;
  int slot = -1;
  *evicted = false;
  if (size_ < kCapacity) {
    slot = size_++;
  } else {
    // Stamps are unique, so the smallest lastUse names exactly one slot, the one idle longest.
    slot = 0;
    for (int i = 1; i < kCapacity; ++i) {
      if (entries_[i].lastUse < entries_[slot].lastUse) slot = i;
    }
    *evicted = true;
    ++evictions_;
    if (!warned_) {
      std::fprintf(stderr, "gpu: more than %d fixed-function programs in use; the least recently used ones are "
                   "dropped and made again when needed\n", kCapacity);
      warned_ = true;
    }
  }
  Entry& e = entries_[slot];
  e.key = key;
  e.hash = hash;
  e.lastUse = clock_;
  e.live = true;
  last_ = slot;
  return slot;
}

void ProgramCache::Clear() {
  for (Entry& e : entries_) e.live = false;
  size_ = 0;
  last_ = -1;
}

}  // namespace gpu::ffp
