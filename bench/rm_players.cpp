// The 25 player figures of the data set's match scene posed, skinned and
// drawn by the render manager's back-end frame at 640x480 on the GL device
// (llvmpipe under Xvfb in CI), standing in a spread over the half in front
// of the broadcast camera: each frame poses every figure the throttle
// passes (the shared pose buffer at the shipped skeleton's rest pose, as
// the pose callback of the front end's screens hands it; a body's own
// evaluation is the animation benches' business), turns it into its 51 or
// 26 skinning matrices and draws its level of detail. Against the same
// frame with every figure at the high body (the close-up camera's level
// override), in the same run. Both are reported as a share of the 1/60 s
// budget with the draw calls per frame and the figures the throttle
// skipped per frame. Each measured frame ends by waiting for GL.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "anim/vornanim/manager/manager.h"
#include "bench/frame_bench.h"
#include "bench/gl_bench_device.h"
#include "bench/rm_match_scene.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/shipped_anim.h"
#include "bench/summary.h"
#include "os/gpu/device.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "presentation/standin_camera.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "render/sgr/scene.h"
#include "shell/feloop.h"

namespace {

constexpr double kBudgetUs = 1e6 / 60.0;

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string error;
  bool ready = false;
  bool entered = false;

  bool Start() {
    if (!benchrm::StartDataSet(&error)) return false;
    if (!benchrm::EnterMatchScene(renderer, &entered, &error)) return false;
    RM_setPoseCallback(benchrm::RestPose);
    RM_updateBEScene();
    Place();
    benchrm::ShowPlacedFigures();
    return ready = true;
  }
  static void Place() { benchrm::PlaceFigures(RM_PLAYER_RECORDS); }
  ~Rig() {
    if (entered) RM_leaveBE();
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm_players"); }

void Frames(benchmark::State& state, bool allHigh) {
  if (!TheRig()) return state.SkipWithError("no GL display, data set or animation kit");
  RMPLAYER_setLodOverride(allHigh ? 1 : 0);
  gpu::Device* device = SGR_state().target->GetGpuDevice();
  device->Finish();
  const uint64_t before = device->DrawsIssued();
  int64_t skipped = 0;
  for (auto _ : state) {
    Rig::Place();
    RM_renderBE(false);
    device->Finish();
    skipped += RMPLAYER_state().skipped;
  }
  state.counters["draws"] = static_cast<double>(device->DrawsIssued() - before) / state.iterations();
  state.counters["skipped"] = static_cast<double>(skipped) / state.iterations();
  RMPLAYER_setLodOverride(0);
}

void BM_FiguresAtTheirLevels(benchmark::State& state) { Frames(state, false); }
void BM_FiguresAllHigh(benchmark::State& state) { Frames(state, true); }

BENCHMARK(BM_FiguresAllHigh)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FiguresAtTheirLevels)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("AllHigh") != std::string::npos) high_ = run.GetAdjustedRealTime();
      if (name.find("TheirLevels") != std::string::npos && high_ > 0) {
        const double frame = run.GetAdjustedRealTime();
        // Levels of detail and the throttle make the frame no dearer than
        // everyone at the high body.
        benchsummary::Record("rm_players_levels_vs_all_high", frame / high_, 1.1);
        std::printf("640x480 frame, 25 figures at their levels: %.1f us (%.1f%% of 1/60 s); all high %.1f us "
                    "(%.1f%%), ratio %.3f\n",
                    frame, 100.0 * frame / kBudgetUs, high_, 100.0 * high_ / kBudgetUs, frame / high_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double high_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
