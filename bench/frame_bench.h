// What the render benches share: the display and scene renderer they draw
// on, their rig made once, allocations counted over a stretch of frames, a console reporter that pairs a baseline run with a measured run
// to print and record a per-frame ratio, and the main() that runs them on
// the game heap and frees the bench's rig after the last run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"

namespace framebench {

// A private X server, the X11 video layer on it and the scene renderer
// windowed at 640x480; false with `error` set at the first that fails.
inline bool StartSceneRenderer(ostest::XvfbDisplay& xvfb, std::string& error) {
  if (!xvfb.Start(&error)) return false;
  os::ShutdownVideo();
  if (!os::InitVideo("x11")) return error = "no display opens", false;
  SGR_setWindowed(1);
  SGR_setVideoMode(640, 480, 32, 32, 24, 1);
  SGR_init();
  if (!SGR_isInitialized()) return error = "no scene renderer", false;
  return true;
}

// The bench's rig, made and started at the first call (kept in `rig` for
// main() to free); null, with the reason printed once, when it did not start.
template <typename Rig>
Rig* StartedRig(Rig*& rig, const char* bench) {
  if (!rig) {
    rig = new Rig;
    if (!rig->Start()) std::fprintf(stderr, "%s: %s\n", bench, rig->error.c_str());
  }
  return rig->ready ? rig : nullptr;
}

// Heap allocations of both kinds (new and the memory manager's) between two
// counts.
inline double AllocationsBetween(const AllocCounts& before, const AllocCounts& after) {
  return static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
}

// Heap allocations made while `run` runs.
template <typename Fn>
double AllocationsOver(Fn&& run) {
  const AllocCounts before = ALLOC_counts();
  std::forward<Fn>(run)();
  return AllocationsBetween(before, ALLOC_counts());
}

// `frames` calls of `frame` per iteration, with the allocations over every
// iteration and the last frame's draw calls as counters.
template <typename Frame>
void DrawnFrames(benchmark::State& state, int frames, Frame&& frame) {
  uint32_t draws = 0;
  state.counters["allocations"] = AllocationsOver([&] {
    for (auto _ : state) {
      for (int f = 0; f < frames; ++f) {
        VORN::ResetDrawStatistics();
        frame();
        draws = VORN::GetDrawCalls();
      }
    }
  });
  state.counters["draws_per_frame"] = draws;
  state.SetItemsProcessed(state.iterations() * frames);
}

using Run = benchmark::BenchmarkReporter::Run;

// A counter of a run, 0 when the run did not set it (a skipped run).
inline double Counter(const Run& run, const char* name) {
  return run.counters.count(name) ? run.counters.at(name).value : 0.0;
}

// Pairs the run whose name holds `baseline` with the later run whose name
// holds `measured`; Report prints and records their per-frame times.
class PairingReporter : public benchmark::ConsoleReporter {
 public:
  PairingReporter(const char* baseline, const char* measured, int baselineFrames, int frames)
      : baselineName_(baseline), measuredName_(measured), baselineFrames_(baselineFrames), frames_(frames) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      const bool isBaseline = Holds(name, baselineName_);
      const std::optional<double> perFrame = PerFrame(run, isBaseline);
      if (!perFrame) continue;
      if (isBaseline) baseline_ = *perFrame;
      if (Holds(name, measuredName_) && baseline_ > 0) Report(run, *perFrame, baseline_);
      Other(name, run, *perFrame);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  static bool Holds(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

  // Seconds a frame; none leaves the run out of the pairing.
  virtual std::optional<double> PerFrame(const Run& run, bool isBaseline) const {
    return run.GetAdjustedRealTime() / 1e3 / (isBaseline ? baselineFrames_ : frames_);
  }
  virtual void Report(const Run& run, double perFrame, double baseline) = 0;
  // Runs the pair does not cover, for benches that print more than one ratio.
  virtual void Other(const std::string& /*name*/, const Run& /*run*/, double /*perFrame*/) {}

  double Baseline() const { return baseline_; }

 private:
  const char* baselineName_;
  const char* measuredName_;
  int baselineFrames_, frames_;
  double baseline_ = 0;
};

// The benches' main(): the game heap the renderer allocates from (taken
// before the reporter exists), the registered benchmarks through a
// `Reporter`, then `teardown` (the rig).
template <typename Reporter, typename Teardown>
int RunBenchmarks(int argc, char** argv, Teardown&& teardown) {
  VORN::UseGameHeap(64u << 20);
  Reporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::forward<Teardown>(teardown)();
  return 0;
}

}  // namespace framebench
