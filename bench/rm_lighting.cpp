// The light manager and the stadium's per-frame work, each against a
// baseline measured in the same run.
//
// The light manager's answer at a position (RM::LightMan::GetLighting: the
// grid's 2 x 3 weights, the camera-height multiplier, the cover map's
// shade, the rim turned by the view) against the six-block weighted sum
// alone, over the same points: the counter "vs_sum" is the answer's time
// over the sum's. The figures ask for it every second frame each.
//
// The stands' culling as every frame runs it (the frustum kept while the
// view port holds still, the ten groups' boxes tested against the view),
// on the data set's match scene, against the same with the frustum rebuilt
// every frame: the counter "vs_rebuild", and the share of 1/60 s.
//
// The match frame at 640x480 on the GL device (llvmpipe under Xvfb in CI):
// RM_renderBE with the 25 figures spread in front of the broadcast camera
// and the shipped shadow settings (hard, soft and foot shadows), against
// the same frame with shadows switched off through the render
// configuration's PLAYERSHADOW_ENABLED, both as a share of 1/60 s with the
// draw calls per frame, the two taken in turns in the same run. Each
// measured frame ends by waiting for GL. With KIVO_BENCH_PNG naming a file,
// the last frame with shadows is saved there and the last without under
// the same name with ".off.png" added.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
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
#include "render/rm/lightman.h"
#include "render/rm/manager.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/softshadow.h"
#include "render/rm/stadium.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/scene.h"
#include "shell/db/dbfile.h"
#include "shell/db/tests/dbtestutil.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetUs = 1e6 / 60.0;

// Points spread over the pitch and past its ends.
std::vector<float> Points() {
  std::vector<float> p;
  for (int i = 0; i < 64; ++i) {
    p.push_back(-2400.0f + 75.0f * static_cast<float>(i));
    p.push_back(0.0f);
    p.push_back(-3200.0f + 100.0f * static_cast<float>((i * 37) % 64));
  }
  return p;
}

// The six blocks weighted by x (two columns) and z (three rows), as the
// answer's core does, with nothing around it.
void WeightedSum(const float grid[6][40], const float* p, float out[40]) {
  const float u = p[0] < -2200.0f ? 0.0f : p[0] > 2200.0f ? 1.0f : (p[0] + 2200.0f) / 4400.0f;
  float w[3];
  const float z = p[2];
  if (z <= 0.0f) {
    const float t = z < -3000.0f ? 0.0f : (z + 3000.0f) / 3000.0f;
    w[0] = 1.0f - t, w[1] = t, w[2] = 0.0f;
  } else {
    const float t = z > 3000.0f ? 1.0f : z / 3000.0f;
    w[0] = 0.0f, w[1] = 1.0f - t, w[2] = t;
  }
  for (int k = 0; k < 40; ++k) out[k] = 0.0f;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col) {
      const float weight = w[row] * (col ? u : 1.0f - u);
      const float* b = grid[row * 2 + col];
      for (int k = 0; k < 40; ++k) out[k] += weight * b[k];
    }
}

void BM_GetLightingAgainstTheSum(benchmark::State& state) {
  RM::LightMan lm;
  lm.ResetDefaults();
  const float view[3][3] = {{0.8f, 0.0f, -0.6f}, {0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f}};
  static float grid[6][40];
  for (int b = 0; b < 6; ++b)
    for (int k = 0; k < 40; ++k) grid[b][k] = 0.01f * static_cast<float>(b * 40 + k);
  const std::vector<float> points = Points();
  const size_t n = points.size() / 3;
  double answerTime = 0, sumTime = 0;
  float sink = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (int r = 0; r < 16; ++r)
      for (size_t i = 0; i < n; ++i) sink += lm.GetLighting(&points[3 * i], true, view, 600.0f)[5];
    auto b = Clock::now();
    float out[40];
    for (int r = 0; r < 16; ++r)
      for (size_t i = 0; i < n; ++i) {
        WeightedSum(grid, &points[3 * i], out);
        sink += out[5];
      }
    auto c = Clock::now();
    benchmark::DoNotOptimize(sink);
    answerTime += std::chrono::duration<double>(b - a).count();
    sumTime += std::chrono::duration<double>(c - b).count();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16 * static_cast<int64_t>(n));
  if (sumTime > 0) {
    state.counters["vs_sum"] = answerTime / sumTime;
    benchsummary::Record("rm_lighting answer vs six-block sum", answerTime / sumTime, 4.0);
  }
}
BENCHMARK(BM_GetLightingAgainstTheSum);

// ---- the match scene -------------------------------------------------------------

constexpr const char* kShadowSwitch = "RMCONFIG_DATA/PLAYERSHADOW_ENABLED";

std::unique_ptr<TestDb> OpenImage(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : std::make_unique<TestDb>(bytes);
}

struct Rig {
  std::unique_ptr<TestDb> meta;
  benchgl::SgrRenderer renderer;
  std::string error;
  int shadowSwitch = 0;  // the configuration's own value, put back after each run
  bool ready = false;
  bool entered = false;

  bool Start() {
    if (!benchrm::StartDataSet(&error)) return false;
    // The shipped settings' culling switch (common.ini), read at the
    // stadium's set-up.
    Settings_SetInt("STADIUM_CULL_ENABLED", 1);
    // The stadium's lighting condition comes from the meta database: the
    // condition's irradiance, light colours and shadow settings load with
    // the scene as in a match.
    meta = OpenImage(std::filesystem::path(KIVO_BINARY_DIR) / "data/cmn/meta.db");
    if (!meta) return error = "no built data set (data/cmn/meta.db)", false;
    DB_getMetaDatabaseFile()->SetDatabase(meta->db());
    if (!benchrm::EnterMatchScene(renderer, &entered, &error)) return false;
    if (!RMSTADIUM_cullEnabled()) return error = "the stadium did not turn culling on", false;
    int parts = 0;
    for (int k = 0; k < RMSTADIUM_CULLGROUPS; ++k) parts += RMSTADIUM_cullGroup(k).count;
    if (parts == 0) return error = "the stands have no culling parts", false;
    if (RMSOFTSHADOW_settings().hardColour[0][3] <= 0.0f)
      return error = "the lighting condition's shadow settings did not load", false;
    shadowSwitch = SettingsStore::Instance()->GetInt(kShadowSwitch);
    if (shadowSwitch == 0) return error = "the render configuration has shadows off", false;
    RM_setPoseCallback(benchrm::RestPose);
    RM_updateBEScene();
    Place();
    benchrm::ShowPlacedFigures();
    return ready = true;
  }
  static void Place() { benchrm::PlaceFigures(RM_PLAYER_RECORDS); }

  // Shadows on or off as a settings change does it: the switches read
  // again, the figures' and ball's flags set from them.
  void Shadows(bool on) {
    Settings_SetInt(kShadowSwitch, on ? shadowSwitch : 0);
    RMSOFTSHADOW_applyConfig();
  }

  ~Rig() {
    if (entered) RM_leaveBE();
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm_lighting"); }

// The culling's frame step, 64 times an iteration with the view port
// holding still (as through a match), against the same with the cache
// forgotten first so the frustum is built every time. The frame the set-up
// left open gives the view port and the broadcast camera's view.
void BM_StandsCullingPerFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display, data set or animation kit");
  constexpr int kReps = 64;
  double keptTime = 0, rebuiltTime = 0;
  int rebuilds = 0;
  RMSTADIUM_resetCullCache();
  for (auto _ : state) {
    auto a = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      rebuilds += RMSTADIUM_updateCullFrustum() ? 1 : 0;
      RMSTADIUM_applyCullGroups();
    }
    auto b = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      RMSTADIUM_resetCullCache();
      RMSTADIUM_updateCullFrustum();
      RMSTADIUM_applyCullGroups();
    }
    auto c = Clock::now();
    keptTime += std::chrono::duration<double>(b - a).count();
    rebuiltTime += std::chrono::duration<double>(c - b).count();
  }
  const double frames = static_cast<double>(state.iterations()) * kReps;
  // The kept frames rebuild only on the first: each forgetting run leaves
  // the cache filled for the same view port.
  state.counters["rebuilds"] = rebuilds;
  if (rebuiltTime > 0 && frames > 0) {
    const double us = 1e6 * keptTime / frames;
    state.counters["us_per_frame"] = us;
    state.counters["vs_rebuild"] = keptTime / rebuiltTime;
    benchsummary::Record("rm_stands_culling vs frustum rebuilt each frame", keptTime / rebuiltTime, 1.2);
    std::printf("stands culling per frame: %.3f us (%.4f%% of 1/60 s), rebuilt each frame %.3f us, ratio %.2f\n",
                us, 100.0 * us / kBudgetUs, 1e6 * rebuiltTime / frames, keptTime / rebuiltTime);
  }
}

// Frames with the shadows on and off in turns of five, each turn timed, so
// neither side takes the driver's and scene's warming alone.
void BM_MatchFrameShadowsOnAndOff(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display, data set or animation kit");
  constexpr int kTurn = 5;
  gpu::Device* device = SGR_state().target->GetGpuDevice();
  auto turn = [&](bool shadows, double* seconds, uint64_t* draws) {
    rig->Shadows(shadows);
    device->Finish();
    const uint64_t before = device->DrawsIssued();
    const auto a = Clock::now();
    for (int i = 0; i < kTurn; ++i) {
      Rig::Place();
      RM_renderBE(false);
      device->Finish();
    }
    *seconds += std::chrono::duration<double>(Clock::now() - a).count();
    *draws += device->DrawsIssued() - before;
  };
  double on = 0, off = 0;
  uint64_t onDraws = 0, offDraws = 0;
  for (int i = 0; i < 6; ++i) turn(i & 1, &on, &onDraws);  // warming, not counted
  on = 0;
  onDraws = 0;
  for (auto _ : state) {
    turn(true, &on, &onDraws);
    turn(false, &off, &offDraws);
  }
  const char* png = std::getenv("KIVO_BENCH_PNG");
  if (png) SGR_saveScreenshot((std::string(png) + ".off.png").c_str());
  rig->Shadows(true);
  turn(true, &on, &onDraws);
  if (png) SGR_saveScreenshot(png);
  const double frames = static_cast<double>(state.iterations()) * kTurn;
  const double onUs = 1e6 * on / (frames + kTurn), offUs = 1e6 * off / frames;
  state.counters["on_us"] = onUs;
  state.counters["off_us"] = offUs;
  state.counters["draws_on"] = static_cast<double>(onDraws) / (frames + kTurn);
  state.counters["draws_off"] = static_cast<double>(offDraws) / frames;
  if (offUs > 0) {
    state.counters["vs_off"] = onUs / offUs;
    // Hard shadows draw each figure's and the ball's shadow models again
    // through the stencil, soft and foot shadows one sprite array.
    benchsummary::Record("rm_match_frame shadows on vs off", onUs / offUs, 1.6);
    std::printf("640x480 match frame with shadows: %.1f us (%.1f%% of 1/60 s), %.0f draws; without %.1f us "
                "(%.1f%%), %.0f draws; ratio %.2f\n",
                onUs, 100.0 * onUs / kBudgetUs, state.counters["draws_on"].value, offUs,
                100.0 * offUs / kBudgetUs, state.counters["draws_off"].value, onUs / offUs);
  }
}

BENCHMARK(BM_StandsCullingPerFrame)->Iterations(200)->UseRealTime();
BENCHMARK(BM_MatchFrameShadowsOnAndOff)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
