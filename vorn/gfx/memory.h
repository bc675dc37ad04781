// The graphics library's memory hooks. The host installs them before it
// makes any library object; every free passes the size that was allocated.
// Until replaced they are global new and delete (tag and size are ignored):
// the game heap while it runs, else the C library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VORN {

using AllocFunction = void* (*)(uint32_t size, const char* tag);
using FreeFunction = void (*)(void* block, uint32_t size);

void SetAllocFunction(AllocFunction allocate);
void SetFreeFunction(FreeFunction release);

// Through the installed hooks. A null function restores the default.
void* Alloc(uint32_t size, const char* tag);
void Free(void* block, uint32_t size);

// Allocation of library objects through the hooks.
struct HookAllocated {
  static void* operator new(size_t size) { return Alloc(static_cast<uint32_t>(size), nullptr); }
  static void operator delete(void* block, size_t size) { Free(block, static_cast<uint32_t>(size)); }
};

// Hooks on the game's main heap (blocks tagged with the library's names),
// for programs that use the library without the game's start-up: the heap
// is started with `bytes` when it does not run yet. Library records reach
// each other through 32-bit words, so they must lie below 2 GiB, which the
// C library does not promise. False when no heap can be had.
bool UseGameHeap(uint32_t bytes);

// Text messages: printed when level <= 2, handed to the hook when one is set,
// else written to the standard output.
using PrintHook = void (*)(int level, const char* text);
void SetPrintHook(PrintHook hook);
void Print(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace VORN
