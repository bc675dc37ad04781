/*
 * Turns a player's position and the last judged shot into flag bits, and weighs his distance to
 * the ball against that of an opponent's pending touch point.
 */
#include "match/core/touchsituation.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/core/shotthreat.h"
#include "match/players/passaction.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"

namespace {

constexpr int32_t kPositionFlags[4] = {0, TOUCHF_NEAR_GOAL, TOUCHF_FAR_OR_WIDE, TOUCHF_OPEN};
constexpr int32_t kShotFlags[4] = {0, TOUCHF_SHOT_ON, TOUCHF_SHOT_EVENT, TOUCHF_SHOT_WIDE};

}  // namespace

int CPU_classifyPositionToGoal(const MatchPlayer* player) {
  float goal[3];
  CPU_getAttackedGoal(player, goal);
  const float* at = player->body->GetPosition();
  const float b = MATH_distanceXZ(at, goal);
  const float x = std::fabs(at[0] - goal[0]);
  const float z = std::fabs(at[2] - goal[2]);
  // At x 900 and z 200, b is about 922 and 900 > 600, so the position counts as wide.
  if (b > 2000.0f || (b > 800.0f && x > 3.0f * z)) return 2;
  if (b < 1000.0f && x < z) return 1;
  // Asked last, so an open heading never overrides class 2 or 1.
  if (PASS_getHeadingOpenness(player, PLAYER_getHeadingTo(player, goal)) > 0.5f) return 3;
  return 0;
}

void CPU_getTouchSituationFlags(int32_t* flags, const MatchPlayer* player) {
  *flags |= kPositionFlags[CPU_classifyPositionToGoal(player)];
  const int shot = CPU_getShotClass();
  // Classes outside 1 to 3 add no flag, yet are cleared below too.
  if (shot > 0 && shot < 4) *flags |= kShotFlags[shot];
  CPU_clearShotClass();
}

bool CPU_isOpponentTouchFirst(const MatchPlayer* player, float limit) {
  // A slow ball answers true before any pending touch is read.
  if (BALL_state.horizontalSpeed <= limit) return true;
  MatchPlayer* who = nullptr;
  float at[3];
  if (!CONTACT_getPendingTouch(&who, nullptr, at) || !who || who->team == player->team) return false;
  return MATH_distanceXZ(at, BALL_state.position) <
         MATH_distanceXZ(player->body->GetPosition(), BALL_state.position);
}
