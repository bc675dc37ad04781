// The Voronoi sets against brute force, in one run: a full rebuild of the
// seven player sets followed by VORONOI_findCell on 1,000 points in the
// all-players set, each timed against a brute-force nearest-site search of
// the same 1,000 points over the same 22 players. The counters are the time
// ratios (below 1: the diagram is cheaper).
#include <benchmark/benchmark.h>

#include <chrono>

#include "lcg.h"
#include "match/core/field.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_query.h"
#include "match/core/voronoi_rebuild.h"
#include "platform/memory.h"

namespace {

constexpr int kPoints = 1000;

struct Scene {
  VoronoiSquad squads[2];
  MathVec3 points[kPoints];
};

void SetUp(Scene* scene) {
  static bool heap = MEM_initmainheap(16u << 20) != 0;
  benchmark::DoNotOptimize(heap);
  FIELD_clearRecord();
  FIELD_pitch.width = 3360.0f;
  FIELD_pitch.length = 5280.0f;
  VORONOI_init();
  Lcg rng;
  for (int t = 0; t < 2; ++t) {
    scene->squads[t].count = 11;
    for (int i = 0; i < 11; ++i) {
      VoronoiMember& m = scene->squads[t].members[i];
      m = VoronoiMember{};
      m.x = rng.Range(-1680.0f, 1680.0f);
      m.z = rng.Range(-2640.0f, 2640.0f);
      m.keeper = i == 0;
      m.owner = reinterpret_cast<MatchPlayer*>(&m);
    }
  }
  for (MathVec3& p : scene->points) p = {rng.Range(-1679.0f, 1679.0f), 0.0f, rng.Range(-2639.0f, 2639.0f)};
}

// The nearest player to each point by distance.
int BruteForce(const Scene& scene) {
  int sum = 0;
  for (const MathVec3& p : scene.points) {
    float best = 1e30f;
    int nearest = 0;
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) {
        const VoronoiMember& m = scene.squads[t].members[i];
        const float dx = m.x - p.x, dz = m.z - p.z, d = dx * dx + dz * dz;
        if (d < best) {
          best = d;
          nearest = t * 11 + i;
        }
      }
    sum += nearest;
  }
  return sum;
}

int FindCells(const Scene& scene) {
  const VoronoiSet* all = VORONOI_getSet(VORONOI_ALL);
  int sum = 0;
  for (const MathVec3& p : scene.points) sum += VORONOI_findCell(p, all);
  return sum;
}

void BM_VoronoiOverBruteForce(benchmark::State& state) {
  static Scene scene;
  SetUp(&scene);
  using Clock = std::chrono::steady_clock;
  Clock::duration rebuild{}, find{}, brute{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    VORONOI_rebuildAllSets(scene.squads);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(FindCells(scene));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(BruteForce(scene));
    const auto t3 = Clock::now();
    rebuild += t1 - t0;
    find += t2 - t1;
    brute += t3 - t2;
  }
  const double b = static_cast<double>(brute.count());
  state.counters["rebuild_over_brute"] = static_cast<double>(rebuild.count()) / b;
  state.counters["findcell_over_brute"] = static_cast<double>(find.count()) / b;
  state.counters["sets_finished"] = VORONOI_getSet(VORONOI_ALL)->state == VORONOI_FINISHED;
  VORONOI_exit();
}
BENCHMARK(BM_VoronoiOverBruteForce)->Unit(benchmark::kMicrosecond);

}  // namespace
