// The stadium's particle effects at stadium 61's pool sizes in the rain
// (atmosphere 150, stadium 1300, pins 6000, flares 300, flashes 100,
// splashes 100), every pool kept full by its effects, a ball bouncing every
// tenth frame:
//   - both passes: a frame of the scene renderer (640x480, GL on llvmpipe
//     under Xvfb) that runs pass 1 and pass 2 (update, spawn, draw);
//   - the baseline: the same six particle systems updated by the library
//     alone, nothing spawned or drawn.
// Ratio passes / library update, the passes' frame as a share of 1/60 s,
// draw calls per frame, and the allocations over 600 frames with splashes
// (0 is the contract).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/summary.h"
#include "match/core/eventbus.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/particlefx.h"
#include "render/rm/varblock.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "tools/fxmake/fxmake.h"
#include "tools/kvbig/bigwriter.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/particles.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr int kFrames = 600;
constexpr int kBaselineFrames = 30;

// An effect of `count` particles at each of `points` points in a line
// across the stands, one a frame each with flag 0x80.
fxmake::Effect Effect(const std::string& name, uint32_t flags, int32_t count, float life, int points,
                      float y) {
  fxmake::Effect e;
  e.name = name;
  fxmake::Layer& l = e.layer;
  l.flags = flags;
  l.count = count;
  l.particleLife = life;
  l.emitterLife = 0.0f;
  l.speed = 20.0f;
  l.spreadZ = 30.0f;
  l.accel[1] = 0.0f;
  l.startSize = 20.0f;
  l.endSize = 40.0f;
  l.spawnChance = 1.0f;
  l.alphaFactor = 1.0f;
  l.brightnessVar = 0.3f;
  for (int i = 0; i < points; ++i) {
    const float t = points == 1 ? 0.5f : static_cast<float>(i) / static_cast<float>(points - 1);
    e.points.insert(e.points.end(), {3000.0f, y, -3600.0f + 7200.0f * t});
  }
  return e;
}

struct Rig {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;

  bool Start() {
    if (!framebench::StartSceneRenderer(xvfb, error)) return false;
    SettingsStore* s = SettingsStore::Instance();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Settings_SetInt("PARTICLES", 1);
    Settings_SetInt("OPTIONS/WEATHER", 1);
    PRESENTATION_standin().cameraShot = 1;
    CAMERA_viewStandin().present = true;
    CameraView& v = CAMERA_viewStandin().view;
    v.eye[0] = -5000.0f, v.eye[1] = 1100.0f, v.eye[2] = 0.0f;
    v.target[0] = 0, v.target[1] = 0, v.target[2] = 0;
    RM_vars.stadium.nWhichStadium = 61;

    std::vector<fxmake::Effect> effects = {
        Effect("fx_AT_haze.zlm", 0, 30, 2.0f, 6, 250.0f),
        Effect("fx_ST_roofs.zlm", 0, 30, 1.0f, 60, 600.0f),
        Effect("fx_PN_pins.zlm", 0x80, 1, 100000.0f, 150, 100.0f),
        Effect("fx_glow_banks.zlm", 0x80, 1, 4.0f, 80, 900.0f),
        Effect("fx_flash_crowd.zlm", 0, 10, 0.5f, 20, 150.0f),
        Effect("fx_SPL_splash.zlm", 0x20, 25, 0.5f, 0, 0.0f),
    };
    std::vector<kvbig::Member> members;
    for (const fxmake::Effect& e : effects) members.push_back({e.name, fxmake::EffectFile(e), false});
    kvbig::Bytes image;
    if (!kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) return false;
    void* block = MEM_alloc("bench archive", image.size(), 0);
    if (!block) return error = "no memory", false;
    std::memcpy(block, image.data(), image.size());
    RMPARTICLEFX_useArchive(block, static_cast<uint32_t>(image.size()));
    RMPARTICLEFX_setup();
    if (!RMPARTICLEFX_state().setUp) return error = "no effects", false;
    // The warm-up, then a few seconds to fill every pool.
    for (int f = 0; f < 300; ++f) Frame(f);
    return ready = true;
  }

  static void Frame(int f) {
    if (f % 10 == 0) {
      const float ball[6] = {0, -100, 0, static_cast<float>(f % 1000), 7, 0};
      EVENT_post(67, ball, sizeof ball);
    }
    SGR_beginFrame(true);
    RMPARTICLEFX_pass(1);
    RMPARTICLEFX_pass(2);
    SGR_endFrame();
  }

  ~Rig() {
    RMPARTICLEFX_purge();
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm particles bench"); }

uint32_t LiveAll() {
  uint32_t live = 0;
  for (int i = 0; i < RMFX_POOLS; ++i)
    if (VORN::ParticleSystem* s = RMPARTICLEFX_pool(i).particles.system) live += s->Extension()->LiveCount();
  return live;
}

// Each timed stretch starts from pools the passes have just filled (not
// timed), and is short enough that they stay nearly full.
void BM_LibraryUpdateAlone(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  uint32_t live = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int f = 0; f < 120; ++f) Rig::Frame(f);
    live = LiveAll();
    state.ResumeTiming();
    for (int f = 0; f < kBaselineFrames; ++f)
      for (int i = 0; i < RMFX_POOLS; ++i)
        if (VORN::ParticleSystem* s = RMPARTICLEFX_pool(i).particles.system) s->Update(0.01668335f);
  }
  state.counters["live"] = live;
  state.SetItemsProcessed(state.iterations() * kBaselineFrames);
}

void BM_BothPasses(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  int f = 0;
  framebench::DrawnFrames(state, kFrames, [&f] { Rig::Frame(f++ % kFrames); });
  state.counters["live"] = LiveAll();
  state.counters["pins"] = RMPARTICLEFX_pool(RMFX_PINS).particles.system->Extension()->LiveCount();
}

BENCHMARK(BM_LibraryUpdateAlone)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BothPasses)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("LibraryUpdateAlone", "BothPasses", kBaselineFrames, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double library) override {
    benchsummary::Record("rm_particles_passes_vs_library_update", perFrame / library, 250.0);
    std::printf(
        "stadium 61 in rain: both passes %.3f ms a frame (%.2f of 1/60 s, %.0f draws, %.0f allocations), "
        "library update %.3f ms, ratio %.2f\n",
        perFrame * 1e3, perFrame * 60.0, framebench::Counter(run, "draws_per_frame"),
        framebench::Counter(run, "allocations"), library * 1e3, perFrame / library);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
