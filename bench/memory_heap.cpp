// The heap soak's operation mix (plain, aligned, top and largest-block
// allocations and random releases over a few thousand live blocks) on a tagged
// heap and on the C library's malloc and free. MemHeapOverMalloc runs both in
// one iteration and reports the time ratio as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/summary.h"
#include "platform/memory.h"

namespace {

// One recorded step. A release uses only the slot; the other fields matter to allocations alone.
struct Op {
  bool alloc;
  int slot;
  uint32_t size, alignment, offset, flags;
};

// The upper bound on blocks alive at once, since each live block owns one slot.
constexpr int kSlots = 6000;
constexpr int kOps = 200000;
constexpr size_t kHeapSize = 48u << 20;

// The seed is fixed, so the trace is the same on every run and timings can be compared.
class Lcg {
 public:
  uint32_t Next() {
    x_ = x_ * 214013u + 2531011u;
    return (x_ >> 16) & 0x7FFF;
  }
  // Two 15-bit draws are joined into a 30-bit number, since one draw could not reach past 32767. n
  // must not be 0.
  uint32_t Below(uint32_t n) { return ((Next() << 15) | Next()) % n; }

 private:
  uint32_t x_ = 20050101;
};

// The operations are worked out once and kept, so both allocators replay an identical list and no
// random numbers are drawn during a replay.
const std::vector<Op>& Trace() {
  static const std::vector<Op> trace = [] {
    std::vector<Op> ops;
    std::vector<int> live, empty;
    // Pushed from high to low, so that slot 0 is at the back and is handed out first.
    for (int i = kSlots - 1; i >= 0; --i) empty.push_back(i);
    Lcg rng;
    while (ops.size() < kOps) {
      const bool alloc =
          !empty.empty() && (live.empty() || rng.Below(100) < (live.size() < 3000 ? 60u : 40u));
      if (alloc) {
        Op op{true, empty.back(), 0, 0, 0, 0};
        empty.pop_back();
        const uint32_t r = rng.Below(100);
        // 70% of the sizes are below 128 bytes, 25% below 2048 and 5% below 16384. A size of 0 can
        // come up.
        op.size = r < 70 ? rng.Below(128) : r < 95 ? rng.Below(2048) : rng.Below(16384);
        const uint32_t mode = rng.Below(100);
        if (mode < 25) {
          // Powers of two from 4 (4 << 0) to 512 (4 << 7).
          op.alignment = 4u << rng.Below(8);
          // The offset may be anything from 0 to the size itself, both included.
          op.offset = op.size ? rng.Below(op.size + 1) : 0;
        }
        // One draw picks the kind, so the kinds never mix: 25% aligned, 20% top, 5% largest-block,
        // and the remaining 50% plain.
        if (mode >= 25 && mode < 45) op.flags |= MEMF_TOP;
        if (mode >= 45 && mode < 50) op.flags |= MEMF_LARGEST;
        live.push_back(op.slot);
        ops.push_back(op);
      } else {
        const uint32_t i = rng.Below(static_cast<uint32_t>(live.size()));
        ops.push_back({false, live[i], 0, 0, 0, 0});
        // The last live slot fills the gap, which makes removal constant-time; the list's order
        // does not matter, as victims are picked at random.
        live[i] = live.back();
        live.pop_back();
        // live[i] has been overwritten by now, so the released slot is read back from the
        // operation just recorded.
        empty.push_back(ops.back().slot);
      }
    }
    return ops;
  }();
  return trace;
}

// Sets up the heap on the first call and answers the same index afterwards. The main heap comes
// first because the benchmark heap's region is allocated from it, and it is 8 MiB larger than that
// region.
int HeapIndex() {
  static const int index = [] {
    MEM_initmainheap(kHeapSize + (8u << 20));
    void* region = MEM_alloc("BENCH::heap", kHeapSize, 0);
    int i = MEM_findfreeheapindex();
    MEM_createheap(i, "Bench", region, kHeapSize, 16, 128, 0, 0, 0, 1);
    return i;
  }();
  return index;
}

void RunHeap(std::vector<void*>& slots) {
  const uint32_t heap = static_cast<uint32_t>(HeapIndex());
  for (const Op& op : Trace()) {
    if (op.alloc) {
      // The heap's index travels in the same word as the operation's flags.
      slots[op.slot] = MEM_allocex("BENCH::block", op.size, op.alignment, op.offset, op.flags | heap);
    } else {
      MEM_free(slots[op.slot]);
      slots[op.slot] = nullptr;
    }
  }
  // The trace ends with blocks still live. Releasing them leaves the heap without this run's
  // blocks and every slot null for the next replay.
  for (void*& p : slots) {
    MEM_free(p);
    p = nullptr;
  }
}

// Replays the same trace on the C library, which has no counterpart to the top and largest-block
// flags, so those operations become plain mallocs.
void RunMalloc(std::vector<void*>& slots) {
  for (const Op& op : Trace()) {
    if (op.alloc) {
      void* p = nullptr;
      if (op.alignment) {
        // posix_memalign refuses alignments smaller than a pointer, so a request for 4 is raised.
        // It cannot align at an offset either, so the offset is added to the size: 100 bytes at
        // offset 40 asks for 140.
        if (posix_memalign(&p, op.alignment < sizeof(void*) ? sizeof(void*) : op.alignment,
                           op.size + op.offset) != 0)
          p = nullptr;
      } else {
        // malloc(0) may return null, so an empty request asks for one byte to get a real block.
        p = std::malloc(op.size ? op.size : 1);
      }
      slots[op.slot] = p;
    } else {
      std::free(slots[op.slot]);
      slots[op.slot] = nullptr;
    }
  }
  for (void*& p : slots) {
    std::free(p);
    p = nullptr;
  }
}

void BM_TaggedHeap(benchmark::State& state) {
  std::vector<void*> slots(kSlots);
  for (auto _ : state) RunHeap(slots);
  // Items are the trace's operations; the closing releases are timed but not counted.
  state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_TaggedHeap)->Unit(benchmark::kMillisecond);

void BM_GlibcMalloc(benchmark::State& state) {
  std::vector<void*> slots(kSlots);
  for (auto _ : state) RunMalloc(slots);
  state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_GlibcMalloc)->Unit(benchmark::kMillisecond);

void BM_MemHeapOverMalloc(benchmark::State& state) {
  // Both replays can share the slots because each one leaves them all null.
  std::vector<void*> slots(kSlots);
  double heapSeconds = 0, mallocSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    RunHeap(slots);
    auto t1 = Clock::now();
    RunMalloc(slots);
    auto t2 = Clock::now();
    heapSeconds += std::chrono::duration<double>(t1 - t0).count();
    mallocSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["heap_over_malloc"] = mallocSeconds > 0 ? heapSeconds / mallocSeconds : 0;
  // Heap time over malloc time, summed over the iterations: 20 ms against 10 ms records 2.0, under
  // the 3.0 given as the goal.
  if (mallocSeconds > 0) benchsummary::Record("tagged heap / glibc malloc, soak mix", heapSeconds / mallocSeconds, 3.0);
}
BENCHMARK(BM_MemHeapOverMalloc)->Unit(benchmark::kMillisecond);

}  // namespace
