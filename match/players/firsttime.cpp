/*
 * Answers the questions that come before a first-time kick: how far the body must twist, whether
 * the touch still counts as first time, whether a header fits, and whether a defender should hook
 * the ball clear. Headings are in turns, and differences are wrapped before they are compared. The
 * clearance start predicts the ball, applies the clearing rule, aims at a touch line and hands the
 * result to the kick code. Reception scratch is read only for a player in a receiving task.
 */
#include "match/players/firsttime.h"

#include <cmath>
#include <cstdint>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/clearance.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/pressure.h"
#include "match/players/receivescratch.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"
#include "platform/math.h"

namespace {

// Both twist limits are fractions of a turn: 130 / 360 and 55 / 360.
constexpr float kTwistBack = 0.36111113f;  // 130 degrees
constexpr float kTwistSide = 0.15277778f;  // 55 degrees
constexpr float kHeaderSpread = 0.5027778f;
constexpr float kFirstTimeHeight = 9.6f;
constexpr float kFirstTimeReach = 96.0f;

// The clearance rule's bands: beside the posts, then along the pitch from
// the goal line (a human side's defenders clear from a tighter zone).
constexpr float kClearBesidePostsHuman = 240.0f, kClearBesidePostsCpu = 384.0f;
constexpr float kClearDepthHuman = 384.0f, kClearDepthCpu = 576.0f;
constexpr float kHeartBesidePosts = 144.0f;
constexpr float kHeartDepthHuman = 168.0f, kHeartDepthCpu = 240.0f;
constexpr float kHeartDepthHighBall = 48.0f;  // extra depth for a ball above 8
constexpr float kPressedDepthHuman = 288.0f, kPressedDepthCpu = 336.0f;
constexpr float kPressureNear = 0.01f, kPressureFar = 0.3f;

bool Receiving(const MatchPlayer* p) { return p->task == TASK_RECEIVE || p->task == TASK_TRAP; }
float Heading(const float* from, const float* to) { return MATH_atan2rev(to[0] - from[0], to[2] - from[2]); }
float BallTravelHeading() { return MATH_atan2rev(BALL_state.velocity[0], BALL_state.velocity[2]); }
bool HumanSide(const MatchPlayer* p) { return p->team && p->team->humanControllers > 0; }
// A player without a team is treated like one whose attackDir is 0, so his goal line is the
// negative one.
float OwnGoalLineZ(const MatchPlayer* p) {
  return p->team && p->team->attackDir ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}

}  // namespace

int TRAP_classifyTurnBetween(float bodyHeading, float targetHeading) {
  // Body minus target, so a target at the larger heading gives a negative result. Body 0.1 and
  // target 0.3 give -0.2, which lies between the two limits and returns 2.
  const float y = Animation::WrapTurn(bodyHeading - targetHeading);
  if (std::fabs(y) > kTwistBack) return 1;
  if (std::fabs(y) <= kTwistSide) return 0;
  return y >= 0.0f ? 3 : 2;
}

int TRAP_classifyTurn(const MatchPlayer* player) {
  return TRAP_classifyTurnBetween(player->body->GetHeading(), player->body->GetTargetHeading());
}

bool RECEIVE_isFirstTimePlay(const MatchPlayer* player) {
  if (!Receiving(player)) return false;
  const int32_t touches = RECEIVE_scratch(player)->touchCount;
  if (touches == 0) return true;
  if (touches != 1) return false;
  // After one touch, either height or distance is enough: a ball 5 high and 100 away still counts,
  // one 5 high and 50 away does not.
  return BALL_state.position[1] >= kFirstTimeHeight ||
         MATH_distanceXZ(BALL_state.position, player->body->GetPosition()) > kFirstTimeReach;
}

bool FIRSTTIME_headerAllowedFor(int twist, float speed, float targetHeading, float kickHeading,
                                float ballTravelHeading) {
  if (twist != 0 || speed < 3.0f) return true;
  const float d = Animation::WrapTurn(targetHeading - kickHeading);
  const float e = Animation::WrapTurn(targetHeading - (ballTravelHeading + 0.5f));
  // A difference of exactly zero counts with the positive side.
  if ((d < 0.0f) == (e < 0.0f)) return true;
  // With opposite signs the target lies between the two directions, so the sum is the angle across
  // it. Differences of 0.2 and -0.25 add up to 0.45 and pass; 0.3 and -0.3 add up to 0.6 and fail.
  return std::fabs(d) + std::fabs(e) <= kHeaderSpread;
}

bool FIRSTTIME_headerAllowed(const MatchPlayer* player, int twist) {
  // A player who is not receiving has no requested kick heading to read, so his body heading
  // stands in.
  const float kick = Receiving(player) ? RECEIVE_scratch(player)->kickHeading : player->body->GetHeading();
  return FIRSTTIME_headerAllowedFor(twist, player->body->speed, player->body->GetTargetHeading(), kick,
                                    BallTravelHeading());
}

bool RECEIVE_shouldClear(MatchPlayer* player, const float* point) {
  const bool human = HumanSide(player);
  float ball[3] = {point[0], point[1], point[2]};
  // The order matters: the landing point is considered only when there is no reserved touch, and a
  // negative event tick leaves the given point in place. The work is done on a copy, so the
  // caller's point never changes.
  if (!PLAYER_getReservedTouch(player, nullptr, ball) && BALL_state.position[1] > 80.0f &&
      BALL_getEventTick(0) >= 0) {
    const float* landing = BALL_getEventPosition(0);
    for (int i = 0; i < 3; ++i) ball[i] = landing[i];
  }
  const float x = std::fabs(ball[0]);
  const float posts = FIELD_pitch.halfGoalWidth;
  if (x > posts + (human ? kClearBesidePostsHuman : kClearBesidePostsCpu)) return false;
  const float goalZ = OwnGoalLineZ(player);
  const float depth = std::fabs(ball[2] - goalZ);
  if (depth > (human ? kClearDepthHuman : kClearDepthCpu)) return false;
  const bool heart = x < posts + kHeartBesidePosts;
  // For a human side the heart is 168 deep, or 216 when the judged ball height is above 8.
  const float heartDepth = (human ? kHeartDepthHuman : kHeartDepthCpu) + (ball[1] > 8.0f ? kHeartDepthHighBall : 0.0f);
  if (heart && depth < heartDepth) {
    const float goal[3] = {0.0f, 0.0f, goalZ};
    const float* at = player->body->GetPosition();
    // Facing is measured from the player: ball and goal centre must lie within a quarter turn of
    // each other. If they do not, the pressure tests below still decide.
    if (std::fabs(Animation::WrapTurn(Heading(at, ball) - Heading(at, goal))) <= 0.25f) return true;
  }
  const float pressure = PLAYER_getPressure(player, 1);
  // Closer in, slight pressure is enough. For a human side with a low ball in front of goal, depth
  // 250 needs more than 0.01, depth 350 needs more than 0.3, and beyond 384 the answer was already
  // no.
  if (heart && depth < (human ? kPressedDepthHuman : kPressedDepthCpu)) return pressure > kPressureNear;
  return pressure > kPressureFar;
}

void RECEIVE_getClearanceAim(const MatchPlayer* player, const float* ball, float* out) {
  // A ball exactly on the centre line goes to the positive side.
  out[0] = ball[0] < 0.0f ? -FIELD_pitch.halfWidth : FIELD_pitch.halfWidth;
  out[1] = 0.0f;
  out[2] = FIELD_pitch.defensiveThirdLines[player->team && player->team->attackDir ? 1 : 0];
}

bool RECEIVE_startClearance(MatchPlayer* player) {
  float ball[3];
  BALL_predictPosition(8, false, ball);
  const float reach = ball[1] > 96.0f ? 640.0f : 240.0f;
  if (MATH_distanceXZ(ball, player->body->GetPosition()) > reach) return false;
  if (player->positionIndex == 0) return false;
  // The rule may judge a reserved touch or a landing point instead, but the aim and heading below
  // still start from the predicted ball.
  if (!RECEIVE_shouldClear(player, ball)) return false;
  float aim[3];
  RECEIVE_getClearanceAim(player, ball, aim);
  const float heading = Heading(ball, aim);
  float target[3];
  int launch = 0;
  PASS_computeClearance(player, heading, target, &launch);
  // The clearance solves a launch speed; the long fallback a flight time.
  float value = static_cast<float>(launch);
  uint8_t isLaunchSpeed = 1;
  // Only a human side gets the long fallback; a CPU side keeps the computed target even beyond the
  // goal line.
  if (std::fabs(target[2]) > FIELD_pitch.halfLength && HumanSide(player)) {
    // A clearance that would leave over the goal line goes long instead.
    Animation::PointAtDistance(ball, 1600.0f, heading, target);
    target[1] = 0.0f;
    // The value now holds ticks instead of a launch speed, so the flag has to change with it or
    // the kick would misread the number.
    value = static_cast<float>(PASS_estimateLobTicks(ball, target));
    isLaunchSpeed = 0;
  }
  if (Receiving(player)) RECEIVE_scratch(player)->kickRequested = 0;
  PLAYER_startKick(player, target, value, 0.0f, nullptr, isLaunchSpeed, 0);
  // An owner's clearance is kicked at once; a receiver's is asked every tick
  // of the ball's approach and counted once for the kick he answers.
  FIRSTREQUEST_countClearance(player->playerId,
                              Receiving(player) ? RECEIVE_scratch(player)->kickSerial : BALL_state.kickSerial);
  return true;
}
