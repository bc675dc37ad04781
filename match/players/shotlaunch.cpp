// The shot's launch at its contact frame: post aim, curl, the three flight
// solvers, then the kick and what follows it (the goalkeeper's alert, the
// prediction, the statistics).
#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/shot.h"
#include "match/players/shotinternal.h"
#include "match/core/shotalert.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

// Unscaled curl. SHOT_getCurl takes its sign from flag 0x20 or 0x40 and its size from the flags,
// the stick and the accuracy grade.
constexpr float kCurlBase = 0.045318604f;
constexpr int kAlertDriven = 8;
constexpr int kAlertShot = 4;

float Abs(float v) { return v < 0.0f ? -v : v; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// (a / b) for the window's fractions; an empty or inverted span gives 0, so
// no roll makes a NaN out of a degenerate window.
float Frac(float a, float b) { return b > 0.0f ? a / b : 0.0f; }

// Velocity of that speed along the heading at the elevation (turns).
void Along(float speed, float heading, float elevation, float* v) {
  // The planar part shrinks by the cosine of the elevation, so the vector's length stays at speed
  // whatever the angle.
  const float ce = MATH_cosrev(elevation);
  v[0] = speed * MATH_sinrev(heading) * ce;
  v[1] = speed * MATH_sinrev(elevation);
  v[2] = speed * MATH_cosrev(heading) * ce;
}

// The flight keys, not the ball's current values: an override of an
// earlier shot may still be in them.
void Override(float xzScale, float gravityScale) {
  SettingsStore* s = SettingsStore::Instance();
  BALL_overrideFlight(s->GetFloat("BALL_AIR_RESISTANCE_Y"), s->GetFloat("BALL_AIR_RESISTANCE_XZ") * xzScale,
                      s->GetFloat("BALL_GRAVITY") * gravityScale);
}

float VerticalLimit() { return BALL_state.maxKickVelocityY; }

// A solver's velocity that came out non-finite (degenerate keys) becomes a
// still ball rather than a NaN flight.
void KeepFinite(float* v) {
  // One bad component clears all three, since a half-valid vector would send the ball off along a
  // heading no solver chose.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i])) v[0] = v[1] = v[2] = 0.0f;
}

// Set by the driven and normal solvers, which scale the flight; the placed one leaves it false.
// SHOT_launch clears it before choosing a solver, then uses it to end the override and as its
// result.
bool g_override;

// The branch the solver took and what it chose, for the launch's note.
ShotBranch g_branch;
// g_targetY holds a height for this shot only while g_toPoint is true; Note writes 0 in its place
// otherwise.
float g_speed, g_targetY;
bool g_toPoint;

void Chose(ShotBranch branch, float speed) {
  g_branch = branch;
  g_speed = speed;
  g_toPoint = false;
}

// Chose has to come first, because it clears g_toPoint.
void ChoseTarget(ShotBranch branch, float speed, float targetY) {
  Chose(branch, speed);
  g_toPoint = true;
  g_targetY = targetY;
}

}  // namespace

ShotLaunchNote SHOT_lastLaunch;

namespace {

// Runs after the kick, as it copies the new kick serial and the ball's velocity, and before
// SHOT_launch drops the shooter, whose goal gives the target's z.
void Note(bool forced, float curl) {
  const ShotState& s = SHOT_state;
  ShotLaunchNote& n = SHOT_lastLaunch;
  ++n.launches;
  n.serial = BALL_state.kickSerial;
  n.branch = g_branch;
  n.kickKind = s.kickKind;
  n.forced = forced ? 1 : 0;
  n.toPoint = g_toPoint ? 1 : 0;
  n.roll = s.roll;
  n.windowLow = s.windowLow;
  n.windowHigh = s.windowHigh;
  n.speed = g_speed;
  n.aimHeading = s.aimHeading;
  n.target[0] = s.goalLineX;
  n.target[1] = g_toPoint ? g_targetY : 0.0f;
  n.target[2] = SHOT_attackedGoalZ(s.shooter);
  for (int i = 0; i < 3; ++i) {
    n.from[i] = BALL_state.position[i];
    n.velocity[i] = BALL_state.velocity[i];
  }
  n.curl = curl;
}

}  // namespace

// May move the aim from inside the goal to just beyond the post on the same side. With grade 0,
// pressure plus angle factor 0.4 and distance 1000, c is 10 + 15 = 25 and the margin 64, so a draw
// of 25 or less puts the aim 25 x 0.64 + 64 = 80 outside the post.
bool SHOT_rollPostAim(int flags, float roll) {
  ShotState& s = SHOT_state;
  const float hgw = FIELD_pitch.halfGoalWidth;
  if (Abs(s.goalLineX) > hgw) return false;
  struct Row {
    float weight, limit;
  };
  static constexpr Row kRows[4] = {{25, 896}, {20, 1056}, {15, 1216}, {10, 1376}};
  float c = 0.0f, margin = 16.0f;
  if (s.accuracyGrade >= 0 && s.accuracyGrade <= 3) {
    const Row& r = kRows[s.accuracyGrade];
    c = (s.pressure + s.angleFactor) * r.weight;
    if (s.distance > r.limit) {
      c += 15.0f;
      margin = 64.0f;
    }
  }
  if (!(flags & 4) && (flags & 8) && BALL_state.position[1] > 16.0f) c += 5.0f;
  // Drawn before distance and roll are tested, so a shot that fails those tests still uses up one
  // number; moving the draw would shift the results of later ones.
  const float draw = static_cast<float>(SIMRAND_range(0, 100));
  if (!(draw <= c && s.distance > 640.0f && roll <= s.windowHigh)) return false;
  const float side = s.goalLineX < 0.0f ? -1.0f : s.goalLineX > 0.0f ? 1.0f : 0.0f;
  s.goalLineX = side * (hgw + c * 0.64f + margin);
  // The heading must follow the moved aim: some solver branches fly along aimHeading, others solve
  // to goalLineX.
  s.aimHeading = Animation::WrapTurn(
      MATH_atan2rev(s.goalLineX - BALL_state.position[0], SHOT_attackedGoalZ(s.shooter) - BALL_state.position[2]));
  return true;
}

// Tells whether the curl's sign suits the foot. Flag 0x10 inverts the preferred-side test and 0x80
// swaps the accepted sign: with both clear and a preferred side of 1, s is false and a positive
// curl passes while a negative one does not.
bool SHOT_isCurlFootSide(int flags, float curl) {
  const int preferred = SHOT_preferredSide(SHOT_state.shooter);
  const bool s = (flags & 0x10) ? preferred != 0 : preferred == 0;
  const bool outside = (flags & 0x80) != 0;
  if (curl > 0.0f) return s == outside;
  if (curl < 0.0f) return s != outside;
  return false;
}

// Full curl needs flag 0x10 without 0x80. A forced shot with the stick magnitude at 1 and grade 3
// then gets 0.0453 x 1.1 x 1.25, about 0.062; an unforced one gets 0.6 of the base.
float SHOT_getCurl(float speed, int flags, bool forced) {
  const ShotState& s = SHOT_state;
  const float goalZ = SHOT_attackedGoalZ(s.shooter);
  const float dx = s.goalLineX - BALL_state.position[0], dz = goalZ - BALL_state.position[2];
  if (MATH_sqrt(dx * dx + dz * dz) < 576.0f || speed < 24.0f) return 0.0f;
  float curl = (flags & 0x20) ? kCurlBase : (flags & 0x40) ? -kCurlBase : 0.0f;
  if ((flags & 0x80) || !(flags & 0x10)) curl *= 0.66f;
  if (forced) {
    curl *= (1.0f - s.stickMagnitude) * 0.3f + 1.1f;
    curl *= s.accuracyGrade == 2 ? 1.1f : s.accuracyGrade == 3 ? 1.25f : 0.95f;
  } else {
    curl *= 0.6f;
  }
  return SHOT_isCurlFootSide(flags, curl) ? curl : 0.0f;
}

void SHOT_solveDriven(float roll, float heading, float* v) {
  const ShotState& s = SHOT_state;
  Override(0.3f, 1.0f);
  g_override = true;
  const float ball = BALL_getSpeed();
  // The gain falls as the ball gets faster: at ball speed 20 it is 0.2, and with the ball already
  // travelling along the heading (o = -0.125) and no run-up the shot leaves at 20 x 1.075 = 21.5.
  const float g = Clamp(1.1f - 0.045f * ball, -0.3f, 0.66f);
  const float o = Abs(Animation::WrapTurn(BALL_state.travelHeading - heading)) * 0.5f - 0.125f;
  const float m = s.runUpSpeed > 5.0f ? s.runUpSpeed * 0.11111111f * 0.2f : 0.0f;
  const float speed = Clamp(ball * (1.0f + g + o + m), 16.0f, 27.0f);
  Chose(SHOTBRANCH_DRIVEN, speed);
  float e;
  // In degrees, a roll below the window rises from -30 to 0, one inside it from 0 to 10, and one
  // above it from 15 to 25.
  if (roll < s.windowLow)
    e = Frac(roll, s.windowLow) / 12.0f - 1.0f / 12.0f;
  else if (roll <= s.windowHigh)
    e = Frac(roll - s.windowLow, s.windowHigh - s.windowLow) / 36.0f;
  else
    e = Frac(roll - s.windowHigh, 1.0f - s.windowHigh) / 36.0f + 1.0f / 24.0f;
  Along(speed, heading, e, v);
}

void SHOT_solvePlaced(float, float roll, float heading, float* v) {
  const ShotState& s = SHOT_state;
  const float goalZ = SHOT_attackedGoalZ(s.shooter);
  if (roll < s.windowLow) {
    Chose(SHOTBRANCH_PLACED_LOW, 21.0f);
    return Along(21.0f, heading, Frac(roll, s.windowLow) / 36.0f + 1.0f / 24.0f, v);
  }
  if (roll <= s.windowHigh) {
    // Over the goalkeeper: a lob that lands beyond him.
    float keeperToGoal;
    const float d1 = SHOT_keeperDistance(&keeperToGoal);
    // The factor on keeperToGoal falls from 2 close in to 0.75 at 1280 and beyond. At distance
    // 1024 it is 1, so a goalkeeper 700 away and 200 off his line gives a reach of 900. Without a
    // goalkeeper the reach is the distance to goal.
    const float reach = (2.0f - std::fmin(s.distance, 1280.0f) / 1024.0f) * keeperToGoal + d1;
    float target[3];
    Animation::PointAtDistance(s.origin, reach, heading, target);
    target[1] = 0.0f;
    Chose(SHOTBRANCH_PLACED_LOB, 25.0f);
    BALL_solveLob(BALL_state.position, target, 0.0f, Clamp(0.6f * d1, 64.0f, 192.0f), false, 25.0f,
                  VerticalLimit(), v);
    return;
  }
  if (s.distance >= 1280.0f) {
    Chose(SHOTBRANCH_PLACED_HIGH_FAR, 27.0f);
    return Along(27.0f, heading, static_cast<float>(SIMRAND_range(0, 5)) / 360.0f + 1.0f / 12.0f, v);
  }
  // f runs from 1 at the goal to 0 at 1280. At 640 it is 0.5, which gives a speed of 22 and a
  // target height between 152 and 232.
  const float f = 1.0f - s.distance * 0.00078125f;
  const float to[3] = {s.goalLineX, Frac(roll - s.windowHigh, 1.0f - s.windowHigh) * 80.0f + 192.0f - 80.0f * f,
                       goalZ};
  ChoseTarget(SHOTBRANCH_PLACED_HIGH, 26.0f - 8.0f * f, to[1]);
  BALL_solveLaunch(BALL_state.position, to, 0.0f, 26.0f - 8.0f * f, VerticalLimit(), v);
}

void SHOT_solveNormal(float speed, float curl, float roll, float heading, int flags, bool forced, float* v) {
  const ShotState& s = SHOT_state;
  // q, the gravity scale, falls from 0.8 at speed 20 to 0.5 at 36. The two lines below replace
  // both scales, and the later one wins when both apply.
  float r = 0.4f, q = 0.8f - (Clamp(speed, 20.0f, 36.0f) - 20.0f) * 0.01875f;
  if (forced) r = 0.5f, q = 0.6f;
  if ((flags & 8) && BALL_state.position[1] > 16.0f) r = 0.6f, q = 0.8f;
  Override(r, q);
  g_override = true;
  const float goalZ = SHOT_attackedGoalZ(s.shooter);
  const MathVec3 ball = {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]};
  // Within 224 of the goal mouth the low branch is taken whatever the roll, so the window matters
  // only from further out.
  if (roll < s.windowLow || FIELD_distanceToGoalMouth(ball) < 224.0f) {
    float e = 0.0f;
    if (s.distance > 960.0f) e = SHOT_degreesToTurns(static_cast<float>(SIMRAND_range(3, 6)));
    Chose(SHOTBRANCH_NORMAL_LOW, speed);
    return Along(speed, heading, e, v);
  }
  if (roll >= s.windowHigh) {
    if (s.distance >= 1840.0f) {
      Chose(SHOTBRANCH_NORMAL_HIGH_FAR, speed);
      return Along(speed, heading, SHOT_degreesToTurns(static_cast<float>(SIMRAND_range(10, 16))), v);
    }
    const float r2 = static_cast<float>(SIMRAND_range(50, 100));
    const bool close = s.distance < 448.0f || forced;
    float h = close ? 96.0f : 128.0f;
    if (s.elite) h = 64.0f;
    if (roll > 0.95f) h += r2 * 0.64f;
    // Close or forced shots ignore h and land between 176 and 192. Otherwise the roll's place
    // above the window decides: window top 0.6, roll 0.8 and h 128 give 0.5 x 128 + 136 = 200.
    const float height = close ? r2 * 0.32f + 160.0f : Frac(roll - s.windowHigh, 1.0f - s.windowHigh) * h + 136.0f;
    const float to[3] = {s.goalLineX, height, goalZ};
    ChoseTarget(SHOTBRANCH_NORMAL_HIGH, speed, height);
    BALL_solveLaunch(BALL_state.position, to, curl, speed, VerticalLimit(), v);
    return;
  }
  // Place within the window, 0 to 1, used as up to 8 degrees from far out or up to 128 of height
  // nearer in: window 0.4 to 0.6 and roll 0.5 aim at height 64.
  const float inside = Frac(roll - s.windowLow, s.windowHigh - s.windowLow);
  if (s.distance >= 1840.0f) {
    Chose(SHOTBRANCH_NORMAL_IN_FAR, speed);
    return Along(speed, heading, SHOT_degreesToTurns(inside * 8.0f), v);
  }
  const float to[3] = {s.goalLineX, inside * 128.0f, goalZ};
  ChoseTarget(SHOTBRANCH_NORMAL_IN, speed, to[1]);
  BALL_solveLaunch(BALL_state.position, to, curl, speed, VerticalLimit(), v);
}

bool SHOT_launch(float heading, int flags, float roll, float given) {
  ShotState& s = SHOT_state;
  MatchPlayer* p = s.shooter;
  if (!p || !p->team) return false;
  given = Animation::WrapTurn(given);
  float stick;
  if (p->controller && CONTROLLER_getStickHeading(p->controller, &stick)) given = stick;
  (void)heading;
  SHOT_refreshAtContact(flags, roll, given);
  // Read back from the state, so that the post draw, the speed and the solvers share the roll left
  // by the refresh.
  roll = s.roll;
  const bool forced = s.closeShot && ((flags & 8) || roll < s.windowHigh);
  const bool postAim = SHOT_rollPostAim(flags, roll);
  const float speed = SHOT_getWindowSpeed(forced, roll) * SHOT_getPowerFactor(flags, forced, roll);
  float curl = postAim ? 0.0f : SHOT_getCurl(speed, flags, forced);
  // Unforced shots aimed between the posts lose their curl beyond a range that grows with
  // accuracy: an accuracy of 1 allows it up to 1360.
  const bool curlAllowed =
      forced || !(s.distance > s.accuracy * 240.0f + 1120.0f && Abs(s.goalLineX) < FIELD_pitch.halfGoalWidth);
  g_override = false;
  Chose(SHOTBRANCH_NONE, speed);
  float v[3] = {0, 0, 0}, backspin = 0.0f;
  int kind = kAlertShot;
  // Tested before placed, so flag 4 on a side with a human controller gives a driven shot even
  // when the state asks for a placed one.
  if (p->team->humanControllers > 0 && (flags & 4)) {
    kind = kAlertDriven;
    curl = 0.0f;
    SHOT_solveDriven(roll, s.aimHeading, v);
  } else if (s.placed) {
    curl = 0.0f;
    backspin = 0.2f;
    SHOT_solvePlaced(s.stickMagnitude, roll, s.aimHeading, v);
  } else {
    if (!curlAllowed) curl = 0.0f;
    SHOT_solveNormal(speed, curl, roll, s.aimHeading, flags, forced, v);
  }
  KeepFinite(v);
  if (!std::isfinite(curl)) curl = 0.0f;
  BALL_releasePossession(p, false, true);
  BALL_kickWithVelocity(p, v, curl, backspin, 0, 4);  // records him as the kicker, kind 4
  // Taken straight after the kick, so the statistics ask about this flight by its own serial.
  const int32_t struck = BALL_state.kickSerial;
  Note(forced, curl);
  BALL_alertGoalkeeperOfShot(p, curl, kind, roll, 1.0f);
  float ahead[3];
  BALL_predictPosition(90, true, ahead);
  STATS_recordShot(p->team->side, p->playerId, BALL_isStruckFlightOnGoal(struck));
  CONTACT_noteShot(p);
  if (g_override) BALL_endFlightOverride();
  // Cleared last, since Note reads him from the state. Until a new shooter is set, another launch
  // returns false at the top.
  s.shooter = nullptr;
  return g_override;
}
