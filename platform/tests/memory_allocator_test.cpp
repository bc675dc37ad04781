/*
 * Checks the allocator objects, the tagged allocation callbacks and global new and delete on a
 * live main heap. Most tests open a TagWatch, which installs hooks that record tags and freed
 * addresses in shared lists, make their calls, then stop it before checking, because the checks
 * allocate through the same heap. The lists are cleared when a watch starts, so results must be
 * read before the next one. Expected tags and alignments are exact, down to where an overlong name
 * is cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/allocator.h"
#include "platform/asynchloader.h"
#include "platform/memory.h"

namespace {

// Tags and blocks seen by the after-allocation hook.
std::vector<std::string> g_tags;
// Addresses to compare, not to follow: the blocks may already be gone when a test looks.
std::vector<const void*> g_freed;
// The hooks allocate themselves (global new); they do not watch their own blocks.
bool g_inHook = false;
// Storing the tag can itself allocate and so call the hook again; the flag ends that recursion at
// once. A record without data adds no tag, and a null tag is stored as "(null)" because a string
// cannot be built from null.
void RecordTag(const MemHookRecord* r) {
  if (!r->data || g_inHook) return;
  g_inHook = true;
  g_tags.emplace_back(r->tag ? r->tag : "(null)");
  g_inHook = false;
}
void RecordFree(const MemHookRecord* r) {
  if (g_inHook) return;
  g_inHook = true;
  g_freed.push_back(r->data);
  g_inHook = false;
}

// Records between construction and Stop. The lists are emptied before the hooks go in, so freeing
// old strings is not recorded. Stop may be called repeatedly, and the destructor does so when a
// failed ASSERT leaves the test early. There is one set of hooks, so only one watch can be active
// at a time.
class TagWatch {
 public:
  TagWatch() {
    g_tags.clear();
    g_freed.clear();
    MEM_sethooks(nullptr, RecordTag, nullptr, RecordFree);
  }
  ~TagWatch() { Stop(); }
  // Stops watching before the test's own checks allocate.
  void Stop() { MEM_sethooks(nullptr, nullptr, nullptr, nullptr); }
};

// Made before the heap starts: a block of the C library.
std::string* const g_beforeStart = new std::string(100, 'b');

TEST(AllocatorTest, SingletonAndGameAllocator) {
  NuvelMemory* memory = NuvelMemory::Instance();
  ASSERT_NE(memory, nullptr);
  KivoAllocator* game = NUVEL_gameallocator();
  ASSERT_EQ(game, memory->GetAllocator());
  EXPECT_TRUE(memory->CheckAllHeaps());
  EXPECT_EQ(game->AllocatorSlot(), memory->AllocatorSlot());
  EXPECT_EQ(*game->AllocatorSlot(), game);
  EXPECT_TRUE(game->IsReady());
  EXPECT_EQ(game->DefaultFlags(0), 0u);
  EXPECT_EQ(game->DefaultFlags(1), 0x100u);
  EXPECT_EQ(game->DefaultFlags(2), 0x400u);
  EXPECT_EQ(game->LargestFree(), MEM_largestfree(0));
  // Both objects are blocks of the main heap.
  EXPECT_EQ(MEM_addressowner(memory), MEMOWNER_HEAP);
  EXPECT_EQ(MEM_addressowner(game), MEMOWNER_HEAP);

  TagWatch watch;
  void* a = game->Alloc(24);
  void* b = game->Alloc("TEST::two", 24);
  void* c = game->Alloc("TEST::three", 24, 0x100);
  void* d = game->AllocAligned("TEST::aligned", 24, 0, 256, 8);
  // Must leave no record: the list of freed blocks below holds exactly four.
  game->Free(nullptr);  // nothing
  for (void* p : {a, b, c, d}) game->Free(p);
  watch.Stop();
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(g_tags, (std::vector<std::string>{"unnamed block", "TEST::two", "TEST::three", "TEST::aligned"}));
  // The alignment holds at offset 8, not at the start of the block, so an address ending in F8 is
  // right.
  EXPECT_EQ((reinterpret_cast<uintptr_t>(d) + 8) % 256, 0u);
  EXPECT_EQ(g_freed, (std::vector<const void*>{a, b, c, d}));
}

TEST(AllocatorTest, HeapAllocatorWithAHeapOfItsOwn) {
  void* block = MEM_alloc("TEST::own heap", 64 << 10, 0);
  const int index = MEM_findfreeheapindex();
  ASSERT_NE(MEM_createheap(index, "Own", block, 64 << 10, 16, 128, 0, 0, 0, 1), 0u);
  auto* allocator = new HeapAllocator();
  // From here the allocator answers for the block: deleting it frees both heap and block, so the
  // test never frees the block itself.
  allocator->AttachHeap(static_cast<uint32_t>(index), block);
  void* p = allocator->Alloc("TEST::in own heap", 100, 0);
  ASSERT_NE(p, nullptr);
  // The heap index is kept in the block's flags, which is how a block can be traced to its heap
  // whichever allocator frees it.
  EXPECT_EQ(MEM_blockflags(p) & MEMF_HEAPMASK, static_cast<uint32_t>(index));
  EXPECT_EQ(allocator->TotalFree(), MEM_totalfree(index));
  // Any allocator may release any block.
  NUVEL_gameallocator()->Free(p);

  TagWatch watch;
  delete allocator;  // destroys its heap and gives back the block it lay on
  watch.Stop();
  EXPECT_EQ(MEM_getheap(index), nullptr);
  // Searched for rather than compared with a whole list, since deleting the allocator object is a
  // recorded free as well.
  EXPECT_NE(std::find(g_freed.begin(), g_freed.end(), block), g_freed.end());
}

TEST(AllocatorTest, TaggedCallbacksPrefixTheirComponent) {
  const std::string longTag(200, 'x');
  const std::string longerTag(300, 'y');
  void* blocks[12];
  TagWatch watch;
  blocks[0] = MEM_allocsystemfile("cache.dat", 8, 0);
  blocks[1] = MEM_allocsystemfile("AI::AICMD_FRAME_DATA", 8, 0);
  blocks[2] = MEM_allocsystemfile(nullptr, 8, 0);
  blocks[3] = MEM_allocsgsm("ball", 8, 0);
  blocks[4] = MEM_allocsgsmshape("kit", 64, 128, 16, 0);
  blocks[5] = MEM_allocsgsmshape("VORN::kit", 8, 0, 0, 0);
  blocks[6] = MEM_allocsystemfile(longTag.c_str(), 8, 0);
  blocks[7] = MEM_allocsystemfilealigned("whole.big", 8192, 4096, 4096 - 16, 0);
  // The loader's prefixed tags: prefix "::" name, the name alone without a
  // prefix, cut to 255 characters.
  blocks[8] = MEM_allocprefixed("FILE", "data/x.bin", 8, 0, 0, 0);
  blocks[9] = MEM_allocprefixed("", "data/y.bin", 8, 0, 0, 0);
  blocks[10] = MEM_allocprefixed(nullptr, nullptr, 8, 0, 0, 0);
  blocks[11] = MEM_allocprefixed("FILE", longerTag.c_str(), 8, 0, 0, 0);
  watch.Stop();
  // Stops here on a wrong count, as the checks below index the list directly. Entries are in call
  // order, so g_tags[i] belongs to blocks[i].
  ASSERT_EQ(g_tags.size(), 12u);
  EXPECT_EQ(g_tags[0], "SYSTEM::FILE::cache.dat");
  // This tag and VORN::kit below already contain "::" and come back without a prefix.
  EXPECT_EQ(g_tags[1], "AI::AICMD_FRAME_DATA");
  EXPECT_EQ(g_tags[2], "SYSTEM::FILE::");
  EXPECT_EQ(g_tags[3], "SGSM::SHAPE::ball");
  EXPECT_EQ(g_tags[4], "SGSM::SHAPE::kit");
  EXPECT_EQ(g_tags[5], "VORN::kit");
  // The whole tag is cut to 127 characters, prefix included: 14 for "SYSTEM::FILE::" leave 113 of
  // the 200.
  EXPECT_EQ(g_tags[6], "SYSTEM::FILE::" + std::string(127 - 14, 'x'));
  EXPECT_EQ(g_tags[7], "SYSTEM::FILE::whole.big");
  EXPECT_EQ(g_tags[8], "FILE::data/x.bin");
  EXPECT_EQ(g_tags[9], "data/y.bin");
  EXPECT_EQ(g_tags[10], "");
  EXPECT_EQ(g_tags[11], "FILE::" + std::string(255 - 6, 'y'));
  EXPECT_EQ((reinterpret_cast<uintptr_t>(blocks[4]) + 16) % 128, 0u);
  // The byte at offset 4080 is the aligned one, so the block itself starts 16 bytes past a 4096
  // boundary: 16 + 4080 = 4096.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[7]) % 4096, 16u);
  for (void* p : blocks) MEM_free(p);
}

TEST(AllocatorTest, GlobalNewMakeNameSortsTagsIntoCategories) {
  struct Case {
    const char* tag;
    const char* name;
  };
  // The result is the tag with a category put in front, except that SYSTEM::STRING stays as it is
  // and a null tag gets a substitute text.
  const Case cases[] = {
      {"unnamed block", "GLOBALNEW::unnamed block"},
      {"SYSTEM::STRING", "SYSTEM::STRING"},
      {"FE::FONTSHAPE::x", "GUI::FE::FONTSHAPE::x"},
      {nullptr, "GLOBALNEW::Unnamed block of memory"},
      {"SYSTEM::FILE::data/gui/menu.big", "GUI::SYSTEM::FILE::data/gui/menu.big"},
      {"PartUV2", "SGSM::VORN::PartUV2"},
      {"RAM LOW", "--::RAM LOW"},
  };
  char buffer[64];
  for (const Case& c : cases) EXPECT_STREQ(GLOBALNEW_makename(c.tag, buffer, sizeof(buffer)), c.name);
  // Each piece is appended only as far as the buffer allows.
  char small[12];
  // "GLOBALNEW::" is 11 characters, and with the terminator it fills all 12 bytes, so nothing of
  // the tag fits.
  EXPECT_STREQ(GLOBALNEW_makename("unnamed block", small, sizeof(small)), "GLOBALNEW::");
  char tiny[8];
  // Of the 7 usable characters "GUI::" takes 5, which leaves 2 for the tag.
  EXPECT_STREQ(GLOBALNEW_makename("FE::FONTSHAPE::x", tiny, sizeof(tiny)), "GUI::FE");
}

// The alignment is above what plain new promises, so new and delete pick their std::align_val_t
// forms. The size is rounded up from 300 to 512, which keeps array elements aligned.
struct alignas(256) Wide {
  char bytes[300];
};

TEST(AllocatorTest, GlobalNewAndDeleteGoThroughTheGameAllocator) {
  TagWatch watch;
  auto* one = new int(5);
  auto* many = new int[100];
  auto* wide = new Wide;
  auto* wides = new Wide[3];
  auto* quiet = new (std::nothrow) int(6);
  auto* quietWide = new (std::nothrow) Wide;
  watch.Stop();
  ASSERT_EQ(g_tags.size(), 6u);
  // A new expression passes no tag, so each form must end up with the default one.
  for (const std::string& tag : g_tags) EXPECT_EQ(tag, "unnamed block");
  for (const void* p : {static_cast<const void*>(one), static_cast<const void*>(many),
                        static_cast<const void*>(wide), static_cast<const void*>(wides),
                        static_cast<const void*>(quiet), static_cast<const void*>(quietWide)})
    EXPECT_EQ(MEM_addressowner(p), MEMOWNER_HEAP);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 256, 0u);
  TagWatch release;
  delete one;
  delete[] many;
  delete wide;
  delete[] wides;
  ::operator delete(quiet, std::nothrow);
  ::operator delete (quietWide, std::align_val_t{256}, std::nothrow);
  release.Stop();
  EXPECT_EQ(g_freed.size(), 6u);

  // A block of the C library made before start-up goes back to the C library.
  EXPECT_EQ(MEM_addressowner(g_beforeStart), MEMOWNER_CLIBRARY);
  EXPECT_EQ(*g_beforeStart, std::string(100, 'b'));
  TagWatch library;
  // The 100 characters are too long to be stored inside the string object, so this frees two
  // library blocks; neither may reach the heap's hook. The pointer is dead afterwards.
  delete g_beforeStart;
  library.Stop();
  EXPECT_TRUE(g_freed.empty());

  // Exhaustion: the throwing forms throw, the quiet ones give null.
  EXPECT_THROW((void)::operator new (size_t{1} << 40), std::bad_alloc);
  EXPECT_EQ(::operator new (size_t{1} << 40, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](size_t{1} << 40, std::align_val_t{64}, std::nothrow), nullptr);
  // The refused requests must leave the heaps intact.
  EXPECT_TRUE(MEM_checkallheaps());
}

}  // namespace
