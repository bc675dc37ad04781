// The sound library's heap under churn: 200 live blocks of 16 to 2048 bytes,
// one freed and one allocated per step, on the library's 0x40000-byte heap
// and on the C library's malloc and free; microseconds per call, and the
// heap's time over malloc's as the summary ratio. The heap walks its table
// (first fit, no headers), so it costs more than malloc per call; the goal
// keeps it within the same order.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "audio/snd/core.h"
#include "bench/summary.h"

namespace {

constexpr int kLive = 200;
constexpr int kSteps = 20000;

struct Step {
  int slot;
  uint32_t size;
};

const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = [] {
    std::vector<Step> out;
    uint32_t x = 20050101;
    auto next = [&x] {
      x = x * 214013u + 2531011u;
      return (x >> 16) & 0x7FFF;
    };
    for (int i = 0; i < kSteps; ++i) out.push_back({static_cast<int>(next() % kLive), 16 + next() % 2033});
    return out;
  }();
  return steps;
}

alignas(16) uint8_t g_block[0x40000];

double RunHeap(std::vector<void*>& slots) {
  SND_heapSetUp(g_block, sizeof g_block);
  for (int i = 0; i < kLive; ++i) slots[i] = SND_heapAlloc(16 + (i * 37) % 512);
  const auto t0 = std::chrono::steady_clock::now();
  for (const Step& s : Steps()) {
    SND_heapFree(slots[s.slot]);
    slots[s.slot] = SND_heapAlloc(s.size);
    benchmark::DoNotOptimize(slots[s.slot]);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

double RunMalloc(std::vector<void*>& slots) {
  for (int i = 0; i < kLive; ++i) slots[i] = std::malloc(16 + (i * 37) % 512);
  const auto t0 = std::chrono::steady_clock::now();
  for (const Step& s : Steps()) {
    std::free(slots[s.slot]);
    slots[s.slot] = std::malloc(s.size);
    benchmark::DoNotOptimize(slots[s.slot]);
  }
  const auto t1 = std::chrono::steady_clock::now();
  for (void*& p : slots) {
    std::free(p);
    p = nullptr;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_SndHeapOverMalloc(benchmark::State& state) {
  std::vector<void*> slots(kLive);
  double heap = 0, malloc = 0;
  for (auto _ : state) {
    heap += RunHeap(slots);
    malloc += RunMalloc(slots);
  }
  const double calls = 2.0 * kSteps * static_cast<double>(state.iterations());
  state.counters["heap_us_per_call"] = heap * 1e6 / calls;
  state.counters["malloc_us_per_call"] = malloc * 1e6 / calls;
  state.counters["heap_over_malloc"] = malloc > 0 ? heap / malloc : 0;
  if (malloc > 0) benchsummary::Record("sound library heap / glibc malloc, 200 live blocks", heap / malloc, 20.0);
}
BENCHMARK(BM_SndHeapOverMalloc)->Unit(benchmark::kMillisecond);

}  // namespace
