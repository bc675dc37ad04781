// The whole match scene's frame on the GL device (llvmpipe under Xvfb in
// CI): the data set's match scene entered as the shell's back-end enter does,
// in rain, the 25 figures spread over the half in front of the broadcast
// camera and posed at the shipped skeleton's rest pose; each frame is the
// render manager's scene update (RM_updateBEScene) and back-end frame
// (RM_renderBE), ended by waiting for GL. At 640x480 and then 1024x768,
// each against the same scene with the render sub-modules the settings
// switch off (sky, crowd and its animation, crowd nets, pitch detail and
// shadow, track, sideline elements and the particle effects) in the same
// run. Reported: the frame as a share of 1/60 s, the draw calls a frame,
// the main thread's CPU time of the update plus the frame (what the game's
// own thread spends issuing it, also as a share of 1/60 s), the ratio to
// the switched-off scene, and the allocations over 600 frames after the
// load (0 is the contract); and the whole scene at 640x480 once more under
// the render configuration of the lowest quality option.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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
#include "shell/display.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/scene.h"

namespace {

constexpr double kBudgetUs = 1e6 / 60.0;
constexpr int kAllocationFrames = 600;

// The render sub-modules' switches, as the render configuration sets them.
constexpr struct {
  const char* key;
  int on, off;
} kSwitches[] = {
    {"RMCONFIG_DATA/SKY_RENDER", 1, 0},          {"RMCONFIG_DATA/CROWD_RENDER", 1, 0},
    {"RMCONFIG_DATA/CROWD_ANIMATION", 1, 0},     {"RMCONFIG_DATA/CROWD_NETS_RENDER", 1, 0},
    {"RMCONFIG_DATA/PITCH_DETAIL_RENDER", 1, 0}, {"RMCONFIG_DATA/PITCH_SHADOW_RENDER", 1, 0},
    {"RMCONFIG_DATA/TRACK_RENDER", 1, 0},        {"RMCONFIG_DATA/SIDELINE_ELEMENT_RENDER", 1, 0},
    {"RMPARTICLES_DISABLED", 0, 1},
};

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string error;
  bool ready = false;
  bool entered = false;

  bool Start() {
    if (!benchrm::StartDataSet(&error)) return false;
    SettingsStore* s = SettingsStore::Instance();
    // Rain, which the world view reads at the enter.
    s->SetInt("OPTIONS/WEATHER", 1);
    if (!benchrm::EnterMatchScene(renderer, &entered, &error)) return false;
    RM_setPoseCallback(benchrm::RestPose);
    RM_updateBEScene();
    benchrm::PlaceFigures(RM_PLAYER_RECORDS);
    benchrm::ShowPlacedFigures();
    return ready = true;
  }
  ~Rig() {
    if (entered) RM_leaveBE();
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm_scene"); }

void Switch(bool on) {
  SettingsStore* s = SettingsStore::Instance();
  for (const auto& k : kSwitches) s->SetInt(k.key, on ? k.on : k.off);
  SGSM_applySceneVisibility(RM_state.scene);
}

void Size(int width, int height) {
  if (static_cast<int>(SGR_getScreenWidth()) != width || static_cast<int>(SGR_getScreenHeight()) != height)
    SGR_setVideoMode(static_cast<float>(width), static_cast<float>(height), 32, 32, 24, 1);
}

// One frame: the scene update and the back-end frame; the main thread's CPU
// time of the two added to `cpuUs`.
// No match fields the figures here, so the update takes them off the
// field; they are put back before the frame, and the looks' refresh that
// the change asks for is dropped (a match's figures stay on the field, and
// the refresh, which loads files, is no frame's cost).
void Frame(double* cpuUs) {
  const double before = ThreadCpuUs();
  RM_updateBEScene();
  const double updated = ThreadCpuUs();
  benchrm::PlaceFigures(RM_PLAYER_RECORDS);
  RM_state.appearanceRefresh = 0;
  const double placed = ThreadCpuUs();
  RM_renderBE(false);
  if (cpuUs) *cpuUs += (updated - before) + (ThreadCpuUs() - placed);
}

void Frames(benchmark::State& state, int width, int height, bool on) {
  if (!TheRig()) return state.SkipWithError("no GL display, data set or animation kit");
  Size(width, height);
  Switch(on);
  gpu::Device* device = SGR_state().target->GetGpuDevice();
  // Settle: the first frames after a switch or a new size make what they
  // draw with.
  for (int f = 0; f < 10; ++f) Frame(nullptr);
  device->Finish();
  const uint64_t before = device->DrawsIssued();
  double cpuUs = 0;
  for (auto _ : state) {
    Frame(&cpuUs);
    device->Finish();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["draws"] = static_cast<double>(device->DrawsIssued() - before) / n;
  state.counters["cpu_us"] = cpuUs / n;
  if (on) {
    state.counters["allocations"] = framebench::AllocationsOver([] {
      for (int f = 0; f < kAllocationFrames; ++f) Frame(nullptr);
    });
  }
  Switch(true);
}

void BM_SceneOff640(benchmark::State& state) { Frames(state, 640, 480, false); }
void BM_Scene640(benchmark::State& state) { Frames(state, 640, 480, true); }
// The whole scene at 640x480 under the render configuration of the lowest
// quality option, then back to the configuration it ran under.
void BM_SceneLow640(benchmark::State& state) {
  const int was = RM_getRenderConfigIndex();
  RM_loadRenderConfig(APP_renderConfigForQuality(0));
  Frames(state, 640, 480, true);
  RM_loadRenderConfig(was);
}
void BM_SceneOff1024(benchmark::State& state) { Frames(state, 1024, 768, false); }
void BM_Scene1024(benchmark::State& state) { Frames(state, 1024, 768, true); }

BENCHMARK(BM_SceneOff640)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Scene640)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SceneLow640)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SceneOff1024)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Scene1024)->Iterations(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const bool is640 = name.find("640") != std::string::npos;
      const double frame = run.GetAdjustedRealTime();
      if (name.find("SceneOff") != std::string::npos) {
        (is640 ? off640_ : off1024_) = frame;
        offCpu_ = framebench::Counter(run, "cpu_us");
        offDraws_ = framebench::Counter(run, "draws");
        continue;
      }
      using framebench::Counter;
      if (name.find("SceneLow") != std::string::npos) {
        std::printf("640x480 whole scene at the lowest quality option: %.1f us (%.1f%% of 1/60 s), %.0f draws, "
                    "update + frame CPU %.1f us (%.1f%%), %.0f allocations over %d frames\n",
                    frame, 100.0 * frame / kBudgetUs, Counter(run, "draws"), Counter(run, "cpu_us"),
                    100.0 * Counter(run, "cpu_us") / kBudgetUs, Counter(run, "allocations"), kAllocationFrames);
        continue;
      }
      const double off = is640 ? off640_ : off1024_;
      if (name.find("BM_Scene") == std::string::npos || off <= 0) continue;
      const char* size = is640 ? "640x480" : "1024x768";
      benchsummary::Record(is640 ? "rm_scene_640_vs_modules_off" : "rm_scene_1024_vs_modules_off", frame / off, 4.0);
      std::printf("%s whole scene: %.1f us (%.1f%% of 1/60 s), %.0f draws, update + frame CPU %.1f us (%.1f%%), "
                  "%.0f allocations over %d frames; sub-modules off: %.1f us (%.1f%%), %.0f draws, CPU %.1f us; "
                  "ratio %.2f\n",
                  size, frame, 100.0 * frame / kBudgetUs, Counter(run, "draws"), Counter(run, "cpu_us"),
                  100.0 * Counter(run, "cpu_us") / kBudgetUs, Counter(run, "allocations"), kAllocationFrames, off, 100.0 * off / kBudgetUs, offDraws_, offCpu_,
                  frame / off);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double off640_ = 0, off1024_ = 0, offCpu_ = 0, offDraws_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
