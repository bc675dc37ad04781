#include "platform/memory.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/alloccount.h"
#include "platform/checksum.h"
#include "platform/exit.h"
#include "platform/print.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIVO_LEAKCHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVO_LEAKCHECK 1
#endif
#endif
#ifdef KIVO_LEAKCHECK
#include <sanitizer/lsan_interface.h>
#endif

MemOutOfMemoryFn MEM_outofmemoryhook = nullptr;
const char* const MEM_DUMPROWFORMAT = "%-34.34s %08lx %11lu %11lu %04x %04x %3s %s";

// Forgets the NuvelMemory singleton when the main heap goes away (allocator.cpp).
void NUVEL_mainheapgone();

namespace {

constexpr uint32_t kHeadSpan = 0x7FFFFFFF;
constexpr uint32_t kMinPayload = 8;
constexpr uint32_t kTailGiveBack = 768;
constexpr size_t kDefaultMainHeap = 0x4000000;
constexpr uint64_t kAddressLimit = 0x100000000ull;  // 32-bit block words

std::atomic<MemHeap*> g_heaps[MEM_MAXHEAPS];
std::atomic<uint32_t> g_defaultFlags{0};
MemHookFn g_beforeAlloc = nullptr;
MemHookFn g_afterAlloc = nullptr;
MemHookFn g_beforeFree = nullptr;
MemHookFn g_afterFree = nullptr;
std::atomic<int> g_checkCode{MEMCHECK_OK};

// The live main heap's region, for the fast ownership test of global delete.
std::atomic<uintptr_t> g_mainLow{0};
std::atomic<uintptr_t> g_mainHigh{0};

// Main heap regions that have been shut down. They stay mapped; addresses in
// them belong to nobody.
constexpr int kMaxRetired = 32;
std::atomic<uintptr_t> g_retiredLow[kMaxRetired];
std::atomic<uintptr_t> g_retiredHigh[kMaxRetired];
std::atomic<int> g_retiredCount{0};

inline MemBlockHeader* Hdr(uint32_t address) {
  return reinterpret_cast<MemBlockHeader*>(static_cast<uintptr_t>(address));
}
inline MemFreeNode* Node(uint32_t address) {
  return reinterpret_cast<MemFreeNode*>(static_cast<uintptr_t>(address));
}
inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
inline uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }
inline uint64_t AlignDown(uint64_t v, uint64_t a) { return v & ~(a - 1); }
inline bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

class HeapGuard {
 public:
  explicit HeapGuard(MemHeap* heap) : heap_(heap) {
    if (heap_->hasLock) heap_->lock.Enter();
  }
  ~HeapGuard() {
    if (heap_->hasLock) heap_->lock.Leave();
  }
  HeapGuard(const HeapGuard&) = delete;
  HeapGuard& operator=(const HeapGuard&) = delete;

 private:
  MemHeap* heap_;
};

MemHeap* Slot(int index) {
  if (index < 0 || index >= MEM_MAXHEAPS) return nullptr;
  return g_heaps[index].load(std::memory_order_acquire);
}

MemHeap* HeapOfIndex(int heapIndex) {
  if (heapIndex == 0) heapIndex = static_cast<int>(g_defaultFlags.load() & MEMF_HEAPMASK);
  return Slot(heapIndex);
}

uint32_t HeadAddr(MemHeap* heap) { return Addr(&heap->freeList); }

// The span between a block's header and the next one.
uint32_t SpanOf(const MemBlockHeader* h) { return h->next ? h->next - Addr(h) : 0; }

// True when [address, address + bytes) lies inside the heap's block area.
bool InHeap(const MemHeap* heap, uint64_t address, uint64_t bytes) {
  return address >= heap->firstBlock && address + bytes <= static_cast<uint64_t>(heap->lastBlock) + 16;
}

// A free-list neighbour is readable when it is the list head or lies in the heap.
bool NeighbourReadable(MemHeap* heap, uint32_t address) {
  return address == HeadAddr(heap) || InHeap(heap, address, sizeof(MemFreeNode));
}

// The free blocks' index, per heap (by the index its sentinels carry). It
// lives outside the heap, so blocks, spans and totals are what they would be
// without it. The block area is cut into pages of 2^kIndexPageShift bytes;
// each page knows its lowest free block and the largest span among the free
// blocks whose headers lie in it. Above the pages a 16-way max-tree (each
// group of 16 one cache line) finds the lowest (or highest) page holding a
// block of at least n bytes in a few steps. Within that page the
// address-ordered list then gives the very block a walk from the list's end
// would choose.
constexpr uint32_t kIndexPageShift = 10;
constexpr uint32_t kFan = 16;
constexpr int kMaxLevels = 8;  // 2^32 bytes of pages need 7 levels of 16 to reach one root
struct FreeIndex {
  uint32_t* level[kMaxLevels] = {};  // level[0]: the pages' largest spans; each level above the
                                     // largest of 16 below; the top level holds the root alone
  int top = 0;
  uint32_t* lowest = nullptr;  // per page: its lowest free block's header, 0 for none
  uint32_t base = 0;           // the heap's low sentinel: page 0 starts here
  void* mapping = nullptr;
  size_t mapped = 0;
};
FreeIndex g_index[MEM_MAXHEAPS];

FreeIndex& IndexOf(const MemHeap* heap) { return g_index[heap->flags & MEMF_HEAPMASK]; }

uint32_t PageOf(const FreeIndex& x, uint32_t address) { return (address - x.base) >> kIndexPageShift; }

uint32_t RootOf(const FreeIndex& x) { return x.level[x.top][0]; }

void ReleaseIndex(FreeIndex& x) {
  if (x.mapping) munmap(x.mapping, x.mapped);
  x = FreeIndex{};
}

// Maps a zeroed index for a block area (memory is committed as it is
// touched); false when no mapping can be had.
bool MakeIndex(FreeIndex& x, uint32_t firstBlock, uint32_t lastBlock) {
  ReleaseIndex(x);
  const uint64_t pages = ((lastBlock - firstBlock) >> kIndexPageShift) + 1;
  uint64_t counts[kMaxLevels];
  uint64_t words = 0;
  int top = 0;
  for (uint64_t n = pages;; n = (n + kFan - 1) / kFan) {
    counts[top] = AlignUp(n, kFan);
    words += counts[top];
    if (n == 1) break;
    ++top;
  }
  const size_t bytes = AlignUp((words + pages) * sizeof(uint32_t), 4096);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  uint32_t* at = static_cast<uint32_t*>(block);
  for (int l = 0; l <= top; ++l) {
    x.level[l] = at;
    at += counts[l];
  }
  x.top = top;
  x.lowest = at;
  x.base = firstBlock;
  x.mapping = block;
  x.mapped = bytes;
  return true;
}

// Which of a group's 16 entries hold at least `needed` (below 2^31, as every
// span is): one bit per entry.
uint32_t AtLeast(const uint32_t* group, uint64_t needed) {
  const __m128i floor = _mm_set1_epi32(static_cast<int>(needed - 1));
  uint32_t bits = 0;
  for (uint32_t k = 0; k < kFan; k += 4) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(group + k));
    bits |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, floor)))) << k;
  }
  return bits;
}

// Spans stay below 2^31, so a signed comparison orders them; SSE2 has no
// unsigned maximum, and a scalar walk of the 16 costs more than the rest of
// a free block's unlinking.
inline __m128i Max32(__m128i a, __m128i b) {
  const __m128i greater = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

static_assert(kFan == 16, "GroupMax reads a group as four vectors");
uint32_t GroupMax(const uint32_t* group) {
  const __m128i* v = reinterpret_cast<const __m128i*>(group);
  __m128i m = Max32(Max32(_mm_load_si128(v), _mm_load_si128(v + 1)),
                    Max32(_mm_load_si128(v + 2), _mm_load_si128(v + 3)));
  m = Max32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
  m = Max32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
}

// Sets a page's largest span and carries the change up the tree. A larger
// value only raises the entries above that are smaller; a smaller one is
// looked for among its group only where it was the largest.
void SetPageLargest(FreeIndex& x, uint32_t page, uint32_t span) {
  uint32_t old = x.level[0][page];
  x.level[0][page] = span;
  uint32_t i = page;
  for (int l = 1; l <= x.top; ++l) {
    const uint32_t group = i & ~(kFan - 1);
    i /= kFan;
    uint32_t& above = x.level[l][i];
    if (span > old) {
      if (above >= span) return;
      above = span;
    } else {
      if (above != old) return;
      span = GroupMax(x.level[l - 1] + group);
      if (span == old) return;
      above = span;
    }
  }
}

// From the entry i of a level down to the lowest (top: highest) page below
// it holding at least `needed`; the entry must hold that much.
uint32_t Descend(const FreeIndex& x, int l, uint32_t i, uint64_t needed, bool top) {
  for (; l > 0; --l) {
    const uint32_t bits = AtLeast(x.level[l - 1] + i * kFan, needed);
    i = i * kFan + (top ? 31 - __builtin_clz(bits) : __builtin_ctz(bits));
  }
  return i;
}

// The lowest (top: highest) page holding a free block of at least `needed`
// bytes; -1 for none.
int64_t FindPage(const FreeIndex& x, uint64_t needed, bool top) {
  if (RootOf(x) < needed) return -1;
  return Descend(x, x.top, 0, needed, top);
}

// The highest page below `page` that holds any free block; -1 for none.
int64_t PageBelow(const FreeIndex& x, uint32_t page) {
  uint32_t i = page;
  for (int l = 0; l < x.top; ++l) {
    const uint32_t below = AtLeast(x.level[l] + (i & ~(kFan - 1)), 1) & ((1u << (i % kFan)) - 1);
    if (below) return Descend(x, l, (i & ~(kFan - 1)) + 31 - __builtin_clz(below), 1, true);
    i /= kFan;
  }
  return -1;
}

// Steps through one page's free blocks in address order: f(block) returns
// false to stop. The list rises until it closes on its head (which lies
// below every block), so a link that does not rise ends the page; a damaged
// list cannot loop here.
template <typename F>
void ForEachInPage(const FreeIndex& x, uint32_t page, F f) {
  for (uint32_t cur = x.lowest[page]; cur && PageOf(x, cur) == page;) {
    if (!f(cur)) return;
    const uint32_t next = Node(cur)->nextFree;
    cur = next > cur ? next : 0;
  }
}

uint32_t PageLargest(const FreeIndex& x, uint32_t page) {
  uint32_t best = 0;
  ForEachInPage(x, page, [&](uint32_t cur) {
    const uint32_t span = Hdr(cur)->size;  // a copy: headers may be unaligned
    best = std::max(best, span);
    return true;
  });
  return best;
}

// The first free block of at least `needed` bytes in a walk of the list from
// its low end (top: from its high end); 0 for none.
uint32_t FindFit(MemHeap* heap, uint64_t needed, bool top) {
  const FreeIndex& x = IndexOf(heap);
  const int64_t page = FindPage(x, needed, top);
  if (page < 0) return 0;
  uint32_t found = 0;
  ForEachInPage(x, static_cast<uint32_t>(page), [&](uint32_t cur) {
    if (Hdr(cur)->size < needed) return true;
    found = cur;
    return top;  // from the top the last fit of the page is the first met
  });
  return found;
}

// The highest free block below an address, or the list head for none.
uint32_t FreeBelow(MemHeap* heap, uint32_t address) {
  const FreeIndex& x = IndexOf(heap);
  uint32_t below = HeadAddr(heap);
  const auto lastBelow = [&](uint32_t cur) {
    if (cur >= address) return false;
    below = cur;
    return true;
  };
  const uint32_t page = PageOf(x, address);
  ForEachInPage(x, page, lastBelow);
  if (below != HeadAddr(heap)) return below;
  const int64_t nearest = PageBelow(x, page);
  if (nearest >= 0) ForEachInPage(x, static_cast<uint32_t>(nearest), lastBelow);
  return below;
}

// Takes a free block out of the list and the index.
void Unlink(MemHeap* heap, MemFreeNode* node) {
  Node(node->prevFree)->nextFree = node->nextFree;
  Node(node->nextFree)->prevFree = node->prevFree;
  FreeIndex& x = IndexOf(heap);
  const uint32_t self = Addr(node), page = PageOf(x, self), next = node->nextFree;
  if (x.lowest[page] == self) x.lowest[page] = next != HeadAddr(heap) && PageOf(x, next) == page ? next : 0;
  if (node->header.size >= x.level[0][page]) SetPageLargest(x, page, PageLargest(x, page));
}

void LinkBetween(MemHeap* heap, MemFreeNode* node, uint32_t lower, uint32_t higher) {
  node->prevFree = lower;
  node->nextFree = higher;
  Node(lower)->nextFree = Addr(node);
  Node(higher)->prevFree = Addr(node);
  FreeIndex& x = IndexOf(heap);
  const uint32_t self = Addr(node), page = PageOf(x, self);
  if (!x.lowest[page] || self < x.lowest[page]) x.lowest[page] = self;
  if (node->header.size > x.level[0][page]) SetPageLargest(x, page, node->header.size);
}

// Puts a free block into the address-ordered list behind its nearest free
// block below.
void InsertFree(MemHeap* heap, MemFreeNode* node) {
  const uint32_t below = FreeBelow(heap, Addr(node));
  LinkBetween(heap, node, below, Node(below)->nextFree);
}

// Where a heap's first free block begins: its data on the large alignment
// after the heap record and room for the extra bytes.
uint64_t FirstFreeHeader(uint64_t lowSentinel, uint32_t extraBytes, uint32_t largeAlignment) {
  return AlignUp(lowSentinel + 16 + sizeof(MemHeap) + extraBytes + 16, largeAlignment) - 16;
}

void WriteFreeHeader(MemHeap* heap, uint32_t at, uint32_t next, uint32_t prev) {
  MemBlockHeader* h = Hdr(at);
  h->magic = MEMMAGIC_FREE;
  h->flags = static_cast<uint16_t>((heap->flags & MEMF_HEAPMASK) | MEMF_FREE);
  h->size = next - at;
  h->next = next;
  h->prev = prev;
}

// Finds the heap whose block area holds the address, or null.
MemHeap* RegionHolding(uintptr_t address) {
  for (int i = 0; i < MEM_MAXHEAPS; ++i) {
    MemHeap* heap = g_heaps[i].load(std::memory_order_acquire);
    if (heap && address >= heap->firstBlock && address < heap->lastBlock) return heap;
  }
  return nullptr;
}

// Checks that a header belongs to an allocated block of the heap: its magic,
// flags and both chain neighbours linking back to it. Caller holds the lock.
bool IsAllocatedBlock(MemHeap* heap, uint32_t h) {
  if (!InHeap(heap, h, 16) || h <= heap->firstBlock || h >= heap->lastBlock) return false;
  const MemBlockHeader* b = Hdr(h);
  if (b->magic != MEMMAGIC_ALLOCATED || (b->flags & (MEMF_FREE | MEMF_SENTINEL))) return false;
  if ((b->flags & MEMF_HEAPMASK) != (heap->flags & MEMF_HEAPMASK)) return false;
  if (b->next <= h || b->prev >= h || !InHeap(heap, b->next, 16) || !InHeap(heap, b->prev, 16)) return false;
  return Hdr(b->next)->prev == h && Hdr(b->prev)->next == h;
}

void CallHook(MemHookFn hook, const MemHookRecord& record) {
  if (hook) hook(&record);
}

// ---------------------------------------------------------------------------
// Allocation core.

// Picks and carves a free block; 0 when none fits. Caller holds the lock.
uint32_t TakeBlock(MemHeap* heap, uint64_t payload, uint64_t alignment, uint64_t offset, uint32_t flags,
                   uint32_t sizeAsked) {
  const uint64_t needed = payload + (alignment - 1) + 16;
  const bool top = (flags & MEMF_TOP) != 0;
  if (needed >= kHeadSpan) return 0;

  // The largest block is the first of the equally large ones met from the
  // search's end.
  const uint32_t largest = RootOf(IndexOf(heap));
  const uint32_t found = (flags & MEMF_LARGEST) ? (largest >= needed ? FindFit(heap, largest, top) : 0)
                                                : FindFit(heap, needed, top);
  if (!found) return 0;

  MemFreeNode* block = Node(found);
  const uint32_t span = block->header.size;
  const uint32_t next = block->header.next;
  const uint32_t prev = block->header.prev;
  const uint32_t lowerFree = block->prevFree;
  const uint32_t higherFree = block->nextFree;
  Unlink(heap, block);
  block->header.magic = MEMMAGIC_TAKEN;

  uint64_t data;
  if (top) {
    data = AlignDown(static_cast<uint64_t>(found) + span - payload + offset, alignment) - offset;
  } else {
    data = AlignUp(static_cast<uint64_t>(found) + 16 + offset, alignment) - offset;
  }
  const uint32_t header = static_cast<uint32_t>(data - 16);
  const uint64_t remainder = span - needed;
  const bool split = remainder > (heap->defaultAlignment - 1) + 48;

  uint32_t newNext = next;
  uint32_t newPrev = prev;
  if (split && !top) {
    // The rest above the new block becomes a free block of its own.
    uint32_t rest = static_cast<uint32_t>(AlignUp(data + payload, heap->defaultAlignment));
    WriteFreeHeader(heap, rest, next, header);
    Hdr(next)->prev = rest;
    LinkBetween(heap, Node(rest), lowerFree, higherFree);
    newNext = rest;
  } else if (split && top) {
    // The rest below the new block stays where it was.
    block->header.magic = MEMMAGIC_FREE;
    block->header.size = header - found;
    block->header.next = header;
    LinkBetween(heap, block, lowerFree, higherFree);
    newPrev = found;
  }

  // Whole block or bottom split: the old free header is gone (any gap before
  // the new header belongs to the previous block); leave no magic behind.
  if (header != found && !(split && top)) block->header.magic = 0;
  MemBlockHeader* h = Hdr(header);
  h->magic = MEMMAGIC_ALLOCATED;
  h->flags = static_cast<uint16_t>(flags & 0xFFFF);
  h->size = sizeAsked;
  h->next = newNext;
  h->prev = newPrev;
  Hdr(newNext)->prev = header;
  Hdr(newPrev)->next = header;
  return header;
}

void ReportBadFree(const void* data, const char* why) { fatalerror("MEM_free - %s (%p)\n", why, data); }

int StandardPrint(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  PRINT_channel(PRINT_ALERT, "%s", text);
  return n;
}

bool BlockStatusOk(MemHeap* heap, const MemBlockHeader* b) {
  switch (b->magic) {
    case MEMMAGIC_SENTINEL:
      return (b->flags & MEMF_SENTINEL) != 0;
    case MEMMAGIC_FREE: {
      if (!(b->flags & MEMF_FREE)) return false;
      const MemFreeNode* n = reinterpret_cast<const MemFreeNode*>(b);
      return NeighbourReadable(heap, n->nextFree) && NeighbourReadable(heap, n->prevFree);
    }
    case MEMMAGIC_ALLOCATED:
      return true;
    default:
      return false;
  }
}

bool CheckLocked(MemHeap* heap) {
  auto fail = [](int code) {
    g_checkCode.store(code);
    return false;
  };
  g_checkCode.store(MEMCHECK_OK);
  const uint32_t head = HeadAddr(heap);
  uint32_t cur = heap->firstBlock;
  uint32_t prev = 0;
  // Every block takes at least 16 bytes, which bounds the walk.
  uint64_t limit = (static_cast<uint64_t>(heap->lastBlock) - heap->firstBlock) / 16 + 2;
  int freeBlocks = 0;
  for (;;) {
    if (limit-- == 0) return fail(MEMCHECK_BADLINK);
    const MemBlockHeader* b = Hdr(cur);
    if (b->prev != prev) return fail(MEMCHECK_BADLINK);
    switch (b->magic) {
      case MEMMAGIC_SENTINEL:
        if (!(b->flags & MEMF_SENTINEL)) return fail(MEMCHECK_BADSENTINEL);
        break;
      case MEMMAGIC_FREE: {
        if (!(b->flags & MEMF_FREE)) return fail(MEMCHECK_BADMAGIC);
        const MemFreeNode* n = reinterpret_cast<const MemFreeNode*>(b);
        for (uint32_t nb : {n->nextFree, n->prevFree}) {
          if (!NeighbourReadable(heap, nb)) return fail(MEMCHECK_BADNEIGHBOUR);
          uint16_t m = Hdr(nb)->magic;
          if (m != MEMMAGIC_FREE && m != MEMMAGIC_SENTINEL) return fail(MEMCHECK_BADNEIGHBOUR);
        }
        if (Node(n->nextFree)->prevFree != cur || Node(n->prevFree)->nextFree != cur)
          return fail(MEMCHECK_BADFREELIST);
        ++freeBlocks;
        break;
      }
      case MEMMAGIC_ALLOCATED:
        break;
      default:
        return fail(MEMCHECK_BADMAGIC);
    }
    if (cur == heap->lastBlock) {
      if (b->next != 0) return fail(MEMCHECK_BADLINK);
      break;
    }
    if (b->next <= cur || !InHeap(heap, b->next, 16)) return fail(MEMCHECK_BADLINK);
    if (Hdr(b->next)->prev != cur) return fail(MEMCHECK_BADLINK);
    prev = cur;
    cur = b->next;
  }
  // The free list, both ways round.
  for (int dir = 0; dir < 2; ++dir) {
    uint32_t node = dir == 0 ? heap->freeList.nextFree : heap->freeList.prevFree;
    int steps = 0;
    uint32_t last = head;
    while (node != head) {
      if (++steps > freeBlocks || !InHeap(heap, node, sizeof(MemFreeNode))) return fail(MEMCHECK_BADFREELIST);
      const MemFreeNode* n = Node(node);
      if (n->header.magic != MEMMAGIC_FREE || !(n->header.flags & MEMF_FREE))
        return fail(MEMCHECK_BADFREELIST);
      if (last != head && (dir == 0 ? node <= last : node >= last)) return fail(MEMCHECK_BADFREELIST);
      last = node;
      node = dir == 0 ? n->nextFree : n->prevFree;
    }
    if (steps != freeBlocks) return fail(MEMCHECK_BADFREELIST);
  }
  return true;
}

void AddRetired(uintptr_t low, uintptr_t high) {
  int i = g_retiredCount.load();
  if (i >= kMaxRetired) return;  // only repeated start-up and shut-down in one process gets here
  g_retiredLow[i].store(low);
  g_retiredHigh[i].store(high);
  g_retiredCount.store(i + 1);
}

}  // namespace

// ---------------------------------------------------------------------------

void* MEM_allocex(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags) {
  ALLOC_memAllocCount.fetch_add(1, std::memory_order_relaxed);
  if (size > MEM_MAXALLOCSIZE) return nullptr;
  if (alignment != 0 && (!IsPowerOfTwo(alignment) || alignment > MEM_MAXALIGNMENT)) return nullptr;
  if (offset > size) return nullptr;
  if (flags == 0) flags = g_defaultFlags.load();
  MemHeap* heap = Slot(static_cast<int>(flags & MEMF_HEAPMASK));
  if (!heap) return nullptr;

  MemHookRecord record{tag,
                       nullptr,
                       0,
                       static_cast<uint32_t>(alignment),
                       static_cast<uint32_t>(offset),
                       flags,
                       nullptr,
                       static_cast<uint32_t>(size)};
  CallHook(g_beforeAlloc, record);

  uint32_t header = 0;
  for (;;) {
    {
      HeapGuard guard(heap);
      uint64_t a =
          alignment ? alignment : ((flags & MEMF_LARGEALIGN) ? heap->largeAlignment : heap->defaultAlignment);
      uint64_t payload = std::max<uint64_t>(size + heap->extraBytes, kMinPayload);
      header = TakeBlock(heap, payload, a, offset, flags, static_cast<uint32_t>(size));
      if (header) {
        record.header = Hdr(header);
        record.span = SpanOf(Hdr(header));
        record.data = Hdr(header) + 1;
        CallHook(g_afterAlloc, record);
        return record.data;
      }
    }
    MemOutOfMemoryFn hook = MEM_outofmemoryhook;
    if (!hook || hook(tag, size, flags) != 1) break;
  }
  CallHook(g_afterAlloc, record);
  return nullptr;
}

void* MEM_allocaligned(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags) {
  return MEM_allocex(tag, size, alignment, offset, flags);
}

void* MEM_alloc(const char* tag, size_t size, uint32_t flags) { return MEM_allocex(tag, size, 0, 0, flags); }

void* MEM_allocunnamed(size_t size) { return MEM_allocex(nullptr, size, 0, 0, 0); }

bool MEM_free(void* data) {
  if (!data) return true;
  const uintptr_t address = reinterpret_cast<uintptr_t>(data);
  if (address < 16 || address - 16 >= kAddressLimit || !RegionHolding(address - 16)) {
    // A block of a heap already shut down (a static freed by the C runtime's
    // exit after the exit handlers ran) has nowhere to go back to.
    if (MEM_addressowner(data) == MEMOWNER_RETIRED) return false;
    ReportBadFree(data, "ADDRESS IS IN NO HEAP");
    return false;
  }
  const uint32_t h = static_cast<uint32_t>(address - 16);
  MemHeap* heap = Slot(Hdr(h)->flags & MEMF_HEAPMASK);
  if (!heap) return false;

  const char* problem = nullptr;
  {
    HeapGuard guard(heap);
    if (!IsAllocatedBlock(heap, h)) {
      problem = InHeap(heap, h, 16) && Hdr(h)->magic == MEMMAGIC_FREE ? "BLOCK FREED TWICE"
                                                                      : "NOT AN ALLOCATED BLOCK";
    } else {
      MemBlockHeader* b = Hdr(h);
      MemHookRecord record{nullptr, b, SpanOf(b), 0, 0, b->flags, data, b->size};
      CallHook(g_beforeFree, record);

      uint32_t start = h;
      uint32_t end = b->next;
      uint32_t before = b->prev;
      MemBlockHeader* prevBlock = Hdr(before);
      if (prevBlock->magic == MEMMAGIC_FREE) {
        Unlink(heap, Node(before));
        start = before;
        before = prevBlock->prev;
      }
      MemBlockHeader* nextBlock = Hdr(end);
      if (nextBlock->magic == MEMMAGIC_FREE) {
        Unlink(heap, Node(end));
        nextBlock->magic = 0;
        end = nextBlock->next;
      }
      // Reclaim the gap behind an allocated predecessor's payload.
      const MemBlockHeader* q = Hdr(before);
      if (q->magic == MEMMAGIC_ALLOCATED) {
        uint64_t used = std::max<uint64_t>(static_cast<uint64_t>(q->size) + heap->extraBytes, kMinPayload);
        uint64_t payloadEnd = static_cast<uint64_t>(before) + 16 + used;
        uint64_t moved = before + AlignDown(heap->defaultAlignment + used + 15, heap->defaultAlignment);
        if (moved < start && moved >= payloadEnd) start = static_cast<uint32_t>(moved);
      } else if (before == heap->firstBlock) {
        // Behind the low sentinel nothing owns a gap: the block starts where
        // the heap's first free block began.
        uint64_t natural = FirstFreeHeader(heap->firstBlock, heap->extraBytes, heap->largeAlignment);
        if (natural < start) start = static_cast<uint32_t>(natural);
      }
      if (start != h && h >= start + sizeof(MemFreeNode)) b->magic = 0;
      WriteFreeHeader(heap, start, end, before);
      Hdr(before)->next = start;
      Hdr(end)->prev = start;
      InsertFree(heap, Node(start));

      if (g_beforeFree) {
        CallHook(g_afterFree, record);
      } else {
        MemHookRecord bare{};
        bare.data = data;
        CallHook(g_afterFree, bare);
      }
    }
  }
  if (problem) {
    ReportBadFree(data, problem);
    return false;
  }
  return true;
}

void* MEM_resize(void* data, int newSize) {
  if (!data) return nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(data);
  if (address < 16 || address - 16 >= kAddressLimit || !RegionHolding(address - 16)) return nullptr;
  const uint32_t h = static_cast<uint32_t>(address - 16);
  MemHeap* heap = Slot(Hdr(h)->flags & MEMF_HEAPMASK);
  if (!heap) return nullptr;
  HeapGuard guard(heap);
  if (!IsAllocatedBlock(heap, h)) return nullptr;
  MemBlockHeader* b = Hdr(h);
  uint32_t end = b->next;
  if (Hdr(end)->magic == MEMMAGIC_FREE) {
    Unlink(heap, Node(end));
    Hdr(end)->magic = 0;
    end = Hdr(end)->next;
    b->next = end;
    Hdr(end)->prev = h;
  }
  const uint64_t room = static_cast<uint64_t>(end) - address;
  const uint64_t extra = heap->extraBytes;
  uint64_t wanted = newSize < 0 ? room - extra : static_cast<uint64_t>(newSize);
  if (wanted + extra > room) wanted = room - extra;
  if (extra) std::memmove(static_cast<char*>(data) + wanted, static_cast<char*>(data) + b->size, extra);
  b->size = static_cast<uint32_t>(wanted);
  uint64_t used = std::max<uint64_t>(wanted + extra, kMinPayload);
  uint64_t tailStart = AlignUp(address + used, heap->defaultAlignment);
  if (tailStart < end && end - tailStart > kTailGiveBack) {
    uint32_t tail = static_cast<uint32_t>(tailStart);
    WriteFreeHeader(heap, tail, end, h);
    Hdr(end)->prev = tail;
    b->next = tail;
    InsertFree(heap, Node(tail));
  }
  return data;
}

void MEM_freeall(int heapIndex) {
  MemHeap* heap = Slot(heapIndex);
  if (!heap) return;
  HeapGuard guard(heap);
  uint32_t cur = heap->firstBlock;
  while (cur && cur != heap->lastBlock) {
    uint32_t next = Hdr(cur)->next;
    if (Hdr(cur)->magic == MEMMAGIC_ALLOCATED) {
      // The next block survives the merge unless it is free; then its own
      // successor does.
      if (Hdr(next)->magic == MEMMAGIC_FREE) next = Hdr(next)->next;
      MEM_free(Hdr(cur) + 1);
    }
    cur = next;
  }
}

void MEM_setdefaultflags(uint32_t flags) { g_defaultFlags.store(flags); }
uint32_t MEM_getdefaultflags() { return g_defaultFlags.load(); }

void MEM_sethooks(MemHookFn beforeAlloc, MemHookFn afterAlloc, MemHookFn beforeFree, MemHookFn afterFree) {
  g_beforeAlloc = beforeAlloc;
  g_afterAlloc = afterAlloc;
  g_beforeFree = beforeFree;
  g_afterFree = afterFree;
}

uint32_t MEM_createheap(int index, const char* name, void* region, size_t regionSize,
                        uint32_t defaultAlignment, uint32_t largeAlignment, uint32_t extraBytes,
                        uint32_t option1, uint32_t option2, int lockFlag) {
  if (index < 0 || index >= MEM_MAXHEAPS) {
    fatalerror("MEM_createheap - HEAP INDEX %d OUT OF RANGE\n", index);
    return 0;
  }
  if (Slot(index)) {
    fatalerror("MEM_createheap - HEAP SLOT %d IS IN USE\n", index);
    return 0;
  }
  if (!IsPowerOfTwo(defaultAlignment) || defaultAlignment < 4 || defaultAlignment > 4096)
    defaultAlignment = 16;
  if (!IsPowerOfTwo(largeAlignment) || largeAlignment < defaultAlignment || largeAlignment > 65536)
    largeAlignment = defaultAlignment;
  if (extraBytes > 4096) extraBytes = 4096;

  const uint64_t begin = AlignUp(reinterpret_cast<uintptr_t>(region), 16);
  const uint64_t regionEnd = reinterpret_cast<uintptr_t>(region) + static_cast<uint64_t>(regionSize);
  const uint64_t freeBlock = FirstFreeHeader(begin, extraBytes, largeAlignment);
  const uint64_t high = regionEnd >= 48 + extraBytes ? AlignDown(regionEnd - 48 - extraBytes, 16) : 0;
  if (!region || regionEnd >= kAddressLimit || regionEnd < reinterpret_cast<uintptr_t>(region) ||
      high < freeBlock + 64) {
    fatalerror("MEM_createheap - REGION UNUSABLE FOR HEAP %d\n", index);
    return 0;
  }

  if (!MakeIndex(g_index[index], static_cast<uint32_t>(begin), static_cast<uint32_t>(high))) {
    fatalerror("MEM_createheap - NO ROOM FOR THE FREE BLOCK INDEX OF HEAP %d\n", index);
    return 0;
  }
  MemBlockHeader* low = Hdr(static_cast<uint32_t>(begin));
  MemHeap* heap = reinterpret_cast<MemHeap*>(low + 1);
  std::memset(static_cast<void*>(heap), 0, sizeof(MemHeap));
  std::snprintf(heap->name, sizeof(heap->name), "%s", name ? name : "");
  heap->firstBlock = static_cast<uint32_t>(begin);
  heap->lastBlock = static_cast<uint32_t>(high);
  heap->defaultAlignment = defaultAlignment;
  heap->largeAlignment = largeAlignment;
  heap->extraBytes = extraBytes;
  heap->flags = static_cast<uint32_t>(index);
  heap->options[0] = option1;
  heap->options[1] = option2;
  heap->hasLock = lockFlag ? 1 : 0;
  if (heap->hasLock) heap->lock.Init();

  const uint16_t sentinelFlags = static_cast<uint16_t>(index | MEMF_SENTINEL);
  *low = {MEMMAGIC_SENTINEL, sentinelFlags, static_cast<uint32_t>(sizeof(MemHeap)),
          static_cast<uint32_t>(freeBlock), 0};
  MemBlockHeader* highHeader = Hdr(static_cast<uint32_t>(high));
  *highHeader = {MEMMAGIC_SENTINEL, static_cast<uint16_t>(sentinelFlags | MEMF_TOP), 0, 0,
                 static_cast<uint32_t>(freeBlock)};
  heap->freeList.header = {MEMMAGIC_SENTINEL, sentinelFlags, kHeadSpan, 0, 0};
  heap->freeList.nextFree = heap->freeList.prevFree = HeadAddr(heap);
  WriteFreeHeader(heap, static_cast<uint32_t>(freeBlock), static_cast<uint32_t>(high),
                  static_cast<uint32_t>(begin));
  InsertFree(heap, Node(static_cast<uint32_t>(freeBlock)));

  g_heaps[index].store(heap, std::memory_order_release);
  return Hdr(static_cast<uint32_t>(freeBlock))->size;
}

bool MEM_destroyheap(int index) {
  MemHeap* heap = Slot(index);
  if (!heap) return false;
  g_heaps[index].store(nullptr, std::memory_order_release);
  // A heap may sit in several slots; destroy its record only once it is in none.
  for (int i = 0; i < MEM_MAXHEAPS; ++i)
    if (g_heaps[i].load() == heap) return true;
  if (heap->hasLock) heap->lock.Destroy();
  ReleaseIndex(IndexOf(heap));
  std::memset(static_cast<void*>(heap), 0, sizeof(MemHeap));
  return true;
}

int MEM_findfreeheapindex() {
  for (int i = 2; i < MEM_MAXHEAPS; ++i)
    if (!Slot(i)) return i;
  return MEM_MAXHEAPS;
}

MemHeap* MEM_getheap(int index) { return Slot(index); }

uint32_t MEM_largestfree(int heapIndex) {
  MemHeap* heap = HeapOfIndex(heapIndex);
  if (!heap) return 0;
  HeapGuard guard(heap);
  return RootOf(IndexOf(heap));
}

uint32_t MEM_totalfree(int heapIndex) {
  MemHeap* heap = HeapOfIndex(heapIndex);
  if (!heap) return 0;
  HeapGuard guard(heap);
  uint32_t total = 0;
  for (uint32_t cur = heap->freeList.nextFree; cur != HeadAddr(heap); cur = Node(cur)->nextFree)
    total += Hdr(cur)->size - 16;
  return total;
}

size_t MEM_blocksize(const void* data) { return static_cast<const MemBlockHeader*>(data)[-1].size; }
uint32_t MEM_blockflags(const void* data) { return static_cast<const MemBlockHeader*>(data)[-1].flags; }
const char* MEM_blockname(const void*) { return nullptr; }
void* MEM_blockend(const void* data) {
  return const_cast<char*>(static_cast<const char*>(data)) + MEM_blocksize(data);
}

bool MEM_checkheap(int heapIndex) {
  MemHeap* heap = Slot(heapIndex);
  if (!heap) return false;
  HeapGuard guard(heap);
  return CheckLocked(heap);
}

bool MEM_checkallheaps() {
  for (int i = 0; i < MEM_MAXHEAPS; ++i)
    if (Slot(i) && !MEM_checkheap(i)) return false;
  return true;
}

int MEM_getcheckcode() { return g_checkCode.load(); }

void MEM_dumpheap(int heapIndex, const char* rowFormat, MemPrintFn print) {
  static const char kDashes[] =
      "--------------------------------------------------------------------------------------\n";
  print("Name                                Address        Size      Actual Type  CRC Sentinel\n");
  print("%s", kDashes);
  MemHeap* heap = Slot(heapIndex);
  if (!heap) {
    print("Not initialized\n");
    return;
  }
  HeapGuard guard(heap);
  long total = 0;
  uint32_t cur = heap->firstBlock;
  uint64_t limit = (static_cast<uint64_t>(heap->lastBlock) - heap->firstBlock) / 16 + 2;
  while (cur && limit--) {
    const MemBlockHeader* b = Hdr(cur);
    const bool last = cur == heap->lastBlock;
    const uint32_t span = last ? 0 : SpanOf(b);
    const char* status = BlockStatusOk(heap, b) ? "ok" : "BAD";
    const unsigned long data = cur + 16ul;
    if (b->magic == MEMMAGIC_FREE) {
      unsigned crc = span > 24 && InHeap(heap, cur, span)
                         ? CRC16_update(reinterpret_cast<const uint8_t*>(Hdr(cur)) + 24, span - 24, 0xFBEA)
                         : 0;
      print(rowFormat, "   SPACE ", data, static_cast<unsigned long>(span), static_cast<unsigned long>(span),
            static_cast<unsigned>(b->flags), crc, status, "");
      total += span;
    } else {
      bool sentinel = b->magic == MEMMAGIC_SENTINEL;
      unsigned crc = (!sentinel && b->size != 0 && InHeap(heap, data, b->size))
                         ? CRC16_update(reinterpret_cast<const uint8_t*>(data), b->size, 0xFBEA)
                         : 0;
      print(rowFormat, "", data, static_cast<unsigned long>(b->size), static_cast<unsigned long>(span),
            static_cast<unsigned>(b->flags), crc, status, "");
    }
    print("\n");
    if (last || b->next <= cur || !InHeap(heap, b->next, 16)) break;
    cur = b->next;
  }
  print("\nTOTAL FREE MEMORY: %ld ($%08lx)\n", total, static_cast<unsigned long>(total));
  print("%s", kDashes);
}

void MEM_dumpheapindex(int heapIndex) { MEM_dumpheap(heapIndex, MEM_DUMPROWFORMAT, StandardPrint); }

void MEM_dumpdefaultheap() { MEM_dumpheapindex(static_cast<int>(g_defaultFlags.load() & MEMF_HEAPMASK)); }

#ifdef KIVO_LEAKCHECK
namespace {
// The leak checker reads a root region word by word and so touches every
// page of it: the whole main heap (256 MB in the tests) costs over a
// CPU-second per process. At exit, before the checker runs (it registered its
// exit call before any of ours, so it runs last), the live main heap's roots
// shrink to its header and the runs of blocks in use. A heap whose block
// chain does not walk cleanly keeps the whole region.
void ShrinkLeakRootsAtExit() {
  MemHeap* heap = Slot(0);
  if (!heap || !heap->ownedMemory) return;
  auto root = [](uintptr_t low, uintptr_t high) {
    if (high > low) __lsan_register_root_region(reinterpret_cast<void*>(low), high - low);
  };
  // Runs are registered as the walk finds them (nothing here may allocate:
  // global new lives in this heap); an unfinished walk leaves extra roots only.
  uintptr_t runLow = reinterpret_cast<uintptr_t>(heap->ownedMemory);
  uintptr_t runHigh = heap->firstBlock;
  uint32_t cur = heap->firstBlock;
  uint64_t limit = (static_cast<uint64_t>(heap->lastBlock) - heap->firstBlock) / 16 + 2;
  while (cur != heap->lastBlock) {
    const MemBlockHeader* b = Hdr(cur);
    if (limit-- == 0 || b->next <= cur || !InHeap(heap, b->next, 16)) return;
    if (b->magic != MEMMAGIC_FREE) {
      if (runHigh != cur) {
        root(runLow, runHigh);
        runLow = cur;
      }
      runHigh = b->next;
    }
    cur = b->next;
  }
  root(runLow, runHigh);
  __lsan_unregister_root_region(heap->ownedMemory, heap->ownedSize);
}
}  // namespace
#endif

uint32_t MEM_initmainheap(size_t size) {
  addexithandler(MEM_shutdown);
  if (Slot(0) || size < 4096 || size > MEM_MAXALLOCSIZE) return 0;
  size = AlignUp(size, 4096);
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
  if (region == MAP_FAILED) return 0;
  if (reinterpret_cast<uintptr_t>(region) + size > 0x80000000ull) {
    munmap(region, size);
    return 0;
  }
  uint32_t span = MEM_createheap(0, "RAM", region, size, 16, 128, 0, 0, 0, 1);
  if (!span) {
    munmap(region, size);
    return 0;
  }
#ifdef KIVO_LEAKCHECK
  // The leak checker knows nothing of this mapping; blocks of the C library
  // that only objects in the main heap point to are not leaks.
  __lsan_register_root_region(region, size);
  static const bool shrinkAtExit = std::atexit(ShrinkLeakRootsAtExit) == 0;
  (void)shrinkAtExit;
#endif
  MemHeap* heap = Slot(0);
  heap->ownedMemory = region;
  heap->ownedSize = size;
  g_mainLow.store(reinterpret_cast<uintptr_t>(region));
  g_mainHigh.store(reinterpret_cast<uintptr_t>(region) + size);
  return span;
}

uint32_t MEM_initdefaultmainheap() { return MEM_initmainheap(kDefaultMainHeap); }

void MEM_shutdown() {
  // Slots that repeat another slot's heap are cleared first.
  for (int i = 0; i < MEM_MAXHEAPS; ++i) {
    MemHeap* heap = Slot(i);
    if (!heap) continue;
    for (int j = 0; j < i; ++j)
      if (Slot(j) == heap) {
        g_heaps[i].store(nullptr);
        break;
      }
  }
  for (int i = MEM_MAXHEAPS - 1; i >= 0; --i) {
    MemHeap* heap = Slot(i);
    if (!heap) continue;
    void* owned = heap->ownedMemory;
    size_t ownedSize = heap->ownedSize;
    if (i == 0) {
      // Global new returns to the C library from here on.
      NUVEL_mainheapgone();
      g_mainLow.store(0);
      g_mainHigh.store(0);
    }
    MEM_destroyheap(i);
    if (owned) AddRetired(reinterpret_cast<uintptr_t>(owned), reinterpret_cast<uintptr_t>(owned) + ownedSize);
  }
}

MemOwner MEM_addressowner(const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (a >= g_mainLow.load(std::memory_order_relaxed) && a < g_mainHigh.load(std::memory_order_relaxed))
    return MEMOWNER_HEAP;
  if (a < kAddressLimit && RegionHolding(a)) return MEMOWNER_HEAP;
  int n = g_retiredCount.load();
  for (int i = 0; i < n; ++i)
    if (a >= g_retiredLow[i].load() && a < g_retiredHigh[i].load()) return MEMOWNER_RETIRED;
  return MEMOWNER_CLIBRARY;
}
