// The match atmosphere on the data set's match scene, entered as the
// shell's back-end enter does, drawn at 640x480 (GL on llvmpipe under Xvfb):
//   - rain: 4000 drops (200 active) in a grid of 4 x 2 x 4 blocks over the
//     match's pitch, seen from the broadcast camera's height on the west
//     touch line; a frame moves the drops and draws them once per visible
//     block (the sphere test, a model matrix and a draw a block), against
//     the same lines of every block expanded once into one array and drawn
//     by a single draw a frame. Ratio per-block / expanded, the rain's
//     frame less an empty frame as a share of 1/60 s with its draws per
//     frame, and the allocations over 600 rain frames (0 is the contract).
//   - the 3-D grass seen from a camera 40 units over the pitch: its frame
//     (the clip and six shells in one draw) less an empty frame, as a share
//     of 1/60 s, with its draws per frame and the allocations over 600
//     frames.
//   - the crowd's 20 small flags, all shown and waving, seen from high over
//     the south end so that every one is in view: the scene's back-end frame
//     with them against the same frame with none shown, taken in turn frame
//     by frame; their part as a share of 1/60 s, their draws per frame, the
//     flags the view saw, and the allocations over 600 frames with them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>

#include "anim/vornanim/manager/manager.h"
#include "bench/frame_bench.h"
#include "bench/gl_bench_device.h"
#include "bench/rm_match_scene.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/summary.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "os/gpu/device.h"
#include "platform/alloccount.h"
#include "platform/asynchloader.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "render/atmos/flags.h"
#include "render/atmos/grass.h"
#include "render/atmos/rain.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "render/sgr/display.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr int kFrames = 120;
// The scene's crowd flags: 15 on the home side, 5 on the away side.
constexpr int kCrowdFlags = 20;

void View() {
  SGR_setPerspective(40.0f, 20.0f, 17500.0f);
  // From (-4000, 1100, 0) looking along +x, a little down.
  VORN::Matrix44 view;
  view.SetIdentity();
  view.m[0][0] = 0.0f, view.m[0][2] = -1.0f;
  view.m[2][0] = 1.0f, view.m[2][2] = 0.0f;
  view.m[3][0] = 0.0f, view.m[3][1] = -1100.0f, view.m[3][2] = -4000.0f;
  SGR_setViewMatrix(view);
}

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string error;
  bool ready = false;
  bool entered = false;
  // The expanded lines: every block's active lines in world units.
  float* positions = nullptr;
  uint32_t* colours = nullptr;
  SGRDrawArray* expanded = nullptr;
  int expandedLines = 0;
  // The crowd flags' scene objects.
  SGRObject* flags[kCrowdFlags] = {};
  int flagCount = 0;

  bool Start() {
    if (!benchrm::StartDataSet(&error)) return false;
    SettingsStore* s = SettingsStore::Instance();
    // Rain, which the world view reads at the enter, and the pitch the
    // data set's matches play on (ai.ini), whose sizes the world view
    // hands the rain's grid and the grass at the enter.
    s->SetInt("OPTIONS/WEATHER", 1);
    FIELD_clearRecord();
    FIELD_pitch.width = 3552.0f, FIELD_pitch.length = 5520.0f;
    FIELD_pitch.halfWidth = 1776.0f, FIELD_pitch.halfLength = 2760.0f;
    if (!benchrm::EnterMatchScene(renderer, &entered, &error)) return false;
    RM_setPoseCallback(benchrm::RestPose);
    RM_updateBEScene();
    // The rain's grid and drops, rebuilt as a render-configuration reload
    // does.
    const struct {
      const char* key;
      int value;
    } keys[] = {{"RMCONFIG_DATA/RMRAIN_ENABLED", 1},  {"RMCONFIG_DATA/RMRAIN_NUM_DROPS", 4000},
                {"RMCONFIG_DATA/RMRAIN_REGIONS_X", 4}, {"RMCONFIG_DATA/RMRAIN_REGIONS_Y", 2},
                {"RMCONFIG_DATA/RMRAIN_REGIONS_Z", 4}};
    for (const auto& k : keys) s->SetInt(k.key, k.value);
    RMRAIN_rebuild();
    if (!RMRAIN_state().built || RMRAIN_state().builtDrops != 4000) return error = "no rain built", false;
    // Settle the active count (50 a frame up to 200).
    for (int f = 1; f <= 8; ++f) RMRAIN_updateAt(static_cast<float>(f));
    Expand();
    if (!RMGRASS_state().ready) {
      RMGRASS_state().enabled = 1;
      RMGRASS_init(nullptr, nullptr);
    }
    if (!RMGRASS_state().ready) return error = "no grass set up", false;
    // Every placed flag shown and waving during play.
    s->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 100);
    s->SetInt("RMCONFIG_DATA/FLAG_ANIMATION_DURING_GAMEPLAY", 1);
    RMFLAG_chooseShown();
    FindFlags();
    if (flagCount != kCrowdFlags) return error = "not 20 crowd flags in the scene", false;
    return ready = true;
  }

  // The scene objects whose bone palette is a flag's.
  void FindFlags() {
    for (int i = 0; i < SGR_getSceneObjectCount(); ++i) {
      SGRObject* o = SGR_getObject(i);
      for (int kind = 0; kind < RMFLAG_KINDS; ++kind)
        for (int v = 0; v < RMFLAG_VARIANTS; ++v)
          if (o && o->bonePalette == RMFLAG_palette(kind, v) && flagCount < kCrowdFlags) flags[flagCount++] = o;
    }
  }

  void Expand() {
    const RMRain& r = RMRAIN_state();
    expandedLines = r.blockCount * r.activeCount;
    positions = static_cast<float*>(MEM_alloc("bench rain lines", sizeof(float) * 8 * expandedLines, 0));
    colours = static_cast<uint32_t*>(MEM_alloc("bench rain colours", sizeof(uint32_t) * 2 * expandedLines, 0));
    int line = 0;
    for (int b = 0; b < r.blockCount; ++b)
      for (int i = 0; i < r.activeCount; ++i, ++line) {
        for (int p = 0; p < 2; ++p) {
          float* out = positions + 8 * line + 4 * p;
          const float* in = r.coords + 8 * i + 4 * p;
          for (int a = 0; a < 3; ++a)
            out[a] = r.blocks[b].centre[a] - r.blockSize[a] * 0.5f + in[a] * r.blockSize[a];
          out[3] = 1.0f;
          colours[2 * line + p] = r.colours[2 * i + p];
        }
      }
    expanded = SGRDA_createGouraud(positions, colours);
    SGRDA_setPrimType(expanded, 0);
    SGRDA_setDepthWrite(expanded, 0);
    SGRDA_setDepthTest(expanded, 1);
    SGRDA_getState(expanded)->SetCustomBlend(5, 2, 1);
    SGRDA_getState(expanded)->SetTextureEnable(false);
    SGRDA_getState(expanded)->SetAlphaTestEnable(false);
  }

  ~Rig() {
    if (entered) RM_leaveBE();
    MEM_free(positions);
    MEM_free(colours);
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm atmos bench"); }

int g_tick = 100;
int g_draws = 0;

void RainFrames(int frames) {
  for (int f = 0; f < frames; ++f) {
    AI_clock.matchTick = ++g_tick;
    SGR_beginFrame(true);
    View();
    RMRAIN_render(nullptr, nullptr);
    SGR_endFrame();
  }
  g_draws = 0;
  for (int b = 0; b < RMRAIN_state().blockCount; ++b) g_draws += RMRAIN_state().blocks[b].visible;
}

void BM_ExpandedRainFrame(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  VORN::Matrix44 identity;
  identity.SetIdentity();
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      SGR_beginFrame(true);
      View();
      SGRDA_setModelMatrix(rig->expanded, identity);
      SGRDA_draw(rig->expanded, rig->expandedLines);
      SGR_endFrame();
    }
  }
  state.counters["lines"] = rig->expandedLines;
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_RainFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  RainFrames(kFrames);
  for (auto _ : state) RainFrames(kFrames);
  state.counters["draws"] = g_draws;
  state.counters["allocations"] = framebench::AllocationsOver([] { RainFrames(600); });
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Low over the pitch near the halfway line, looking along +z and down.
void GrassView() {
  SGR_setPerspective(60.0f, 20.0f, 17500.0f);
  const float down = 0.25f, c = std::cos(down), s = std::sin(down);
  VORN::Matrix44 view;
  view.SetIdentity();
  // Row vectors: the columns are the right, up and backward axes.
  view.m[0][0] = -1.0f;
  view.m[1][1] = c, view.m[2][1] = s;
  view.m[1][2] = s, view.m[2][2] = -c;
  const float eye[3] = {300.0f, 40.0f, -1200.0f};
  for (int k = 0; k < 3; ++k) view.m[3][k] = -(eye[0] * view.m[0][k] + eye[1] * view.m[1][k] + eye[2] * view.m[2][k]);
  SGR_setViewMatrix(view);
}

void GrassFrame() {
  SGR_beginFrame(true);
  GrassView();
  RMGRASS_render(nullptr, nullptr);
  SGR_endFrame();
}

void EmptyFrame() {
  SGR_beginFrame(true);
  GrassView();
  SGR_endFrame();
}

void BM_EmptyFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  for (int f = 0; f < 10; ++f) EmptyFrame();
  framebench::DrawnFrames(state, 600, EmptyFrame);
}

void BM_GrassFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  for (int f = 0; f < 10; ++f) GrassFrame();
  framebench::DrawnFrames(state, 600, GrassFrame);
  state.counters["corners"] = RMGRASS_state().drawn.count;
}

// High over the south end's stands, looking north and down over the
// pitch: every crowd flag, on both long sides and behind the north goal, in
// view.
void FlagView() {
  RMCameraBlock& camera = RM_cameraBlock;
  camera.position[0] = 0.0f, camera.position[1] = 7000.0f, camera.position[2] = -7500.0f;
  camera.heading = 3.14159265f;  // along +z
  camera.pitch = -0.70f;         // down towards (0, 0, 800)
  camera.roll = 0.0f;
  camera.fov = 1.05f;  // radians, across the width
  camera.nearZ = 50.0f, camera.farZ = 20000.0f;
}

// Every placed flag shown (its kept kind) or none, as the scene's
// visibility variables say.
void ShowFlags(bool shown) {
  for (int side = 0; side < WV_TEAM_COUNT; ++side)
    for (int k = 0; k < RM_SMALL_FLAGS_PER_SIDE; ++k)
      RM_vars.smallFlags.aFlag[side][k].nWhichFlag = shown ? RMFLAG_state().savedKind[side][k] : 0;
  SGSM_applySceneVisibility(RM_state.scene);
}

// One back-end frame of the scene a tick on, waited for.
void SceneFrame(gpu::Device* device) {
  AI_clock.matchTick = ++g_tick;
  FlagView();
  RM_renderBE(false);
  device->Finish();
}

int VisibleFlags(const Rig& rig) {
  int n = 0;
  for (int i = 0; i < rig.flagCount; ++i) n += rig.flags[i]->visible && rig.flags[i]->visibleThisFrame;
  return n;
}

void BM_FlagsShownAndHidden(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display, data set or animation kit");
  gpu::Device* device = SGR_state().target->GetGpuDevice();
  // Settle: the first frames make what they draw with.
  for (bool shown : {true, false, true}) {
    ShowFlags(shown);
    for (int f = 0; f < 10; ++f) SceneFrame(device);
  }
  if (RM_vars.smallFlags.renderFlags != 1) return state.SkipWithError("the crowd flags do not wave");
  using Clock = std::chrono::steady_clock;
  double us[2] = {0, 0};
  uint64_t draws[2] = {0, 0};
  int visible = rig->flagCount;
  for (auto _ : state) {
    // Shown then hidden, frame by frame, so that both see the same load.
    for (int shown = 1; shown >= 0; --shown) {
      ShowFlags(shown != 0);
      const uint64_t before = device->DrawsIssued();
      const Clock::time_point start = Clock::now();
      SceneFrame(device);
      us[shown] += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      draws[shown] += device->DrawsIssued() - before;
      if (shown) visible = std::min(visible, VisibleFlags(*rig));
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["shown_us"] = us[1] / n;
  state.counters["hidden_us"] = us[0] / n;
  state.counters["frame_draws"] = static_cast<double>(draws[1]) / n;
  state.counters["flag_draws"] = static_cast<double>(draws[1] - draws[0]) / n;
  state.counters["visible"] = visible;
  ShowFlags(true);
  state.counters["allocations"] = framebench::AllocationsOver([device] {
    for (int f = 0; f < 600; ++f) SceneFrame(device);
  });
  SGR_endFrame();  // the last back-end frame's, left open for the next
}

// The empty frame first: the rain's and the grass's own parts are their
// frames less it.
BENCHMARK(BM_EmptyFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpandedRainFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RainFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrassFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlagsShownAndHidden)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("ExpandedRainFrame", "BM_RainFrame", kFrames, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double expanded) override {
    benchsummary::Record("rm_atmos_rain_per_block_vs_expanded", perFrame / expanded, 4.0);
    using framebench::Counter;
    const double own = perFrame - empty_;
    std::printf("rain frame %.3f ms, its own part %.3f ms (%.3f of 1/60 s; %.0f draws a frame; %.0f allocations over "
                "600 frames), expanded lines in one draw %.3f ms, ratio %.2f\n",
                perFrame * 1e3, own * 1e3, own * 60.0, Counter(run, "draws"), Counter(run, "allocations"),
                expanded * 1e3, perFrame / expanded);
  }
  void Other(const std::string& name, const Run& run, double perFrame) override {
    using framebench::Counter;
    if (Holds(name, "BM_EmptyFrame")) empty_ = perFrame;
    if (Holds(name, "BM_FlagsShownAndHidden")) {
      const double shown = Counter(run, "shown_us"), hidden = Counter(run, "hidden_us");
      std::printf("scene frame with %.0f visible crowd flags %.3f ms, without %.3f ms: the flags' part %.3f ms "
                  "(%.3f of 1/60 s; %.0f draws a frame of %.0f; %.0f allocations over 600 frames)\n",
                  Counter(run, "visible"), shown / 1e3, hidden / 1e3, (shown - hidden) / 1e3,
                  (shown - hidden) * 60.0 / 1e6, Counter(run, "flag_draws"), Counter(run, "frame_draws"),
                  Counter(run, "allocations"));
      return;
    }
    if (!Holds(name, "BM_GrassFrame")) return;
    // The grass's own share: its frame less a frame that draws nothing.
    const double grass = perFrame - empty_;
    std::printf("grass frame %.3f ms, its own part %.3f ms (%.3f of 1/60 s; %.0f draws a frame of %.0f corners; "
                "%.0f allocations over 600 frames)\n",
                perFrame * 1e3, grass * 1e3, grass * 60.0, Counter(run, "draws_per_frame"), Counter(run, "corners"),
                Counter(run, "allocations"));
  }
  // Grass and empty frames run 600 to an iteration.
  std::optional<double> PerFrame(const Run& run, bool isBaseline) const override {
    const std::string name = run.benchmark_name();
    if (Holds(name, "BM_EmptyFrame") || Holds(name, "BM_GrassFrame")) return run.GetAdjustedRealTime() / 1e3 / 600;
    return PairingReporter::PerFrame(run, isBaseline);
  }
  double empty_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
