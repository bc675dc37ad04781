// Global operator new and delete.
//
// While the main heap runs, every form goes through the game allocator, so an
// object made with new is a block of the default heap tagged "unnamed block".
// Before start-up and after shut-down the C library serves them. Release asks
// who owns the address: a live heap gets the block back, the C library gets
// its own, and a block of a main heap that has been shut down is let be (its
// mapping stays, the process is on its way out).
#include <cstdlib>
#include <new>

#include "platform/alloccount.h"
#include "platform/allocator.h"
#include "platform/memory.h"

// Referenced by the link options of the platform library, so that these
// definitions join every program that links it.
extern "C" {
int kivo_globalnew_anchor = 0;
}

namespace {

void* TryAllocate(std::size_t size) {
  ALLOC_newCount.fetch_add(1, std::memory_order_relaxed);
  if (KivoAllocator* allocator = NUVEL_gameallocator()) return allocator->Alloc(size);
  return std::malloc(size ? size : 1);
}

void* TryAllocateAligned(std::size_t size, std::align_val_t alignment) {
  ALLOC_newCount.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(alignment);
  if (KivoAllocator* allocator = NUVEL_gameallocator())
    return allocator->AllocAligned("unnamed block", size, 0, a, 0);
  if (a < sizeof(void*)) a = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, a, size ? size : 1) != 0) return nullptr;
  return p;
}

void* Allocate(std::size_t size) {
  if (void* p = TryAllocate(size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (void* p = TryAllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}

void Release(void* p) noexcept {
  if (!p) return;
  switch (MEM_addressowner(p)) {
    case MEMOWNER_HEAP:
      MEM_free(p);  // what the game allocator's Free does
      break;
    case MEMOWNER_RETIRED:
      break;
    case MEMOWNER_CLIBRARY:
      std::free(p);
      break;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return TryAllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return TryAllocateAligned(size, a);
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
