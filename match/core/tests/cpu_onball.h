// The CPU decision tests' stage and player on the ball. The stage stands
// both teams in rows deep in team 0's half and installs cleared option
// values and tactics, which each test fills; the player on the ball is
// placed with the ball at his feet, owning it since tick 0, and the
// situation analysed for him.
#pragma once

#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/matchstate.h"
#include "match/core/tactics.h"
#include "match/core/teamtactics.h"
#include "match/players/tests/pass_fixture.h"

namespace cputest {

class OnBallStage : public passtest::PassTest {
 protected:
  void SetUp() override {
    passtest::PassTest::SetUp();
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Stand(P(t, i), -1500.0f + 300.0f * i, t == 0 ? -2000.0f : -2400.0f);
    g_values = OptionValues{};
    g_values.values[0] = 1000;  // MAX
    g_tactics = TeamTactics{};
    TACTICS_records.currentOptionValues = &g_values;
    TACTICS_records.currentTactics = &g_tactics;
    CPU_episode = CpuEpisode{};
    AI_clock.matchTick = 1000;
  }
  void TearDown() override {
    TACTICS_records.currentOptionValues = nullptr;
    TACTICS_records.currentTactics = nullptr;
    passtest::PassTest::TearDown();
  }
  static inline OptionValues g_values;
  static inline TeamTactics g_tactics;
};

inline MatchPlayer* OnBall(MatchPlayer* p, float x, float z) {
  passtest::PassTest::Stand(p, x, z);
  const float at[3] = {x, 0.0f, z};
  BALL_place(at, false);
  BALL_takePossession(p, true);
  BALL_state.possessionChangeTick = 0;
  BALL_resetExpectedCache();
  CPU_analyseSituation(p);
  return p;
}

}  // namespace cputest
