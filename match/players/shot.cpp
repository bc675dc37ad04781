// The shot record, its set-up at the kick start and the measures the
// launch reads (aim, window, speed, power and curl side). The launch and
// its solvers are in shotlaunch.cpp.
#include "match/players/shot.h"

#include <cmath>
#include <initializer_list>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/controller.h"
#include "match/players/playerquery.h"
#include "match/players/shotinternal.h"
#include "match/core/cpushot.h"
#include "match/players/pressure.h"
#include "match/players/ballcontact.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

// Holds the one global shot record and fills it in two passes: SHOT_setup at the kick start and
// SHOT_refreshAtContact when the foot meets the ball. The measuring functions take few arguments
// and read the rest from the record, so the shooter, his attributes, the origin and the placed
// flag have to be stored before the aim, distance and window are worked out. Between the passes
// SHOT_getTypeFlags turns the record and a roll into a proposed flag word, rewriting the curl
// choice and kick kind as it goes. Some steps draw from the simulation's random numbers, so
// adding, dropping or reordering a draw changes what later draws return.
ShotState SHOT_state;

// The normal and driven solvers also scale the ball's own flight keys
// (match/core/ballflight.h lists them).
const char* const SHOT_KEYS[] = {"TUNE_SHOT_POWER"};
const int SHOT_KEY_COUNT = sizeof SHOT_KEYS / sizeof SHOT_KEYS[0];

namespace {

constexpr float kPressureWeight = 16.0f;
constexpr float kWindowRange = 960.0f;
constexpr float kWindowSlope = 0.22f;
constexpr float kWindowAccuracy = 0.15f;
constexpr float kWindowBase = 0.3f;
constexpr float kSpreadRange = 1120.0f;
constexpr float kOuterReachEnd = 1840.0f;
constexpr float kOuterMargin = 864.0f;  // beyond the post the stick still maps onto the goal
constexpr float kSpeedGradeBonus = 0.08f;
constexpr float kSpeedScale = 1.0498687f;
constexpr int kAttrHeading = 8, kAttrBalance = 4, kAttrAccuracy = 15, kAttrPower = 16, kAttrComposure = 31;

float Abs(float v) { return v < 0.0f ? -v : v; }
float Sign(float v) { return v < 0.0f ? -1.0f : v > 0.0f ? 1.0f : 0.0f; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
// Distance over the ground from a three-float position to (x, z); the height in a[1] is ignored.
float Planar(const float* a, float x, float z) {
  const float dx = x - a[0], dz = z - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

// Limits for SHOT_getOuterReach: up to the distance `start` the reach is a flat 16, then it grows
// from about nearReach to farReach at 1840.
struct ReachRow {
  float nearReach, farReach, start;
};
// Indexed by accuracy grade 0 to 3. A better grade has smaller reaches and a later start, so his
// wide aims stay closer to the post.
constexpr ReachRow kReach[4] = {{192, 528, 160}, {160, 400, 192}, {128, 288, 256}, {96, 192, 320}};

// Pressure 0.5 gives 22 + 0.5 x 16 = 30; with composure grade 3 it counts as 0.25 and gives 26.
// The stored pressure itself is not halved.
void RefreshPressure(MatchPlayer* p) {
  ShotState& s = SHOT_state;
  s.pressure = PLAYER_getPressure(p, 0);
  const float weight = PLAYER_getAttributeGrade(p, kAttrComposure) == 3 ? s.pressure * 0.5f : s.pressure;
  s.powerUpSpeed = static_cast<int32_t>(static_cast<float>(SHOT_BASE_SPEED) + weight * kPressureWeight);
}

// Sets the placed flag but does not clear it, so letting go of the button between set-up and
// contact keeps the shot placed. While it is held, the stick's magnitude is sampled again.
void RefreshPlaced(MatchPlayer* p) {
  ShotState& s = SHOT_state;
  if (PLAYER_isInputChannel10Held(p)) {
    s.placed = 1;
    s.stickMagnitude = CONTROLLER_getStickMagnitude(p->controller);
  }
}

}  // namespace

// ---- shared geometry -----------------------------------------------------------
float SHOT_attackedGoalZ(const MatchPlayer* p) {
  return p && p->team && p->team->attackDir ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
}

float SHOT_goalLineCrossing(float x, float z, float heading) {
  // Heading 0 runs along +z, so more than a quarter turn to either side faces the -z line. With
  // 400 left to the line, a heading of 0.125 turn crosses 400 to the side.
  const float goalZ = Abs(heading) > 0.25f ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
  float t = heading;
  // Sideways the tangent runs away; a turn just past it keeps it finite.
  if (t > 0.249f && t < 0.251f) t = 0.251f;
  if (t > -0.251f && t < -0.249f) t = -0.251f;
  return x + (goalZ - z) * MATH_tanrev(t);
}

// A missing team or line-up slot gives 0, the same answer as a slot whose byte is clear, so
// callers cannot tell the two apart.
int SHOT_preferredSide(const MatchPlayer* p) {
  if (!p || !p->team) return 0;
  const MatchSetupPlayer* slot = MatchSetup::Instance()->teams[p->team->side].FindPlayerSlotOrNull(p->playerId);
  return slot && slot->preferredFoot1 ? 1 : 0;
}

float SHOT_degreesToTurns(float degrees) { return Animation::WrapTurn(degrees * 0.0027778f); }

// Needs the opposing goalkeeper in task 21 and less than 560 from the ball over the ground; a
// missing link on the way to him gives false.
bool SHOT_keeperCharging() {
  const MatchPlayer* p = SHOT_state.shooter;
  const MatchPlayer* keeper = p && p->team && p->team->opponent ? p->team->opponent->goalkeeper : nullptr;
  return keeper && keeper->task == 21 && keeper->body &&
         Planar(keeper->body->GetPosition(), BALL_state.position[0], BALL_state.position[2]) < 560.0f;
}

// Measured from the record's origin, not the ball. With no goalkeeper it falls back to the
// record's shot distance and reports 0 for keeperToGoal.
float SHOT_keeperDistance(float* keeperToGoal) {
  const MatchPlayer* p = SHOT_state.shooter;
  const MatchPlayer* keeper = p && p->team && p->team->opponent ? p->team->opponent->goalkeeper : nullptr;
  if (!keeper || !keeper->body) {
    if (keeperToGoal) *keeperToGoal = 0.0f;
    return SHOT_state.distance;
  }
  if (keeperToGoal) *keeperToGoal = Planar(keeper->body->GetPosition(), 0.0f, SHOT_attackedGoalZ(p));
  return Planar(SHOT_state.origin, keeper->body->GetPosition()[0], keeper->body->GetPosition()[2]);
}

// ---- the record -------------------------------------------------------------
void SHOT_initState() {
  SHOT_state = ShotState{};
  SHOT_state.stickMagnitude = 1.0f;
}

bool SHOT_isShooter(const MatchPlayer* p) { return p && SHOT_state.shooter == p; }

int SHOT_getSpeedFor(const MatchPlayer* p) { return SHOT_isShooter(p) ? SHOT_state.powerUpSpeed : SHOT_BASE_SPEED; }

void SHOT_getWindow(float* low, float* high) {
  *low = SHOT_state.windowLow;
  *high = SHOT_state.windowHigh;
}

// Every field of ShotState goes into the hash, so a field added there needs adding here too. The
// order of the calls is part of the result.
void SHOT_hashState(StateHasher& h) {
  const ShotState& s = SHOT_state;
  // The shooter goes in as his index in AI_players, because a raw address can differ between two
  // runs of the same match.
  h.Int(s.shooter ? static_cast<int32_t>(s.shooter - AI_players) : -1);
  for (float f : {s.accuracy, s.power, s.runUpSpeed, s.goalLineX, s.aimOffset, s.givenHeading, s.roll, s.origin[0],
                  s.origin[1], s.origin[2], s.aimHeading, s.angleFactor, s.windowLow, s.windowHigh, s.distance,
                  s.bodyAngle, s.stickMagnitude, s.pressure})
    h.Float(f);
  for (int32_t w : {s.accuracyGrade, s.powerUpSpeed})
    h.Int(w);
  for (uint8_t b : {s.elite, s.closeShot, s.curlSide, s.curlOn, s.kickKind, s.placed})
    h.Word(b);
}

// ---- set-up ---------------------------------------------------------------------
void SHOT_setup(MatchPlayer* p, float heading, float runUpSpeed, int kind, bool keepPlaced) {
  if (!p || !p->body || !p->team) return;
  ShotState& s = SHOT_state;
  // Has to be read before the shooter and the placed flag are overwritten below: the old choice
  // carries over only if the same player had already made it. The magnitude is saved for the same
  // reason.
  keepPlaced = keepPlaced && s.shooter == p && s.placed;
  const float magnitude = s.stickMagnitude;
  s.shooter = p;
  s.givenHeading = Animation::WrapTurn(heading);
  s.accuracy = PLAYER_getAttributeFraction(p, kAttrAccuracy);
  s.power = PLAYER_getAttributeFraction(p, kAttrPower);
  s.accuracyGrade = PLAYER_getAttributeGrade(p, kAttrAccuracy);
  s.runUpSpeed = runUpSpeed;
  for (int i = 0; i < 3; ++i) s.origin[i] = p->body->GetPosition()[i];
  s.kickKind = static_cast<uint8_t>(kind);
  s.elite = PLAYER_getAttribute(p, kAttrAccuracy, false) > 94 && PLAYER_getAttribute(p, kAttrComposure, false) > 94;
  if (kind && BALL_getHeightMeasure() > 112.0f) {
    // A ball in the air is headed or volleyed: heading skill, not shooting.
    s.accuracy = PLAYER_getAttributeFraction(p, kAttrHeading) * 0.7f;
    const int grade = PLAYER_getAttributeGrade(p, kAttrHeading) - 1;
    s.accuracyGrade = grade < 0 ? 0 : grade;
    s.elite = 0;
  }
  // The flag and magnitude are reset before RefreshPlaced, which can only switch the flag on.
  s.placed = keepPlaced ? 1 : 0;
  s.closeShot = 0;
  s.stickMagnitude = keepPlaced ? magnitude : 1.0f;
  RefreshPlaced(p);
  RefreshPressure(p);
  // Comes after the attributes and origin because the human mapping reads accuracy, grade, elite
  // and origin from the record. A CPU shooter keeps the heading he was given.
  s.aimHeading = p->controller ? SHOT_adjustHumanAim(s.givenHeading, kind) : s.givenHeading;
  s.goalLineX = SHOT_goalLineCrossing(s.origin[0], s.origin[2], s.aimHeading);
  s.bodyAngle = Abs(Animation::WrapTurn(s.aimHeading - p->body->GetHeading()));
  s.distance = Planar(s.origin, 0.0f, SHOT_attackedGoalZ(p));
  // There is no flag word to go by yet, so the curl side is taken to agree with the preferred
  // foot; the contact refresh measures again with the flags passed to it.
  s.angleFactor = SHOT_getAngleFactor(0x10, s.aimHeading);
  SHOT_getAccuracyWindow(s.distance, 0, &s.windowLow, &s.windowHigh);
  // A placed shot is not made a close shot, and the random draw is skipped for it.
  if (!s.placed) s.closeShot = SHOT_rollCloseShot(kind, s.distance, s.goalLineX) ? 1 : 0;
  // Zero when the ball comes straight back against the aim. With aim 0 and the ball travelling at
  // 0.25 turn it is -0.25, which SHOT_getPowerFactor can turn into a factor of 1 - 0.25 x 0.6 =
  // 0.85.
  s.aimOffset = kind ? Animation::WrapTurn(BALL_state.travelHeading - 0.5f - s.aimHeading) : 0.0f;
  SHOT_chooseCurlSide(s.closeShot != 0, kind);
}

// ---- aim --------------------------------------------------------------------------
float SHOT_getSpread(float f) {
  const float hgw = FIELD_pitch.halfGoalWidth;
  const float accuracyTerm = std::fmax((2.0f * SHOT_state.accuracy - 1.0f) * 0.5f, -0.5f);
  const float nearTerm = std::fmax(1.0f - Abs(f) / kSpreadRange, -0.5f) * 0.5f;
  return hgw + std::fmax(0.0f, accuracyTerm + nearTerm) * (kSpreadRange - hgw);
}

float SHOT_getOuterReach(float f) {
  const int grade = SHOT_state.accuracyGrade < 0 ? 0 : SHOT_state.accuracyGrade > 3 ? 3 : SHOT_state.accuracyGrade;
  ReachRow r = kReach[grade];
  if (Abs(f) < r.start) return 16.0f;
  if (SHOT_state.elite) {
    r.nearReach *= 0.6f;
    r.farReach *= 0.6f;
  }
  const float g = (std::fmin(Abs(f), kOuterReachEnd) - r.start) / (kOuterReachEnd - r.start);
  // The curve climbs fast and then flattens. For grade 0 at 1000, g is 0.5, y about 0.114 and the
  // blend about 0.88, so the reach is roughly 192 + 0.88 x 336 = 487. At g = 1 the blend is
  // exactly 1.
  const float y = -0.7f * (g - 1.0f) * (g - 1.0f) * (0.7f * g - 1.0f);
  return r.nearReach + (2.0f - std::exp(y)) * (r.farReach - r.nearReach);
}

// With a half goal width of 100, g = 400 and k = 200, the clamp lies at 964. A crossing of 80
// stays 80, 200 is squeezed to 50, and 682, halfway from 400 to 964, lands at 100 + 200 / 2 = 200.
float SHOT_mapAimX(float c, float g, float k) {
  const float hgw = FIELD_pitch.halfGoalWidth;
  const float outer = hgw + kOuterMargin;
  float aimed;
  if (Abs(c) <= hgw) {
    aimed = c;
  } else if (Abs(c) < g) {
    aimed = c * hgw / g;
  } else if (outer - g <= 0.0f) {
    // The spread reaches the clamp: nothing lies beyond it to map, so the
    // stick at the edge aims at the post.
    aimed = hgw * Sign(c);
  } else if (c > 0.0f) {
    aimed = hgw + (c - g) * k / (outer - g);
  } else {
    aimed = (c + g) * k / (outer - g) - hgw;
  }
  // A stick just outside the post still aims near it, not at the centre.
  if (Abs(c) > hgw && Abs(aimed) < hgw) {
    // Mirrors the crossing at the post as a lower limit. With a half goal width of 100 and g =
    // 400, a crossing of 120 would be squeezed to 30, but the limit 100 - 20 = 80 wins; by 200 the
    // limit has dropped to 0.
    const float least = hgw - (Abs(c) - hgw);
    if (Abs(aimed) < least) aimed = least * Sign(aimed == 0.0f ? c : aimed);
  }
  return aimed;
}

float SHOT_adjustHumanAim(float h, int kind) {
  const ShotState& s = SHOT_state;
  const float x = kind ? s.origin[0] : BALL_state.position[0];
  const float z = kind ? s.origin[2] : BALL_state.position[2];
  const float hgw = FIELD_pitch.halfGoalWidth;
  constexpr float kPastSideways = 0.25277779f, kShortOfSideways = 0.24722223f;
  // Headings that point away from the end where the ball or shooter stands are pulled to one
  // degree past sideways, toward that end: at negative z, 0.1 turn becomes 0.2528. The exact
  // quarter turn is moved off too, which also covers z = 0, where neither of the other two tests
  // applies.
  if (z < 0.0f && Abs(h) < 0.25f) h = kPastSideways * Sign(h);
  if (h == 0.25f || h == -0.25f) h = kPastSideways * Sign(h);
  if (z > 0.0f && Abs(h) >= 0.25f) h = kShortOfSideways * Sign(h);
  const float outer = hgw + kOuterMargin;
  const float c = Clamp(SHOT_goalLineCrossing(x, z, h), -outer, outer);
  const float goalZ = SHOT_attackedGoalZ(s.shooter);
  const float f = MATH_sqrt(x * x + (goalZ - z) * (goalZ - z));
  const float aimed = SHOT_mapAimX(c, SHOT_getSpread(f), SHOT_getOuterReach(f));
  return Animation::WrapTurn(MATH_atan2rev(aimed - x, goalZ - z));
}

// ---- angle, window, close shot, curl side --------------------------------------------
float SHOT_getAngleFactor(int flags, float h) {
  const ShotState& s = SHOT_state;
  const float body = s.shooter && s.shooter->body ? s.shooter->body->GetHeading() : 0.0f;
  if (Abs(h) < 0.00001f) h = body;
  const float d = Animation::WrapTurn(body - h);
  float posWidth = 1.0f / 9.0f, negWidth = 1.0f / 9.0f, o = 0.0f;
  // A faster run-up narrows both tolerances and adds a penalty. At 7.5, v is 0.5, so each side
  // shrinks from 1/9 to 1/12 turn and 0.4 is added to the result.
  if (s.runUpSpeed > 6.5f) {
    const float v = (s.runUpSpeed - 6.0f) / 3.0f;
    posWidth = negWidth = 1.0f / 9.0f - v / 18.0f;
    o = v * 80.0f;
  }
  // Above 7.5 a balance draw can fail, and o = 100 then makes the result 1 whatever the angle.
  // Slower run-ups skip the draw.
  if (s.runUpSpeed > 7.5f &&
      static_cast<uint32_t>(PLAYER_getAttribute(s.shooter, kAttrBalance, false)) < SIMRAND_range(0, 100))
    o = 100.0f;
  const bool preferred = SHOT_preferredSide(s.shooter) != 0;
  const bool agrees = (flags & 0x10) != 0;
  if ((agrees && preferred) || (!agrees && !preferred))
    posWidth -= 1.0f / 24.0f;
  else
    negWidth -= 1.0f / 24.0f;
  float e = 0.0f;
  // A positive d means the shot lies on the lower side of the body's heading, so negWidth is the
  // limit there and posWidth on the other side. Only the part beyond the limit counts.
  if (d > 0.0f) {
    const float beyond = Animation::WrapTurn(h - (body - negWidth));
    if (beyond < 0.0f) e = beyond;
  } else {
    const float beyond = Animation::WrapTurn(h - (body + posWidth));
    if (beyond > 0.0f) e = beyond;
  }
  return std::fmin(1.0f, std::fmin(Abs(e), 0.25f) * 4.0f + o / 100.0f);
}

// At distance 480 with accuracy 0.5 the width is 0.11 + 0 + 0.3 = 0.41, so the window runs from
// 0.295 to 0.705. Beyond 960 the distance term turns negative and narrows it. A placed shot uses
// the goalkeeper's distance when he is nearer.
void SHOT_getAccuracyWindow(float d, int flags, float* low, float* high) {
  const ShotState& s = SHOT_state;
  if (s.placed) d = std::fmin(d, SHOT_keeperDistance(nullptr));
  const float g = Clamp((1.0f - d / kWindowRange) * kWindowSlope, -kWindowSlope, kWindowSlope);
  const float o = std::fmax(0.0f, g + (s.accuracy - 0.5f) * kWindowAccuracy * 2.0f + kWindowBase);
  // A kick with bit 8 and without bit 4, struck at a ball above 16, has its window centred lower,
  // so smaller rolls reach it and high ones overshoot sooner.
  const float centre = !(flags & 4) && (flags & 8) && BALL_state.position[1] > 16.0f ? 0.4f : 0.5f;
  *low = centre - o / 2.0f;
  *high = std::fmin(*low + o, 1.0f);
}

bool SHOT_rollCloseShot(int kind, float d, float x) {
  const ShotState& s = SHOT_state;
  if (BALL_getHeightMeasure() > 64.0f || (kind && d > 960.0f)) return false;
  if (d < 672.0f) return true;
  // The later case replaces the earlier: an elite shooter has 70 whether or not the goalkeeper is
  // charging. An aim less than 96 outside a post adds 10, making 80.
  int c = 30;
  if (SHOT_keeperCharging()) c = 50;
  if (s.elite) c = 70;
  const float hgw = FIELD_pitch.halfGoalWidth;
  if (Abs(x) > hgw && Abs(x) < hgw + 96.0f) c += 10;
  // From 1344 out the shot is refused without a draw, unless the shooter is within 1120 of a goal
  // line and the distance is under 1664.
  if (d >= 1344.0f && !(Abs(s.origin[2]) > FIELD_pitch.halfLength - 1120.0f && d < 1664.0f)) return false;
  return SIMRAND_range(0, 100) < static_cast<uint32_t>(c);
}

// Compares the body's heading with the direction to the goal's centre. Within 3 degrees the
// preferred side decides, beyond 10 the sign of the angle does; a forced shot has no middle band.
void SHOT_chooseCurlSide(bool forced, int kind) {
  ShotState& s = SHOT_state;
  const MatchPlayer* p = s.shooter;
  if (!p || !p->body) return;
  const float* ref = kind ? p->body->GetPosition() : BALL_state.position;
  const float toGoal = MATH_atan2rev(0.0f - ref[0], SHOT_attackedGoalZ(p) - ref[2]);
  const float d = Animation::WrapTurn(p->body->GetHeading() - toGoal);
  const uint8_t f = static_cast<uint8_t>(SHOT_preferredSide(p));
  const uint8_t byAngle = d > 0.0f ? 1 : 0;
  if (forced) {
    s.curlOn = 1;
    s.curlSide = Abs(d) < 1.0f / 120.0f ? f : byAngle;
    return;
  }
  if (Abs(d) < 1.0f / 120.0f) {
    s.curlSide = f;
    s.curlOn = 1;
  } else if (Abs(d) < 1.0f / 36.0f) {
    s.curlSide = f;
    // Between 3 and 10 degrees the preferred side is kept, but the curl is switched off when the
    // angle points to the other side.
    s.curlOn = (f && d < 0.0f) || (!f && d > 0.0f) ? 0 : 1;
  } else {
    s.curlOn = 1;
    s.curlSide = byAngle;
  }
}

// ---- speed and power ---------------------------------------------------------------
void SHOT_getSpeedRange(float d, bool forced, float* low, float* high) {
  // The distance counts only between 160 and 960, making f run from 0 to 11.25. At 960 the range
  // is about 28.6 to 36.0 before the factors below, which change the high end only.
  const float e = Clamp(d, 160.0f, 960.0f);
  const float f = (e / 16.0f - 10.0f) * 0.225f;
  float h = (f + 23.0f) * kSpeedScale;
  *low = (f + 16.0f) * kSpeedScale;
  if (forced)
    h *= 0.95f;
  else if (d < 864.0f)
    h *= 0.94f;
  SettingsStore* settings = SettingsStore::Instance();
  if (settings->Exists("TUNE_SHOT_POWER")) h *= settings->GetFloat("TUNE_SHOT_POWER");
  if (d > 960.0f) {
    const int grade = PLAYER_getAttributeGrade(SHOT_state.shooter, kAttrPower);
    if (grade == 2) h *= 1.0f + kSpeedGradeBonus / 2.0f;
    if (grade == 3) h *= 1.0f + kSpeedGradeBonus;
  }
  *high = h;
}

float SHOT_getWindowSpeed(bool forced, float roll) {
  float low, high;
  SHOT_getSpeedRange(SHOT_state.distance, forced, &low, &high);
  const float wl = SHOT_state.windowLow;
  // The test for a window low above 0 also guards the division. With speeds 20 to 30 and a window
  // low of 0.4, a roll of 0.2 gives 25.
  if (roll < wl && wl > 0.0f) return low + (high - low) * roll / wl;
  return high;
}

float SHOT_getPowerFactor(int flags, bool forced, float roll) {
  const ShotState& s = SHOT_state;
  const float a = s.accuracy * 0.05f, p = s.power * 0.05f;
  float r = a + 1.05f;
  if (flags & 8) {
    if (s.runUpSpeed > 6.5f) r = (a + 1.0f) * r;
    r *= BALL_state.position[1] < 16.0f ? 1.0f - Abs(s.aimOffset) * 0.6f : 0.95f;
  } else {
    if (BALL_state.position[1] <= 4.0f) r = 1.0f;
    // Striking across the body costs power, from 45 degrees on and more steeply from 100. With
    // power 0.5 and a body angle of 0.2 turn the factor is 0.975 - 0.12 = 0.855.
    if (s.bodyAngle > 0.2777778f)
      r *= p + 0.95f - s.bodyAngle * 0.7f;
    else if (s.bodyAngle > 0.125f)
      r *= p + 0.95f - s.bodyAngle * 0.6f;
  }
  if (s.runUpSpeed < 3.0f) r *= a + 0.85f;
  if (!(flags & 0x10)) r *= p + 0.92f;
  if (flags & 2) r *= p + 0.7f;
  // A forced shot loses a tenth but is held to at least 0.82, whatever the earlier factors took
  // away; the weak-contact cut does not apply to it.
  if (forced) {
    r = std::fmax(r * 0.9f, 0.82f);
  } else if (flags & 0x200) {
    r *= 0.7f;
  }
  // Below the window a reduction is eased off, since SHOT_getWindowSpeed already lowers the speed
  // there. With r = 0.8 and a window low of 0.4, a roll of 0.2 gives 0.9; the full reduction
  // returns at the window's edge.
  if (roll < s.windowLow && r < 1.0f && s.windowLow > 0.0f) r = 1.0f - roll / s.windowLow * (1.0f - r);
  return r;
}

// ---- the kick's flags -------------------------------------------------------------------
int SHOT_getTypeFlags(float roll, int kind) {
  ShotState& s = SHOT_state;
  MatchPlayer* p = s.shooter;
  if (!p) return 0;
  s.kickKind = static_cast<uint8_t>(kind);
  // A close shot from the ground is forced only while the roll stays under the window's top; with
  // a nonzero kind the roll does not matter.
  const bool forced = s.closeShot && (kind || roll < s.windowHigh);
  SHOT_chooseCurlSide(forced, kind);
  int word = 160 + (s.curlOn == 0 ? 128 : 0) - (s.curlSide == 1 ? 16 : 0);
  if (forced) word |= 64;
  if (s.placed) word |= 6;
  const int preferred = SHOT_preferredSide(p);
  // Only bits 8 and 0x10 go into this estimate of the launch speed, as the full word is still
  // being built. The curl side must be chosen first.
  const int pf = (kind ? 8 : 0) | (s.curlSide == preferred ? 0x10 : 0);
  const float m = SHOT_getPowerFactor(pf, forced, roll) * SHOT_getWindowSpeed(forced, roll);
  const float hl = FIELD_pitch.halfLength;
  // With no pressure, and neither forced nor placed, a hard shot can gain bit 8. Standing still it
  // takes a speed over 28 from beyond 544; on the move, over 31 from more than 992 short of the
  // goal lines or more than 1056 out to the side. Bit 4 is not added on this path.
  if (!forced && !s.placed && s.pressure == 0.0f) {
    const float speed = p->body ? p->body->speed : 0.0f;
    if (speed < 2.0f) {
      if (m > 28.0f && s.distance > 544.0f) word |= 8;
    } else if (m > 31.0f && (Abs(s.origin[2]) < hl - 864.0f - 128.0f || Abs(s.origin[0]) > 1056.0f)) {
      word |= 8;
    }
    return word;
  }
  // Soft or very near shots are proposed as low ones, and so are forced shots from under 672 or
  // with the goalkeeper charging.
  if (m < 22.0f || s.distance < 288.0f) word |= 4;
  if (forced && (s.distance < 672.0f || SHOT_keeperCharging())) word |= 4;
  return word;
}

// ---- refresh at contact ----------------------------------------------------------------
void SHOT_refreshAtContact(int flags, float roll, float a) {
  ShotState& s = SHOT_state;
  MatchPlayer* p = s.shooter;
  if (!p || !p->body) return;
  for (int i = 0; i < 3; ++i) s.origin[i] = p->body->GetPosition()[i];
  RefreshPlaced(p);
  RefreshPressure(p);
  const float goalZ = SHOT_attackedGoalZ(p);
  s.roll = roll;
  if (p->controller) {
    constexpr float kMaxTurn = 0.06388889f;
    // Aims again from where the ball is now to the goal-line point chosen at set-up, but at most
    // 23 degrees from the heading passed in. If the limit bites, the goal-line point is recomputed
    // to match the new aim.
    s.aimHeading = Animation::WrapTurn(
        MATH_atan2rev(s.goalLineX - BALL_state.position[0], goalZ - BALL_state.position[2]));
    const float off = Animation::WrapTurn(s.aimHeading - a);
    if (Abs(off) > kMaxTurn) {
      s.aimHeading = Animation::WrapTurn(a + (off > 0.0f ? kMaxTurn : -kMaxTurn));
      s.goalLineX = SHOT_goalLineCrossing(s.origin[0], s.origin[2], s.aimHeading);
    }
  } else {
    // The CPU's aim gets pointers to the roll and the goal-line point, so the roll has to be
    // stored before this call, and the code below reads s.roll instead of the parameter.
    s.aimHeading = CPU_aimShotAtContact(p, a, &s.roll, &s.goalLineX);
  }
  s.distance = Planar(s.origin, 0.0f, goalZ);
  s.angleFactor = SHOT_getAngleFactor(flags, s.aimHeading);
  SHOT_getAccuracyWindow(s.distance, flags, &s.windowLow, &s.windowHigh);
  // Without pressure a roll just inside the window's low end is on target
  // at its lowest.
  const float width = s.windowHigh - s.windowLow;
  // With a window of 0.3 to 0.7, rolls above 0.3 and up to 0.38 become 0.3. Windows no wider than
  // 0.2 are left alone.
  if (s.pressure == 0.0f && width > 0.2f && s.roll > s.windowLow && s.roll <= s.windowLow + width * 0.2f)
    s.roll = s.windowLow;
}
