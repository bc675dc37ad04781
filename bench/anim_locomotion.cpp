// Locomotion over the shipped kit (ai.ebo, skl.ebo and the bank of the
// data step): the bank's direction blend set LOCO_RUN_DS (forward cycles
// from a stand to a sprint, side steps and a backpedal). Two counters for
// the summary table: 22 play-sequence controllers' Update and Evaluate (the
// pose trees through their part caches) a tick as a share of the 20 ms
// match tick, and one Sample of the set between two speed sets, each
// between two of its cycles, as a ratio of one cycle's clip sequence
// evaluation.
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
  const DirectionBlendSet* set = nullptr;
  const ClipSequence* single = nullptr;
  std::vector<Figure> figures;
  bool ok = false;
};

void InitCaches(PartCache* caches) {
  const int32_t masks[kPartCaches] = {1, 2, 4, 8};
  for (int i = 0; i < kPartCaches; ++i) caches[i].Init(masks[i]);
}

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene();
    SequenceBank* b = benchanim::LoadShippedKit(KIVO_BINARY_DIR);
    if (!b) return s;
    const Sequence* set = b->FindByName("LOCO_RUN_DS");
    const Sequence* single = b->FindByName("LOCO_JOG_F");
    if (!set || set->GetKind() != KIND_DIRECTION_BLEND || !single || single->GetKind() != KIND_CLIP) return s;
    s->set = static_cast<const DirectionBlendSet*>(set);
    s->single = static_cast<const ClipSequence*>(single);
    s->figures.resize(kControllers);
    for (int i = 0; i < kControllers; ++i) {
      Figure& f = s->figures[static_cast<size_t>(i)];
      // Turns all round the circle, speeds across the range.
      f.controller = PlaySequenceController::Make(s->set, -0.5f + static_cast<float>(i) / kControllers,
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
          // Between the forward set and the right-hand side steps, each
          // between two of its cycles (walk and jog; slow and quick steps).
          s.set->Sample(0.2f, f.pose, 2.5f, phase, -0.125f, f.caches, false);
          benchmark::DoNotOptimize(f.pose->slots[0]);
          Animation::ReleaseSlots(f.pose);
        }
      },
      [&] {
        for (int i = 0; i < 64; ++i) {
          EvaluateClipSequence(*s.single, 0.2f, false, 24.0f * phase, f.pose, f.caches, false);
          benchmark::DoNotOptimize(f.pose->slots[0]);
          Animation::ReleaseSlots(f.pose);
        }
      });
  benchsummary::Record("direction set Sample between four clips / one clip sequence evaluation", ratio, 8.0);
}
BENCHMARK(BM_SampleOverOneClip)->Unit(benchmark::kMicrosecond);

}  // namespace
