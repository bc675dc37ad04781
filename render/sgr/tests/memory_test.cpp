// The scene renderer's small-object pool and its allocation hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "render/sgr/memory.h"
#include "vorn/gfx/memory.h"

namespace {

// Filled by RecordTag, which is a plain function and so needs its result at namespace scope. The
// list outlives a test, so clear it before recording.
std::vector<std::string> g_tags;

// A null tag is stored as an empty string, because building a std::string from a null pointer is
// undefined.
void RecordTag(const MemHookRecord* record) { g_tags.push_back(record->tag ? record->tag : ""); }

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap must be in place before the pools are made, since the pool block is taken from it.
    // 64u << 20 is 64 MiB.
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    pool_ = SGR_createPools();
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
    SGR_destroyPools();
  }
  // The range is half open: base itself is inside, base + size is already outside.
  bool InPool(const void* block) const {
    const auto* at = static_cast<const uint8_t*>(block);
    return at >= pool_->base && at < pool_->base + pool_->size;
  }
  // The class (1..8) whose blocks hold the address, 0 outside the pool.
  int ClassOf(const void* block) const {
    if (!InPool(block)) return 0;
    const int32_t offset = static_cast<int32_t>(static_cast<const uint8_t*>(block) - pool_->base);
    for (int k = 0; k < SGSM_CLASSES; ++k) {
      // classEnds are running offsets from the base, so the first end above the offset names the
      // class. An offset equal to an end belongs to the next class.
      if (offset < pool_->classEnds[k]) return k + 1;
    }
    return 0;
  }
  SGSMSmallObjectPool* pool_ = nullptr;
};

TEST_F(PoolTest, TheBlockHoldsTheClassesOneAfterTheOtherInOrder) {
  EXPECT_EQ(pool_->size, 1640160);
  int32_t start = 0;
  for (int k = 0; k < SGSM_CLASSES; ++k) {
    EXPECT_EQ(pool_->counts[k], SGSM_POOL_COUNTS[k]);
    // Class k + 1 holds blocks of 16 * (k + 1) bytes. Class 7, with its 20 blocks of 112 bytes,
    // takes 2240 bytes.
    EXPECT_EQ(pool_->classEnds[k], start + SGSM_POOL_COUNTS[k] * 16 * (k + 1)) << "class " << k + 1;
    EXPECT_EQ(pool_->freeLists[k], pool_->base + start) << "class " << k + 1;
    start = pool_->classEnds[k];
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pool_->base) % 16, 0u);
  EXPECT_EQ(SGR_createPools(), pool_);  // made once
}

TEST_F(PoolTest, ARequestTakesTheBlockOfItsRoundedSizeAndGoesBackOnItsList) {
  // 17 bytes round up to 32, which is class 2 at index 1. The head is read first because the
  // allocation moves it.
  void* const head32 = pool_->freeLists[1];
  void* block = SGR_libraryAlloc(17, "x");
  EXPECT_EQ(block, head32);
  EXPECT_EQ(ClassOf(block), 2);
  SGR_libraryFree(block);
  // A freed block goes to the front of its list, so the old head is the head again.
  EXPECT_EQ(pool_->freeLists[1], head32);
  EXPECT_EQ(SGR_libraryAlloc(0, "zero"), nullptr);
  SGR_libraryFree(nullptr);
  // Exact multiples of 16 are not rounded further: 16 stays in class 1, and 128 is the largest
  // size the pool serves.
  void* sixteen = SGR_libraryAlloc(16, nullptr);
  void* oneTwentyEight = SGR_libraryAlloc(128, nullptr);
  EXPECT_EQ(ClassOf(sixteen), 1);
  EXPECT_EQ(ClassOf(oneTwentyEight), 8);
  SGR_libraryFree(sixteen);
  SGR_libraryFree(oneTwentyEight);
}

TEST_F(PoolTest, AnEmptyClassFallsBackToTheHeapAndItsBlocksReturnThere) {
  std::vector<void*> pooled;
  for (int i = 0; i < 20; ++i) {
    // Sizes run from 100 to 112 and all round up to 112. Twenty of them empty class 7, which makes
    // the next request go to the heap.
    pooled.push_back(SGR_libraryAlloc(100 + static_cast<uint32_t>(i % 13), "seven"));
    EXPECT_EQ(ClassOf(pooled.back()), 7);
  }
  EXPECT_EQ(pool_->freeLists[6], nullptr);
  // Read after the class has run dry, so the heap request below is what changes the figure.
  const uint32_t freeBefore = MEM_totalfree(0);
  void* fromHeap = SGR_libraryAlloc(112, "seven");
  ASSERT_NE(fromHeap, nullptr);
  EXPECT_FALSE(InPool(fromHeap));
  EXPECT_LT(MEM_totalfree(0), freeBefore);
  SGR_libraryFree(fromHeap);
  EXPECT_EQ(MEM_totalfree(0), freeBefore);
  EXPECT_EQ(pool_->freeLists[6], nullptr);  // a heap block never joins the list
  for (void* b : pooled) SGR_libraryFree(b);
  EXPECT_NE(pool_->freeLists[6], nullptr);
}

TEST_F(PoolTest, LargeRequestsAreNumberedInTheirTags) {
  // The counter is read, not assumed to be zero, and the expected tags count on from it.
  const int32_t first = SGR_largeAllocationCount();
  MEM_sethooks(nullptr, RecordTag, nullptr, nullptr);
  g_tags.clear();
  const char* names[] = {"VORN::Foo", "VORN::Bar", "MyVORN::x", nullptr, "Plain"};
  std::vector<void*> blocks;
  // 129 is one byte over the largest pooled size, so each request takes the numbered path.
  for (const char* name : names) blocks.push_back(SGR_libraryAlloc(129, name));
  MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(g_tags.size(), 5u);
  char expected[5][64];
  // With first = 7 this is "SGSM::VORN::000007::Foo". A leading "VORN::" is kept in front of the
  // number, but one later in the name, as in "MyVORN::x", selects the shorter form with an
  // underscore.
  std::snprintf(expected[0], 64, "SGSM::VORN::%06i::Foo", first);
  std::snprintf(expected[1], 64, "SGSM::VORN::%06i::Bar", first + 1);
  std::snprintf(expected[2], 64, "SGSM::%06i_MyVORN::x", first + 2);
  std::snprintf(expected[3], 64, "SGSM::VORN::%06i::", first + 3);  // a null name formats as empty
  std::snprintf(expected[4], 64, "SGSM::VORN::%06i::Plain", first + 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_tags[i], expected[i]);
  for (void* b : blocks) {
    EXPECT_FALSE(InPool(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    SGR_libraryFree(b);
  }
}

// Random requests and frees against a model of the free lists: a pooled
// block comes from the class of its size while that class has blocks left,
// else from the heap; no two live blocks overlap (each is filled with its
// own byte and checked when it is freed); the heap gets back all it gave.
TEST_F(PoolTest, RandomRequestsAgreeWithAModelOfTheClasses) {
  struct Live {
    uint8_t* block;
    uint32_t size;
    uint8_t fill;
  };
  // The fixed seed gives the same sequence on each run, so a failing call number can be
  // reproduced.
  std::mt19937 random(112);
  std::vector<Live> live;
  live.reserve(20000);
  int32_t available[SGSM_CLASSES];
  for (int k = 0; k < SGSM_CLASSES; ++k) available[k] = SGSM_POOL_COUNTS[k];
  const uint32_t heapFree = MEM_totalfree(0);
  uint8_t fill = 0;
  for (int call = 0; call < 20000; ++call) {
    // With 55 requests to 45 frees in a hundred, live blocks grow by about one in ten calls, to
    // roughly 2000 at the end. That keeps the larger classes dry for long stretches.
    if (live.empty() || random() % 100 < 55) {
      // Mostly the classes that run dry (6 to 8), some of each other size.
      const uint32_t pick = random() % 10;
      const uint32_t size = pick < 6 ? 81 + random() % 48 : 1 + random() % 200;
      auto* block = static_cast<uint8_t*>(SGR_libraryAlloc(size, "model"));
      ASSERT_NE(block, nullptr);
      if (size <= SGSM_LARGEST) {
        // Rounds up to a class index: 16 gives 31 / 16 - 1 = 0, and 17 gives 32 / 16 - 1 = 1.
        const int k = static_cast<int>((size + 15) / 16) - 1;
        if (available[k] > 0) {
          ASSERT_EQ(ClassOf(block), k + 1) << "call " << call << " size " << size;
          const int32_t start = k ? pool_->classEnds[k - 1] : 0;
          // The distance from the start of the class must be a whole number of its blocks, so a
          // pointer into the middle of one fails.
          ASSERT_EQ((block - pool_->base - start) % (16 * (k + 1)), 0);
          --available[k];
        } else {
          ASSERT_FALSE(InPool(block)) << "call " << call;
        }
      } else {
        ASSERT_FALSE(InPool(block));
      }
      std::memset(block, ++fill, size);
      live.push_back({block, size, fill});
    } else {
      const size_t at = random() % live.size();
      const Live l = live[at];
      for (uint32_t i = 0; i < l.size; ++i) ASSERT_EQ(l.block[i], l.fill) << "call " << call;
      // A block from the heap has class 0 and leaves the model's counts alone.
      if (const int k = ClassOf(l.block)) ++available[k - 1];
      SGR_libraryFree(l.block);
      // The last entry fills the gap, which is cheap and harmless because the order of live blocks
      // does not matter.
      live[at] = live.back();
      live.pop_back();
    }
  }
  for (const Live& l : live) SGR_libraryFree(l.block);
  EXPECT_EQ(MEM_totalfree(0), heapFree);
  for (int k = 0; k < SGSM_CLASSES; ++k) {
    int32_t n = 0;
    // A free block keeps the pointer to the next one in its own first bytes. Walking the list to
    // null counts the blocks, and memcpy reads the pointer without a typed access to raw memory.
    for (void* b = pool_->freeLists[k]; b; std::memcpy(&b, b, sizeof b)) ++n;
    EXPECT_EQ(n, SGSM_POOL_COUNTS[k]) << "class " << k + 1;
  }
}

TEST(PoolLifetime, DestroyFreesTheBlockAndTheRecord) {
  ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
  const uint32_t before = MEM_totalfree(0);
  ASSERT_NE(SGR_createPools(), nullptr);
  // At most, not exactly: the heap also gives up room for the pool's record besides the 1640160
  // bytes of blocks.
  EXPECT_LE(MEM_totalfree(0), before - 1640160u);
  SGR_destroyPools();
  EXPECT_EQ(SGR_getPool(), nullptr);
  EXPECT_EQ(MEM_totalfree(0), before);
  // Without a pool every small request is the heap's.
  void* block = SGR_libraryAlloc(16, "no pool");
  ASSERT_NE(block, nullptr);
  SGR_libraryFree(block);
  EXPECT_EQ(MEM_totalfree(0), before);
}

}  // namespace
