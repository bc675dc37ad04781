// Allocation counters: how many blocks global new, malloc and the tagged
// heaps (MEM_alloc and its kin) have handed out since start-up.
//
// Tests and tools read them around a stretch of work to show that it
// allocates nothing (the match ticks after kick-off). The new and heap
// counts are kept by every program; the malloc count only by programs that
// link the counting malloc (platform/malloccount/malloccount.cpp: the match
// tests and tools/matchrun), and never in sanitizer builds, whose own malloc
// must stay in place. Relaxed atomic counts: any thread may allocate.
#pragma once

#include <atomic>
#include <cstdint>

struct AllocCounts {
  uint64_t news;
  uint64_t mallocs;
  uint64_t memAllocs;
  bool operator==(const AllocCounts&) const = default;
};

extern std::atomic<uint64_t> ALLOC_newCount;
extern std::atomic<uint64_t> ALLOC_mallocCount;
extern std::atomic<uint64_t> ALLOC_memAllocCount;

inline AllocCounts ALLOC_counts() {
  return {ALLOC_newCount.load(std::memory_order_relaxed), ALLOC_mallocCount.load(std::memory_order_relaxed),
          ALLOC_memAllocCount.load(std::memory_order_relaxed)};
}
// True when the program counts malloc calls.
bool ALLOC_countsMalloc();
