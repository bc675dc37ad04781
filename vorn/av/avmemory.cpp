// Memory of the audio and video player.
#include "vorn/av/avmemory.h"

#include <cstdlib>

namespace {

void* DefaultAlloc(const char*, size_t size, int, int alignment, int) {
  if (alignment < static_cast<int>(sizeof(void*))) alignment = sizeof(void*);
  // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become 32, and
  // an empty request gets one unit.
  const size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}
void DefaultFree(void* block) { std::free(block); }

AvAllocFn g_alloc = DefaultAlloc;
AvFreeFn g_free = DefaultFree;

}  // namespace

void AV_sethooks(AvAllocFn allocate, AvFreeFn release) {
  // The hooks change as a pair, but a block still held goes to whichever release is installed when
  // it is freed.
  if (allocate == nullptr || release == nullptr) {
    g_alloc = DefaultAlloc;
    g_free = DefaultFree;
  } else {
    g_alloc = allocate;
    g_free = release;
  }
}

void* AV_alloc(const char* tag, size_t size, int alignment) { return g_alloc(tag, size, 0, alignment, 0); }

void AV_free(void* block) {
  if (block != nullptr) g_free(block);
}
