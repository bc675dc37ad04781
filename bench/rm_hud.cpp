// The head-up display with every indicator type drawn from the data set's
// layouts (tools/data_hud/layouts.txt) on hudmake's page "indc", a frame of
// the scene renderer at 640x480 (GL on llvmpipe under Xvfb):
//   - the HUD: every type through its handler into the one sprite array,
//     drawn in one call, then the string-shape atlas's texts;
//   - the baseline: the same quads, each drawn alone through the renderer's
//     immediate drawing.
// Ratio HUD / quads one by one, the HUD's frame as a share of 1/60 s, draw
// calls per frame, and the allocations over 600 frames (0 is the contract).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/frame_bench.h"
#include "bench/summary.h"
#include "match/core/field.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/indicator.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/safearea.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/texpool.h"
#include "tools/hudmake/hudmake.h"
#include "tools/shapetool/shapetool.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr int kFrames = 600;
alignas(16) uint8_t g_file[1 << 17];

struct Rig {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;
  NuvelShape::Shape* image = nullptr;
  SGRTextureRecord page{};
  int quads = 0;

  bool Start() {
    if (!framebench::StartSceneRenderer(xvfb, error)) return false;
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_setSafeArea();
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
    const hudmake::Page indc = hudmake::Pages()[0];
    shapetool::BuildOptions options;
    options.tarInfo = true;
    for (const hudmake::SubImage& m : indc.members) options.bars.push_back({m.name, m.x, m.y, m.width, m.height});
    std::vector<uint8_t> chain;
    if (!shapetool::BuildShape(indc.image, options, &chain, &error)) return false;
    image = static_cast<NuvelShape::Shape*>(MEM_allocaligned("bench indc", chain.size(), 16, 0, 0));
    if (!image) return error = "no memory", false;
    std::memcpy(image, chain.data(), chain.size());
    page.image = image;
    page.code = 0x696E6463;
    RMINDICATOR_resetForTests();
    RMIndicatorState& s = RMINDICATOR_state();
    RMDA_createFromPage(&s.indicators, &page, RMINDICATOR_TRIANGLES, RMINDICATOR_nameCount(), RMINDICATOR_names());
    if (!s.indicators.drawArray) return error = "no sprite array", false;
    // Every panel on: a match on a 100 x 64 m pitch, all 22 on the field.
    FIELD_pitch.length = 10000.0f, FIELD_pitch.width = 6400.0f;
    FIELD_pitch.halfLength = 5000.0f, FIELD_pitch.halfWidth = 3200.0f;
    for (int i = 0; i < 22; ++i) {
      RM_vars.player[i].bOnField = 1;
      RM_vars.player[i].team = i < 11 ? 0 : 1;
      RM_vars.player[i].position = MathVec3{static_cast<float>(i * 200 - 2200), 0.0f, static_cast<float>(i * 300 - 3300)};
      std::snprintf(RM_vars.player[i].shirtName, 64, "Player %d", i);
    }
    std::strcpy(RMINDICATOR_teams().name[0], "Harbour");
    std::strcpy(RMINDICATOR_teams().name[1], "Ironvale");
    RMHudState& hud = RM_scene.hud;
    hud.clockShown = hud.radarShown = hud.popupsShown = hud.hudEventsShown = 1;
    RM_scene.caption.duration = 1e9f;
    RM_buildPlayerNameShapes(0);
    // The warm-up: every text rendered once.
    for (int f = 0; f < 10; ++f) Frame();
    quads = s.indicators.used / 2;
    return ready = true;
  }

  // Every type, at the screen's centre.
  static void Frame() {
    RMIndicatorState& s = RMINDICATOR_state();
    SGR_beginFrame(true);
    RMDA_begin(&s.indicators);
    const IndicatorAnchor centre{320.0f, 240.0f, 0.0f, 0.0f, 3u};
    for (int type = 0; type < RMINDICATOR_TYPES; ++type)
      RMINDICATOR_drawIndicator(type, &centre, 0.5f, 1.0f, 0.0f, 1.0f);
    SGR_setViewMode(true);
    RMDA_end(&s.indicators);
    s.atlas->Render();
    SGR_setViewMode(false);
    SGR_endFrame();
  }

  // The quads the HUD drew, each drawn alone.
  void OneByOne() const {
    const SpriteArray& a = RMINDICATOR_state().indicators;
    SGR_beginFrame(true);
    RMSCREENFX_begin2D();
    SGR_setBlendMode(0);
    for (int q = 0; q < quads; ++q) {
      const float* p = a.coordinates + 4 * 6 * q;
      const float* t = a.uvs + 4 * 6 * q;
      // Corners from the two triangles (0, 3, 2), (0, 1, 3).
      const float x0 = p[0], y0 = p[1], x1 = p[4], y1 = p[5];
      const RMScreenFxUV uv = {{{t[0], t[1]}, {t[16], t[17]}, {t[8], t[9]}, {t[4], t[5]}}};
      const uint32_t colours[4] = {a.colours[6 * q], a.colours[6 * q + 4], a.colours[6 * q + 2], a.colours[6 * q + 1]};
      RMSCREENFX_drawRectColours(x0, y0, x1 - x0, y1 - y0, 0.0f, colours, &uv, image);
    }
    RMSCREENFX_end2D();
    SGR_endFrame();
  }

  ~Rig() {
    RMINDICATOR_purge(nullptr, nullptr);
    SGR_flushShapeTextures();
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm hud bench"); }

void BM_QuadsOneByOne(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  uint32_t draws = 0;
  for (auto _ : state) {
    VORN::ResetDrawStatistics();
    rig->OneByOne();
    draws = VORN::GetDrawCalls();
  }
  state.counters["draws_per_frame"] = draws;
  state.counters["quads"] = rig->quads;
}

void BM_Hud(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  framebench::DrawnFrames(state, kFrames, [] { Rig::Frame(); });
}

BENCHMARK(BM_QuadsOneByOne)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hud)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline's iteration is one frame of quads.
class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("QuadsOneByOne", "BM_Hud", 1, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double baseline) override {
    benchsummary::Record("rm_hud_vs_quads_one_by_one", perFrame / baseline, 1.0);
    std::printf("every HUD type: %.3f ms a frame (%.3f of 1/60 s, %.0f draws, %.0f allocations over %d frames), "
                "the same quads one by one %.3f ms, ratio %.2f\n",
                perFrame * 1e3, perFrame * 60.0, framebench::Counter(run, "draws_per_frame"),
                framebench::Counter(run, "allocations"), kFrames, baseline * 1e3, perFrame / baseline);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
