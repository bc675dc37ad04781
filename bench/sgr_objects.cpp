// The scene renderer's scene objects at 640x480 on the GL device (llvmpipe
// under Xvfb in CI): vorndemo's "sgr-objects" world, 120 objects of four
// levels each, updated (sphere test and level choice) and drawn render group
// by render group with their light blocks, the palette copy, the shadow's
// stencil set-up and the floor and bar, against the same frame drawing each
// object's selected model straight through VORN::Model::Draw. Both are
// reported as a share of the 1/60 s frame budget, with draw calls per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/summary.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "tools/vorndemo/sgr_objects_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/statecache.h"

namespace {

namespace so = vorndemo::sgrobjects;

constexpr double kBudgetUs = 1e6 / 60.0;

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string& error = renderer.error;
  bool started = false;
  so::World* world = nullptr;
  uint32_t frame = 0;

  bool Start() {
    if (!renderer.Start(SGR_applyCardQuirks)) return false;
    started = true;
    SGR_setPerspective(so::kFov, so::kNear, so::kFar);
    world = new so::World;
    return world->Load(&error);
  }
  ~Rig() {
    delete world;
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "sgr_objects: %s\n", g_rig->error.c_str());
  }
  return g_rig->started && g_rig->error.empty() ? g_rig : nullptr;
}

// Each object's selected model through VORN::Model::Draw (the levels as the
// last update chose them).
void BM_DirectModelDraws(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display or no world");
  uint32_t draws = 0;
  for (auto _ : state) {
    rig->world->Move(rig->frame++);
    SGR_beginFrame(true);
    rig->world->DrawDirect();
    SGR_endFrame();
    draws = VORN::GetDrawCalls();
  }
  state.counters["draws"] = draws;
}

void BM_SceneObjects(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display or no world");
  uint32_t draws = 0;
  for (auto _ : state) {
    rig->world->Move(rig->frame++);
    SGR_beginFrame(true);
    rig->world->Draw();
    SGR_endFrame();
    draws = VORN::GetDrawCalls();
  }
  state.counters["draws"] = draws;
}

BENCHMARK(BM_SceneObjects)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DirectModelDraws)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const auto draws = run.counters.find("draws");
      const double calls = draws == run.counters.end() ? 0.0 : draws->second.value;
      if (name.find("SceneObjects") != std::string::npos) {
        objects_ = run.GetAdjustedRealTime();
        objectDraws_ = calls;
      }
      if (name.find("Direct") != std::string::npos && objects_ > 0) {
        const double direct = run.GetAdjustedRealTime();
        benchsummary::Record("sgr_objects_vs_direct_draws", objects_ / direct, 1.5);
        std::printf(
            "640x480, 120 objects x 4 levels: scene objects %.1f us (%.1f%% of 1/60 s, %.0f draw calls), "
            "direct model draws %.1f us (%.1f%%, %.0f draw calls), ratio %.3f\n",
            objects_, 100.0 * objects_ / kBudgetUs, objectDraws_, direct, 100.0 * direct / kBudgetUs, calls,
            objects_ / direct);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double objects_ = 0, objectDraws_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
