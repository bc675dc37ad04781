// Locomotion over the shipped clips (ai.ebo, skl.ebo and the bank of the
// data step): a direction blend set of a forward and a sideways speed set,
// each of two of the bank's running clip sequences. Two counters for the
// summary table: 22 play-sequence controllers' Update and Evaluate (the
// pose trees through their part caches) a tick as a share of the 20 ms
// match tick, and one Sample of the set between all four clips as a ratio
// of one clip sequence's evaluation.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "anim/animbank.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/locomotion.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "bench/alternate.h"
#include "bench/shipped_anim.h"
#include "bench/summary.h"

namespace {

using namespace Animation::Bank;

constexpr int kControllers = 22;
constexpr double kTickSeconds = 0.020;

struct Figure {
  PlaySequenceController* controller = nullptr;
  Animation::SlotSet* pose = nullptr;
  PartCache caches[kPartCaches];
};

struct Scene {
  SpeedEntry forwardEntries[2], sideEntries[2];
  SpeedBlendSet forward, side;
  DirectionEntry directions[3];
  DirectionBlendSet set;
  const ClipSequence* single = nullptr;
  std::vector<Figure> figures;
  bool ok = false;
};

SpeedEntry Entry(const Sequence* s, float speed) {
  SpeedEntry e;
  e.sequence = static_cast<const ClipSequence*>(s);
  e.speed = speed;
  e.length = static_cast<float>(e.sequence->GetDuration());
  e.rate = 1.0f;
  return e;
}

DirectionEntry Direction(const SpeedBlendSet* set, float turn) {
  DirectionEntry e;
  e.set = set;
  e.cap = -1.0f;
  e.x[1] = 5.0f, e.x[2] = 9.0f;
  e.turn = turn;
  return e;
}

void InitCaches(PartCache* caches) {
  const int32_t masks[kPartCaches] = {1, 2, 4, 8};
  for (int i = 0; i < kPartCaches; ++i) caches[i].Init(masks[i]);
}

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    SequenceBank* b = benchanim::LoadShippedKit(KIVO_BINARY_DIR);
    if (!b) return s;
    const char* names[4] = {"REACT_SLOW_WALK", "REACT_SLOW_JOG", "JOSTLE_RUN_0", "JOSTLE_RUN_2"};
    const Sequence* clips[4];
    for (int i = 0; i < 4; ++i) {
      clips[i] = b->FindByName(names[i]);
      if (!clips[i] || clips[i]->GetKind() != KIND_CLIP) return s;
    }
    s->forwardEntries[0] = Entry(clips[0], 2.0f);
    s->forwardEntries[1] = Entry(clips[1], 5.0f);
    s->sideEntries[0] = Entry(clips[2], 2.0f);
    s->sideEntries[1] = Entry(clips[3], 5.0f);
    s->forward.entries = s->forwardEntries;
    s->forward.entryCount = 2;
    s->side.entries = s->sideEntries;
    s->side.entryCount = 2;
    s->side.direction = 0.25f;
    s->directions[0] = Direction(&s->forward, 0.0f);
    s->directions[1] = Direction(&s->side, 0.75f);
    s->directions[2] = Direction(&s->forward, 1.0f);
    s->set.entries = s->directions;
    s->set.entryCount = 3;
    s->single = static_cast<const ClipSequence*>(clips[1]);
    s->figures.resize(kControllers);
    for (int i = 0; i < kControllers; ++i) {
      Figure& f = s->figures[static_cast<size_t>(i)];
      // Turns all round the circle, speeds across the range.
      f.controller = PlaySequenceController::Make(&s->set, -0.5f + static_cast<float>(i) / kControllers,
                                                  2.0f + 3.0f * static_cast<float>(i % 7) / 6.0f,
                                                  static_cast<float>(i) / kControllers);
      f.pose = Animation::AllocSlotSet();
      if (!f.controller || !f.pose) return s;
      Animation::AddRef(f.controller);
      InitCaches(f.caches);
      const float at[3] = {40.0f * static_cast<float>(i), 0.0f, 0.0f};
      f.controller->Start(at, 0.1f * static_cast<float>(i));
    }
    s->ok = true;
    return s;
  }();
  return *scene;
}

void Tick(Scene& s) {
  for (Figure& f : s.figures) {
    for (PartCache& c : f.caches) c.Age(true);
    f.controller->Update(1.0f);
    Animation::ReleaseSlots(f.pose);
    f.controller->Evaluate(f.pose, f.caches, 0);
    benchmark::DoNotOptimize(f.pose->slots[0]);
  }
}

void BM_ControllersTickShare(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built (the data step's output is needed)");
    return;
  }
  Tick(s);
  double seconds = 0;
  int ticks = 0;
  for (auto _ : state) {
    const double t0 = benchratio::ThreadSeconds();
    Tick(s);
    seconds += benchratio::ThreadSeconds() - t0;
    ++ticks;
  }
  const double share = seconds / ticks / kTickSeconds;
  state.counters["tick_share"] = share;
  benchsummary::Record("22 play-sequence controllers' update and evaluate / 20 ms tick", share, 0.05);
}
BENCHMARK(BM_ControllersTickShare)->Unit(benchmark::kMicrosecond);

void BM_SampleOverOneClip(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("scene not built (the data step's output is needed)");
    return;
  }
  Figure& f = s.figures[0];
  float phase = 0.0f;
  const double ratio = benchratio::Alternate(
      state, "sample_over_clip",
      [&] {
        for (int i = 0; i < 64; ++i) {
          phase = phase < 0.99f ? phase + 0.01f : 0.0f;
          // Between the side set and the forward set's copy, each between
          // its two clips.
          s.set.Sample(0.2f, f.pose, 3.5f, phase, -0.125f, f.caches, false);
          benchmark::DoNotOptimize(f.pose->slots[0]);
          Animation::ReleaseSlots(f.pose);
        }
      },
      [&] {
        for (int i = 0; i < 64; ++i) {
          EvaluateClipSequence(*s.single, 0.2f, false, 30.0f * phase, f.pose, f.caches, false);
          benchmark::DoNotOptimize(f.pose->slots[0]);
          Animation::ReleaseSlots(f.pose);
        }
      });
  benchsummary::Record("direction set Sample between four clips / one clip sequence evaluation", ratio, 8.0);
}
BENCHMARK(BM_SampleOverOneClip)->Unit(benchmark::kMicrosecond);

}  // namespace
