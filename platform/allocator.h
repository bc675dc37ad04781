// Allocator objects, the memory-system singleton and memory tags.
//
// Global operator new and delete, and library code that takes an allocator,
// allocate through these objects; every allocation ends in MEM_alloc or
// MEM_allocaligned and every release in MEM_free, which finds the heap from the
// block header, so a block may be released through any allocator.
#pragma once

#include <cstddef>
#include <cstdint>

class KivoAllocator;

class Allocator {
 public:
  Allocator() = default;
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;
  virtual ~Allocator();

  virtual void* Alloc(const char* tag, size_t size, uint32_t flags) = 0;
  virtual void* Alloc(const char* tag, size_t size);  // flags DefaultFlags(0)
  virtual void* Alloc(size_t size);                   // tag "unnamed block", flags DefaultFlags(0)
  virtual void Free(void* block) = 0;
  virtual bool IsReady() = 0;  // always true
  virtual uint32_t LargestFree() = 0;
  virtual uint32_t TotalFree() = 0;
  // The word at that index of the default-flags table {0, 0x100, 0x400}:
  // default, from the top, large alignment.
  virtual uint32_t DefaultFlags(int index) = 0;
  // The allocator pointer held by the NuvelMemory singleton, null before start-up.
  virtual KivoAllocator** AllocatorSlot() = 0;

 protected:
  uintptr_t memoryBlock_ = 0;  // the block a heap of the allocator's own lies on
};

class HeapAllocator : public Allocator {
 public:
  HeapAllocator() = default;
  // Destroys a heap of its own (heap word not 0) and releases the block it lay on.
  ~HeapAllocator() override;

  void* Alloc(const char* tag, size_t size, uint32_t flags) override;
  using Allocator::Alloc;
  void Free(void* block) override;
  bool IsReady() override { return true; }
  uint32_t LargestFree() override;
  uint32_t TotalFree() override;
  uint32_t DefaultFlags(int index) override;
  KivoAllocator** AllocatorSlot() override;

  // Gives the allocator a heap of its own: the heap word (index and options)
  // is or-ed into every allocation; the block is the one the heap lies on.
  void AttachHeap(uint32_t heapWord, void* block);
  uint32_t HeapWord() const { return heapWord_; }

 protected:
  uint32_t heapWord_ = 0;
};

// The game allocator: heap word 0, so allocations go to the heap named by the
// caller's flags, flags 0 to the default heap.
class KivoAllocator : public HeapAllocator {
 public:
  void Free(void* block) override;  // nothing for null
  void* AllocAligned(const char* tag, size_t size, uint32_t flags, size_t alignment, size_t offset);
};

// The memory-system singleton: created by Startup once the main heap exists
// and alive until exit.
class NuvelMemory {
 public:
  explicit NuvelMemory(KivoAllocator* allocator) : allocator_(allocator) {}
  NuvelMemory(const NuvelMemory&) = delete;
  NuvelMemory& operator=(const NuvelMemory&) = delete;
  virtual bool CheckAllHeaps();
  virtual ~NuvelMemory();

  // Creates the main heap with the whole budget, then the singleton and its
  // KivoAllocator. False when the budget cannot be mapped.
  static bool Startup(size_t budget);
  // The singleton, null before start-up and after the main heap has gone.
  static NuvelMemory* Instance();
  KivoAllocator* GetAllocator() const { return allocator_; }
  KivoAllocator** AllocatorSlot() { return &allocator_; }

 private:
  KivoAllocator* allocator_;
};

// The game allocator, null before start-up.
KivoAllocator* NUVEL_gameallocator();

// Tagged allocation callbacks (tag, size, flags) handed to other modules. A tag
// without "::" gets the component prefix, one with "::" is used as it is, a
// null tag counts as empty; the built tag is cut to 127 characters.
void* MEM_allocsystemfile(const char* tag, size_t size, uint32_t flags);  // "SYSTEM::FILE::"
// Aligned so that the block's byte at offset starts an alignment boundary.
void* MEM_allocsystemfilealigned(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags);
void* MEM_allocsgsm(const char* tag, size_t size, uint32_t flags);        // "SGSM::SHAPE::"
void* MEM_allocsgsmshape(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags);

// Sorts a tag into a category for the memory log: "GLOBALNEW::Unnamed block of
// memory" for null; else "<category>::<tag>" when a table row's text occurs in
// the tag, the tag itself when it holds "::", else "GLOBALNEW::<tag>". Cut to
// the buffer. Returns the buffer.
char* GLOBALNEW_makename(const char* tag, char* buffer, size_t bufferSize);
