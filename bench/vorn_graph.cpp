// Resolving the inputs of an evaluation graph shaped as the animation
// manager builds it: 35 objects of 5 evaluators with 5 inputs each (175
// evaluators), two inputs reading values of their own object and three
// reading values shared at the root among 20 (the last three made). Every group is resolved on
// each pass (mode 1), with the ring cache of recent sources and without it.
// The ratio (processor time, with over without) is recorded for the summary
// table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "bench/alternate.h"
#include "bench/summary.h"
#include "platform/memory.h"
#include "vorn/data/nodegraph.h"

namespace {

constexpr int kObjects = 35;
constexpr int kEvaluators = 5;
constexpr int kInputs = 5;
constexpr int kShared = 20;

struct Eval {
  VORN::EvaluatorRecord head{};
  VORN::NodeInput in[kInputs];
};
VORN::NodeInput* InputOf(void* record, int32_t i) { return &static_cast<Eval*>(record)->in[i]; }

struct Fixture {
  VORN::NodeGraph* graph = nullptr;
  Eval* evals = nullptr;
  float* values = nullptr;

  Fixture() {
    MEM_initmainheap(256u << 20);
    if (VORN::NodeGraph::Create(&graph) != 1) std::abort();
    // In the game heap: the graph keeps 32-bit addresses.
    const size_t floats = kShared + kObjects * kEvaluators;
    values = static_cast<float*>(MEM_allocaligned("bench values", floats * sizeof(float), 16, 0, 0));
    void* records = MEM_allocaligned("bench evaluators", kObjects * kEvaluators * sizeof(Eval), 16, 0, 0);
    if (!values || !records) std::abort();
    for (size_t i = 0; i < floats; ++i) values[i] = 0;
    evals = new (records) Eval[kObjects * kEvaluators];
    const VORN::AssetName none;
    VORN::NodeGroup* root = graph->Root();
    static const char* const kOwn[] = {"pose", "mirror"};
    static const char* const kRoot[] = {"time", "skeleton", "animation"};
    for (int i = 0; i < kShared; ++i) {
      // The three that the evaluators read come last.
      const std::string name = i >= kShared - 3 ? kRoot[i - (kShared - 3)] : "shared" + std::to_string(i);
      if (graph->CreateNode(root, "float", name.c_str(), none, values + i, 4, 1, VORN::kNodeValue, nullptr, nullptr) != 1)
        std::abort();
    }
    for (int o = 0; o < kObjects; ++o) {
      VORN::NodeGroup* group = nullptr;
      if (graph->AddNode(("object" + std::to_string(o)).c_str(), root, &group) != 1) std::abort();
      for (int k = 0; k < 2; ++k)
        graph->CreateNode(group, "float", kOwn[k], none, values + kShared + o, 4, 1, VORN::kNodeValue, nullptr, nullptr);
      for (int e = 0; e < kEvaluators; ++e) {
        Eval& ev = evals[o * kEvaluators + e];
        ev.head.numInputs = kInputs;
        ev.head.getInput = VORN::EvaluatorFnWord(InputOf);
        for (int k = 0; k < kInputs; ++k) {
          ev.in[k].mType = VORN::String("float");
          ev.in[k].mName = VORN::String(k < 2 ? kOwn[k] : kRoot[k - 2]);
        }
        if (graph->CreateNode(group, "eval", ("eval" + std::to_string(e)).c_str(), none, &ev, 0, 1,
                              VORN::kNodeEvaluator, nullptr, nullptr) != 1)
          std::abort();
      }
    }
    VORN::NodeGraphMode = 1;
    graph->Evaluate();
    if (graph->Stats().resolved != kObjects * kEvaluators * kInputs) std::abort();
  }
};

Fixture& Graph() {
  static Fixture f;
  return f;
}

void BM_ResolveWithCacheOverWithout(benchmark::State& state) {
  Fixture& f = Graph();
  double with = 0, without = 0;
  for (auto _ : state) {
    f.graph->SetSourceCache(true);
    const double t0 = benchratio::ThreadSeconds();
    f.graph->Evaluate();
    const double t1 = benchratio::ThreadSeconds();
    f.graph->SetSourceCache(false);
    f.graph->Evaluate();
    const double t2 = benchratio::ThreadSeconds();
    benchmark::DoNotOptimize(f.graph->Stats().resolved);
    with += t1 - t0;
    without += t2 - t1;
  }
  f.graph->SetSourceCache(true);
  if (without <= 0) return;
  state.counters["with_over_without"] = with / without;
  benchsummary::Record("graph resolve, 175 evaluators x 5 inputs: ring cache / none", with / without, 1.0);
}
BENCHMARK(BM_ResolveWithCacheOverWithout)->Unit(benchmark::kMicrosecond);

}  // namespace
