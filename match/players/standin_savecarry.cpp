/*
 * Follows a planned save from tick to tick through the keeper's record: a call either steers him
 * toward the contact and returns true, or settles the plan and returns false. The plan is cleared
 * before its outcome is applied, so one plan counts at most one save.
 */
#include "match/players/standin_savecarry.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/standin_ballcore.h"
#include "match/core/standin_calls.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"

namespace {

constexpr float kTakeDistance = 40.0f;
constexpr int kParryTicks = 25;

void Parry(MatchPlayer* keeper) {
  const float* ball = BALL_state.position;
  const float side = ball[0] < 0.0f ? -1.0f : 1.0f;
  // Out toward the touch line, wide of his post and in front of his goal.
  const float out = keeper->team && keeper->team->attackDir == 1 ? -1.0f : 1.0f;
  // With attackDir 1, a ball at x -50, z 1000 is aimed at x -(halfGoalWidth + 360), z 760. A ball
  // at x 0 goes to the positive side.
  const float target[3] = {side * (FIELD_pitch.halfGoalWidth + 360.0f), 0.0f, ball[2] + out * 240.0f};
  BALL_releasePossession(keeper, false, false);
  BALL_kick(keeper, target, kParryTicks, 0.0f, 0, false, true);
  // Read after the kick, so that touchSerial holds the serial current once the parry is struck.
  keeper->touchSerial = BALL_state.kickSerial;
}

}  // namespace

bool GOALIE_carryOutPlannedSave(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  if (!r.savePlanned) return false;
  // An owner voids the plan too, as the ball is no longer loose.
  if (r.planKickSerial != BALL_state.kickSerial || BALL_state.owner) {
    r.savePlanned = 0;
    return false;
  }
  STANDINCALLS_note("GOALIE_carryOutPlannedSave");
  // His body lets the planned ball come to him, as a committed reception does.
  keeper->touchSerial = BALL_state.kickSerial;
  // He walks to the spot on the ground below the contact, while the reach test below measures to
  // the contact point at its full height.
  const float ground[3] = {r.contactPoint[0], 0.0f, r.contactPoint[2]};
  PLAYER_moveTo(keeper, ground);
  const bool reached = std::sqrt(MATH_distanceSquared3D(BALL_state.position, r.contactPoint)) < kTakeDistance;
  if (!reached && AI_getCurrentTick() < r.actionTick) return true;
  r.savePlanned = 0;
  // If the contact tick comes with the ball still 40 or more from the contact point, the plan ends
  // with no save counted and the ball untouched.
  if (r.contactKind == GOALIE_NO_CHANCE || !reached) return false;
  if (keeper->team) ++STATS_block.teams[keeper->team->side & 1].saves;
  if (keeper->statsRow) ++keeper->statsRow->saves;
  if (r.contactKind == GOALIE_CATCH) {
    BALL_takePossession(keeper, true);
  } else {
    Parry(keeper);
  }
  return false;
}
