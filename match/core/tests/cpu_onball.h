// The CPU decision tests' player on the ball: placed with the ball at his
// feet, owning it since tick 0, and the situation analysed for him.
#pragma once

#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/players/tests/pass_fixture.h"

namespace cputest {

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
