// The 25 animated player bodies of a match against the tick: a headless
// match of the data set's first two teams runs, and beside it 25 animated
// player bodies (anim/playerbody.h) on the shipped bank's walk and run
// direction sets are steered about the pitch (new targets, speeds and
// facings every so often, looks at the ball's spot), each advanced one
// frame and asked for its 26 bone matrices every tick. Both are timed in
// the same run, tick by tick. Reported: the bodies' time a tick as a share
// of the tick's 20 ms of play, of the match tick measured alongside (the
// match steps its own 25 bodies of the same kind inside that tick, so the
// extra bodies measure what a second set of them would cost) and of the
// whole tick (the match's and the bodies' together). The
// summary row is the share of the 20 ms budget (at most 0.25 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "anim/matchbank.h"
#include "anim/playerbody.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/matchstate.h"
#include "platform/mathcrand.h"
#include "shell/matchstep.h"
#include "match_teams.h"
#include "summary.h"
#include "tools/matchrun/session/matchsession.h"

namespace {

using Animation::Bank::PlayerBody;

constexpr double kTickSeconds = 1.0 / 50.0;  // play a tick: the budget
constexpr int kBodies = 25;
constexpr int kTicks = 3000;  // timed a run
// The shipped bank's walk and run sets, under the names the bodies look for.
constexpr const char* kWalkSet = "PLAYER_WALK_MG";
constexpr const char* kRunSet = "PHASE_MOVEGROUP";

using benchmatch::Teams;

// A new errand for a body: a target on the pitch, a pace, a facing and
// whether to slow on arrival, from the bench's own generator.
void Errand(PlayerBody& b, uint32_t* seed) {
  const float at[3] = {static_cast<float>(CRAND_step(seed) % 6000) - 3000.0f, 0.0f,
                       static_cast<float>(CRAND_step(seed) % 4000) - 2000.0f};
  b.SetTargetPosition(at, static_cast<uint8_t>(CRAND_step(seed) & 1));
  b.requestedSpeed = static_cast<float>(CRAND_step(seed) % 100) * 0.1f;
  b.facingRequest = static_cast<float>(CRAND_step(seed) % 64) / 64.0f - 0.5f;
}

struct Times {
  double match = 0, bodies = 0;
  int ticks = 0;
};

// One match: its ticks and the bodies' frames timed until the match ends
// or the run's ticks are done.
bool PlayRun(const Teams& teams, int32_t matchSeed, Times* times) {
  using Clock = std::chrono::steady_clock;
  MATCHSESSION_initMatch(teams.home, teams.away, teams.stadium);
  AICMD_write(AICMD_SEED, &matchSeed, sizeof matchSeed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  const Animation::Bank::DirectionBlendSet* walk =
      Animation::Bank::AsDirectionSet(Animation::SequenceBank::FindByName(kWalkSet));
  const Animation::Bank::DirectionBlendSet* run =
      Animation::Bank::AsDirectionSet(Animation::SequenceBank::FindByName(kRunSet));
  bool ok = walk && run;
  {
    std::vector<std::unique_ptr<PlayerBody>> bodies;
    uint32_t seed = static_cast<uint32_t>(matchSeed);
    for (int i = 0; ok && i < kBodies; ++i) {
      bodies.push_back(std::make_unique<PlayerBody>(walk, run));
      PlayerBody& b = *bodies.back();
      const float at[3] = {240.0f * static_cast<float>(i % 5) - 480.0f, 0.0f,
                           300.0f * static_cast<float>(i / 5) - 600.0f};
      b.SetPosition(at);
      Errand(b, &seed);
      ok = b.MovementNode() != nullptr;
    }
    const int32_t frameStep = 60 * 0x10000 / AI_getTickRate();
    AI_startHalf();
    for (int t = 0; ok && t < kTicks && !(AI_clock.periodFlags & PERIODF_HALTED); ++t) {
      const auto t0 = Clock::now();
      AI_tick(0x10000, frameStep);
      const auto t1 = Clock::now();
      for (auto& b : bodies) {
        if (CRAND_step(&seed) % 120 == 0) Errand(*b, &seed);
        const float spot[3] = {0.0f, 11.0f, 0.0f};
        b->SetLookAtTarget(spot, false, 0.12f, 0.01f);
        b->Advance(1.0f);
        benchmark::DoNotOptimize(b->GetPoseMatrices());
      }
      const auto t2 = Clock::now();
      times->match += std::chrono::duration<double>(t1 - t0).count();
      times->bodies += std::chrono::duration<double>(t2 - t1).count();
      ++times->ticks;
    }
  }
  AI_exit();
  return ok;
}

void BM_BodiesShareOfTick(benchmark::State& state) {
  const Teams& teams = benchmatch::SetUpOnce("bench_anim_bodies");
  if (!teams.ready) {
    state.SkipWithError("no data set (build the data target first)");
    return;
  }
  Times times;
  int32_t seed = 1;
  for (auto _ : state) {
    if (!PlayRun(teams, seed++, &times)) {
      state.SkipWithError("the bank has no walk and run direction sets, or the pool ran out");
      return;
    }
  }
  if (times.ticks == 0 || times.match <= 0) return;
  const double bodies = times.bodies / times.ticks;
  const double budgetShare = bodies / kTickSeconds;
  state.counters["bodies_us"] = bodies * 1e6;
  state.counters["share_of_budget"] = budgetShare;
  state.counters["share_of_match_tick"] = times.bodies / times.match;
  state.counters["share_of_whole_tick"] = times.bodies / (times.match + times.bodies);
  state.counters["ticks"] = times.ticks;
  benchsummary::Record("25 animated bodies a tick / 20 ms", budgetShare, 0.25);
}
BENCHMARK(BM_BodiesShareOfTick)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
