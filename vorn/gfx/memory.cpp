#include "vorn/gfx/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/memory.h"

namespace VORN {

namespace {

// Global new: the game allocator's heap (below 2 GiB) while it runs, so
// records that loaded objects reach through 32-bit words can live there;
// the C library before and after.
void* CAlloc(uint32_t size, const char*) { return ::operator new(size == 0 ? 1 : size, std::nothrow); }
void CFree(void* block, uint32_t) { ::operator delete(block); }

AllocFunction g_alloc = CAlloc;
FreeFunction g_free = CFree;
PrintHook g_print = nullptr;

}  // namespace

void SetAllocFunction(AllocFunction allocate) { g_alloc = allocate ? allocate : CAlloc; }
void SetFreeFunction(FreeFunction release) { g_free = release ? release : CFree; }

void* Alloc(uint32_t size, const char* tag) { return g_alloc(size, tag); }
void Free(void* block, uint32_t size) {
  if (block) g_free(block, size);
}

namespace {
void* HeapAlloc(uint32_t size, const char* tag) { return MEM_alloc(tag, size, 0); }
void HeapFree(void* block, uint32_t) { MEM_free(block); }
}  // namespace

bool UseGameHeap(uint32_t bytes) {
  if (!MEM_getheap(0) && MEM_initmainheap(bytes) == 0) return false;
  SetAllocFunction(HeapAlloc);
  SetFreeFunction(HeapFree);
  return true;
}

void SetPrintHook(PrintHook hook) { g_print = hook; }

void Print(int level, const char* format, ...) {
  if (level > 2) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_print) {
    g_print(level, text);
  } else {
    std::fputs(text, stdout);
  }
}

}  // namespace VORN
