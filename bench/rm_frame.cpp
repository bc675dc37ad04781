// The render manager's whole back-end frame at 640x480 on the GL device
// (llvmpipe under Xvfb in CI): the data set's match scene (data/BEscene.cs)
// entered as the shell does and seen from the broadcast camera (no match
// runs, so no figure has a body to stand on), then each frame the scene
// update and RM_renderBE (view and projection, the scene update, the
// previous frame's present, the scene's render slots, the UI, the texts),
// against the empty frame bracket of the scene renderer (begin with its
// clear, end with its present) in the same run. Both are reported as a
// share of the 1/60 s frame budget, with the draw calls the device handed
// to GL per frame. Each measured frame ends by waiting for GL to finish
// its commands, so a frame's work is not left running into the next (the
// present of one frame would otherwise overlap the next one's measure).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/summary.h"
#include "match/core/eventbus.h"
#include "platform/allocator.h"
#include "platform/asynchloader.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "render/rm/manager.h"
#include "presentation/standin_camera.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "vorn/gfx/context.h"
#include "os/gpu/device.h"
#include "shell/framemetrics.h"

namespace {

constexpr double kBudgetUs = 1e6 / 60.0;

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string error;
  bool started = false;
  bool entered = false;

  bool Start() {
    if (!NuvelMemory::Startup(256u << 20) || !FILESYS_init(0, 0, 0)) return error = "no heap or file system", false;
    if (chdir(KIVO_BINARY_DIR) != 0 || access("data/BEscene.cs", R_OK) != 0)
      return error = "no built data set (data/BEscene.cs)", false;
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 500);
    loader->InitFat("data/kivo.fat", 500);
    if (!renderer.Start()) return error = renderer.error, false;
    // The scene's models draw through the render-method module, as the
    // game's start-up loads it on a display.
    if (!SGR_loadRenderMethodModule()) return error = "the render-method module did not load", false;
    // The shell's back-end enter, with the broadcast camera over the kick-off.
    CAMERA_createSystem();
    loader->InitRequests(1999);
    WV_init();
    RM_enterBE();
    RM_clearMenuActive();
    loader->Flush(nullptr, false);
    loader->FreeRequests();
    RM_completeSceneLoad();
    entered = true;
    if (!RM_state.scene) return error = "the match scene did not load", false;
    // The completion's appearance refresh, outside the measured frames.
    RM_updateBEScene();
    RM_renderBE(true);
    return started = true;
  }
  ~Rig() {
    if (entered) RM_leaveBE();
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "rm_frame: %s\n", g_rig->error.c_str());
  }
  return g_rig->started ? g_rig : nullptr;
}

gpu::Device* GpuDevice() { return SGR_state().target->GetGpuDevice(); }

void BM_EmptyFrameBracket(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display or data set");
  gpu::Device* device = GpuDevice();
  SGR_endFrame();  // the back-end frame left open
  device->Finish();
  const uint64_t before = device->DrawsIssued();
  for (auto _ : state) {
    SGR_beginFrame(true);
    SGR_endFrame();
    device->Finish();
  }
  state.counters["draws"] = static_cast<double>(device->DrawsIssued() - before) / state.iterations();
}

void BM_BackEndFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display or data set");
  gpu::Device* device = GpuDevice();
  device->Finish();
  const uint64_t before = device->DrawsIssued();
  for (auto _ : state) {
    RM_updateBEScene();
    RM_renderBE(false);
    device->Finish();
  }
  // Every iteration draws one whole frame (the call presents the one
  // before): the draws handed to GL, per frame.
  state.counters["draws"] = static_cast<double>(device->DrawsIssued() - before) / state.iterations();
  SGR_endFrame();
}

BENCHMARK(BM_EmptyFrameBracket)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BackEndFrame)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("Empty") != std::string::npos) empty_ = run.GetAdjustedRealTime();
      if (name.find("BackEnd") != std::string::npos && empty_ > 0) {
        const double frame = run.GetAdjustedRealTime();
        // The scene's sky, stands, pitch, goals, 25 figures and ball on the
        // software rasteriser: a frame may take this many empty brackets.
        benchsummary::Record("rm_frame_vs_empty_bracket", frame / empty_, 40.0);
        std::printf(
            "640x480 back-end frame: %.1f us (%.1f%% of 1/60 s), empty bracket %.1f us (%.1f%%), ratio %.3f\n",
            frame, 100.0 * frame / kBudgetUs, empty_, 100.0 * empty_ / kBudgetUs, frame / empty_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double empty_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
