// The animation library's allocator: a reference-counted IAllocator that
// serves small requests from a pool of fixed-size block classes and passes
// everything else to the game heap.
//
// The pool has 16 classes of 4, 8, ..., 64 bytes over one buffer (tag
// "Animation::Vorn5"); the pool record itself has the tag
// "Animation::Vorn5::SOA". Classes follow each other in the buffer in
// increasing size, each free block's first word links to the next free block
// of its class. The counts: 1400 blocks of 16 bytes, 300 of 20, 1005 of 24,
// 87 of 56 and 49 of 64, none of the other sizes.
//
// Alloc (size, request list): 0 bytes count as 4; a size up to 64 is rounded
// up to a multiple of 4 and taken from its class's free list. A request list
// that asks for an alignment (code 2) which the class's next block misses is
// served by an aligned heap block instead. Larger sizes and empty lists go to
// MEM_alloc (tag "Animation::Vorn5"); a heap failure gives null. Without a
// pool (its record or buffer could not be had) every request goes to the heap.
// Free (block, info): null is ignored; a block inside the buffer goes back to
// its class, any other to MEM_free. AddRef and Release return the new count;
// Release destroys the allocator at 0 and clears the process-wide instance.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/iallocator.h"

namespace Animation {

class Vorn5SoaAllocator : public IAllocator {
 public:
  static constexpr int kClasses = 16;
  static constexpr uint32_t kMaxPooled = 64;

  void* Alloc(size_t size, const uint32_t* options) override;
  void Free(void* block, uintptr_t info) override;
  int AddRef() override;
  int Release() override;
  ~Vorn5SoaAllocator() override;

  // Class of a block inside the buffer: 1..16 (class n holds 4 n bytes).
  int ClassOf(const void* block) const;
  // Whether the block lies in the pool's buffer.
  bool InPool(const void* block) const;
  // Free blocks of the class of 4 n bytes.
  uint32_t FreeCount(int n) const;
  bool HasPool() const { return pool_ != nullptr; }

  // The process-wide instance (null when none lives).
  static Vorn5SoaAllocator* Instance();

 private:
  friend IAllocator* GetVorn5SoaAllocator(const uint32_t* query);
  struct Pool;
  Vorn5SoaAllocator();
  void* HeapAlloc(uint32_t size, uint32_t alignment);

  int32_t count_ = 0;
  Pool* pool_ = nullptr;
};

// The provider's operation: creates the instance on the first call (from the
// game allocator, 16-byte aligned, empty tag) and returns it with a reference
// added; the query is ignored. Null when the game allocator cannot give the
// object.
IAllocator* GetVorn5SoaAllocator(const uint32_t* query);

// The provider object handed to VornCore::SetAllocator: its Alloc is
// GetVorn5SoaAllocator; it holds nothing and frees nothing.
IAllocator* Vorn5SoaAllocatorProvider();

// The library's secondary hooks (VornCore::SetContainerHooks): Alloc and Free
// of the instance, asking for 16-byte alignment (containers keep native
// records). Without an instance, allocation takes a heap block and a free
// gives a heap block back (one inside the pool of an instance that has gone
// went with that pool).
void* Vorn5HookAlloc(uint32_t bytes, const char* tag);
void Vorn5HookFree(void* block, uint32_t bytes);

// Installs the allocator as the graphics library's (VornCore::SetAllocator
// with the provider) and its hooks as the library's container hooks, as the
// animation system does when it starts the library; RemoveLibraryAllocator
// restores the game heap and the default hooks and drops the library's
// reference, which destroys the allocator and its pool. Blocks the library
// took through the allocator must be freed before it is removed.
void InstallLibraryAllocator();
void RemoveLibraryAllocator();

}  // namespace Animation
