// The loose-ball race's cost, in one run: one evaluation (coarse pass every
// 9 ticks, fine pass every 3) against a brute-force scan that tests every
// outfield player against every predicted tick of the same path with the
// exact distance and the turn penalty. The counter is the time ratio
// evaluation / scan over lofted and rolling passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballflight.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/players/ballrace.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "flightkeys.h"
#include "lcg.h"
#include "placed_bodies.h"
#include "summary.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReps = 64;
constexpr BallRaceTuning kTuning{128.0f, 12, 6.5f, 4, 9.5f};

MatchPlayer* g_outfield[MATCH_PLAYERS];
int g_outfieldCount = 0;

void SetUpMatch() {
  SettingsStore* s = SettingsStore::Instance();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  benchkeys::Set(benchkeys::kFlight);
  FIELD_clearRecord();
  FIELD_init(3552.0f, 5520.0f, -1);
  BALL_clearState();
  BALL_init();
  BALL_buildTables();
  Lcg rng(54);
  g_outfieldCount = 0;
  for (int t = 0; t < 2; ++t) {
    MatchTeam& team = AI_teams[t];
    team = MatchTeam{};
    team.side = t;
    team.playerCount = TEAM_PLAYERS;
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      MatchPlayer& p = AI_players[t * TEAM_PLAYERS + i];
      p = MatchPlayer{};
      p.team = &team;
      p.task = 3;
      p.body = benchbodies::Body(t * TEAM_PLAYERS + i);
      const float at[3] = {rng.Range(-1500.0f, 1500.0f), 0.0f, rng.Range(-2400.0f, 2400.0f)};
      p.body->SetPosition(at);
      p.body->SetHeading(rng.Range(-0.5f, 0.5f));
      team.players[i] = &p;
      if (i > 0) g_outfield[g_outfieldCount++] = &p;
    }
  }
}

bool Predicted(int n, float* position, uint32_t* flags, void*) {
  return BALL_predictPositionAndTime(n, true, position, flags) != 0;
}

int Penalty(float a) { return a < 1.0f / 12 ? 5 : a < 1.0f / 6 ? 20 : a < 1.0f / 3 ? 45 : a < 5.0f / 12 ? 65 : 80; }

// Every player against every tick of the path (read once): the first tick
// each could and each surely reaches the ball, then those who could beat the first sure one,
// soonest first.
int Scan(int32_t* order) {
  // The path is read once.
  float path[181][3];
  int ticks = 0;
  for (int t = 1; t <= 180; ++t, ++ticks) {
    uint32_t flags = 0;
    if (!Predicted(t, path[t], &flags, nullptr) || (flags & 0x10) != 0) break;
  }
  int32_t best[MATCH_PLAYERS], worst[MATCH_PLAYERS];
  int32_t earliestWorst = 999;
  for (int i = 0; i < g_outfieldCount; ++i) {
    const PlayerBody* b = g_outfield[i]->body;
    best[i] = 2147483647, worst[i] = 999;
    for (int t = 1; t <= ticks; ++t) {
      const float* at = path[t];
      if (at[1] > kTuning.playableHeight) continue;
      const float dx = at[0] - b->GetPosition()[0], dz = at[2] - b->GetPosition()[2];
      const float d = MATH_sqrt(dx * dx + dz * dz);
      const float reach = std::max(0, t - kTuning.bestDelay) * kTuning.bestSpeed;
      if (best[i] == 2147483647 && d < reach) best[i] = t;
      const int u = Penalty(std::fabs(Animation::WrapTurn(MATH_atan2rev(dx, dz) - b->GetHeading())));
      if (d < std::max(0, t - u) * kTuning.worstSpeed) {
        worst[i] = t;
        break;
      }
    }
    earliestWorst = std::min(earliestWorst, worst[i]);
  }
  int n = 0;
  for (int i = 0; i < g_outfieldCount; ++i)
    if (best[i] < earliestWorst) order[n++] = i;
  std::sort(order, order + n, [&](int a, int b) { return best[a] != best[b] ? best[a] < best[b] : worst[a] < worst[b]; });
  return n;
}

void Launch(int r) {
  BALL_state.position[0] = -400.0f + 25.0f * r, BALL_state.position[1] = 0, BALL_state.position[2] = -600;
  const bool lofted = r % 2 == 0;
  BALL_launch(0.5f + 0.03f * r, lofted ? 6.0f : 0.0f, lofted ? 14.0f : 20.0f, 0.0f, 0.0f, 0, -2.0f);
  BALL_simulateFlight(&BALL_state, &BALL_state.prediction, BALL_RING);
}

void BM_BallRace(benchmark::State& state) {
  SetUpMatch();
  static BallRace race;
  double raceTime = 0, scanTime = 0;
  int listed = 0;
  for (auto _ : state) {
    for (int r = 0; r < kReps; ++r) {
      Launch(r);
      const auto a = Clock::now();
      BALLRACE_evaluate(&race, kTuning, Predicted, nullptr, g_outfield, g_outfieldCount, 0);
      const auto b = Clock::now();
      int32_t order[MATCH_PLAYERS];
      const int n = Scan(order);
      const auto c = Clock::now();
      benchmark::DoNotOptimize(order);
      listed += race.count + n;
      raceTime += std::chrono::duration<double>(b - a).count();
      scanTime += std::chrono::duration<double>(c - b).count();
    }
  }
  benchmark::DoNotOptimize(listed);
  const double ratio = raceTime / scanTime;
  state.counters["race_vs_scan"] = ratio;
  benchsummary::Record("ball race / per-tick scan", ratio, 0.5);
}
BENCHMARK(BM_BallRace)->Unit(benchmark::kMicrosecond);

}  // namespace
