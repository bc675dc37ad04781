/*
 * Judges a save by finding the tick at which the ball crosses, predicting the ball's position then
 * and testing that point against the keeper's reach.
 */
#include "match/core/standin_shotthreat.h"

#include "match/core/ballpredict.h"
#include "match/core/standin_calls.h"
#include "match/players/saveplan.h"

bool CPU_evaluateShotThreat(MatchPlayer* keeper, float* p, int32_t* threat, float, float) {
  STANDINCALLS_note("CPU_evaluateShotThreat");
  *threat = 50;
  float speed = 0.0f;
  int32_t tick = 0;
  // Without a crossing p stays unwritten, though the threat is already set.
  if (!GOALIE_estimateBallCrossing(keeper, &speed, &tick)) return false;
  BALL_predictPosition(tick, true, p);
  return !GOALIE_isOutOfReach(keeper, p, tick);
}
