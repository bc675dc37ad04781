// A million random allocations, aligned and top placements and releases over
// several heaps, checked against a shadow model of what should be live.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "platform/memory.h"

namespace {

struct HeapSetup {
  size_t size;
  uint32_t defaultAlignment, largeAlignment, extraBytes;
  int lock;
};

// The shadow record of one block, enough to check its contents and size without trusting the
// heap's own header.
struct LiveBlock {
  unsigned char* data;
  size_t size;
  int heap;  // index into the test's heap table
  unsigned char fill;
};

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    x_ = x_ * 214013u + 2531011u;
    // Uses the upper bits, as the low ones repeat quickly, and yields 15 of them.
    return (x_ >> 16) & 0x7FFF;
  }
  // Two draws make a 30-bit number, so large ranges are reached too. n must not be 0.
  uint32_t Below(uint32_t n) { return ((Next() << 15) | Next()) % n; }

 private:
  uint32_t x_;
};

TEST(MemSoakTest, MillionOperationsAgreeWithTheShadowModel) {
  const HeapSetup setups[] = {
      {2 << 20, 16, 128, 0, 1},
      {1 << 20, 8, 32, 4, 1},
      {1 << 20, 16, 64, 0, 0},
      {512 << 10, 16, 128, 4, 1},
  };
  constexpr int kHeaps = 4;
  int index[kHeaps];
  void* region[kHeaps];
  uint32_t startFree[kHeaps];
  for (int i = 0; i < kHeaps; ++i) {
    const HeapSetup& s = setups[i];
    region[i] = MEM_alloc("TEST::soak region", s.size, 0);
    ASSERT_NE(region[i], nullptr);
    index[i] = MEM_findfreeheapindex();
    ASSERT_NE(MEM_createheap(index[i], "Soak", region[i], s.size, s.defaultAlignment, s.largeAlignment,
                             s.extraBytes, 0, 0, s.lock),
              0u);
    // The baseline that the emptied heap has to match exactly at the end.
    startFree[i] = MEM_totalfree(index[i]);
  }

  Lcg rng(20050101);
  std::vector<LiveBlock> live;
  // Occupied byte ranges [data, data + payload) of every live block, by start.
  std::map<uintptr_t, uintptr_t> ranges;
  long failures = 0, checks = 0;
  constexpr int kOperations = 1000000;

  // Checks contents and size before the release, because a free block reuses its first data bytes
  // for list links. A failed assertion leaves only this lambda, so callers must test
  // HasFatalFailure.
  auto releaseAt = [&](size_t i) {
    LiveBlock b = live[i];
    live[i] = live.back();
    live.pop_back();
    for (size_t k = 0; k < b.size; ++k)
      if (b.data[k] != b.fill) FAIL() << "block " << static_cast<void*>(b.data) << " overwritten at " << k;
    ASSERT_EQ(MEM_blocksize(b.data), b.size);
    ranges.erase(reinterpret_cast<uintptr_t>(b.data));
    ASSERT_TRUE(MEM_free(b.data));
  };

  for (int op = 0; op < kOperations; ++op) {
    // Comes before the allocation branch, whose continue would otherwise skip some sweeps. A
    // million operations give exactly 1000.
    if (op % 1000 == 999) {
      for (int i = 0; i < kHeaps; ++i)
        ASSERT_TRUE(MEM_checkheap(index[i]))
            << "op " << op << " heap " << i << " code " << MEM_getcheckcode();
      ++checks;
    }
    const uint32_t kind = rng.Below(100);
    // Below 3000 live blocks 60 in 100 steps allocate, above that only 40, so the population
    // hovers around 3000.
    if (kind < (live.size() < 3000 ? 60u : 40u) || live.empty()) {
      const int h = static_cast<int>(rng.Below(kHeaps));
      const uint32_t r = rng.Below(100);
      // 70 in 100 sizes stay below 128, 25 below 2048 and 5 below 16384.
      size_t size = r < 70 ? rng.Below(128) : r < 95 ? rng.Below(2048) : rng.Below(16384);
      size_t alignment = 0, offset = 0;
      uint32_t flags = static_cast<uint32_t>(index[h]);
      const uint32_t mode = rng.Below(100);
      if (mode < 25) {
        alignment = size_t{4} << rng.Below(8);  // 4 to 512
        offset = size ? rng.Below(static_cast<uint32_t>(size) + 1) : 0;
      }
      if (mode >= 25 && mode < 45) flags |= MEMF_TOP;
      if (mode >= 45 && mode < 50) flags |= MEMF_LARGEST;
      if (mode >= 50 && mode < 55) flags |= MEMF_LARGEALIGN;
      auto* p = static_cast<unsigned char*>(MEM_allocex("TEST::soak", size, alignment, offset, flags));
      // A full heap is allowed. Such failures are counted and must stay below one in twenty
      // operations, 50000.
      if (!p) {
        ++failures;
        continue;
      }
      MemHeap* heap = MEM_getheap(index[h]);
      const uintptr_t a = reinterpret_cast<uintptr_t>(p);
      // An explicit alignment wins over the flag, and the flag over the heap's default.
      const size_t a2 = alignment                   ? alignment
                        : (flags & MEMF_LARGEALIGN) ? setups[h].largeAlignment
                                                    : setups[h].defaultAlignment;
      ASSERT_EQ((a + offset) % a2, 0u) << "op " << op;
      ASSERT_EQ(MEM_blockflags(p) & MEMF_HEAPMASK, static_cast<uint32_t>(index[h]));
      // Extra bytes count as payload and the minimum is 8, so a request for 0 bytes still occupies
      // 8.
      const uintptr_t end = a + std::max<size_t>(size + setups[h].extraBytes, 8);
      ASSERT_GT(a - 16, heap->firstBlock) << "op " << op;
      ASSERT_LE(end, heap->lastBlock) << "op " << op;
      // No overlap with the neighbours in address order (headers included).
      auto next = ranges.lower_bound(a);
      if (next != ranges.end()) {
        // The next block's header takes the 16 bytes before its data. If its data starts at 1000,
        // this payload may reach 984 at most.
        ASSERT_LE(end, next->first - 16) << "op " << op;
      }
      if (next != ranges.begin()) {
        ASSERT_LE(std::prev(next)->second, a - 16) << "op " << op;
      }
      ranges.emplace(a, end);
      // The low byte of the operation number, so blocks made close together in time differ in
      // their fill.
      const auto fill = static_cast<unsigned char>(op);
      std::memset(p, fill, size);
      live.push_back({p, size, h, fill});
    } else {
      releaseAt(rng.Below(static_cast<uint32_t>(live.size())));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(checks, kOperations / 1000);
  EXPECT_LT(failures, kOperations / 20);

  while (!live.empty()) {
    // Taking the last entry means nothing has to be moved.
    releaseAt(live.size() - 1);
    if (HasFatalFailure()) return;
  }
  for (int i = 0; i < kHeaps; ++i) {
    EXPECT_TRUE(MEM_checkheap(index[i]));
    // An exact match shows that the pieces merged again and no bytes were lost to padding or
    // headers.
    EXPECT_EQ(MEM_totalfree(index[i]), startFree[i]) << "heap " << i;
    MEM_destroyheap(index[i]);
    MEM_free(region[i]);
  }
}

}  // namespace
