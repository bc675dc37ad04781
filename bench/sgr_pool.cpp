// The scene renderer's small-object pool: pairs of allocation and free of
// 16 to 128 bytes through the graphics library's hooks (SGR_libraryAlloc,
// SGR_libraryFree) against the same pairs on the tagged heap (MEM_alloc,
// MEM_free), in the same run. The pool's promise: no search, no header, no
// lock, so a pair costs a fraction of the heap's.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/summary.h"
#include "platform/memory.h"
#include "render/sgr/memory.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr int kLive = 64;  // blocks held at once, as a burst of library objects
constexpr uint32_t kSizes[8] = {16, 24, 40, 48, 64, 80, 100, 128};

bool Ready() {
  static const bool ready = VORN::UseGameHeap(64u << 20) && SGR_createPools() != nullptr;
  return ready;
}

void BM_HeapPairs(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no game heap");
  void* blocks[kLive];
  for (auto _ : state) {
    for (int i = 0; i < kLive; ++i) blocks[i] = MEM_alloc("BENCH::pair", kSizes[i & 7], 0);
    for (int i = kLive - 1; i >= 0; --i) MEM_free(blocks[i]);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}

void BM_PoolPairs(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no game heap");
  void* blocks[kLive];
  for (auto _ : state) {
    for (int i = 0; i < kLive; ++i) blocks[i] = SGR_libraryAlloc(kSizes[i & 7], "BENCH::pair");
    for (int i = kLive - 1; i >= 0; --i) SGR_libraryFree(blocks[i]);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetItemsProcessed(state.iterations() * kLive);
}

BENCHMARK(BM_HeapPairs)->MinTime(0.2);
BENCHMARK(BM_PoolPairs)->MinTime(0.2);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("Heap") != std::string::npos) heap_ = run.GetAdjustedCPUTime();
      if (name.find("Pool") != std::string::npos && heap_ > 0) {
        const double pool = run.GetAdjustedCPUTime();
        benchsummary::Record("sgr_pool_vs_heap", pool / heap_, 0.5);
        std::printf("64 pairs of 16..128 bytes: %.0f ns through the pool, %.0f ns on the heap, ratio %.3f\n", pool,
                    heap_, pool / heap_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double heap_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
