// Software skinning of the Pcode ops: a figure of 1500 vertices with normals
// (32-byte packed source, 32-byte output) over a palette of 120 blend
// records on 51 bones, skinned by the SSE form against the x87 form in the
// same run (vertices per second, ratio), and a frame of 25 such figures
// (each its soft palette, then its vertices) as a share of the 1/60 s
// budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "vorn/gfx/pcode_skin.h"

namespace {

constexpr uint32_t kVertices = 1500;
constexpr uint32_t kBones = 51;
constexpr uint32_t kFigures = 25;
// The three counts add up to kRecords (40 + 50 + 30 = 120), and the records must lie in this
// order, because the library is told only how many there are of each kind.
const uint32_t kCounts[3] = {40, 50, 30};  // 3-, 2- and 1-bone records
constexpr uint32_t kRecords = 120;

struct Figure {
  std::vector<float> bones = std::vector<float>(kBones * 16);
  std::vector<uint32_t> records = std::vector<uint32_t>(kRecords * 4);
  std::vector<uint8_t> packed = std::vector<uint8_t>(kVertices * 32);
  std::vector<uint8_t> out = std::vector<uint8_t>(kVertices * 32);

  Figure() {
    for (uint32_t b = 0; b < kBones; ++b) {
      const float a = 0.05f * static_cast<float>(b), c = std::cos(a), s = std::sin(a);
      // Each bone turns about the y axis by 0.05 radians times its index. The matrix is stored in
      // rows of four, with the translation in the fourth column.
      const float m[16] = {c, 0, -s, 0.1f * b, 0, 1, 0, 0.02f * b, s, 0, c, -0.03f * b, 0, 0, 0, 1};
      std::memcpy(&bones[b * 16], m, sizeof m);
    }
    // Packs a weight and a bone index into one word by overwriting the float's low 8 mantissa
    // bits: 1.0f (0x3F800000) with bone 7 becomes 0x3F800007. The index must stay below 256; here
    // it is at most 50.
    auto weight = [](float w, uint32_t bone) {
      uint32_t bits;
      std::memcpy(&bits, &w, 4);
      return (bits & ~0xFFu) | bone;
    };
    for (uint32_t r = 0; r < kRecords; ++r) {
      // The remainders keep each index inside the 51 bones; record 10 gets bones 10, 22 and 33.
      const uint32_t bones3[3] = {r % kBones, (r * 7 + 3) % kBones, (r * 13 + 5) % kBones};
      uint32_t* w = &records[r * 4];
      if (r < kCounts[0]) {
        w[0] = weight(0.5f, bones3[0]), w[1] = weight(0.3f, bones3[1]), w[2] = weight(0.2f, bones3[2]);
      } else if (r < kCounts[0] + kCounts[1]) {
        w[0] = weight(0.6f, bones3[0]), w[1] = weight(0.4f, bones3[1]);
      } else {
        // Words that a record does not use keep the zero the vector was filled with.
        w[0] = weight(1.0f, bones3[0]);
      }
    }
    for (uint32_t v = 0; v < kVertices; ++v) {
      const float t = static_cast<float>(v);
      // Position in the first three floats, normal from byte 16. The fourth float is only a
      // placeholder for the record index written below.
      const float p[8] = {std::sin(t * 0.1f), t * 0.001f, std::cos(t * 0.1f), 0,
                          std::sin(t * 0.1f), 0, std::cos(t * 0.1f), 0};
      std::memcpy(&packed[v * 32], p, sizeof p);
      // 31 and 120 share no factor, so the vertices visit all the records, and neighbouring
      // vertices use records far apart.
      const uint32_t entry = (v * 31) % kRecords;
      std::memcpy(&packed[v * 32 + 12], &entry, 4);
    }
  }

  // The order matters: the vertices need the finished palette. No palette is passed between the
  // calls, so it lives on the library's side and the next build replaces it.
  void Skin(VORN::ProcessorForm form) {
    VORN::Skin::BuildPalette(form, records.data(), kCounts, bones.data(), kBones);
    VORN::Skin::TransposeBlended(form, kCounts);
    VORN::Skin::SkinVertices(form, true, packed.data(), 32, out.data(), 32, kVertices);
  }
};

Figure& TheFigure() {
  static Figure figure;
  return figure;
}

void Vertices(benchmark::State& state, VORN::ProcessorForm form) {
  Figure& f = TheFigure();
  // The palette is built before the timed loop, so only SkinVertices is measured. It is built
  // again in this benchmark's own form, since another benchmark may have run in between.
  VORN::Skin::BuildPalette(form, f.records.data(), kCounts, f.bones.data(), kBones);
  VORN::Skin::TransposeBlended(form, kCounts);
  for (auto _ : state) {
    VORN::Skin::SkinVertices(form, true, f.packed.data(), 32, f.out.data(), 32, kVertices);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}

void BM_SkinX87(benchmark::State& state) { Vertices(state, VORN::ProcessorForm::kX87); }
void BM_SkinSse(benchmark::State& state) { Vertices(state, VORN::ProcessorForm::kSse); }

// One frame: 25 figures, each its palette and its 1500 vertices.
void BM_FrameOf25Figures(benchmark::State& state) {
  Figure& f = TheFigure();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kFigures; ++i) f.Skin(VORN::ProcessorForm::kSse);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
}

// The x87 run has to be registered before the SSE run, because the reporter forms the ratio when
// the SSE result arrives.
BENCHMARK(BM_SkinX87)->MinTime(0.3);
BENCHMARK(BM_SkinSse)->MinTime(0.3);
BENCHMARK(BM_FrameOf25Figures)->MinTime(0.3)->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Times come in the run's own unit; the frame benchmark's microseconds are scaled to
      // nanoseconds here.
      const double ns = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
      const std::string name = run.benchmark_name();
      if (name.find("X87") != std::string::npos) x87_ = ns;
      if (name.find("Sse") != std::string::npos && x87_ > 0) {
        benchsummary::Record("vorn_skin_sse_vs_x87", ns / x87_, 1.0);
        // Vertices per nanosecond times 1000 is millions per second: 1500 vertices in 15,000 ns
        // give 100 M/s.
        std::printf("1500 skinned vertices with normals: SSE %.1f us (%.1f M vertices/s), x87 %.1f us, ratio %.3f\n",
                    ns / 1e3, kVertices / ns * 1e3, x87_ / 1e3, ns / x87_);
      }
      if (name.find("Frame") != std::string::npos) {
        const double share = ns / (1e9 / 60.0);
        benchsummary::Record("vorn_skin_25_figures_budget_share", share, 0.1);
        std::printf("25 figures of 1500 vertices skinned: %.3f ms a frame, %.1f%% of the 1/60 s budget\n", ns / 1e6,
                    share * 100.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double x87_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
