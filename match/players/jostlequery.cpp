// The jostle geometry other modules ask about: the shoulder test, behind and
// in front of a player, and the CPU's challenge decision.
#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/aiaccess.h"
#include "match/core/ballstate.h"
#include "match/core/offball.h"
#include "match/core/simrand.h"
#include "match/players/challengeclass.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/jostle.h"
#include "match/players/jostle_internal.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/ballcontact.h"
#include "platform/math.h"

using namespace jostle;

namespace {

constexpr float kSlowBall = 1.0f;
constexpr float kSlowOwner = 4.0f;
constexpr float kTargetTurn = 1.0f / 12.0f;
constexpr float kHurryExtra = 1.0f / 72.0f;
constexpr float kQuarterTurn = 0.25f;
constexpr float kBehindPlayerSpeed = 4.0f;
constexpr float kFrontTurn = 0.06111111f;
constexpr float kFrontDistance = 80.0f;

// The ball's ground movement over the last tick: its velocity in flight.
// A ball at its owner's feet is placed with him tick by tick, each time as
// a flight at rest, so between two placements its own movement reads 0: it
// goes at his speed.
float BallGroundSpeed() {
  const BallState& b = BALL_state;
  const float moved = MATH_distanceXZ(b.previousPosition, b.position);
  if ((b.flags & BALLF_AT_FEET) && b.owner && b.owner->body && b.owner->body->speed > moved) return b.owner->body->speed;
  return moved;
}

// The ball point of the shoulder test: the intended receiver when the ball
// has an owner and a receiver, else the pending touch at height 0, else the
// ball.
void BallPoint(float* out) {
  if (BALL_state.owner && BALL_state.intendedReceiver && BALL_state.intendedReceiver->body) {
    const float* p = BALL_state.intendedReceiver->body->GetPosition();
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
    return;
  }
  MatchPlayer* pending = nullptr;
  if (CONTACT_getPendingTouch(&pending, nullptr, out)) {
    out[1] = 0.0f;
    return;
  }
  out[0] = BALL_state.position[0], out[1] = BALL_state.position[1], out[2] = BALL_state.position[2];
}

}  // namespace

bool JOSTLE_canShoulder(MatchPlayer* player, MatchPlayer* owner, bool hurry, float turn) {
  if (!owner || !owner->body || !player->body) return false;
  const float* at = player->body->GetPosition();
  const float* his = owner->body->GetPosition();
  if (BallGroundSpeed() <= kSlowBall || MATH_distanceXZ(at, his) > JOSTLE_REACH_DISTANCE || owner->body->speed < kSlowOwner)
    return false;
  if (std::fabs(Animation::WrapTurn(player->body->GetTargetHeading() - owner->body->GetTargetHeading())) >
      kTargetTurn)
    return false;
  // The duel's lean widens the tolerance as it is (not wrapped: a fresh
  // duel's 0.375 would wrap 0.75 to a quarter turn, narrower than the back
  // of the shoulder where the charge puts the duellist).
  const float p = std::fabs(JOSTLE_SHOULDER_TURN + (hurry ? kHurryExtra : 0.0f) + turn);
  const float toOwner = Heading(at, his);
  if (player->controller) {
    if (player->controller->stickMagnitude <= 0.0f) return true;
    return std::fabs(Animation::WrapTurn(player->controller->stickHeading - toOwner)) < p;
  }
  float ball[3];
  BallPoint(ball);
  const float ownerToMe = Heading(his, at);
  if (std::fabs(Animation::WrapTurn(ownerToMe - Heading(his, ball))) < p) return true;
  float goal[3], r[3];
  OwnGoalCentre(player, goal);
  Animation::PointAtDistance(ball, JOSTLE_POINT_DISTANCE, Heading(ball, goal), r);
  return std::fabs(Animation::WrapTurn(Heading(at, r) - toOwner)) <= p;
}

namespace {

// The behind test with the player's and the ball's speeds given.
bool BehindAt(MatchPlayer* player, MatchPlayer* owner, float playerSpeed, float ballSpeed) {
  const float* at = player->body->GetPosition();
  if (playerSpeed > kBehindPlayerSpeed || ballSpeed > kSlowBall ||
      MATH_distanceXZ(at, owner->body->GetPosition()) > JOSTLE_REACH_DISTANCE)
    return false;
  const float ownerToMe = Heading(owner->body->GetPosition(), at);
  if (std::fabs(Animation::WrapTurn(ownerToMe - owner->body->GetHeading())) < kQuarterTurn) return false;
  if (player->controller) {
    const float toOwner = Heading(at, owner->body->GetPosition());
    return player->controller->stickMagnitude > 0.0f &&
           std::fabs(Animation::WrapTurn(player->controller->stickHeading - toOwner)) < kQuarterTurn;
  }
  return true;
}

}  // namespace

bool JOSTLE_isBehindOwner(MatchPlayer* player, MatchPlayer* owner) {
  if (!owner || !owner->body || !player || !player->body) return false;
  return BehindAt(player, owner, player->body->speed, BALL_getSpeed());
}

bool JOSTLE_isBehindDribbler(MatchPlayer* player, MatchPlayer* owner) {
  if (!owner || !owner->body || !player || !player->body) return false;
  const float* run = owner->body->GetFacingVector();
  const float* mine = player->body->GetFacingVector();
  const float* ball = BALL_state.velocity;
  const float mx = mine[0] - run[0], mz = mine[2] - run[2];
  const float bx = ball[0] - run[0], bz = ball[2] - run[2];
  return BehindAt(player, owner, MATH_sqrt(mx * mx + mz * mz),
                  MATH_sqrt(bx * bx + ball[1] * ball[1] + bz * bz));
}

bool JOSTLE_isInFrontOf(MatchPlayer* player, MatchPlayer* other) {
  if (!player || !other || !player->body || !other->body) return false;
  const float* at = player->body->GetPosition();
  const float* his = other->body->GetPosition();
  const float toOther = Heading(at, his);
  if (std::fabs(Animation::WrapTurn(toOther - Heading(at, BALL_state.position))) >= kFrontTurn) return false;
  if (AI_approxDistance(his[0] - at[0], his[2] - at[2]) >= kFrontDistance) return false;
  return MATH_distanceXZ(his, BALL_state.position) < MATH_distanceXZ(at, BALL_state.position);
}

bool CPU_shouldChallenge(MatchPlayer* player, MatchPlayer* opponent, bool checkHuman) {
  return PLAYER_rollChallenge(player, opponent, checkHuman);
}
