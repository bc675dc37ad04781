// The data side's allocation front end.
//
// Strings, data objects, containers, graphs and types take all their memory
// through VornCore::Alloc and VornCore::Free. With no allocator installed the
// blocks come from the game heap (never the C library's): each carries a
// 4-byte header word in front of the returned address, 0 for a plain block and
// 1 for an aligned one, and every address lies below 2 GiB so that a 32-bit
// word can name it. The animation system installs an allocator of its own
// through a provider handshake (SetAllocator); from then on every request goes
// to it with a request list of {code, value, next} nodes:
//
//   1 name (address of the tag text)   2 alignment in bytes
//   4 detailed request (value 1)       5 source file (address of the text)
//   6 source line
//
// Each function builds its list in its own order (see below); the list and
// the texts it names live in the front end's statics, so every word is a
// 32-bit address. Containers allocate through a second pair of hooks.
//
// Every free passes the size that was allocated; the front end keeps the
// signed count of bytes in use. A block must be freed while the allocator it
// came from (or none, for the game heap) is installed. Main thread only.
#pragma once

#include <cstdint>

#include "platform/iallocator.h"
#include "platform/ptr32.h"

namespace VornCore {

// One node of a request list. An IAllocator's options argument points at the
// first node's three words; the next word is 0 at the end.
struct AllocAttribute {
  uint32_t code;
  uint32_t value;
  Ptr32<const AllocAttribute> next;
};
static_assert(sizeof(AllocAttribute) == 12);

constexpr uint32_t kAttrName = 1;
constexpr uint32_t kAttrAlignment = 2;
constexpr uint32_t kAttrDetailed = 4;
constexpr uint32_t kAttrFile = 5;
constexpr uint32_t kAttrLine = 6;

// The request list an IAllocator receives, as nodes (null for none).
inline const AllocAttribute* AttributesOf(const uint32_t* options) {
  return reinterpret_cast<const AllocAttribute*>(options);
}

// Asks the provider once, through Alloc(1, list) with the list
// {0x1000003: 1} -> {0x1000004: 1} -> {0x1000002: 0} -> {0x1000001: 16}, for
// the allocator the library uses from then on (the provider returns it with a
// reference taken for the library). The current allocator is released first;
// a null provider, or a provider that answers null, leaves the library on
// the game heap.
void SetAllocator(IAllocator* provider);
// Releases the current allocator, clears it and clears the detailed flag.
void ResetAllocator();
IAllocator* GetAllocator();

// size bytes at the alignment. Game heap: FallbackAlignedAlloc. Allocator:
// (1: name) -> (2: alignment); detailed (flag 1 or the detailed flag set):
// (4: 1) -> (1: name) -> (2: alignment). Null when no memory is left.
void* Alloc(uint32_t size, uint32_t alignment, const char* name, int flag);
// The same without alignment. Game heap: FallbackAlloc. Lists (1: name), or
// (4: 1) -> (1: name).
void* AllocNamed(uint32_t size, const char* name, int flag);
// Tag "file(line)", cut to 255 characters. Game heap: FallbackAlloc. Lists
// (6: line) -> (5: file) -> (1: tag), or (4: 1) -> (5: file) -> (6: line) ->
// (1: tag).
void* AllocTagged(uint32_t size, const char* file, int line, int flag);
// AllocTagged with the alignment node added at the end of the list; game
// heap: FallbackAlignedAlloc.
void* AllocAlignedTagged(uint32_t size, uint32_t alignment, const char* file, int line, int flag);
// Releases a block of size bytes (nothing for null).
void Free(void* block, uint32_t size);

// Bytes handed out and not yet freed, by the sizes the callers pass.
int32_t GetBytesInUse();

void SetDetailedAttributes(bool on);
bool GetDetailedAttributes();

// Container hooks: allocate (bytes, tag text) and free (block, bytes). By
// default FallbackAlloc and FallbackFree.
using ContainerAllocFn = void* (*)(uint32_t bytes, const char* tag);
using ContainerFreeFn = void (*)(void* block, uint32_t bytes);
// Null hooks restore the defaults.
void SetContainerHooks(ContainerAllocFn allocate, ContainerFreeFn release);
// Count bytes in use and call the hooks.
void* ContainerAlloc(uint32_t bytes, const char* tag);
void ContainerFree(void* block, uint32_t bytes);

// Game-heap blocks behind a header word: size + 4 bytes, the word 0 in
// front of the returned address. Null when the heap has no room (or does not
// run yet).
void* FallbackAlloc(uint32_t size, const char* tag);
// The same with the returned address aligned (header word 1); alignments
// below 4 give 4.
void* FallbackAlignedAlloc(uint32_t size, uint32_t alignment);
// Releases either kind by its header word; size is not needed.
void FallbackFree(void* block, uint32_t size);

}  // namespace VornCore
