// The reference-counted allocator interface that library code allocates
// through: Alloc, Free, AddRef, Release and the destructor, in that order.
#pragma once

#include <cstddef>
#include <cstdint>

class IAllocator {
 public:
  // size bytes; the options record (three words) may be null.
  virtual void* Alloc(size_t size, const uint32_t* options) = 0;
  // Releases a block of this allocator; info is 0 or the block's size.
  virtual void Free(void* block, uintptr_t info) = 0;
  // Both return the count as it was before the call.
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual ~IAllocator() = default;
};
