// Tagged memory heaps.
//
// All dynamic memory of the game comes from up to 64 heaps laid over regions
// the program owns. Heap 0, "RAM", is created at start-up over the whole
// memory budget, mapped once below 2 GiB so that every block address fits a
// 32-bit word; further heaps are laid over blocks of heap 0 (or any other
// region below 4 GiB) by the modules that want memory of their own.
//
// Every allocation names its heap in the low six bits of its flags and carries
// a tag text ("COMPONENT::PURPOSE") for the hooks. Blocks sit behind 16-byte
// headers with a magic word so that a heap can be walked, checked and dumped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory_lock.h"

constexpr int MEM_MAXHEAPS = 64;

// Allocation flags. Flags 0 stand for the global default flags word.
constexpr uint32_t MEMF_HEAPMASK = 0x3F;
constexpr uint32_t MEMF_TOP = 0x100;         // top of the heap, free list searched from the top
constexpr uint32_t MEMF_LARGEST = 0x200;     // largest free block instead of the first that fits
constexpr uint32_t MEMF_LARGEALIGN = 0x400;  // the heap's large alignment when none is given
constexpr uint32_t MEMF_FREE = 0x4000;       // block headers only: a free block
constexpr uint32_t MEMF_SENTINEL = 0x8000;   // block headers only: a sentinel

constexpr uint16_t MEMMAGIC_ALLOCATED = 0x424D;
constexpr uint16_t MEMMAGIC_FREE = 0x4246;
constexpr uint16_t MEMMAGIC_SENTINEL = 0x4253;
constexpr uint16_t MEMMAGIC_TAKEN = 0x424F;  // just taken off the free list

// Largest size one allocation may ask for. Heaps live below 2 GiB, so larger
// requests can never be met; refusing them up front keeps the size arithmetic
// far away from overflow.
constexpr size_t MEM_MAXALLOCSIZE = 0x7F000000;
constexpr size_t MEM_MAXALIGNMENT = 0x1000000;

// Header before every block's data. Addresses are 32-bit words: heaps lie
// below 4 GiB. Packed, because a block placed with an odd alignment offset
// has an unaligned header.
struct __attribute__((packed)) MemBlockHeader {
  uint16_t magic;
  uint16_t flags;
  uint32_t size;  // allocated: the size asked for; free: the span to the next header
  uint32_t next;  // next block's header (0 after the high sentinel)
  uint32_t prev;  // previous block's header (0 before the low sentinel)
};
static_assert(sizeof(MemBlockHeader) == 16);

// A free block: the header and, in the first 8 bytes of its data, the free
// list links (address order, circular through the heap's list head).
struct __attribute__((packed)) MemFreeNode {
  MemBlockHeader header;
  uint32_t nextFree;  // higher address
  uint32_t prevFree;  // lower address
};
static_assert(sizeof(MemFreeNode) == 24);

// The heap record, kept as the data of the heap's low sentinel.
struct MemHeap {
  char name[8];
  uint32_t firstBlock;   // low sentinel's header (start of the region)
  uint32_t lastBlock;    // high sentinel's header
  MemFreeNode freeList;  // list head: magic 0x4253, span 0x7FFFFFFF; lowest/highest free block
  uint32_t defaultAlignment;
  uint32_t largeAlignment;
  uint32_t extraBytes;
  uint32_t flags;  // heap index as stored in its sentinels
  uint32_t options[2];
  uint8_t hasLock;
  MemHeapLock lock;
  void* ownedMemory;  // main heap only: the mapped budget
  size_t ownedSize;
};

// Record handed to every watch hook.
struct MemHookRecord {
  const char* tag;
  MemBlockHeader* header;
  uint32_t span;
  uint32_t alignment;
  uint32_t offset;
  uint32_t flags;
  void* data;
  uint32_t size;
};

using MemHookFn = void (*)(const MemHookRecord* record);
// Called when a heap has no room; returning 1 retries the allocation.
using MemOutOfMemoryFn = int (*)(const char* tag, size_t size, uint32_t flags);
// printf-style output for the heap dump.
using MemPrintFn = int (*)(const char* format, ...);

// Set directly by the diagnostics layer; null by default.
extern MemOutOfMemoryFn MEM_outofmemoryhook;

// Codes left by MEM_checkheap when it finds damage.
enum MemCheckCode {
  MEMCHECK_OK = 0,
  MEMCHECK_BADNEIGHBOUR = 1,  // a free-list neighbour that is unreadable or no free block
  MEMCHECK_BADSENTINEL = 2,   // a sentinel without its flag
  MEMCHECK_BADMAGIC = 4,      // an unknown magic (or a free magic without the free bit)
  MEMCHECK_BADLINK = 5,       // a block chain link that does not point back
  MEMCHECK_BADFREELIST = 6,   // the free list does not close on its head
};

// Allocation.
void* MEM_allocex(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags);
void* MEM_allocaligned(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags);
void* MEM_alloc(const char* tag, size_t size, uint32_t flags);
void* MEM_allocunnamed(size_t size);
// Releases a block to its heap; true also for null. False when the header
// names an empty heap slot, and false without a word for an address in a heap
// that has been shut down; an address that is no allocated block (a foreign
// pointer, a block freed twice) is reported through fatalerror and leaves the
// heap untouched.
bool MEM_free(void* data);
// Grows or shrinks a block in place; -1 makes it as large as possible.
void* MEM_resize(void* data, int newSize);
void MEM_freeall(int heapIndex);

// The global default flags word (replaces allocation flags 0).
void MEM_setdefaultflags(uint32_t flags);
uint32_t MEM_getdefaultflags();

void MEM_sethooks(MemHookFn beforeAlloc, MemHookFn afterAlloc, MemHookFn beforeFree, MemHookFn afterFree);

// Heaps. MEM_createheap refuses (reports, returns 0) an index outside 0..63, an
// occupied slot and a region that does not fit below 4 GiB or is too small.
uint32_t MEM_createheap(int index, const char* name, void* region, size_t regionSize,
                        uint32_t defaultAlignment, uint32_t largeAlignment, uint32_t extraBytes,
                        uint32_t option1, uint32_t option2, int lockFlag);
bool MEM_destroyheap(int index);
int MEM_findfreeheapindex();  // 64 when slots 2 to 63 are all taken
MemHeap* MEM_getheap(int index);

uint32_t MEM_largestfree(int heapIndex);
uint32_t MEM_totalfree(int heapIndex);

size_t MEM_blocksize(const void* data);
uint32_t MEM_blockflags(const void* data);
const char* MEM_blockname(const void* data);
void* MEM_blockend(const void* data);

bool MEM_checkheap(int heapIndex);
bool MEM_checkallheaps();
int MEM_getcheckcode();

// Standard row format of the dump.
extern const char* const MEM_DUMPROWFORMAT;
void MEM_dumpheap(int heapIndex, const char* rowFormat, MemPrintFn print);
void MEM_dumpheapindex(int heapIndex);
void MEM_dumpdefaultheap();

// Main heap: maps `size` bytes below 2 GiB and makes heap 0 "RAM" over them;
// returns the usable span, 0 when no such mapping can be had.
uint32_t MEM_initmainheap(size_t size);
uint32_t MEM_initdefaultmainheap();  // the same with 64 MB
// Exit handler: destroys every heap. The main heap's mapping is kept (retired)
// so that objects which outlive the heaps can still be read; their releases
// are ignored.
void MEM_shutdown();

// Who owns an address, for global delete: the C library, a live heap, or a
// main heap that has been shut down.
enum MemOwner { MEMOWNER_CLIBRARY = 0, MEMOWNER_HEAP = 1, MEMOWNER_RETIRED = 2 };
MemOwner MEM_addressowner(const void* address);
