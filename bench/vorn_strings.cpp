// Interning names that the string pool holds already (a lookup in the text's
// 8-bit-hash chain, a reference taken and dropped) against HASHTABLE_find of
// the same names (a 32-bit hash compared, no text), 10,000 names each. The
// ratio of the two (processor time) is recorded for the summary table; the
// pool's 256 chains hold about 40 names each here, so a few times the
// table's cost is expected.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/alternate.h"
#include "bench/summary.h"
#include "platform/hashtable.h"
#include "platform/memory.h"
#include "vorn/data/interned.h"

namespace {

constexpr int kNames = 10000;

struct Fixture {
  std::vector<std::string> texts;
  std::vector<VORN::String> held;  // keeps every name pooled
  HASHTABLE* table = nullptr;

  Fixture() {
    MEM_initmainheap(64u << 20);
    uint32_t x = 2005;
    for (int i = 0; i < kNames; ++i) {
      x = x * 214013u + 2531011u;
      texts.push_back("VornAnim::Node_" + std::to_string(i) + "_" + std::to_string((x >> 16) & 0x7FFF));
    }
    table = HASHTABLE_create(kNames, 0);
    for (const std::string& t : texts) {
      held.emplace_back(t.c_str());
      HASHTABLE_set(table, t.c_str(), const_cast<char*>(t.c_str()));
    }
  }
};

Fixture& Names() {
  static Fixture f;
  return f;
}

uint32_t InternAll(const Fixture& f) {
  uint32_t sum = 0;
  for (const std::string& t : f.texts) {
    const VORN::String s(t.c_str());
    sum += s.Word();
  }
  return sum;
}

uintptr_t FindAll(const Fixture& f) {
  uintptr_t sum = 0;
  for (const std::string& t : f.texts) sum += reinterpret_cast<uintptr_t>(HASHTABLE_find(f.table, t.c_str()));
  return sum;
}

void BM_InternPresent(benchmark::State& state) {
  const Fixture& f = Names();
  for (auto _ : state) benchmark::DoNotOptimize(InternAll(f));
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_InternPresent)->Unit(benchmark::kMicrosecond);

void BM_HashtableFind(benchmark::State& state) {
  const Fixture& f = Names();
  for (auto _ : state) benchmark::DoNotOptimize(FindAll(f));
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_HashtableFind)->Unit(benchmark::kMicrosecond);

// The thread's processor time, so that a busy machine does not tilt the
// ratio.
void BM_InternOverHashtableFind(benchmark::State& state) {
  const Fixture& f = Names();
  const double ratio = benchratio::Alternate(
      state, "intern_over_find", [&] { benchmark::DoNotOptimize(InternAll(f)); },
      [&] { benchmark::DoNotOptimize(FindAll(f)); });
  if (ratio > 0) benchsummary::Record("string pool intern / HASHTABLE_find, 10,000 present names", ratio, 20.0);
}
BENCHMARK(BM_InternOverHashtableFind)->Unit(benchmark::kMicrosecond);

}  // namespace
