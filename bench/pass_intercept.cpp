// The pass targeting's cost against the ball's own prediction, in one run:
// both leading-pass solvers (ground and through) against 11 opponents, and
// PASS_findPlayerIntercept for all 22 players, each timed against one
// 480-step BALL_simulateFlight of a lofted pass. The counters are the time
// ratios: how many full flight predictions one call (one solve, or the 22
// intercepts) costs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "anim/body.h"
#include "match/core/ballflight.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/players/intercept.h"
#include "match/players/leadpass.h"
#include "match/players/playerquery.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"
#include "flightkeys.h"
#include "lcg.h"
#include "summary.h"
#include "bench/placed_bodies.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReps = 32;

// The pass-targeting tuning the calls read, besides the flight's.
constexpr benchkeys::Key kKeys[] = {
    {"SMARTPASS_LEADING_DIST_LV0", 5},    {"SMARTPASS_LEADING_DIST_LV1", 10},   {"SMARTPASS_LEADING_DIST_LV2", 15},
    {"THROUGHPASS_LEADING_DIST_LV0", 15}, {"THROUGHPASS_LEADING_DIST_LV1", 25}, {"THROUGHPASS_LEADING_DIST_LV2", 35},
    {"ATTRIBUTE_EX", 80},                 {"ATTRIBUTE_GOOD", 60},               {"ATTRIBUTE_AVG", 40},
};


void SetUpMatch() {
  SettingsStore* s = SettingsStore::Instance();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  benchkeys::Set(benchkeys::kFlight);
  benchkeys::Set(kKeys);
  PLAYER_thresholds = AttributeThresholds{80, 60, 40};
  FIELD_clearRecord();
  FIELD_init(3552.0f, 5520.0f, -1);
  BALL_clearState();
  BALL_init();
  BALL_buildTables();
  Lcg rng(38);
  for (int t = 0; t < 2; ++t) {
    MatchTeam& team = AI_teams[t];
    team = MatchTeam{};
    team.side = t;
    team.attackDir = t;
    team.opponent = &AI_teams[1 - t];
    team.playerCount = TEAM_PLAYERS;
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      MatchPlayer& p = AI_players[t * TEAM_PLAYERS + i];
      p = MatchPlayer{};
      p.lineupIndex = i;
      p.playerId = 1000 * (t + 1) + i;
      p.positionIndex = i == 0 ? 0 : i < 5 ? 2 : i < 9 ? 12 : 27;
      p.team = &team;
      p.task = 3;
      p.energy = 1.0f;
      p.body = benchbodies::Body(t * TEAM_PLAYERS + i);
      const float at[3] = {rng.Range(-1500.0f, 1500.0f), 0.0f, rng.Range(-2400.0f, 2400.0f)};
      p.body->SetPosition(at);
      p.body->speed = rng.Range(0.0f, 7.0f);
      p.body->SetHeading(p.body->facingRequest = rng.Range(-0.5f, 0.5f));
      p.body->topSpeed = 9.0f;
      team.players[i] = &p;
      MatchSetupPlayer& e = MatchSetup::Instance()->teams[t].players[i];
      e.playerId = p.playerId;
      e.position = i;
      for (uint8_t& a : e.attributes) a = 70;
    }
    team.goalkeeper = team.players[0];
  }
}

// One lofted pass: the launch alone, then the 480 steps of its prediction.
double Flight(float vx) {
  BALL_state.position[0] = 0, BALL_state.position[1] = 0, BALL_state.position[2] = -600;
  BALL_launch(vx, 6.0f, 14.0f, 0.02f, 0.1f, 0, -2.0f);
  const auto a = Clock::now();
  BALL_simulateFlight(&BALL_state, &BALL_state.prediction, BALL_RING);
  return std::chrono::duration<double>(Clock::now() - a).count();
}

void BM_PassTargeting(benchmark::State& state) {
  SetUpMatch();
  MatchPlayer* passer = AI_teams[0].players[5];
  double flightTime = 0, solveTime = 0, interceptTime = 0;
  int solves = 0;
  for (auto _ : state) {
    for (int r = 0; r < kReps; ++r) {
      flightTime += Flight(1.0f + r * 0.05f);  // leaves the ring full for the calls below
      const auto a = Clock::now();
      for (int k = 6; k <= 10; ++k) {
        float target[3];
        int32_t ticks;
        bool spoiled;
        PASS_computeLeadingPass(passer, AI_teams[0].players[k], target, &ticks, false, &spoiled);
        PASS_computeThroughPassTarget(passer, AI_teams[0].players[k], target, &ticks, &spoiled);
        benchmark::DoNotOptimize(target);
      }
      const auto b = Clock::now();
      for (MatchPlayer& p : AI_players) {
        float at[3], tick, reach;
        PASS_findPlayerIntercept(&p, 9.0f, 80.0f, at, &tick, &reach, false);
        benchmark::DoNotOptimize(tick);
      }
      const auto c = Clock::now();
      solveTime += std::chrono::duration<double>(b - a).count();
      interceptTime += std::chrono::duration<double>(c - b).count();
      solves += 5;
    }
  }
  const double flights = static_cast<double>(state.iterations()) * kReps;
  const double oneFlight = flightTime / flights;
  // One ground solve plus one through solve, and the 22 intercepts, in flights.
  const double solvers = solveTime / solves / oneFlight;
  const double intercepts = interceptTime / flights / oneFlight;
  state.counters["solvers_vs_flight"] = solvers;
  state.counters["intercepts22_vs_flight"] = intercepts;
  benchsummary::Record("pass solvers (ground + through) / 480-tick flight", solvers, 10.0);
  benchsummary::Record("22 player intercepts / 480-tick flight", intercepts, 10.0);
}
BENCHMARK(BM_PassTargeting)->Unit(benchmark::kMicrosecond);

}  // namespace
