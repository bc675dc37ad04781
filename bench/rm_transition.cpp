// The data set's logo sweep at its heaviest frame (the middle: the bar, its
// stripe and the logo texture all on screen), on the scene renderer at
// 640x480 (GL on llvmpipe under Xvfb):
//   - the transition: a frame with the transition's update drawing frame 30;
//   - the baseline: a frame drawing the same triangles untextured in one
//     immediate batch.
// Ratio transition / baseline, the transition's frame as a share of 1/60 s,
// and the allocations over whole transitions after their start (0 is the
// contract).
#include <benchmark/benchmark.h>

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
#include "platform/ticks.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/transition/transitions.h"
#include "tools/tvbmake/tvbmake.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr int kFrames = 120;
constexpr int kSweep = 11;
// The sweep's meshes: two rectangles of two triangles each.
constexpr int kTriangles = 4;

struct Rig {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;

  bool Start() {
    if (!framebench::StartSceneRenderer(xvfb, error)) return false;
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/tools/data_tvb/logo_sweep.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tvbmake::Options o;
    o.defines["LOGO"] = "KIVO 2005";
    std::vector<uint8_t> bytes;
    if (!tvbmake::Compile(text, ".", o, &bytes, &error)) return false;
    void* block = MEM_alloc("bench transition", bytes.size(), 0);
    if (!block) return error = "no memory", false;
    std::memcpy(block, bytes.data(), bytes.size());
    RMTransitions_setCellData(kSweep, 0, block, static_cast<uint32_t>(bytes.size()));
    TICKS_setfrequency(60);
    return ready = true;
  }

  // The transition (re)started, at its middle frame, held there.
  static void StartAtMiddle() {
    TICKS_setcounts(0, 0);
    RMTransitions_play(kSweep, 1.0f, 0);
    TICKS_setcounts(30, 30);
  }

  ~Rig() {
    RMTransitions_leave();
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm transition bench"); }

void BM_OneBatch(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      SGR_beginFrame(true);
      SGR_setShapeTexture(nullptr);
      SGR_beginPrimitives(1);
      for (int t = 0; t < kTriangles; ++t) {
        const float x = static_cast<float>(t) * 0.2f - 0.5f;
        SGR_setVertexColour(0xFF2040A0u);
        SGR_addVertex(x, -0.3f, -1.0f, 1.0f);
        SGR_addVertex(x + 0.4f, -0.3f, -1.0f, 1.0f);
        SGR_addVertex(x + 0.4f, 0.3f, -1.0f, 1.0f);
      }
      SGR_endPrimitives();
      SGR_endFrame();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_SweepMiddleFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  Rig::StartAtMiddle();
  // One frame drawn before counting: the grab and the logo's texture exist.
  SGR_beginFrame(true);
  RMTransitions_update();
  SGR_endFrame();
  const double held = framebench::AllocationsOver([&] {
    for (auto _ : state) {
      for (int f = 0; f < kFrames; ++f) {
        SGR_beginFrame(true);
        RMTransitions_update();
        SGR_endFrame();
      }
    }
  });
  state.counters["meshes"] = RMTransitions_meshesDrawn();
  // A whole transition after its start: every frame to the end.
  Rig::StartAtMiddle();
  const double whole = framebench::AllocationsOver([] {
    for (int32_t tick = 0; tick <= 62; ++tick) {
      TICKS_setcounts(tick, tick);
      SGR_beginFrame(true);
      RMTransitions_update();
      SGR_endFrame();
    }
  });
  state.counters["allocations"] = held + whole;
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_OneBatch)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SweepMiddleFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("OneBatch", "SweepMiddleFrame", kFrames, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double batch) override {
    benchsummary::Record("rm_transition_sweep_vs_one_batch", perFrame / batch, 3.0);
    std::printf("logo sweep's middle frame %.3f ms (%.2f of 1/60 s, %.0f allocations), one batch %.3f ms, ratio %.2f\n",
                perFrame * 1e3, perFrame * 60.0, framebench::Counter(run, "allocations"), batch * 1e3,
                perFrame / batch);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
