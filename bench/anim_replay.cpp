// A replay frame of 25 figures playing clip sequences of the shipped bank
// over the shipped clips: each figure's root saves its state record into
// its 148-byte slot and the figure is posed again from the record and the
// previous frame's at a factor (the 26 body matrices). Two counters for the
// summary table: the processor time of such a frame as a share of a 1/60 s
// frame, and as a ratio of the live frame in the same run (each figure
// advanced one tick and asked for its skinning matrices).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/animbank.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/nodectrl.h"
#include "anim/staterecord.h"
#include "bench/alternate.h"
#include "bench/shipped_anim.h"
#include "bench/summary.h"

namespace {

using namespace Animation::Bank;

constexpr int kFigures = 25;

struct Scene {
  std::vector<std::unique_ptr<AnimatedBody>> figures;
  uint8_t slots[kFigures][2][Animation::STATE_SLOT_BYTES];
  uint32_t bytes[kFigures][2] = {};
  int current = 0;
  PartCache caches[kPartCaches];
  float matrices[26 * 16];
  bool ok = false;
};

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    const int32_t masks[kPartCaches] = {1, 2, 4, 8};
    for (int i = 0; i < kPartCaches; ++i) s->caches[i].Init(masks[i]);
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

void Live(Scene& s) {
  for (auto& f : s.figures) {
    f->Advance(1.0f);
    benchmark::DoNotOptimize(f->GetPoseMatrices());
  }
}

void Replay(Scene& s) {
  const int n = 1 - s.current;
  for (int i = 0; i < kFigures; ++i) {
    uint8_t* cursor = s.slots[i][n];
    s.bytes[i][n] = s.figures[i]->Root()->SaveState(&cursor, nullptr);
    for (PartCache& c : s.caches) c.Age(true);
    const bool previous = s.bytes[i][s.current] != 0;
    Animation::PoseFromStateRecords(s.matrices, previous ? s.slots[i][s.current] : s.slots[i][n],
                                    previous ? s.bytes[i][s.current] : s.bytes[i][n], s.slots[i][n], s.bytes[i][n],
                                    0.5f, s.caches, 0, 0.02f);
    benchmark::DoNotOptimize(s.matrices);
  }
  s.current = n;
}

void BM_ReplayFrameShare(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built (the data step's output is needed)");
    return;
  }
  Live(s);
  Replay(s);
  double live = 0, replay = 0;
  int frames = 0;
  for (auto _ : state) {
    live += Seconds(Live, s);
    replay += Seconds(Replay, s);
    ++frames;
  }
  const double share = replay / frames * 60.0;
  state.counters["frame_share"] = share;
  benchsummary::Record("25 figures posed from replay records a frame / 1/60 s", share, 0.25);
  if (live > 0) {
    state.counters["replay_over_live"] = replay / live;
    benchsummary::Record("25 figures, replay records / live pose matrices", replay / live, 2.0);
  }
}
BENCHMARK(BM_ReplayFrameShare)->Unit(benchmark::kMillisecond);

}  // namespace
