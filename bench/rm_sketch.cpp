// The sketch pad at its fullest, on the scene renderer at 640x480 (GL on
// llvmpipe under Xvfb):
//   - the pad: sixteen circles (the most pens the strip entries let draw,
//     the whole point pool) advanced a frame and drawn with their shadows,
//     laid out afresh every 120 frames so that the pens keep drawing;
//   - the baseline: a frame that only clears and presents.
// Ratio pad / baseline, the pad's frame as a share of 1/60 s, and the
// allocations over 600 pad frames with their shapes added (0 is the
// contract).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/frame_bench.h"
#include "bench/summary.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/state.h"
#include "render/sketch/sketchpad.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"

namespace {

constexpr int kFrames = 120;
constexpr int kCircles = 16;

struct Rig {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool ready = false;

  bool Start() {
    if (!framebench::StartSceneRenderer(xvfb, error)) return false;
    SGR_beginFrame(true);
    SGR_setPerspective(60.0f, 20.0f, 17500.0f);
    VORN::Matrix44 view;
    view.MakeTranslation(0.0f, -350.0f, 0.0f);
    SGR_setViewMatrix(view);
    SGR_endFrame();
    SketchPad::Create();
    PRESENTATION_standin().replayPlaying = true;
    return ready = true;
  }

  // Sixteen circles in a grid over the pitch, drawn over a second each.
  static void Lay() {
    SketchPad* pad = SketchPad::Instance();
    pad->Clear();
    for (int i = 0; i < kCircles; ++i) {
      const float x = -600.0f + 400.0f * static_cast<float>(i % 4), z = -1300.0f - 500.0f * static_cast<float>(i / 4);
      pad->AddShape({1, 60, 0, x, z, 0.0f, 0.0f});
    }
  }

  ~Rig() {
    SketchPad::Destroy();
    PRESENTATION_standinReset();
    if (SGR_isInitialized()) SGR_shutdown();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() { return framebench::StartedRig(g_rig, "rm sketch bench"); }

void BM_EmptyFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      SGR_beginFrame(true);
      SGR_endFrame();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Frames from the pad's layout: the first 60 draw the pens on, the rest
// show the whole circles.
void PadFrames(int frames) {
  SketchPad* pad = SketchPad::Instance();
  for (int f = 0; f < frames; ++f) {
    if (f % kFrames == 0) Rig::Lay();
    pad->Update(1);
    SGR_beginFrame(true);
    SketchPad::Render();
    SGR_endFrame();
  }
}

void BM_FullPadFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  PadFrames(kFrames);
  for (auto _ : state) PadFrames(kFrames);
  const SketchPad* pad = SketchPad::Instance();
  state.counters["points"] = pad->Batch().PointsReserved();
  state.counters["strips"] = pad->Batch().Entries();
  state.counters["allocations"] = framebench::AllocationsOver([] { PadFrames(600); });
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_EmptyFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullPadFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public framebench::PairingReporter {
 public:
  Reporter() : PairingReporter("EmptyFrame", "FullPadFrame", kFrames, kFrames) {}

 private:
  void Report(const Run& run, double perFrame, double empty) override {
    benchsummary::Record("rm_sketch_full_pad_vs_empty_frame", perFrame / empty, 5.0);
    using framebench::Counter;
    std::printf("full sketch pad frame %.3f ms (%.2f of 1/60 s; %.0f points in %.0f strips; %.0f allocations "
                "over 600 frames), empty frame %.3f ms, ratio %.2f\n",
                perFrame * 1e3, perFrame * 60.0, Counter(run, "points"), Counter(run, "strips"),
                Counter(run, "allocations"), empty * 1e3, perFrame / empty);
  }
};

}  // namespace

int main(int argc, char** argv) {
  return framebench::RunBenchmarks<Reporter>(argc, argv, [] { delete g_rig; });
}
