// The scene renderer's memory: the graphics library's allocation hooks.
//
// The library makes many small objects (states, bindings, variables). The
// renderer serves them from one pre-allocated block cut into eight size
// classes, class k (1..8) holding blocks of 16 x k bytes, laid one class
// after the other. Each class keeps a free list threaded through its free
// blocks (a free block's first word points at the next), so an allocation
// or a free of a small block is a few instructions: no search, no block
// header, no lock. A block's class is found from its offset in the pool.
// A class that runs dry falls back to the game allocator for as long as it
// is empty; such blocks go back there when freed. Larger requests go to the
// game allocator with a tag that numbers them ("VORN::000000::Name").
//
// SGR_createPools runs at the game's start-up before the renderer starts;
// SGR_init installs SGR_libraryAlloc and SGR_libraryFree as the library's
// hooks; SGR_destroyPools runs at the game's shut-down after the renderer
// has gone. Main thread only.
#pragma once

#include <cstdint>

constexpr int SGSM_CLASSES = 8;
constexpr uint32_t SGSM_LARGEST = 16 * SGSM_CLASSES;  // the largest pooled request

struct SGSMSmallObjectPool {
  int32_t counts[SGSM_CLASSES];  // blocks of class k + 1
  void* freeLists[SGSM_CLASSES];
  int32_t classEnds[SGSM_CLASSES];  // byte offset from base where each class ends
  uint8_t* base;
  int32_t size;
  uint8_t owned;
};

// The counts SGR_createPools gives: 51700, 21700, 1530, 100, 400, 20, 20,
// 20 (1,640,160 bytes).
extern const int32_t SGSM_POOL_COUNTS[SGSM_CLASSES];

// Cuts a block for `counts` (class by class, blocks chained in address
// order) out of the game allocator (flags 0x400, 16-byte alignment);
// re-building frees an owned block first. False when the block cannot be
// had (the pool then holds nothing and every request goes to the heap).
bool SGSM_buildPool(SGSMSmallObjectPool* pool, const int32_t counts[SGSM_CLASSES]);

// Makes the renderer's pool record ("SGSM::sys::AlignedSmallObj") with the
// counts above; null when the record cannot be allocated. A second call
// returns the pool already made.
SGSMSmallObjectPool* SGR_createPools();
// Frees the pool's block and the record; the pool becomes null.
void SGR_destroyPools();
// The pool, null before SGR_createPools and after SGR_destroyPools.
SGSMSmallObjectPool* SGR_getPool();

// The library's allocation hook. 0 bytes: null. Up to 128 bytes: a block of
// the class of the size rounded up to 16, from its free list, or from the
// game allocator when the list is empty (or there is no pool). Above: the
// game allocator with the tag prefix "SGSM" and a tag numbered by a counter
// of large requests that starts at 0: a name beginning "VORN::" gives
// "VORN::%06i::<rest of the name>", a name holding "VORN::" elsewhere
// "%06i_<name>", any other name (null counts as empty) "VORN::%06i::<name>".
// Null when the game allocator has no room.
void* SGR_libraryAlloc(uint32_t size, const char* name);
// The library's free hook: a block of the pool goes back on its class's
// free list, any other block to the game allocator; null is ignored.
void SGR_libraryFree(void* block);

// The number the next large request's tag will carry (tests).
int32_t SGR_largeAllocationCount();

// Installs SGR_libraryAlloc and SGR_libraryFree as the graphics library's
// allocation hooks (SGR_init and the card check do).
void SGR_installLibraryHooks();
