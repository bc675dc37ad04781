// VORN::FixedPool: slots of one size handed out from chunks.
//
// A chunk is one block from the data side's front end (VornCore::Alloc, at
// the pool's alignment, below 2 GiB), laid out as
//
//   +0   previous chunk         (32-bit address, 0 for the first)
//   +4   next chunk             (32-bit address, 0 for the last)
//   +8   free slots             (count)
//   +12  free-slot stack        (32-bit address of the first stack word)
//   +16  first slot             (32-bit address)
//   +20  the stack: one 32-bit slot address per slot
//   then the slots, from the first multiple of the alignment past the stack
//
// with the sizes
//
//   slot  = element size + (alignment - element size mod alignment)
//   chunk = elements x slot + (elements x 4 + 20)
//           - ((elements x 4 + 20) mod alignment) + alignment
//
// (an element size that is a multiple of the alignment gets one alignment
// unit more, and so does the header). Alloc takes the last free slot of the
// first chunk that has one; when none has, a new chunk is appended after the
// last one. Free pushes the slot back on its chunk's stack and frees the
// chunk once all its slots are free. Main thread only.
#pragma once

#include <cstdint>

namespace VORN {

constexpr int kStatusPoolChunkZero = -283;     // zero elements per chunk
constexpr int kStatusNodePoolInUse = -284;     // the node pool holds chunks
constexpr int kStatusGroupPoolInUse = -285;    // the group pool holds chunks

class FixedPool {
 public:
  // No chunk is allocated until the first Alloc, so pools can be static
  // objects built before the program's heaps exist.
  constexpr FixedPool(uint32_t elementSize, uint32_t elementsPerChunk, uint32_t alignment, const char* name)
      : elementSize_(elementSize), elements_(elementsPerChunk), alignment_(alignment), name_(name) {}
  // Frees every chunk that is left.
  ~FixedPool() { FreeAll(); }
  FixedPool(const FixedPool&) = delete;
  FixedPool& operator=(const FixedPool&) = delete;

  static uint32_t SlotSizeFor(uint32_t elementSize, uint32_t alignment) {
    return elementSize + (alignment - elementSize % alignment);
  }
  static uint32_t HeaderSizeFor(uint32_t elements, uint32_t alignment) {
    const uint32_t header = elements * 4 + 20;
    return header - header % alignment + alignment;
  }
  static uint32_t ChunkSizeFor(uint32_t elementSize, uint32_t elements, uint32_t alignment) {
    return elements * SlotSizeFor(elementSize, alignment) + HeaderSizeFor(elements, alignment);
  }

  // A slot, or null when a new chunk is needed and cannot be had.
  void* Alloc();
  // Returns a slot of this pool (nothing for null or an address that lies
  // in no chunk of the pool).
  void Free(void* slot);
  // Frees every chunk, whatever its slots hold.
  void FreeAll();

  // The number of elements in chunks made from now on; refused (0) while the
  // pool holds chunks or for 0. 1.
  int SetElementsPerChunk(uint32_t elements);

  uint32_t SlotSize() const { return SlotSizeFor(elementSize_, alignment_); }
  uint32_t ChunkSize() const { return ChunkSizeFor(elementSize_, elements_, alignment_); }
  uint32_t ElementsPerChunk() const { return elements_; }
  uint32_t Alignment() const { return alignment_; }
  bool HasChunks() const { return first_ != 0; }
  int32_t ChunkCount() const;
  // Slots handed out and not yet returned.
  int32_t InUse() const;
  // The chunk address (32 bits) of the i-th chunk in list order, 0 past the
  // end.
  uint32_t ChunkAt(int32_t i) const;

 private:
  uint32_t elementSize_;
  uint32_t elements_;
  uint32_t alignment_;
  const char* name_;
  uint32_t first_ = 0;  // address of the first chunk
};

// The evaluation graph's pools (static objects of the library): groups,
// nodes, dirty-list cells and connection cells.
FixedPool& GraphGroupPool();
FixedPool& GraphNodePool();
FixedPool& GraphDirtyCellPool();
FixedPool& GraphConnectionPool();

// The elements per chunk of the node and group pools: 1; -283 for 0; -284
// (nodes) or -285 (groups) while the pool holds chunks.
int SetNodePoolChunk(uint32_t elements);
int SetGroupPoolChunk(uint32_t elements);

}  // namespace VORN
