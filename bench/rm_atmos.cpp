// The match atmosphere's rain on the scene renderer at 640x480 (GL on
// llvmpipe under Xvfb), 4000 drops (200 active) in a grid of 4 x 2 x 4
// blocks over the match's pitch, seen from the broadcast camera's height on
// the west touch line:
//   - rain: a frame that moves the drops and draws them once per visible
//     block (the sphere test, a model matrix and a draw a block);
//   - the alternative: the same lines of every block expanded once into
//     one array and drawn by a single draw a frame.
// Ratio per-block / expanded, the rain's frame as a share of 1/60 s with its
// draws per frame, and the allocations over 600 rain frames (0 is the
// contract). And the 3-D grass seen from a camera 40 units over the pitch:
// its frame (the clip and six shells in one draw) as a share of 1/60 s,
// with its draws per frame and the allocations over 600 frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>

#include "bench/frame_bench.h"
#include "bench/summary.h"
#include "match/core/matchstate.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "render/atmos/grass.h"
#include "render/atmos/rain.h"
#include "render/rm/config.h"
#include "render/rm/worldview.h"
#include "render/sgr/display.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr int kFrames = 120;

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
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;
  // The expanded lines: every block's active lines in world units.
  float* positions = nullptr;
  uint32_t* colours = nullptr;
  SGRDrawArray* expanded = nullptr;
  int expandedLines = 0;

  bool Start() {
    if (!framebench::StartSceneRenderer(xvfb, error)) return false;
    SettingsStore* s = SettingsStore::Instance();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    const struct {
      const char* key;
      int value;
    } keys[] = {{"RMCONFIG_DATA/RMRAIN_ENABLED", 1},  {"RMCONFIG_DATA/RMRAIN_NUM_DROPS", 4000},
                {"RMCONFIG_DATA/RMRAIN_REGIONS_X", 4}, {"RMCONFIG_DATA/RMRAIN_REGIONS_Y", 2},
                {"RMCONFIG_DATA/RMRAIN_REGIONS_Z", 4}, {"OPTIONS/WEATHER", 1}};
    for (const auto& k : keys) s->SetInt(k.key, k.value);
    WV_state.pitchDims[0] = 3552.0f;
    WV_state.pitchDims[1] = 5520.0f;
    RMRAIN_init(nullptr, nullptr);
    if (!RMRAIN_state().built) return error = "no rain built", false;
    // Settle the active count (50 a frame up to 200).
    for (int f = 1; f <= 8; ++f) RMRAIN_updateAt(static_cast<float>(f));
    Expand();
    RMGRASS_state().enabled = 1;
    RMGRASS_init(nullptr, nullptr);
    if (!RMGRASS_state().ready) return error = "no grass set up", false;
    return ready = true;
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
    RMGRASS_purge(nullptr, nullptr);
    RMRAIN_purge(nullptr, nullptr);
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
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

BENCHMARK(BM_ExpandedRainFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RainFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrassFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("ExpandedRainFrame", "BM_RainFrame", kFrames, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double expanded) override {
    benchsummary::Record("rm_atmos_rain_per_block_vs_expanded", perFrame / expanded, 4.0);
    using framebench::Counter;
    std::printf("rain frame %.3f ms (%.2f of 1/60 s; %.0f draws a frame; %.0f allocations over 600 frames), "
                "expanded lines in one draw %.3f ms, ratio %.2f\n",
                perFrame * 1e3, perFrame * 60.0, Counter(run, "draws"), Counter(run, "allocations"), expanded * 1e3,
                perFrame / expanded);
  }
  void Other(const std::string& name, const Run& run, double perFrame) override {
    using framebench::Counter;
    if (Holds(name, "BM_EmptyFrame")) empty_ = perFrame;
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
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
