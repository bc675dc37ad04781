// The scene renderer's immediate 2-D drawing at 640x480 on the GL device
// (llvmpipe under Xvfb in CI): 20,000 small quads a frame, two triangles
// each, through SGR_beginPrimitives / SGR_addVertex / SGR_endPrimitives,
// against the same quads added straight into a colour batch of the
// graphics library with the same state, in the same run. Both frames
// (begin with its clear, the quads, end with the present) are reported as
// a share of the 1/60 s budget with draw calls per frame; the goal allows
// the immediate path a tenth more than the bare batch (its own work is a
// call and a test per vertex; the frame is the rasteriser's).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/summary.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr double kBudgetUs = 1e6 / 60.0;
constexpr int kQuads = 20000;

struct Quad {
  float x, y;
  uint32_t colour;
};
Quad g_quads[kQuads];

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string& error = renderer.error;
  bool started = false;
  VORN::ColourBatch* batch = nullptr;

  bool Start() {
    if (!renderer.Start()) return false;
    batch = new VORN::ColourBatch;
    if (!batch->Init()) return error = "no colour batch", false;
    // 4 x 4 quads over the screen in a fixed pattern of colours.
    uint32_t seed = 12345;
    for (Quad& q : g_quads) {
      seed = seed * 214013u + 2531011u;
      q.x = static_cast<float>((seed >> 8) % 636);
      q.y = static_cast<float>((seed >> 20) % 476);
      q.colour = 0xFF000000u | (seed & 0xFFFFFF);
    }
    return started = true;
  }
  ~Rig() {
    if (batch) {
      batch->Release();
      delete batch;
    }
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "sgr_immediate: %s\n", g_rig->error.c_str());
  }
  return g_rig->started ? g_rig : nullptr;
}

// The 2-D states both paths draw with.
void TwoDStates() {
  SGR_setViewMode(true);
  SGR_setDepthTest(0);
  SGR_setBlendMode(0);
  SGR_setShapeTexture(nullptr);
}

void BM_QuadsIntoAColourBatch(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  uint32_t draws = 0;
  for (auto _ : state) {
    SGR_beginFrame(true);
    TwoDStates();
    VORN::ColourBatch& b = *rig->batch;
    b.SetGeoPrimState(*SGR_getImmediateState());
    b.SetPrimitiveType(4);
    for (const Quad& q : g_quads) {
      b.AddVertex(q.x, q.y, 0.0f, 1.0f, q.colour);
      b.AddVertex(q.x + 4, q.y, 0.0f, 1.0f, q.colour);
      b.AddVertex(q.x, q.y + 4, 0.0f, 1.0f, q.colour);
      b.AddVertex(q.x, q.y + 4, 0.0f, 1.0f, q.colour);
      b.AddVertex(q.x + 4, q.y, 0.0f, 1.0f, q.colour);
      b.AddVertex(q.x + 4, q.y + 4, 0.0f, 1.0f, q.colour);
    }
    b.FlushIfFull();
    b.Flush();
    SGR_setViewMode(false);
    SGR_endFrame();
    draws = VORN::GetDrawCalls();
  }
  state.counters["draws"] = draws;
}

void BM_QuadsThroughAddVertex(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  uint32_t draws = 0;
  for (auto _ : state) {
    SGR_beginFrame(true);
    TwoDStates();
    SGR_beginPrimitives(1);
    for (const Quad& q : g_quads) {
      SGR_setVertexColour(q.colour);
      SGR_addVertex(q.x, q.y, 0.0f, 1.0f);
      SGR_addVertex(q.x + 4, q.y, 0.0f, 1.0f);
      SGR_addVertex(q.x, q.y + 4, 0.0f, 1.0f);
      SGR_addVertex(q.x, q.y + 4, 0.0f, 1.0f);
      SGR_addVertex(q.x + 4, q.y, 0.0f, 1.0f);
      SGR_addVertex(q.x + 4, q.y + 4, 0.0f, 1.0f);
    }
    SGR_endPrimitives();
    SGR_setViewMode(false);
    SGR_endFrame();
    draws = VORN::GetDrawCalls();
  }
  state.counters["draws"] = draws;
}

// Three pairs, interleaved, so that a change of the machine's load between
// the two rows weighs on both; each row's fastest run counts.
BENCHMARK(BM_QuadsIntoAColourBatch)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadsThroughAddVertex)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadsIntoAColourBatch)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadsThroughAddVertex)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadsIntoAColourBatch)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QuadsThroughAddVertex)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      double& best = name.find("ColourBatch") != std::string::npos ? bare_ : immediate_;
      if (best == 0 || t < best) best = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (bare_ <= 0 || immediate_ <= 0) return;
    benchsummary::Record("sgr_immediate_vs_colour_batch", immediate_ / bare_, 1.1);
    std::printf(
        "640x480 frame of 20,000 quads through SGR_addVertex: %.1f us (%.1f%% of 1/60 s), straight into a "
        "colour batch %.1f us (%.1f%%), ratio %.3f\n",
        immediate_, 100.0 * immediate_ / kBudgetUs, bare_, 100.0 * bare_ / kBudgetUs, immediate_ / bare_);
  }

 private:
  double bare_ = 0, immediate_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
