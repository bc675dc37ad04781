#include "anim/vornanim/eval/soa_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/alloc.h"

namespace {

using Animation::Vorn5SoaAllocator;

// The instance as the library gets it: through the provider handshake.
struct Installed {
  Installed() {
    VornCore::SetAllocator(Animation::Vorn5SoaAllocatorProvider());
    a = static_cast<Vorn5SoaAllocator*>(VornCore::GetAllocator());
  }
  ~Installed() { VornCore::ResetAllocator(); }
  Vorn5SoaAllocator* a;
};

const uint32_t* AlignmentRequest(uint32_t alignment) {
  static VornCore::AllocAttribute node;
  node = {VornCore::kAttrAlignment, alignment, nullptr};
  return reinterpret_cast<const uint32_t*>(&node);
}

TEST(Vorn5SoaAllocator, ProviderGivesOneInstanceAndTheLastReleaseDestroysIt) {
  EXPECT_EQ(Vorn5SoaAllocator::Instance(), nullptr);
  {
    Installed lib;
    ASSERT_NE(lib.a, nullptr);
    EXPECT_EQ(lib.a, Vorn5SoaAllocator::Instance());
    EXPECT_TRUE(lib.a->HasPool());
    IAllocator* again = Animation::GetVorn5SoaAllocator(nullptr);
    EXPECT_EQ(again, lib.a);
    EXPECT_EQ(again->Release(), 1);  // the library's reference is left
  }
  EXPECT_EQ(Vorn5SoaAllocator::Instance(), nullptr);
}

TEST(Vorn5SoaAllocator, InstalledTheLibraryAndItsContainersAllocateFromThePoolUntilRemoved) {
  Animation::InstallLibraryAllocator();
  Vorn5SoaAllocator* a = Vorn5SoaAllocator::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(VornCore::GetAllocator(), a);
  void* record = VornCore::Alloc(24, 4, "test record", 0);
  void* container = VornCore::ContainerAlloc(16, "test container");
  EXPECT_TRUE(a->InPool(record));
  EXPECT_TRUE(a->InPool(container));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(container) % 16, 0u);
  VornCore::Free(record, 24);
  VornCore::ContainerFree(container, 16);
  Animation::RemoveLibraryAllocator();
  EXPECT_EQ(VornCore::GetAllocator(), nullptr);
  EXPECT_EQ(Vorn5SoaAllocator::Instance(), nullptr);
  // The game heap again, with its header word.
  void* plain = VornCore::ContainerAlloc(16, "test container");
  EXPECT_EQ(MEM_addressowner(plain), MEMOWNER_HEAP);
  VornCore::ContainerFree(plain, 16);
}

TEST(Vorn5SoaAllocator, SizesFindTheirClassOrTheHeap) {
  Installed lib;
  Vorn5SoaAllocator* a = lib.a;
  struct Case {
    size_t size;
    int pooledClass;  // 0: the heap
  } cases[] = {{13, 4}, {16, 4}, {17, 5}, {21, 6}, {53, 14}, {64, 16}, {65, 0}, {4000, 0}, {8, 0}, {0, 0}};
  for (const Case& c : cases) {
    void* b = a->Alloc(c.size, nullptr);
    ASSERT_NE(b, nullptr) << c.size;
    EXPECT_EQ(a->InPool(b), c.pooledClass != 0) << c.size;
    if (c.pooledClass) {
      EXPECT_EQ(a->ClassOf(b), c.pooledClass) << c.size;
    } else {
      EXPECT_EQ(MEM_addressowner(b), MEMOWNER_HEAP) << "a heap block: " << c.size;
    }
    a->Free(b, 0);
  }
  a->Free(nullptr, 0);
}

TEST(Vorn5SoaAllocator, AnExhaustedClassFallsToTheHeapAndAFreedBlockIsReused) {
  Installed lib;
  Vorn5SoaAllocator* a = lib.a;
  ASSERT_EQ(a->FreeCount(4), 1400u);
  std::vector<void*> taken;
  for (int i = 0; i < 1400; ++i) {
    taken.push_back(a->Alloc(16, nullptr));
    ASSERT_TRUE(a->InPool(taken.back()));
  }
  void* heap = a->Alloc(16, nullptr);
  ASSERT_NE(heap, nullptr);
  EXPECT_FALSE(a->InPool(heap));
  a->Free(heap, 16);
  a->Free(taken[700], 16);
  void* again = a->Alloc(13, nullptr);
  EXPECT_EQ(again, taken[700]);
  taken[700] = again;
  for (void* b : taken) a->Free(b, 16);
  EXPECT_EQ(a->FreeCount(4), 1400u);
  // Neighbouring classes are untouched by all of it.
  EXPECT_EQ(a->FreeCount(5), 300u);
  EXPECT_EQ(a->FreeCount(6), 1005u);
}

TEST(Vorn5SoaAllocator, AlignedRequestsAreAlwaysAligned) {
  Installed lib;
  Vorn5SoaAllocator* a = lib.a;
  std::vector<void*> taken;
  for (size_t size : {20u, 24u, 56u, 64u, 16u, 100u}) {
    for (int i = 0; i < 8; ++i) {
      void* b = a->Alloc(size, AlignmentRequest(16));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u) << size;
      taken.push_back(b);
    }
  }
  // Some of them came from the pool: the mend only steps aside for misses.
  int pooled = 0;
  for (void* b : taken) pooled += a->InPool(b);
  EXPECT_GT(pooled, 8);
  for (void* b : taken) a->Free(b, 0);
  EXPECT_EQ(a->FreeCount(5), 300u);
  EXPECT_EQ(a->FreeCount(14), 87u);
}

TEST(Vorn5SoaAllocator, TheLibraryFrontEndAndHooksGoThroughIt) {
  Installed lib;
  void* b = VornCore::Alloc(24, 16, "x", 0);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(lib.a->InPool(b));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  VornCore::Free(b, 24);
  for (uint32_t size : {64u, 56u, 20u}) {
    void* h = Animation::Vorn5HookAlloc(size, "tag");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u) << size;
    if (size == 64) {
      EXPECT_TRUE(lib.a->InPool(h));
    }
    Animation::Vorn5HookFree(h, size);
  }
  EXPECT_EQ(lib.a->FreeCount(16), 49u);
}

// Without an instance (a program without the game allocator, which holds
// it) the hooks take heap blocks and give them back: the library's containers
// used to be dropped on free, so every start and shutdown of the library
// lost heap until a long run could start it no more.
TEST(Vorn5SoaAllocator, WithoutAnInstanceTheHooksGiveTheirHeapBlocksBack) {
  ASSERT_EQ(Vorn5SoaAllocator::Instance(), nullptr);
  // (A plain array: a container's own storage would come from the heap.)
  const uint32_t sizes[] = {16u, 64u, 96u, 384u, 4096u};
  void* blocks[5] = {};
  const uint32_t before = MEM_totalfree(0);
  for (int i = 0; i < 5; ++i) {
    blocks[i] = Animation::Vorn5HookAlloc(sizes[i], "tag");
    ASSERT_NE(blocks[i], nullptr) << sizes[i];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u) << sizes[i];
  }
  EXPECT_LT(MEM_totalfree(0), before);
  for (int i = 0; i < 5; ++i) Animation::Vorn5HookFree(blocks[i], sizes[i]);
  EXPECT_EQ(MEM_totalfree(0), before);
  // A block of a pool whose allocator has gone is not the heap's to take.
  void* pooled = nullptr;
  {
    Installed lib;
    pooled = Animation::Vorn5HookAlloc(24, "tag");
    ASSERT_TRUE(lib.a->InPool(pooled));
  }
  ASSERT_EQ(Vorn5SoaAllocator::Instance(), nullptr);
  const uint32_t after = MEM_totalfree(0);
  Animation::Vorn5HookFree(pooled, 24);
  EXPECT_EQ(MEM_totalfree(0), after);
  EXPECT_TRUE(MEM_checkallheaps());
}

}  // namespace
