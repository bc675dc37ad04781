/*
 * Exercises the heap allocator through its public calls and through the 32-bit words in its block
 * headers, which the tests read and sometimes damage directly. Many tests lay a ScopedHeap over a
 * block of the main heap, pass its index in the request flags, and finish by checking that the
 * free total is back at the span less one 16-byte header. Placement is judged against a separate
 * walk of the free list, and dumps against rows built here. Hooks and default flags are shared by
 * the whole process, so a test that sets them must put them back before the next one runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/checksum.h"
#include "platform/exit.h"
#include "platform/memory.h"

namespace {

// A heap of its own laid over a block of the main heap, as the game's modules
// make theirs.
class ScopedHeap {
 public:
  explicit ScopedHeap(size_t size, uint32_t defaultAlignment = 16, uint32_t largeAlignment = 128,
                      uint32_t extra = 0, int lock = 1, int index = -1) {
    // Flags 0 mean the global default flags, so those must be 0 here for the region to come from
    // the main heap.
    region_ = MEM_alloc("TEST::heap region", size, 0);
    index_ = index >= 0 ? index : MEM_findfreeheapindex();
    span_ = MEM_createheap(index_, "TestHeap", region_, size, defaultAlignment, largeAlignment, extra, 0, 0,
                           lock);
  }
  // The heap keeps its MemHeap record inside the region. The slot has to be emptied first, or it
  // would still point into memory already given back to the main heap.
  ~ScopedHeap() {
    MEM_destroyheap(index_);
    MEM_free(region_);
  }
  // A copy would destroy the same slot and release the same region a second time.
  ScopedHeap(const ScopedHeap&) = delete;
  ScopedHeap& operator=(const ScopedHeap&) = delete;

  int index() const { return index_; }
  // The heap index occupies the low bits of the flags word, so the bare index asks for ordinary
  // placement from the low end of this heap. Callers OR MEMF bits onto it.
  uint32_t flags() const { return static_cast<uint32_t>(index_); }
  // The span is 0 when creation was refused. In an empty heap it is the size of the single free
  // block, header included.
  uint32_t span() const { return span_; }
  MemHeap* heap() const { return MEM_getheap(index_); }

 private:
  void* region_;
  int index_;
  uint32_t span_;
};

// The 16-byte header lies directly in front of the data, so one step back from the data pointer
// reaches it.
MemBlockHeader* HeaderOf(void* data) { return static_cast<MemBlockHeader*>(data) - 1; }
// Block links are stored as 32-bit addresses and must be widened before they can become pointers.
MemBlockHeader* At(uint32_t address) { return reinterpret_cast<MemBlockHeader*>(uintptr_t{address}); }

// Walks the chain of all blocks in address order, allocated ones and sentinels included, until a
// next link of 0, and counts by magic. It doesn't use the free list, so it shows merging
// independently of that list.
int CountFreeBlocks(int index) {
  MemHeap* heap = MEM_getheap(index);
  int n = 0;
  for (uint32_t cur = heap->firstBlock; cur; cur = At(cur)->next)
    if (At(cur)->magic == MEMMAGIC_FREE) ++n;
  return n;
}

// Fatal errors are recorded, not fatal, while one of these lives.
std::vector<std::string> g_errors;
// Messages longer than 511 characters are cut. The text is formatted at once because the arguments
// are valid only during the call.
int RecordError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_errors.emplace_back(text);
  return 0;
}
class ErrorRecorder {
 public:
  // Clearing here lets a test index g_errors from 0 whatever earlier tests recorded.
  ErrorRecorder() : old_(ERROR_sethook(RecordError)) { g_errors.clear(); }
  ~ErrorRecorder() { ERROR_sethook(old_); }

 private:
  ErrorHookFn old_;
};

TEST(MemHeapTest, FlagsChooseTheHeapAndThePlacement) {
  // Index 5 is fixed because the flag words below are written out: 5 selects the heap and 0x105
  // adds the bit for placement from the top.
  ScopedHeap h5(64 << 10, 16, 128, 0, 1, 5);
  ASSERT_EQ(h5.index(), 5);
  void* main = MEM_alloc("TEST::main", 40, 0);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(MEM_blockflags(main) & MEMF_HEAPMASK, 0u);
  EXPECT_EQ(MEM_addressowner(main), MEMOWNER_HEAP);

  void* bottom = MEM_alloc("TEST::bottom", 100, 5);
  void* top = MEM_alloc("TEST::top", 100, 0x105);
  ASSERT_TRUE(bottom && top);
  EXPECT_EQ(MEM_blockflags(top), 0x105u);
  MemHeap* heap = h5.heap();
  EXPECT_LT(reinterpret_cast<uintptr_t>(bottom), reinterpret_cast<uintptr_t>(top));
  // From the top: nothing but the high sentinel above it.
  EXPECT_EQ(HeaderOf(top)->next, heap->lastBlock);
  // The data may end a few bytes short of the sentinel, since a top placement rounds its address
  // down to the alignment of 16.
  EXPECT_GE(reinterpret_cast<uintptr_t>(top) + 100, heap->lastBlock - 16u);

  // Flags 0 stand for the global default flags word.
  MEM_setdefaultflags(0x105);
  void* viaDefault = MEM_alloc("TEST::default", 8, 0);
  // Put back at once: while the word is 0x105, requests with flags 0, such as the region of a
  // later ScopedHeap, would land in heap 5.
  MEM_setdefaultflags(0);
  ASSERT_NE(viaDefault, nullptr);
  EXPECT_EQ(MEM_blockflags(viaDefault), 0x105u);

  for (void* p : {main, bottom, top, viaDefault}) EXPECT_TRUE(MEM_free(p));
  EXPECT_TRUE(MEM_checkheap(5));
  // The free total leaves out the header of the remaining free block, hence the 16.
  EXPECT_EQ(MEM_totalfree(5), h5.span() - 16);
}

TEST(MemHeapTest, FreshHeapTotalsAndZeroByteBlocks) {
  ScopedHeap h(32 << 10);
  // The two figures count differently: the largest block includes its header, while the total
  // leaves out 16 bytes.
  EXPECT_EQ(MEM_largestfree(h.index()), h.span());
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
  // The heap's first free block starts on the large alignment.
  MemHeap* heap = h.heap();
  EXPECT_EQ((At(heap->firstBlock)->next + 16) % 128, 0u);

  void* zero = MEM_alloc("TEST::zero", 0, h.flags());
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(MEM_blocksize(zero), 0u);
  // With a size of 0 the end coincides with the start, although the block still occupies a minimum
  // payload. That keeps its address distinct and leaves room for the two free-list links after
  // release.
  EXPECT_EQ(MEM_blockend(zero), zero);
  // The tag passed to the allocation isn't kept with the block, so no name comes back.
  EXPECT_EQ(MEM_blockname(zero), nullptr);
  // Header plus the minimum payload of 8, on the default alignment.
  EXPECT_EQ(h.span() - 16 - MEM_totalfree(h.index()), 32u);
  EXPECT_TRUE(MEM_free(zero));
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
}

// The offset moves the aligned point into the block: data plus offset is aligned, not the data
// itself. For the first case, alignment 64 with offset 16, the data address leaves remainder 48
// when divided by 64.
TEST(MemHeapTest, AlignmentOffsetAndBadArguments) {
  ScopedHeap h(256 << 10);
  const uint32_t f = h.flags();
  struct Case {
    size_t size, alignment, offset;
    uint32_t flags;
  };
  const Case cases[] = {{100, 64, 16, f},
                        {1, 4096, 0, f},
                        {77, 32, 5, f | MEMF_TOP},
                        {300, 0, 0, f | MEMF_LARGEALIGN},
                        {9, 256, 9, f | MEMF_LARGEST}};
  std::vector<void*> blocks;
  for (const Case& c : cases) {
    void* p = MEM_allocaligned("TEST::aligned", c.size, c.alignment, c.offset, c.flags);
    ASSERT_NE(p, nullptr);
    // Only the MEMF_LARGEALIGN case passes alignment 0, so the fallback is the heap's large
    // alignment of 128.
    const size_t a = c.alignment ? c.alignment : 128;
    EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + c.offset) % a, 0u) << c.alignment << " " << c.offset;
    std::memset(p, 0xAB, c.size);  // the whole payload is ours
    blocks.push_back(p);
  }
  EXPECT_TRUE(MEM_checkheap(h.index()));

  // The total is compared after the refusals to show that a refused request takes nothing from the
  // heap.
  const uint32_t before = MEM_totalfree(h.index());
  EXPECT_EQ(MEM_allocaligned("TEST::bad", 100, 48, 0, f), nullptr);    // not a power of two
  EXPECT_EQ(MEM_allocaligned("TEST::bad", 100, 16, 101, f), nullptr);  // offset beyond the size
  EXPECT_EQ(MEM_alloc("TEST::bad", size_t(-1), f), nullptr);           // "negative" size
  EXPECT_EQ(MEM_alloc("TEST::bad", 0x80000000u, f), nullptr);
  // Size and padding are each representable, but together they come to 0x7F000000 + 0x7FFFFFFF +
  // 16 = 0xFF00000F, beyond the signed 32-bit range.
  EXPECT_EQ(MEM_allocaligned("TEST::bad", 0x7F000000u, size_t(1) << 31, 0, f), nullptr);
  EXPECT_EQ(MEM_alloc("TEST::bad", 1 << 20, f), nullptr);  // no room in this heap
  EXPECT_EQ(MEM_alloc("TEST::bad", 8, 63), nullptr);       // empty slot
  EXPECT_EQ(MEM_totalfree(h.index()), before);

  for (void* p : blocks) EXPECT_TRUE(MEM_free(p));
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
}

TEST(MemHeapTest, FreedNeighboursMergeIntoOneBlock) {
  ScopedHeap h(32 << 10);
  void* a = MEM_alloc("TEST::a", 100, h.flags());
  void* b = MEM_alloc("TEST::b", 100, h.flags());
  void* c = MEM_alloc("TEST::c", 100, h.flags());
  // The only free block so far is the remainder behind c.
  EXPECT_EQ(CountFreeBlocks(h.index()), 1);
  EXPECT_TRUE(MEM_free(b));
  EXPECT_EQ(CountFreeBlocks(h.index()), 2);
  EXPECT_TRUE(MEM_free(a));
  // Still two, because a joins b's free block instead of adding a third. Releasing c later closes
  // the gap to the remainder and leaves one.
  EXPECT_EQ(CountFreeBlocks(h.index()), 2);
  // One free block from a's header up to c's.
  MemBlockHeader* merged = At(h.heap()->freeList.nextFree);
  // The list is ordered by address, so the head's nextFree is the lowest free block, here the
  // merged one.
  EXPECT_EQ(merged->magic, MEMMAGIC_FREE);
  EXPECT_EQ(merged->next, reinterpret_cast<uintptr_t>(HeaderOf(c)));
  EXPECT_LE(reinterpret_cast<uintptr_t>(merged), reinterpret_cast<uintptr_t>(HeaderOf(a)));
  EXPECT_TRUE(MEM_checkheap(h.index()));
  EXPECT_TRUE(MEM_free(c));
  EXPECT_EQ(CountFreeBlocks(h.index()), 1);
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
}

TEST(MemHeapTest, ReleaseOfNullOfAnEmptySlotAndOfForeignOrFreedBlocks) {
  EXPECT_TRUE(MEM_free(nullptr));
  {
    // A block whose header names a heap that has since been destroyed.
    void* region = MEM_alloc("TEST::region", 8192, 0);
    ASSERT_NE(MEM_createheap(9, "Gone", region, 8192, 16, 16, 0, 0, 0, 1), 0u);
    void* p = MEM_alloc("TEST::gone", 10, 9);
    ASSERT_TRUE(MEM_destroyheap(9));
    // The slot is already empty, so a second destroy reports failure.
    EXPECT_FALSE(MEM_destroyheap(9));
    // The region is still allocated and p's header still readable, but the heap index in its flags
    // now leads to an empty slot.
    EXPECT_FALSE(MEM_free(p));
    MEM_free(region);
  }

  ScopedHeap h(32 << 10);
  void* a = MEM_alloc("TEST::a", 64, h.flags());
  void* b = MEM_alloc("TEST::b", 64, h.flags());
  void* c = MEM_alloc("TEST::c", 64, h.flags());
  ASSERT_TRUE(MEM_free(b));
  const uint32_t total = MEM_totalfree(h.index());

  // For the pointer 16 bytes into a, the supposed header is a's first 16 data bytes. Zeroing them
  // gives that check known contents instead of leftovers.
  std::memset(a, 0, 64);
  ErrorRecorder errors;
  int onStack = 0;
  void* fromLibrary = std::malloc(64);
  EXPECT_FALSE(MEM_free(&onStack));
  EXPECT_FALSE(MEM_free(fromLibrary));
  // b's header still carries the free magic, which is how a double release is told from a pointer
  // that never was a block.
  EXPECT_FALSE(MEM_free(b));                           // freed twice
  EXPECT_FALSE(MEM_free(static_cast<char*>(a) + 16));  // inside a block
  // a lies below b, so the merged block starts with a's header and the next call meets a free
  // block there.
  ASSERT_TRUE(MEM_free(a));                            // merges with b's free block...
  EXPECT_FALSE(MEM_free(a));                           // ...and a second release still fails
  std::free(fromLibrary);
  // One message for each of the five refusals, in call order: stack, C library, b again, inside a,
  // a again.
  ASSERT_EQ(g_errors.size(), 5u);
  // rfind with position 0 tests for a prefix, so the details after the fixed text don't matter.
  EXPECT_EQ(g_errors[0].rfind("MEM_free - ADDRESS IS IN NO HEAP", 0), 0u) << g_errors[0];
  EXPECT_EQ(g_errors[2].rfind("MEM_free - BLOCK FREED TWICE", 0), 0u) << g_errors[2];
  EXPECT_EQ(g_errors[3].rfind("MEM_free - NOT AN ALLOCATED BLOCK", 0), 0u) << g_errors[3];
  EXPECT_TRUE(MEM_checkheap(h.index()));
  EXPECT_GT(MEM_totalfree(h.index()), total);
  EXPECT_TRUE(MEM_free(c));
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
}

TEST(MemHeapTest, CreateHeapRefusesTakenSlotsAndBadIndexes) {
  ErrorRecorder errors;
  MemHeap* main = MEM_getheap(0);
  alignas(16) static char region[4096];
  EXPECT_EQ(MEM_createheap(0, "Again", region, sizeof(region), 16, 16, 0, 0, 0, 1), 0u);
  EXPECT_EQ(MEM_createheap(64, "Over", region, sizeof(region), 16, 16, 0, 0, 0, 1), 0u);
  EXPECT_EQ(MEM_createheap(-1, "Under", region, sizeof(region), 16, 16, 0, 0, 0, 1), 0u);
  EXPECT_EQ(MEM_createheap(7, "Small", region, 64, 16, 16, 0, 0, 0, 1), 0u);
  int above4g = 0;  // the stack lies far above the 32-bit block words' reach
  // Only a 4-byte int stands behind the claimed 64 KiB, so the refusal has to come before anything
  // is written to the region.
  EXPECT_EQ(MEM_createheap(7, "High", &above4g, 1 << 16, 16, 16, 0, 0, 0, 1), 0u);
  EXPECT_EQ(g_errors.size(), 5u);
  // A refused creation must leave the slots as they were: the main heap keeps its record and slot
  // 7 stays empty.
  EXPECT_EQ(MEM_getheap(0), main);
  EXPECT_EQ(MEM_getheap(7), nullptr);
  EXPECT_EQ(MEM_getheap(64), nullptr);
  EXPECT_TRUE(MEM_checkheap(0));

  // With every slot from 2 up taken there is no free index.
  std::vector<int> made;
  // The search returns MEM_MAXHEAPS when nothing is free, which ends the loop.
  for (int i = MEM_findfreeheapindex(); i < MEM_MAXHEAPS; i = MEM_findfreeheapindex()) {
    void* block = MEM_alloc("TEST::slot", 1024, 0);
    ASSERT_NE(MEM_createheap(i, "Slot", block, 1024, 16, 16, 0, 0, 0, 0), 0u);
    made.push_back(i);
  }
  EXPECT_EQ(MEM_findfreeheapindex(), MEM_MAXHEAPS);
  for (int i : made) {
    // The low sentinel sits at the start of the region, so firstBlock gives back the pointer to
    // release. It must be read before the destroy, after which MEM_getheap returns null for this
    // slot.
    void* block = reinterpret_cast<void*>(uintptr_t{MEM_getheap(i)->firstBlock});
    MEM_destroyheap(i);
    MEM_free(block);
  }
  EXPECT_EQ(MEM_findfreeheapindex(), 2);
}

// The out-of-memory hook frees a reserve and asks for a retry.
void* g_reserve = nullptr;
int g_oomCalls = 0;
size_t g_oomSize = 0;
// Returning 1 makes the allocator try again, 0 makes it give up. The reserve pointer is cleared,
// so a second call returns 0 and retries can't go on forever. The hook releases into the very heap
// whose allocation is in progress.
int FreeReserveAndRetry(const char*, size_t size, uint32_t) {
  ++g_oomCalls;
  g_oomSize = size;
  if (!g_reserve) return 0;
  MEM_free(g_reserve);
  g_reserve = nullptr;
  return 1;
}
int NeverRetry(const char*, size_t, uint32_t) {
  ++g_oomCalls;
  return 0;
}

TEST(MemHeapTest, OutOfMemoryHookRetriesOrGivesUp) {
  // Of 16384 bytes the reserve takes 8000, leaving at most 8384, too few for 9000. Once the
  // reserve is released the request fits.
  ScopedHeap h(16 << 10);
  g_reserve = MEM_alloc("TEST::reserve", 8000, h.flags());
  ASSERT_NE(g_reserve, nullptr);
  MEM_outofmemoryhook = FreeReserveAndRetry;
  g_oomCalls = 0;
  void* p = MEM_alloc("TEST::wanted", 9000, h.flags());
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(g_oomCalls, 1);
  // The hook is told the requested size, without header or padding.
  EXPECT_EQ(g_oomSize, 9000u);

  MEM_outofmemoryhook = NeverRetry;
  g_oomCalls = 0;
  // p still holds 9000 bytes, so fewer than 7384 are left and this request can't succeed either.
  EXPECT_EQ(MEM_alloc("TEST::toomuch", 9000, h.flags()), nullptr);
  EXPECT_EQ(g_oomCalls, 1);
  // The hook is global and would otherwise be called for later tests' failures.
  MEM_outofmemoryhook = nullptr;
  EXPECT_TRUE(MEM_free(p));
}

// Fixed arrays: the hooks must not allocate (global new would call them again).
MemHookRecord g_hookLog[16];
// Runs parallel to g_hookLog: entry i says which of the four hooks wrote record i.
int g_hookKinds[16];
int g_hookCount = 0;
// One instance per hook, told apart by Kind: 0 and 1 run before and after an allocation, 2 and 3
// before and after a release.
template <int Kind>
void LogHook(const MemHookRecord* r) {
  // Release records carry no tag, so the filter can't drop them. No foreign release may happen
  // while the hooks are set, or it would enter the log.
  if (r->tag && std::strncmp(r->tag, "TEST::", 6) != 0) return;  // blocks of global new
  if (g_hookCount < 16) {
    g_hookLog[g_hookCount] = *r;
    g_hookKinds[g_hookCount++] = Kind;
  }
}

TEST(MemHeapTest, WatchHooksSeeEveryAllocationAndRelease) {
  ScopedHeap h(16 << 10);
  g_hookCount = 0;
  MEM_sethooks(LogHook<0>, LogHook<1>, LogHook<2>, LogHook<3>);
  void* p = MEM_allocaligned("TEST::watched", 40, 32, 8, h.flags());
  void* fail = MEM_alloc("TEST::failed", 1 << 20, h.flags());
  MEM_free(p);
  // The hooks must be off before the vectors below are built, since those allocate through global
  // new.
  MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
  // A failed allocation also reaches the second hook, with null data and header. Records 0 and 1
  // belong to the watched block, 2 and 3 to the failed one, 4 and 5 to the release.
  ASSERT_EQ(std::vector<int>(g_hookKinds, g_hookKinds + g_hookCount), (std::vector<int>{0, 1, 0, 1, 2, 3}));
  EXPECT_STREQ(g_hookLog[0].tag, "TEST::watched");
  EXPECT_EQ(g_hookLog[0].data, nullptr);
  EXPECT_EQ(g_hookLog[0].alignment, 32u);
  EXPECT_EQ(g_hookLog[0].offset, 8u);
  EXPECT_EQ(g_hookLog[1].data, p);
  EXPECT_EQ(g_hookLog[1].header, HeaderOf(p));
  EXPECT_EQ(g_hookLog[1].size, 40u);
  EXPECT_GE(g_hookLog[1].span, 40u + 16u);
  EXPECT_EQ(fail, nullptr);
  EXPECT_EQ(g_hookLog[3].data, nullptr);
  EXPECT_EQ(g_hookLog[3].header, nullptr);
  EXPECT_EQ(g_hookLog[4].tag, nullptr);
  EXPECT_EQ(g_hookLog[4].data, p);
  EXPECT_EQ(g_hookLog[4].size, 40u);
  EXPECT_EQ(g_hookLog[5].data, p);
}

TEST(MemHeapTest, ResizeGrowsIntoFreeSpaceAndGivesBackLongTails) {
  // The last argument gives each block 4 extra bytes behind its data, exactly enough for "XYZ" and
  // its terminator.
  ScopedHeap h(64 << 10, 16, 128, 4);
  void* a = MEM_alloc("TEST::a", 100, h.flags());
  void* b = MEM_alloc("TEST::b", 4000, h.flags());
  void* c = MEM_alloc("TEST::c", 100, h.flags());
  std::memcpy(static_cast<char*>(a) + 100, "XYZ", 4);  // the extra bytes behind the data
  ASSERT_TRUE(MEM_free(b));
  // a can grow in place because b's released block lies directly behind it. The extra bytes move
  // along from offset 100 to offset 1000.
  EXPECT_EQ(MEM_resize(a, 1000), a);
  EXPECT_EQ(MEM_blocksize(a), 1000u);
  EXPECT_STREQ(static_cast<char*>(a) + 1000, "XYZ");
  // The rest of b's room (far more than 768 bytes) went back to the free list.
  EXPECT_EQ(CountFreeBlocks(h.index()), 2);
  EXPECT_TRUE(MEM_checkheap(h.index()));
  // -1: as large as the room up to c allows.
  EXPECT_EQ(MEM_resize(a, -1), a);
  // Data and extra bytes now reach right up to c's header, so the free remainder between them is
  // gone.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) + MEM_blocksize(a) + 4, reinterpret_cast<uintptr_t>(HeaderOf(c)));
  EXPECT_EQ(CountFreeBlocks(h.index()), 1);
  EXPECT_TRUE(MEM_checkheap(h.index()));
  // Releases a and c without being given their pointers, and the heap stays usable.
  MEM_freeall(h.index());
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
  EXPECT_TRUE(MEM_checkheap(h.index()));
}

// The free block a walk of the address-ordered list chooses: the first that
// holds `needed` bytes from the low end (MEMF_TOP: from the high end), or
// with MEMF_LARGEST the largest, the first of equals met. 0 for none.
uint32_t WalkChoice(MemHeap* heap, uint64_t needed, uint32_t flags) {
  // The free list is a ring through the head inside MemHeap, so the walk ends on meeting the
  // head's address, not a zero link.
  const uint32_t head = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&heap->freeList));
  const bool top = flags & MEMF_TOP;
  uint32_t choice = 0, best = 0;
  for (uint32_t cur = top ? heap->freeList.prevFree : heap->freeList.nextFree; cur != head;) {
    const auto* node = reinterpret_cast<const MemFreeNode*>(uintptr_t{cur});
    const uint32_t span = node->header.size;
    if (flags & MEMF_LARGEST) {
      // The strict comparison keeps the first of equal blocks: the lowest when walking up, the
      // highest when walking down for MEMF_TOP.
      if (span > best) choice = cur, best = span;
    } else if (span >= needed) {
      return cur;
    }
    cur = top ? node->prevFree : node->nextFree;
  }
  // Without MEMF_LARGEST, best is still 0 here and so is choice, which gives 0 for no fit. With
  // needed 0 and MEMF_LARGEST the result is simply the largest block.
  return best >= needed ? choice : 0;
}

// Placement is address-ordered first fit from either end, and the largest
// block for MEMF_LARGEST, whatever the heap's history: a long random run of
// every kind of allocation, release and resize over heaps from well below one
// kilobyte to several megabytes checks each new block against the free block
// a plain walk of the list picks, and the largest-block figure against the
// walk's.
TEST(MemHeapTest, PlacementIsTheWalkOfTheAddressOrderedFreeList) {
  struct Setup {
    size_t size;
    uint32_t defaultAlignment, largeAlignment, extra;
    uint32_t maxSize;
  };
  const Setup setups[] = {
      {6 << 20, 16, 128, 0, 20000},  // enough kilobytes for several levels of the index
      {96 << 10, 8, 32, 4, 3000},
      {900, 4, 16, 0, 200},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.size);
    ScopedHeap h(s.size, s.defaultAlignment, s.largeAlignment, s.extra);
    ASSERT_NE(h.span(), 0u);
    uint32_t x = 77u + static_cast<uint32_t>(s.size);
    // The low 8 bits are dropped because the low bits of such a generator repeat after very few
    // steps.
    auto next = [&x](uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % n;
    };
    std::vector<void*> live;
    for (int op = 0; op < 20000; ++op) {
      const uint32_t kind = next(100);
      if (kind < 55 || live.empty()) {
        // Three quarters of the sizes stay within a sixteenth of the maximum, for example 0 to
        // 1250 of 20000, so the list fills with small gaps.
        const uint32_t size = next(4) == 0 ? next(s.maxSize) : next(s.maxSize / 16 + 1);
        // One draw selects the kind: below 25 explicit alignment, 25 to 39 top, 40 to 49 top and
        // largest, 50 to 59 largest, the rest plain.
        const uint32_t mode = next(100);
        const uint32_t alignment = mode < 25 ? 4u << next(7) : 0;
        // An offset beyond the size would be refused, so it is drawn from 0 to size inclusive.
        const uint32_t offset = alignment && size ? next(size + 1) : 0;
        uint32_t flags = h.flags();
        if (mode >= 25 && mode < 50) flags |= MEMF_TOP;
        if (mode >= 40 && mode < 60) flags |= MEMF_LARGEST;
        const uint64_t a = alignment ? alignment : s.defaultAlignment;
        // Room for the worst alignment padding plus the header. Size 100 with alignment 64 and no
        // extra bytes needs 100 + 63 + 16 = 179, even where a smaller block would happen to fit.
        const uint64_t needed = std::max<uint64_t>(size + s.extra, 8) + (a - 1) + 16;
        // The walk and the end of the chosen block must be taken before the allocation, which
        // rewrites the list and that header.
        const uint32_t expected = WalkChoice(h.heap(), needed, flags);
        const uint64_t expectedEnd = expected ? uint64_t{expected} + At(expected)->size : 0;
        void* p = MEM_allocex("TEST::placed", size, alignment, offset, flags);
        if (!expected) {
          ASSERT_EQ(p, nullptr) << "op " << op;
          continue;
        }
        ASSERT_NE(p, nullptr) << "op " << op;
        // The new block lies inside the free block the walk chose.
        const uintptr_t header = reinterpret_cast<uintptr_t>(HeaderOf(p));
        ASSERT_GE(header, expected) << "op " << op << " flags " << std::hex << flags;
        ASSERT_LE(header + 16 + size + s.extra, expectedEnd) << "op " << op << " flags " << std::hex << flags;
        live.push_back(p);
      } else if (kind < 95) {
        const size_t i = next(static_cast<uint32_t>(live.size()));
        ASSERT_TRUE(MEM_free(live[i]));
        // The last entry fills the gap, so removal needs no shifting. The order of live doesn't
        // matter.
        live[i] = live.back();
        live.pop_back();
      } else {
        void* p = live[next(static_cast<uint32_t>(live.size()))];
        // A resize never moves the block: the same pointer must come back even when the neighbours
        // leave no room for the new size.
        ASSERT_EQ(MEM_resize(p, static_cast<int>(next(s.maxSize))), p);
      }
      if (op % 500 == 0) {
        ASSERT_TRUE(MEM_checkheap(h.index())) << "op " << op << " code " << MEM_getcheckcode();
        const uint32_t walkLargest = WalkChoice(h.heap(), 0, MEMF_LARGEST);
        EXPECT_EQ(MEM_largestfree(h.index()), walkLargest ? At(walkLargest)->size : 0u) << "op " << op;
      }
    }
    for (void* p : live) ASSERT_TRUE(MEM_free(p));
    EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
    EXPECT_EQ(MEM_largestfree(h.index()), h.span());
  }
}

// Damage of every kind the check knows, each found with its code.
TEST(MemHeapTest, CheckFindsCorruptedHeadersWithTheirCodes) {
  struct Case {
    const char* what;
    int code;
    // Gets the heap, a live block and a released one. Each case uses what it needs to spoil one
    // word.
    void (*damage)(MemHeap* heap, void* allocated, void* freed);
  };
  const Case cases[] = {
      {"allocated magic", MEMCHECK_BADMAGIC, [](MemHeap*, void* a, void*) { HeaderOf(a)->magic = 0x1234; }},
      {"sentinel flag", MEMCHECK_BADSENTINEL,
       [](MemHeap* heap, void*, void*) { At(heap->lastBlock)->flags &= ~MEMF_SENTINEL; }},
      {"chain link", MEMCHECK_BADLINK, [](MemHeap*, void* a, void*) { HeaderOf(a)->next += 16; }},
      {"free neighbour", MEMCHECK_BADNEIGHBOUR,
       [](MemHeap*, void*, void* f) { reinterpret_cast<MemFreeNode*>(HeaderOf(f))->nextFree = 0x10; }},
      {"free back link", MEMCHECK_BADFREELIST,
       [](MemHeap* heap, void*, void* f) {
         // The list head no longer leads to the freed block.
         heap->freeList.nextFree = heap->freeList.prevFree;
         (void)f;
       }},
  };
  for (const Case& c : cases) {
    // A fresh heap for each case, since the damage isn't repaired.
    ScopedHeap h(16 << 10);
    void* a = MEM_alloc("TEST::a", 64, h.flags());
    void* f = MEM_alloc("TEST::f", 64, h.flags());
    // Keeps f from merging with the free remainder. The list then holds two blocks, which the last
    // case needs in order to make the head skip one.
    MEM_alloc("TEST::guard", 64, h.flags());
    ASSERT_TRUE(MEM_free(f));
    ASSERT_TRUE(MEM_checkheap(h.index()));
    EXPECT_EQ(MEM_getcheckcode(), MEMCHECK_OK);
    c.damage(h.heap(), a, f);
    EXPECT_FALSE(MEM_checkheap(h.index())) << c.what;
    // Read before MEM_checkallheaps, which runs checks of its own and sets the code again.
    EXPECT_EQ(MEM_getcheckcode(), c.code) << c.what;
    EXPECT_FALSE(MEM_checkallheaps()) << c.what;
    // The ScopedHeap destroys the heap without walking it.
  }
  EXPECT_TRUE(MEM_checkallheaps());
  EXPECT_EQ(MEM_getcheckcode(), MEMCHECK_OK);
}

// An independent bitwise CRC-16/ARC.
uint16_t BitwiseCrc16(const uint8_t* p, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // Works from the low bit up, so the polynomial 0x8005 appears in its reversed form 0xA001. The
    // caller supplies the starting value.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

std::string g_dump;
// Stands in for printf, returning the length. Appending lets the dump print its output in as many
// pieces as it likes.
int CapturePrint(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_dump += text;
  return n;
}

TEST(MemHeapTest, DumpListsEveryBlockInTheStandardFormat) {
  const std::string dashes(86, '-');
  g_dump.clear();
  MEM_dumpheap(40, MEM_DUMPROWFORMAT, CapturePrint);
  EXPECT_EQ(g_dump,
            "Name                                Address        Size      Actual Type  CRC Sentinel\n" +
                dashes + "\nNot initialized\n");

  ScopedHeap h(4096, 16, 128, 0, 1, 40);
  char* p = static_cast<char*>(MEM_alloc("TEST::dumped", 5, 40));
  std::memcpy(p, "hello", 5);
  MemHeap* heap = h.heap();
  const uint32_t low = heap->firstBlock;
  const uint32_t ph = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HeaderOf(p)));
  // p was placed from the low end, so the block after it is the free remainder of the heap.
  const uint32_t freeHeader = HeaderOf(p)->next;
  const uint32_t freeSpan = At(freeHeader)->size;
  const uint32_t high = heap->lastBlock;

  g_dump.clear();
  MEM_dumpheap(40, MEM_DUMPROWFORMAT, CapturePrint);

  // Builds a row with its own format string, so a change to MEM_DUMPROWFORMAT shows up as a
  // difference. Names are padded and cut to 34 characters.
  auto row = [](const char* name, unsigned long address, unsigned long size, unsigned long actual,
                unsigned flags, unsigned crc, const char* status) {
    char text[256];
    std::snprintf(text, sizeof(text), "%-34.34s %08lx %11lu %11lu %04x %04x %3s %s\n", name, address, size,
                  actual, flags, crc, status, "");
    return std::string(text);
  };
  // Skips the 16-byte header and the two 4-byte list links, so the checksum covers span - 24
  // bytes.
  const auto* freeBytes = reinterpret_cast<const uint8_t*>(uintptr_t{freeHeader}) + 24;
  std::string expected =
      "Name                                Address        Size      Actual Type  CRC Sentinel\n" + dashes +
      "\n";
  // The low sentinel's data is the MemHeap record itself. Its row shows checksum 0, as does the
  // high sentinel's.
  expected += row("", low + 16ul, sizeof(MemHeap), ph - low, 0x8000 | 40, 0, "ok");
  expected += row("", ph + 16ul, 5, freeHeader - ph, 40,
                  BitwiseCrc16(reinterpret_cast<uint8_t*>(p), 5, 0xFBEA), "ok");
  expected += row("   SPACE ", freeHeader + 16ul, freeSpan, freeSpan, 0x4000 | 40,
                  BitwiseCrc16(freeBytes, freeSpan - 24, 0xFBEA), "ok");
  expected += row("", high + 16ul, 0, 0, 0x8000 | 0x100 | 40, 0, "ok");
  char total[96];
  // Here the whole free span counts, header included, unlike MEM_totalfree.
  std::snprintf(total, sizeof(total), "\nTOTAL FREE MEMORY: %ld ($%08lx)\n", long{freeSpan},
                static_cast<unsigned long>(freeSpan));
  expected += total + dashes + "\n";
  EXPECT_EQ(g_dump, expected);

  // A damaged block shows as BAD.
  HeaderOf(p)->magic = 0x4141;
  g_dump.clear();
  MEM_dumpheap(40, MEM_DUMPROWFORMAT, CapturePrint);
  EXPECT_NE(g_dump.find(" BAD \n"), std::string::npos) << g_dump;
  // Without its magic the block would be refused on release.
  HeaderOf(p)->magic = MEMMAGIC_ALLOCATED;
  EXPECT_TRUE(MEM_free(p));
}

// Each thread fills its blocks with its own number and checks them before release, so two threads
// given overlapping memory would see each other's bytes. Mismatches go to an atomic counter and
// are judged after the join.
TEST(MemHeapThreadTest, LockedHeapServesSeveralThreads) {
  ScopedHeap h(1 << 20);
  const uint32_t flags = h.flags();
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([flags, t, &bad] {
      uint32_t x = 12345u + static_cast<uint32_t>(t);
      std::vector<unsigned char*> mine;
      for (int i = 0; i < 4000; ++i) {
        x = x * 214013u + 2531011u;
        // About two steps in three allocate until the thread holds 50 blocks. From then on each
        // step releases one first.
        if (mine.size() < 50 && (x >> 16) % 3 != 0) {
          size_t size = 1 + (x >> 20) % 300;
          auto* p =
              static_cast<unsigned char*>(MEM_alloc("TEST::thread", size, flags | ((x >> 8) & MEMF_TOP)));
          if (!p) continue;
          std::memset(p, t + 1, size);
          mine.push_back(p);
        } else if (!mine.empty()) {
          unsigned char* p = mine.back();
          mine.pop_back();
          for (size_t k = 0; k < MEM_blocksize(p); ++k)
            if (p[k] != t + 1) ++bad;
          MEM_free(p);
        }
      }
      // The leftovers must go too, or the free total below couldn't return to its starting value.
      for (unsigned char* p : mine) MEM_free(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_TRUE(MEM_checkheap(h.index()));
  EXPECT_EQ(MEM_totalfree(h.index()), h.span() - 16);
}

// The main heap's life: mapped below 2 GiB once, shut down by the exit
// handler, after which global new and delete fall back to the C library and
// releases of blocks of the old heap are let be. Runs in a child process.
TEST(MemHeapDeathTest, MainHeapShutdownAndRestart) {
  // Each step that fails leaves with its own code from 2 to 9, so the child's status names the
  // step. Those exits use _Exit, which skips the exit handlers, while the final std::exit(0) runs
  // them with the restarted heap in place. The new heap may span at most 0x4000000 bytes, 64 MiB.
  EXPECT_EXIT(
      {
        int* during = new int(7);
        if (MEM_addressowner(during) != MEMOWNER_HEAP) std::_Exit(2);
        MEM_shutdown();
        if (MEM_getheap(0) || MEM_addressowner(during) != MEMOWNER_RETIRED) std::_Exit(3);
        if (*during != 7) std::_Exit(4);  // still readable
        delete during;                    // let be
        int* after = new int(8);
        if (MEM_addressowner(after) != MEMOWNER_CLIBRARY) std::_Exit(5);
        delete after;
        uint32_t span = MEM_initdefaultmainheap();
        if (span == 0 || span > 0x4000000) std::_Exit(6);
        MemHeap* heap = MEM_getheap(0);
        if (!heap || heap->lastBlock >= 0x80000000u || std::strcmp(heap->name, "RAM") != 0) std::_Exit(7);
        if (MEM_initmainheap(1 << 20) != 0) std::_Exit(8);  // only one main heap
        if (!MEM_checkallheaps()) std::_Exit(9);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
