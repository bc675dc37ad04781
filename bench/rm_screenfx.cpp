// The screen effects and the string-shape atlas, frames of the scene
// renderer at 640x480 (GL on llvmpipe under Xvfb):
//   - the sky gradient, the film grain (a 64 x 64 noise page shifted every
//     frame) and the tint over a cleared frame, against the cleared frame
//     alone: the three full-screen quads' cost as a share of 1/60 s;
//   - 64 names drawn from the atlas (built from the data set's layouts,
//     tools/data_hud/layouts.txt, through the UI runtime's text renderer)
//     as textured quads, against the same 64 texts printed each frame in
//     the default scene font.
// Ratios: effects frame / cleared frame, and the atlas's cost over the
// cleared frame / the texts' cost over it, with the allocations over 600
// frames of each (0 is the contract).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/summary.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "render/font/scenefont.h"
#include "render/indicator/indicator.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/stringshape.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/config.h"
#include "render/rm/safearea.h"
#include "render/rm/varblock.h"
#include "render/rmrand.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/texpool.h"
#include "tools/hudmake/hudmake.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr int kFrames = 600;
constexpr int kNames = 64;
// The atlas's sprite array holds 80 triangles: the names go in batches.
constexpr int kBatch = 32;
alignas(16) uint8_t g_file[1 << 17];

struct Rig {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;
  NuvelShape::Shape* noise = nullptr;
  SGRTextureRecord grain{};
  RmStringShape* atlas = nullptr;
  int names[kNames] = {};

  bool Start() {
    if (!framebench::StartSceneRenderer(xvfb, error)) return false;
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RMFONT_init();
    RM_setSafeArea();

    // The effects: condition 0 (sky shown), grain on over a seeded noise
    // page, a tint; no particles.
    RMPARTICLEFX_disabled = 1;
    RMSCREENFX_reset();
    noise = SHAPE_create(64, 64, 8888, 0, 0, 1024, 0, 0);
    if (!noise) return error = "no noise page", false;
    RMRAND_seed(11);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint32_t v = static_cast<uint32_t>(RMRAND_next()) & 0xFF;
        SHAPE_setpixel(noise, x, y, 0, v << 24 | v << 16 | v << 8 | v);
      }
    grain.image = noise;
    ScreenFxState& fx = RMSCREENFX_state();
    fx.grain = &grain;
    fx.settings.sky.enable = 1;
    fx.settings.grain.enable = 1;
    RMSCREENFX_setTintColour(255, 24, 12, 0);
    RMSCREENFX_setTintEnabled(1);

    // The atlas from the data set's layouts and names.
    std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/tools/data_hud/layouts.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<hudmake::Layout> layouts;
    if (!hudmake::Parse(text, &layouts, &error)) return false;
    const std::vector<uint8_t> bytes = reloctree::Write(hudmake::Tree(layouts));
    if (bytes.size() > sizeof g_file) return error = "layouts too large", false;
    std::memcpy(g_file, bytes.data(), bytes.size());
    RMINDICATOR_resetTextRecords();
    RMINDICATOR_setTextSource([](int32_t id, char* out, size_t size) { std::snprintf(out, size, "Text %d", id); });
    if (!RMINDICATOR_buildLayouts(g_file, bytes.size(), RMIndicatorScreen{}, 13.0f, nullptr))
      return error = "layouts refused", false;
    RMINDICATOR_resetForTests();
    for (int i = 0; i < RM_PLAYER_RECORDS; ++i) std::snprintf(RM_vars.player[i].shirtName, 64, "Player %d", i);
    std::strcpy(RMINDICATOR_teams().name[0], "Harbour");
    std::strcpy(RMINDICATOR_teams().name[1], "Ironvale");
    RM_buildPlayerNameShapes(0);
    atlas = RMINDICATOR_state().atlas;
    if (!atlas || atlas->ShapeCount() == 0) return error = "no atlas shapes", false;
    for (int i = 0; i < kNames; ++i) names[i] = i % atlas->ShapeCount();
    // The warm-up: the atlas uploaded, the fonts' pages made.
    for (int f = 0; f < 10; ++f) {
      EffectsFrame();
      AtlasFrame();
      TextsFrame();
    }
    return ready = true;
  }

  static void ClearedFrame() {
    SGR_beginFrame(true);
    SGR_endFrame();
  }

  static void EffectsFrame() {
    SGR_beginFrame(true);
    RMSCREENFX_renderSkyFog(nullptr, nullptr);
    RMSCREENFX_render(nullptr, nullptr);
    SGR_endFrame();
  }

  void AtlasFrame() const {
    SGR_beginFrame(true);
    SGR_setViewMode(true);
    for (int first = 0; first < kNames; first += kBatch) {
      for (int i = first; i < first + kBatch && i < kNames; ++i) atlas->QueueShape(names[i]);
      atlas->Render();
    }
    SGR_setViewMode(false);
    SGR_endFrame();
  }

  void TextsFrame() const {
    SGR_beginFrame(true);
    RMFONT_select(RMFONT_DEFAULTSLOT);
    for (int i = 0; i < kNames; ++i) {
      const RmStringShape::Entry& s = atlas->ShapeAt(names[i]);
      RMFONT_drawText(s.screenX, s.screenY, 0xFFFFFFFFu, s.text);
    }
    SGR_endFrame();
  }

  ~Rig() {
    RMSCREENFX_reset();
    RMINDICATOR_purge(nullptr, nullptr);
    SGR_flushShapeTextures();
    if (noise) SHAPE_free(noise);
    RMFONT_shutdown();
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm screenfx bench"); }

// 600 frames of `frame`, with the allocations and draws counted.
template <typename Frame>
void Frames(benchmark::State& state, Frame frame) {
  framebench::DrawnFrames(state, kFrames, frame);
}

void BM_ClearedFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  Frames(state, [] { Rig::ClearedFrame(); });
}

void BM_SkyGrainTint(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  Frames(state, [] { Rig::EffectsFrame(); });
}

void BM_NamesAsTexts(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  Frames(state, [rig] { rig->TextsFrame(); });
}

void BM_NamesFromAtlas(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  Frames(state, [rig] { rig->AtlasFrame(); });
  state.counters["atlas_shapes"] = rig->atlas->ShapeCount();
}

BENCHMARK(BM_ClearedFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkyGrainTint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NamesAsTexts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NamesFromAtlas)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

using framebench::Counter;

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("ClearedFrame", "SkyGrainTint", kFrames, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double cleared) override {
    benchsummary::Record("rm_screenfx_vs_cleared_frame", perFrame / cleared, 3.0);
    std::printf("sky, grain and tint: %.3f ms a frame, the cleared frame %.3f ms: the quads take %.3f of 1/60 s "
                "(ratio %.2f, %.0f draws, %.0f allocations over %d frames)\n",
                perFrame * 1e3, cleared * 1e3, (perFrame - cleared) * 60.0, perFrame / cleared,
                Counter(run, "draws_per_frame"), Counter(run, "allocations"), kFrames);
  }

  // The atlas against the same names printed as texts.
  void Other(const std::string& name, const Run& run, double perFrame) override {
    if (Holds(name, "NamesAsTexts")) texts_ = perFrame;
    if (Holds(name, "NamesFromAtlas") && texts_ > 0) {
      // Both over the cleared frame they share (the present dominates a
      // frame on llvmpipe), when the texts cost anything over it.
      const double cleared = Baseline();
      const double textsExtra = texts_ - cleared, atlasExtra = std::max(0.0, perFrame - cleared);
      const double ratio = textsExtra > 0 ? atlasExtra / textsExtra : perFrame / texts_;
      benchsummary::Record("rm_screenfx_atlas_vs_texts", ratio, 1.0);
      std::printf("%d names from the atlas (%.0f shapes): %.3f ms a frame (%.0f draws, %.0f allocations over %d "
                  "frames), the same texts printed %.3f ms; over the cleared frame ratio %.2f\n",
                  kNames, Counter(run, "atlas_shapes"), perFrame * 1e3, Counter(run, "draws_per_frame"),
                  Counter(run, "allocations"), kFrames, texts_ * 1e3, ratio);
    }
  }

  double texts_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
