// Looking sequences up by name in the sequence bank: 1,000 names found
// through the name hash (a bank of 1,024 entries, hashed whole at load)
// against the same 1,000 names found through the name-order table (a bank
// of 3,000 entries whose hash is already full of other names, so every
// look-up takes the binary search). The counter is the time ratio (below 1:
// the hash is cheaper).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/animbank.h"
#include "summary.h"
#include "tools/animbank/bank_image.h"

namespace {

namespace AB = Animation::Bank;

std::string Name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "SEQ_%05d_%c", i * 7919 % 100000, 'A' + i % 26);
  return name;
}

AB::SequenceBank* Make(int count) {
  animbank::image::Bank bank;
  for (int i = 0; i < count; ++i) {
    animbank::image::Entry e;
    e.name = Name(i);
    e.payload = animbank::image::ClipPayload({});
    bank.entries.push_back(e);
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!animbank::image::Write(bank, &image, &error)) return nullptr;
  return AB::SequenceBank::Create(image.data(), image.size(), nullptr, nullptr, 0);
}

void BM_FindByNameHashOverSorted(benchmark::State& state) {
  AB::ResetBankTable();
  AB::SequenceBank* hashed = Make(1024);
  AB::SequenceBank* sorted = Make(3000);
  if (!hashed || !sorted) {
    state.SkipWithError("bank not built");
    return;
  }
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back(Name(i));
  // Fill the large bank's hash with names outside the measured ones.
  for (int i = 2000; i < 3000 + 24; ++i) benchmark::DoNotOptimize(sorted->FindByName(Name(i % 3000).c_str()));
  using Clock = std::chrono::steady_clock;
  Clock::duration byHash{}, bySearch{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const std::string& n : names) benchmark::DoNotOptimize(hashed->FindByName(n.c_str()));
    const auto t1 = Clock::now();
    for (const std::string& n : names) benchmark::DoNotOptimize(sorted->FindByName(n.c_str()));
    const auto t2 = Clock::now();
    byHash += t1 - t0;
    bySearch += t2 - t1;
  }
  const double ratio = static_cast<double>(byHash.count()) / static_cast<double>(bySearch.count());
  state.counters["hash_over_sorted"] = ratio;
  state.counters["sorted_cache_full"] = sorted->HashedNames() == AB::NAME_HASH_CAPACITY;
  benchsummary::Record("anim_bank_findbyname", ratio, 1.0);
  hashed->Release();
  sorted->Release();
}
BENCHMARK(BM_FindByNameHashOverSorted)->Unit(benchmark::kMicrosecond);

}  // namespace
