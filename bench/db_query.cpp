// Queries over a 50,000-row table through the database engine: a lookup by
// key equality (binary search over the key ranges) and a filter on a
// non-key packed column (a check per row), against std::lower_bound and a
// linear scan over a plain array of the same rows. The ratios to the plain
// array are printed after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "shell/db/dbmemoryreader.h"
#include "shell/db/dbquery.h"
#include "tools/dbbuild/dbwriter.h"

namespace {

// Builds one pseudo-random table in two forms, a vector of structs and an engine image, and times
// the same two searches on each. A shared fixture, built once, holds both forms and the keys to
// look up. Each engine benchmark opens its own database over the image, while the plain ones
// search the vector. A reporter stores run times by name as they arrive, and main has it divide
// engine time by plain time once the runs are over.
constexpr int kRows = 50000;
constexpr int kLookups = 1000;

struct PlainRow {
  int32_t id, teamid, pace, position;
};

struct Fixture {
  std::vector<PlainRow> plain;
  std::vector<uint8_t> image;
  std::vector<int32_t> keys;  // the ids looked up, in a scattered order

  Fixture() {
    dbbuild::Table t;
    t.name = "players";
    t.columns = {{"id", dbbuild::kInt},
                 {"name", dbbuild::kString},
                 {"teamid", dbbuild::kPacked, true, 0, 4095},
                 {"pace", dbbuild::kPacked, true, 0, 99},
                 {"position", dbbuild::kPacked, true, 0, 31}};
    // The fixed seed gives the same rows and keys on each run, so timings compare like with like.
    uint32_t x = 4321;
    auto next = [&x](uint32_t n) {
      x = x * 214013u + 2531011u;
      // The shift leaves 0 to 65535, which is wide enough for n = kRows to reach any row.
      return static_cast<int32_t>((x >> 16) % n);
    };
    for (int r = 0; r < kRows; ++r) {
      // Ids are row number times 3, so they are unique and ascending, which the binary search in
      // BM_KeyLookupPlain depends on. Row 49999 gets id 149997 and teamid 1999, inside that
      // column's 0 to 4095 range.
      PlainRow p{r * 3, r / 25, next(100), next(32)};
      plain.push_back(p);
      t.rows.push_back({{p.id, 0, ""},
                        {0, 0, "player" + std::to_string(r % 1000)},
                        {p.teamid, 0, ""},
                        {p.pace, 0, ""},
                        {p.position, 0, ""}});
    }
    // Keys are taken from existing rows, so each lookup has a match; a key may occur twice.
    for (int i = 0; i < kLookups; ++i) keys.push_back(plain[next(kRows)].id);
    std::string error;
    if (!dbbuild::WriteImage({t}, &image, &error)) std::fprintf(stderr, "db_query: %s\n", error.c_str());
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// An engine over the image in whole-image mode for one benchmark.
class Engine {
 public:
  // The fixture's image must outlive the engine, as the reader is given a pointer into it. Members
  // are destroyed in reverse order, so the database goes before its buffer and reader.
  Engine() : reader_(Data().image.data(), Data().image.size()), buffer_(Data().image.size()) {
    int size = static_cast<int>(buffer_.size());
    db_.Create(&reader_, DbMallocAllocator::Instance(), buffer_.data(), size, size);
  }
  REDUX::Database& db() { return db_; }

 private:
  DbMemoryReader reader_;
  std::vector<uint8_t> buffer_;
  REDUX::Database db_;
};

void BM_KeyLookupPlain(benchmark::State& state) {
  const std::vector<PlainRow>& rows = Data().plain;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t key : Data().keys) {
      auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                 [](const PlainRow& p, int32_t k) { return p.id < k; });
      // lower_bound gives the first id not below the key, so the equality test is what makes it an
      // exact match.
      if (it != rows.end() && it->id == key) sum += it->pace;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_KeyLookupEngine(benchmark::State& state) {
  Engine engine;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t key : Data().keys) {
      // The query is built anew for each key, so its construction counts in the lookup time;
      // BM_FilterEngine builds its query once, outside the timed loop.
      DbQuery query = engine.db().Select("players");
      query.Where(DbIntEquals("id", key));
      DbResultRef rows(query.Run());
      if (rows->GetRowCount() == 1) sum += rows->GetRow(0).GetInt("pace");
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_FilterPlain(benchmark::State& state) {
  const std::vector<PlainRow>& rows = Data().plain;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const PlainRow& p : rows)
      if (p.pace == 50) sum += p.id;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FilterEngine(benchmark::State& state) {
  Engine engine;
  DbQuery query = engine.db().Select("players");
  query.Where(DbIntEquals("pace", 50));
  for (auto _ : state) {
    int64_t sum = 0;
    DbResultRef rows(query.Run());
    for (int i = 0; i < rows->GetRowCount(); ++i) sum += rows->GetRow(i).GetInt("id");
    benchmark::DoNotOptimize(sum);
  }
  // Items are rows examined, not rows matched, as in BM_FilterPlain.
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Both runs of a pair need the same time unit, because the reporter divides their adjusted times
// directly.
BENCHMARK(BM_KeyLookupPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyLookupEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterEngine)->Unit(benchmark::kMicrosecond);

// Prints each run as usual and remembers its time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // A repeated name overwrites the earlier time, so the last run counts.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    Ratio("BM_KeyLookupEngine", "BM_KeyLookupPlain", "database: query by key / std::lower_bound", 10);
    Ratio("BM_FilterEngine", "BM_FilterPlain", "database: filter on a packed column / linear scan", 3);
  }

 private:
  void Ratio(const char* engine, const char* plain, const char* row, double goal) const {
    auto a = times_.find(engine), b = times_.find(plain);
    // A pair with a run missing, for example filtered out on the command line, prints and records
    // nothing.
    if (a != times_.end() && b != times_.end() && b->second > 0) {
      std::printf("%s / %s = %.1f\n", engine, plain, a->second / b->second);
      benchsummary::Record(row, a->second / b->second, goal);
    }
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the table before any benchmark starts, keeping that cost out of the first timing.
  Data();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
