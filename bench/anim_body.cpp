// 25 animated figures playing clip sequences of the shipped bank over the
// shipped clips (ai.ebo, skl.ebo of the data step): each frame every figure
// advances one tick and asks for its 26 skinning matrices. Two counters for
// the summary table: the processor time of a frame of the 25 figures as a
// share of a 1/60 s frame, and a second request in the same frame (the
// cached matrices) as a ratio of the first.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/animbank.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/nodectrl.h"
#include "bench/alternate.h"
#include "bench/shipped_anim.h"
#include "bench/summary.h"

namespace {

using namespace Animation::Bank;

constexpr int kFigures = 25;

struct Scene {
  std::vector<std::unique_ptr<AnimatedBody>> figures;
  bool ok = false;
};

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    // Every few clip sequences of the bank, one a figure.
    s->ok = benchanim::PlayKitClips(KIVO_BINARY_DIR, kFigures, &s->figures);
    return s;
  }();
  return *scene;
}

double Seconds(void (*run)(Scene&), Scene& s) {
  const double t0 = benchratio::ThreadSeconds();
  run(s);
  return benchratio::ThreadSeconds() - t0;
}

void Frame(Scene& s) {
  for (auto& f : s.figures) {
    f->Advance(1.0f);
    benchmark::DoNotOptimize(f->GetPoseMatrices());
  }
}

void Again(Scene& s) {
  for (auto& f : s.figures) benchmark::DoNotOptimize(f->GetPoseMatrices());
}

void BM_FigureFrameShare(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built (the data step's output is needed)");
    return;
  }
  Frame(s);
  double seconds = 0;
  int frames = 0;
  for (auto _ : state) {
    seconds += Seconds(Frame, s);
    ++frames;
  }
  const double share = seconds / frames * 60.0;
  state.counters["frame_share"] = share;
  benchsummary::Record("25 figures' pose matrices a frame / 1/60 s", share, 0.25);
}
BENCHMARK(BM_FigureFrameShare)->Unit(benchmark::kMillisecond);

void BM_CachedRequestOverFirst(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built (the data step's output is needed)");
    return;
  }
  double first = 0, again = 0;
  for (auto _ : state) {
    first += Seconds(Frame, s);
    again += Seconds(Again, s);
  }
  if (first <= 0) return;
  state.counters["cached_over_first"] = again / first;
  benchsummary::Record("25 figures, cached pose matrices / first request", again / first, 0.1);
}
BENCHMARK(BM_CachedRequestOverFirst)->Unit(benchmark::kMillisecond);

}  // namespace
