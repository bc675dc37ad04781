/*
 * Serves the graphics library's allocation hooks by popping and pushing the heads of eight free
 * lists, with the heap behind them for large requests and for classes that are empty. The pool
 * pointer and the counter of large requests are the state the hooks share, and no lock guards
 * them. At free time the address alone tells a pool block from a heap block, so the pool must
 * outlive the blocks it has handed out.
 */
#include "render/sgr/memory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/allocator.h"
#include "platform/asynchloader.h"
#include "platform/memory.h"
#include "vorn/gfx/memory.h"

const int32_t SGSM_POOL_COUNTS[SGSM_CLASSES] = {51700, 21700, 1530, 100, 400, 20, 20, 20};

namespace {

constexpr uint32_t kHeapFlags = 0x400;
// Block sizes are multiples of 16, so an aligned base keeps each block in the pool aligned too.
constexpr size_t kAlignment = 16;

SGSMSmallObjectPool* g_pool = nullptr;
int32_t g_largeCount = 0;

void HeapFree(void* block) {
  // A block the library took through its default hooks (global new) before
  // the renderer installed its own, while the C library served global new,
  // goes back the same way.
  if (MEM_addressowner(block) == MEMOWNER_CLIBRARY) {
    ::operator delete(block);
    return;
  }
  if (KivoAllocator* allocator = NUVEL_gameallocator()) {
    allocator->Free(block);
  } else {
    MEM_free(block);
  }
}

// The lists point into the block being freed, so they are cleared with it. The counts stay, and
// SGSM_buildPool writes them anew.
void ReleaseBlock(SGSMSmallObjectPool* pool) {
  if (pool->base && pool->owned) HeapFree(pool->base);
  pool->base = nullptr;
  pool->size = 0;
  pool->owned = 0;
  for (int k = 0; k < SGSM_CLASSES; ++k) {
    pool->freeLists[k] = nullptr;
    pool->classEnds[k] = 0;
  }
}

}  // namespace

bool SGSM_buildPool(SGSMSmallObjectPool* pool, const int32_t counts[SGSM_CLASSES]) {
  ReleaseBlock(pool);
  int64_t size = 0;
  for (int k = 0; k < SGSM_CLASSES; ++k) {
    pool->counts[k] = counts[k] > 0 ? counts[k] : 0;
    size += static_cast<int64_t>(16) * (k + 1) * pool->counts[k];
  }
  if (size > 0) {
    pool->base = static_cast<uint8_t*>(
        MEM_allocprefixed("", "", static_cast<size_t>(size), kHeapFlags, kAlignment, 0));
    if (!pool->base) {
      // The lists and ends are zero already, so with zero counts the record describes an empty
      // pool.
      for (int k = 0; k < SGSM_CLASSES; ++k) pool->counts[k] = 0;
      return false;
    }
    pool->owned = 1;
  }
  pool->size = static_cast<int32_t>(size);
  int32_t offset = 0;
  for (int k = 0; k < SGSM_CLASSES; ++k) {
    const int32_t blockSize = 16 * (k + 1);
    const int32_t count = pool->counts[k];
    if (count > 0) {
      uint8_t* first = pool->base + offset;
      for (int32_t i = 0; i < count; ++i) {
        uint8_t* block = first + static_cast<size_t>(i) * blockSize;
        void* next = i + 1 < count ? block + blockSize : nullptr;
        std::memcpy(block, &next, sizeof next);
      }
      pool->freeLists[k] = first;
    }
    // An empty class ends where it starts, so the search in SGR_libraryFree never settles on it.
    offset += count * blockSize;
    pool->classEnds[k] = offset;
  }
  return true;
}

SGSMSmallObjectPool* SGR_createPools() {
  if (g_pool) return g_pool;
  void* record = MEM_allocprefixed("SGSM::sys", "AlignedSmallObj", sizeof(SGSMSmallObjectPool), 0, kAlignment, 0);
  if (!record) return nullptr;
  g_pool = static_cast<SGSMSmallObjectPool*>(record);
  // SGSM_buildPool first releases what the record holds, so base and owned must be zero before it
  // reads them.
  std::memset(g_pool, 0, sizeof *g_pool);
  // A failed build still leaves a usable record: its lists are empty and requests go to the heap.
  SGSM_buildPool(g_pool, SGSM_POOL_COUNTS);
  return g_pool;
}

void SGR_destroyPools() {
  if (!g_pool) return;
  ReleaseBlock(g_pool);
  HeapFree(g_pool);
  g_pool = nullptr;
}

SGSMSmallObjectPool* SGR_getPool() { return g_pool; }
int32_t SGR_largeAllocationCount() { return g_largeCount; }

void* SGR_libraryAlloc(uint32_t size, const char* name) {
  if (size == 0) return nullptr;
  if (size <= SGSM_LARGEST) {
    // Sizes 1 to 16 give index 0, 17 gives 1 and 128 gives 7.
    const int k = static_cast<int>((size + 15) / 16) - 1;
    if (g_pool && g_pool->freeLists[k]) {
      void* block = g_pool->freeLists[k];
      void* next;
      std::memcpy(&next, block, sizeof next);
      g_pool->freeLists[k] = next;
      return block;
    }
    return MEM_allocprefixed("", "", size, kHeapFlags, kAlignment, 0);
  }
  // The number is used up even when the allocation below fails.
  const int32_t n = g_largeCount++;
  // A null name formats as empty text.
  const char* text = name ? name : "";
  const char* found = std::strstr(text, "VORN::");
  char tag[256];
  if (found == text) {
    // The six characters skipped are the prefix itself: as request 7, "VORN::Quad" becomes
    // "VORN::000007::Quad". Longer tags are cut to 255 characters.
    std::snprintf(tag, sizeof tag, "VORN::%06i::%s", n, text + 6);
  } else if (found) {
    std::snprintf(tag, sizeof tag, "%06i_%s", n, text);
  } else {
    std::snprintf(tag, sizeof tag, "VORN::%06i::%s", n, text);
  }
  return MEM_allocprefixed("SGSM", tag, size, kHeapFlags, kAlignment, 0);
}

void SGR_libraryFree(void* block) {
  if (!block) return;
  if (g_pool && g_pool->base) {
    const uint8_t* at = static_cast<const uint8_t*>(block);
    if (at >= g_pool->base && at < g_pool->base + g_pool->size) {
      // With the standard counts class 0 ends at 827,200 and class 1 at 1,521,600, so offset
      // 827,232 walks down to index 1, the 32-byte blocks.
      const int32_t offset = static_cast<int32_t>(at - g_pool->base);
      // The first class from the top whose start is at most the offset.
      int k = SGSM_CLASSES - 1;
      while (k > 0 && offset < g_pool->classEnds[k - 1]) --k;
      // The old head overwrites the block's first bytes, and the next request of this class gets
      // this block back.
      std::memcpy(block, &g_pool->freeLists[k], sizeof(void*));
      g_pool->freeLists[k] = block;
      return;
    }
  }
  HeapFree(block);
}

namespace {
void* LibraryAlloc(uint32_t size, const char* tag) { return SGR_libraryAlloc(size, tag); }
// The size is not needed, since the address gives the class.
void LibraryFree(void* block, uint32_t) { SGR_libraryFree(block); }
}  // namespace

void SGR_installLibraryHooks() {
  VORN::SetAllocFunction(LibraryAlloc);
  VORN::SetFreeFunction(LibraryFree);
}
