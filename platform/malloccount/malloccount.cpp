// The counting malloc: every malloc, calloc and realloc of the program counts
// itself in ALLOC_mallocCount before the C library serves it. Linked only
// into the programs that check for allocations (see platform/alloccount.h);
// sanitizer builds keep their own allocator and count nothing.
#include <cstddef>

#include "platform/alloccount.h"

#if !defined(KIVO_SANITIZED)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size) {
  ALLOC_mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ALLOC_mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  ALLOC_mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
}
bool ALLOC_countsMalloc() { return true; }
#else
bool ALLOC_countsMalloc() { return false; }
#endif
