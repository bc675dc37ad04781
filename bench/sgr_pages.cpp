// The texture pool's page building and compaction, each against a memcpy of
// the same bytes in the same run.
//
// Building: 4 MB of shape files (64 shapes of 128 x 128 32-bit texels: 32
// used directly as pages of their own, 32 composed four to a 256 x 256 page
// with mip-maps) become a page set, against one memcpy of the files (from
// the cache). The pool is a bump allocator and members are composed row by
// row; the mip-maps' 2 x 2 averages, texel by texel, take most of the rest.
//
// Compaction: freeing the lowest page of that set moves every image above
// it down, against a memcpy of the bytes it moves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "render/sgr/texpool.h"
#include "tools/shapetool/shapetool.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr int kShapes = 64;
constexpr int kSide = 128;

struct Files {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<SGRPageFile> list;
  size_t total = 0;
};

// Four files of 16 shapes, each shape's texels a pattern of its own.
const Files& TheFiles() {
  static const Files files = [] {
    Files f;
    for (int file = 0; file < 4; ++file) {
      std::vector<shapetool::NamedShape> shapes;
      for (int i = 0; i < kShapes / 4; ++i) {
        const int n = file * (kShapes / 4) + i;
        shapetool::Image image;
        image.width = image.height = kSide;
        image.pixels.resize(kSide * kSide);
        for (size_t p = 0; p < image.pixels.size(); ++p)
          image.pixels[p] = 0xFF000000u | static_cast<uint32_t>(p * 2654435761u >> 8) ^ static_cast<uint32_t>(n);
        shapetool::BuildOptions o;
        char code[8];
        std::string error;
        if (n < kShapes / 2) {
          std::snprintf(code, sizeof code, "d%03d", n);  // a page of its own
          shapetool::ParseLayoutOption(std::string(code) + ",1,0,128,128,0", &o.layout, &error);
        } else {
          const int page = (n - kShapes / 2) / 4, slot = (n - kShapes / 2) % 4;
          std::snprintf(code, sizeof code, "c%03d", page);
          shapetool::ParseLayoutOption(std::string(code) + ",0,1,256,256,0", &o.layout, &error);
          o.at = true;
          o.atX = (slot & 1) * kSide;
          o.atY = (slot >> 1) * kSide;
        }
        char name[8];
        std::snprintf(name, sizeof name, "s%03d", n);
        shapetool::NamedShape s{name, {}};
        shapetool::BuildShape(image, o, &s.chain, &error);
        shapes.push_back(std::move(s));
      }
      f.bytes.push_back(shapetool::WriteShapeFile(shapes));
      f.total += f.bytes.back().size();
    }
    for (const auto& b : f.bytes) f.list.push_back({b.data(), b.size()});
    return f;
  }();
  return files;
}

bool Ready() {
  static const bool ready = VORN::UseGameHeap(64u << 20) && SGR_createTexturePool(1);
  return ready;
}

SGRPageSet* Build() {
  const Files& f = TheFiles();
  return SGR_createPageSet("bch", nullptr, static_cast<int>(f.list.size()), f.list.data());
}

void BM_MemcpyFiles(benchmark::State& state) {
  const Files& f = TheFiles();
  std::vector<uint8_t> to(f.total);
  for (auto _ : state) {
    size_t at = 0;
    for (const auto& b : f.bytes) {
      std::memcpy(to.data() + at, b.data(), b.size());
      at += b.size();
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.total));
}

void BM_BuildPages(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no texture pool");
  int pages = 0;
  for (auto _ : state) {
    pages = Build()->count;
    state.PauseTiming();
    SGR_freeAllPages();
    state.ResumeTiming();
  }
  if (pages != kShapes / 2 + kShapes / 8) state.SkipWithError("the set lacks pages");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheFiles().total));
}

// The bytes freeing the lowest page moves: every image above it.
size_t g_moved = 0;

void BM_FreeLowestPage(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no texture pool");
  for (auto _ : state) {
    state.PauseTiming();
    SGRPageSet* set = Build();
    SGRTextureRecord* lowest = set->pages[0];
    for (int i = 1; i < set->count; ++i)
      if (set->pages[i]->image < lowest->image) lowest = set->pages[i];
    g_moved = static_cast<size_t>(SGR_getTexturePool()->next - reinterpret_cast<uint8_t*>(lowest->image)) -
              lowest->poolBytes;
    state.ResumeTiming();
    SGR_freePage(lowest);
    state.PauseTiming();
    SGR_freeAllPages();
    state.ResumeTiming();
  }
}

void BM_MemmoveMoved(benchmark::State& state) {
  if (!Ready() || g_moved == 0) return state.SkipWithError("run after the compaction");
  std::vector<uint8_t> block(g_moved + 256 * 256 * 4);
  for (auto _ : state) {
    std::memmove(block.data(), block.data() + 256 * 256 * 4, g_moved);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemcpyFiles)->MinTime(0.2);
BENCHMARK(BM_BuildPages)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeLowestPage)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemmoveMoved)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime() * Scale(run.time_unit);
      if (name.find("MemcpyFiles") != std::string::npos) copy_ = t;
      if (name.find("BuildPages") != std::string::npos && copy_ > 0) {
        benchsummary::Record("sgr_pages_build_vs_memcpy", t / copy_, kBuildGoal);
        std::printf("pages from %.1f MB of shape files: %.2f ms, memcpy %.3f ms, ratio %.1f\n",
                    TheFiles().total / 1048576.0, t * 1e-6, copy_ * 1e-6, t / copy_);
      }
      if (name.find("FreeLowestPage") != std::string::npos) free_ = t;
      if (name.find("MemmoveMoved") != std::string::npos && free_ > 0) {
        benchsummary::Record("sgr_pages_compact_vs_memmove", free_ / t, kCompactGoal);
        std::printf("freeing the lowest page moves %.1f MB: %.0f us, memmove %.0f us, ratio %.2f\n",
                    g_moved / 1048576.0, free_ * 1e-3, t * 1e-3, free_ / t);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
  // Measured about 90 and 2.5 on a loaded 8-core machine; the goals leave
  // room for that load. The move is one memmove with the records fixed
  // around it.
  static constexpr double kBuildGoal = 150.0;
  static constexpr double kCompactGoal = 4.0;
  double copy_ = 0, free_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
