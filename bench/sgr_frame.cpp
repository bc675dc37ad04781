// The scene renderer's frame bracket at 640x480 on the GL device (llvmpipe
// under Xvfb in CI): an empty frame (begin with its clear, end with 32
// debug texts and the present) against a bare clear and present of the
// library's target on the same device, in the same run. Both are reported
// as a share of the 1/60 s frame budget, with draw calls per frame: each
// debug text is a text run of the font host, a draw of its own, so the
// goal allows the bracket two and a half bare frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/summary.h"
#include "os/gpu/device.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr double kBudgetUs = 1e6 / 60.0;

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string& error = renderer.error;
  bool started = false;

  bool Start() {
    return started = renderer.Start();
  }
  ~Rig() {
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "sgr_frame: %s\n", g_rig->error.c_str());
  }
  return g_rig->started ? g_rig : nullptr;
}

uint32_t DrawCalls() { return VORN::GetDrawCalls(); }

void BM_BareClearPresent(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  const SGRState& s = SGR_state();
  for (auto _ : state) {
    s.target->BeginFrame();
    s.current->Begin();
    s.current->Clear(static_cast<uint32_t>(s.clearFlags));
    s.current->End();
    s.target->Present();
  }
}

void BM_EmptyFrameWith32Texts(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  uint32_t draws = 0;
  for (auto _ : state) {
    SGR_beginFrame(true);
    for (int i = 0; i < SGR_MAXPRINTLINES; ++i) SGR_printf(20.0f, 20.0f + 13.0f * static_cast<float>(i), "debug text %02d of the frame", i);
    SGR_endFrame();
    draws = DrawCalls();
  }
  state.counters["draws"] = draws;
}

BENCHMARK(BM_BareClearPresent)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EmptyFrameWith32Texts)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("Bare") != std::string::npos) bare_ = run.GetAdjustedRealTime();
      if (name.find("Empty") != std::string::npos && bare_ > 0) {
        const double frame = run.GetAdjustedRealTime();
        benchsummary::Record("sgr_frame_vs_clear_present", frame / bare_, 2.5);
        std::printf(
            "640x480 frame bracket with 32 debug texts: %.1f us (%.1f%% of 1/60 s), bare clear and present %.1f us "
            "(%.1f%%), ratio %.3f\n",
            frame, 100.0 * frame / kBudgetUs, bare_, 100.0 * bare_ / kBudgetUs, frame / bare_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double bare_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
