// Decoding every field of every row of a 50,000-row table through the
// database engine, in whole-image and in paged mode (256-byte pages in a
// 32 KB buffer), against reading the same values from a plain array of
// structs. The ratios to the array are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbmemoryreader.h"
#include "tools/dbbuild/dbwriter.h"

namespace {

constexpr int kRows = 50000;
constexpr int kColumns = 10;

// Ten 4-byte fields in the order of the table's columns; the fixture fills them by position, so
// both orders have to change together.
struct PlainRow {
  int32_t id, teamid;
  float rating;
  uint32_t name;
  int32_t pace, shooting, passing, position, age, foot;
};

struct Fixture {
  std::vector<PlainRow> plain;
  std::vector<uint8_t> image;

  Fixture() {
    dbbuild::Table t;
    t.name = "players";
    // The bounds have to cover what the row loop generates: age, for example, is 15 + next(31),
    // which is 15 to 45.
    auto packed = [](const char* name, int32_t lo, int32_t hi) {
      return dbbuild::Column{name, dbbuild::kPacked, true, lo, hi};
    };
    t.columns = {{"id", dbbuild::kInt},      {"teamid", dbbuild::kInt}, {"rating", dbbuild::kFloat},
                 {"name", dbbuild::kString}, packed("pace", 0, 99),     packed("shooting", 0, 99),
                 packed("passing", 0, 99),   packed("position", 0, 3),  packed("age", 15, 45),
                 packed("foot", 0, 1)};
    // A fixed seed gives the same table on every run. The first step makes x 2644521496, whose
    // upper half is 40352, so next(10000) returns 352 and the first rating is 3.52.
    uint32_t x = 12345;
    auto next = [&x](uint32_t n) {
      x = x * 214013u + 2531011u;
      return (x >> 16) % n;
    };
    for (int r = 0; r < kRows; ++r) {
      std::vector<dbbuild::Value> row(kColumns);
      row[0].i = r;
      // 25 rows to a team, so rows 0 to 24 get team 0 and the last row gets team 1999.
      row[1].i = r / 25;
      row[2].f = static_cast<float>(next(10000)) / 100.0f;
      // At most 2000 different names over 50,000 rows, so many rows share a name.
      row[3].s = "player" + std::to_string(next(2000));
      row[4].i = next(100);
      row[5].i = next(100);
      row[6].i = next(100);
      row[7].i = next(4);
      row[8].i = 15 + next(31);
      row[9].i = next(2);
      t.rows.push_back(row);
    }
    std::string error;
    if (!dbbuild::WriteImage({t}, &image, &error)) std::fprintf(stderr, "db_decode: %s\n", error.c_str());
    // The plain array holds what the image holds (string handles included).
    DbMemoryReader reader(image.data(), image.size());
    // Buffer and page are both as large as the image, the same setup as the whole-image run.
    std::vector<uint8_t> buffer(image.size());
    REDUX::Database db;
    db.Create(&reader, DbMallocAllocator::Instance(), buffer.data(), static_cast<int>(buffer.size()),
              static_cast<int>(buffer.size()));
    DbRecordBlock block{db.GetBlock("players")};
    DbTableHeader header{db.GetTableHeader("players")};
    db.MakeCurrent();
    for (int r = 0; r < kRows; ++r) {
      DbHandle rec = block.GetRecord(r);
      int32_t v[kColumns];
      for (int c = 0; c < kColumns; ++c) v[c] = header.GetAttribute(t.columns[c].name.c_str()).Decode(rec);
      PlainRow p{v[0], v[1], 0, static_cast<uint32_t>(v[3]), v[4], v[5], v[6], v[7], v[8], v[9]};
      // Decode hands the float back as an integer holding its bits, so they are copied and not
      // converted.
      std::memcpy(&p.rating, &v[2], 4);
      plain.push_back(p);
    }
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_PlainArray(benchmark::State& state) {
  const std::vector<PlainRow>& rows = Data().plain;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const PlainRow& p : rows) {
      // The rating is added as its raw bits, as DecodeAll adds it, so both loops sum the same kind
      // of values.
      int32_t rating;
      std::memcpy(&rating, &p.rating, 4);
      sum += p.id + p.teamid + rating + static_cast<int32_t>(p.name) + p.pace + p.shooting + p.passing +
             p.position + p.age + p.foot;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

// The reader and the buffer are declared before the database that uses them, so they are destroyed
// after it.
void DecodeAll(benchmark::State& state, int pageSize, int bufferSize) {
  std::vector<uint8_t>& image = Data().image;
  DbMemoryReader reader(image.data(), image.size());
  std::vector<uint8_t> buffer(bufferSize);
  REDUX::Database db;
  db.Create(&reader, DbMallocAllocator::Instance(), buffer.data(), bufferSize, pageSize);
  DbRecordBlock block{db.GetBlock("players")};
  DbTableHeader header{db.GetTableHeader("players")};
  DbPageStore* store = db.MakeCurrent();
  DbAttribute attributes[kColumns];
  // Attributes are resolved once, ahead of the timed loop, which leaves only the record lookups
  // and the decoding in the measurement.
  for (int a = 0; a < kColumns; ++a) attributes[a] = header.GetAttributeByIndex(a);
  const int count = block.GetCount();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = 0; r < count; ++r) {
      DbHandle rec = block.GetRecord(r);
      for (const DbAttribute& a : attributes) sum += a.Decode(rec);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  // The store's count is read after the loop and divided by the iterations, giving an average per
  // pass over the table.
  state.counters["faults"] =
      static_cast<double>(store->FaultCount()) / static_cast<double>(state.iterations());
}

void BM_WholeImage(benchmark::State& state) {
  int size = static_cast<int>(Data().image.size());
  DecodeAll(state, size, size);
}

// The buffer has room for 32768 / 256 = 128 pages at a time.
void BM_Paged(benchmark::State& state) { DecodeAll(state, 256, 32 * 1024); }

BENCHMARK(BM_PlainArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paged)->Unit(benchmark::kMillisecond);

// Prints each run as usual and remembers its time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keyed by benchmark name, so a later run of the same name replaces the earlier time. The
    // times are in each run's own unit; the ratios hold because all three benchmarks are
    // registered in milliseconds.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto base = times_.find("BM_PlainArray");
    // Without a plain-array time, as when a filter leaves that run out, there is nothing to divide
    // by and no ratio is printed.
    if (base == times_.end() || base->second <= 0) return;
    for (const char* name : {"BM_WholeImage", "BM_Paged"}) {
      auto it = times_.find(name);
      if (it != times_.end()) std::printf("%s / BM_PlainArray = %.1f\n", name, it->second / base->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the table up front, so its cost stays out of the first benchmark's time.
  Data();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the runs, since the reporter collects its times while they are reported.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
