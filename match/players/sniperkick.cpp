/*
 * Plays the ball to the teammate in the sniper record's current slot, along the ground or as a
 * lob. Both kicks clamp the distance to him and derive a flight time from it. If he is already on
 * a forward run, the aim moves ahead of him by that time and is pulled back towards his own
 * Voronoi cell, then the time is scaled by the power level and the aim clamped again from the
 * passer. A short lob to a runner instead takes its landing point and launch speed from
 * PASS_computeLobTarget.
 */
#include "match/players/sniperkick.h"

#include <cmath>

#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_query.h"
#include "match/players/leadpass.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "match/players/playerquery.h"
#include "match/players/sniper.h"
#include "match/players/powerup.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"

namespace {

// The runner a sniper kick was led to; a kick to a standing receiver leaves the old value.
// PASS_resetSniperState clears it.
MatchPlayer* g_passTarget = nullptr;

using Animation::WrapTurn;

MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }
float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float ApproxDistance(const float* a, const float* b) {
  return AI_approxDistance(b[0] - a[0], b[2] - a[2]);
}

// Places the target on the heading from the passer at the clamped distance.
void PlaceFromPasser(const MatchPlayer* passer, float* target, float lo, float hi) {
  const float* from = PASS_pos(passer);
  const float y = target[1];
  const float d = Clamp(PASS_planar(from, target), lo, hi);
  Animation::PointAtDistance(from, d, PASS_headingTo(from, target), target);
  target[1] = y;
}

// The launch speed of a lob landing at the target, its apex 120 to 240 by
// the length.
float LobSpeed(const float* target, float length) {
  // Lengths up to 1200 give an apex of 120, 1800 gives 180, and from 2400 on it stays at 240.
  const float k = Clamp(length / 1200.0f, 1.0f, 2.0f);
  const float from[3] = {BALL_state.position[0], 0.0f, BALL_state.position[2]};
  return static_cast<float>(BALL_solveKickSpeed(from, target, 120.0f * k));
}

// The body's movement target, or where he stands without one.
const float* MoveTarget(const MatchPlayer* p) { return p->body ? p->body->targetPosition : PASS_pos(p); }

}  // namespace

MatchPlayer* PASS_getPassTargetPlayer() { return g_passTarget; }
void PASS_setPassTargetPlayer(MatchPlayer* player) { g_passTarget = player; }
// Does not look at the active flag, so a kick played after the window has closed still finds the
// chosen man.
MatchPlayer* PASS_getSniperCandidate() {
  const int slot = PASS_sniper.currentSlot;
  return slot >= 0 && slot < SNIPER_SLOTS ? PASS_sniper.candidates[slot] : nullptr;
}

// He must move at 4.5 or more, head at least an eighth of a turn away from the ball, and have a
// movement target no farther from the attacked goal line than he is.
bool PLAYER_isMakingForwardRun(const MatchPlayer* player) {
  if (!player->body || player->body->speed < 4.5f) return false;
  if (PASS_turnBetween(player->body->GetHeading(), PLAYER_getHeadingToBall(player)) < 0.125f) return false;
  const float goal = PASS_attackedGoalLine(player->team);
  return std::fabs(goal - MoveTarget(player)[2]) <= std::fabs(goal - PASS_pos(player)[2]);
}

// Halves the way between player and target to approach the edge of his cell. With the target 1600
// away and the edge at 980, the points tried are 800, 1200, 1000 and 900, and the result is 950.
// The last step is not tested, so the result can lie up to a thirty-second of the way beyond the
// edge.
void PLAYER_pullTargetIntoOwnCell(const MatchPlayer* player, float* target, float minimum) {
  const VoronoiSet* set = VORONOI_getSet(VORONOI_ALL);
  const int site = player->siteCombined;
  // Without cells (before the first build) the target stands.
  if (!set || set->state != VORONOI_FINISHED || VORONOI_isPointInCell(Vec(target), set, site)) return;
  const float* from = PASS_pos(player);
  float step[3] = {(target[0] - from[0]) * 0.5f, 0.0f, (target[2] - from[2]) * 0.5f};
  float point[3] = {from[0] + step[0], target[1], from[2] + step[2]};
  for (int i = 0; i < 4; ++i) {
    step[0] *= 0.5f, step[2] *= 0.5f;
    const float s = VORONOI_isPointInCell(Vec(point), set, site) ? 1.0f : -1.0f;
    point[0] += s * step[0], point[2] += s * step[2];
  }
  // The minimum wins over the cell: a player in a very small cell still gets a target this far
  // ahead.
  const float d = std::fmax(PASS_planar(from, point), minimum);
  const float y = target[1];
  Animation::PointAtDistance(from, d, PASS_headingTo(from, point), target);
  target[1] = y;
}

// Attribute 12 widens a band around level 0.75 in which the time is kept: a value of 50 keeps it
// from 0.70 to 0.80. Outside the band 40 ticks become 30 at level 0 and 43 at level 1.
int PASS_scaleFlightTimeByPower(const MatchPlayer* passer, int ticks, float level) {
  const float e = static_cast<float>(PLAYER_getAttribute(passer, 12, false)) * 0.001f;
  if (level >= 0.75f - e && level <= 0.75f + e) return ticks;
  return static_cast<int>(static_cast<float>(ticks) * (level / 3.0f + 0.75f));
}

void PASS_playSniperPass(MatchPlayer* passer) {
  MatchPlayer* receiver = PASS_getSniperCandidate();
  if (!receiver) return;
  const float maxD = PASS_keyFeet("MAX_USER_PASS_DIST"), minD = PASS_keyFeet("MIN_USER_PASS_DIST");
  const float maxT = PASS_key("MAX_USER_PASS_TIME"), minT = PASS_key("MIN_USER_PASS_TIME");
  // The maximum key is a span added to the minimum, so the share below runs from 0 to 1.
  const float a = Clamp(ApproxDistance(PASS_pos(passer), PASS_pos(receiver)), minD, minD + maxD);
  // Without a maximum distance every pass takes the minimum time.
  const float share = maxD > 0.0f ? (a - minD) / maxD : 0.0f;
  int ticks = static_cast<int>(share * maxT + minT);
  float target[3] = {PASS_pos(receiver)[0], PASS_pos(receiver)[1], PASS_pos(receiver)[2]};
  const bool running = PLAYER_isMakingForwardRun(receiver);
  if (running) {
    // Leads him by 9 units a tick, so 30 ticks put the aim 270 units ahead. The time used is the
    // one before power scaling.
    Animation::PointAtDistance(PASS_pos(receiver), 9.0f * static_cast<float>(ticks), PASS_targetHeading(receiver),
                               target);
    PLAYER_pullTargetIntoOwnCell(receiver, target, 240.0f);
    PASS_setPassTargetPlayer(receiver);
  }
  ticks = PASS_scaleFlightTimeByPower(passer, ticks, POWERUP_getLevel(passer->team->side));
  target[1] = 0.0f;
  // The lead may have carried the aim out of the allowed range, so the clamp is repeated; the
  // flight time is not worked out again.
  PlaceFromPasser(passer, target, minD, minD + maxD);
  // The lead pass and the ground pass differ in kind only.
  PLAYER_startPass(passer, target, ticks, receiver, 0.0f, running ? 2 : 1);
}

bool PASS_playSniperLob(MatchPlayer* passer) {
  MatchPlayer* receiver = PASS_getSniperCandidate();
  if (!receiver) return false;
  const float maxL = static_cast<float>(SettingsStore::Instance()->GetInt("MAX_USER_LOB_DIST") * 16);
  const float minL = static_cast<float>(SettingsStore::Instance()->GetInt("MIN_USER_LOB_DIST") * 16);
  const float* from = PASS_pos(passer);
  // Here the maximum is an absolute distance; taking the larger of the two keeps the range from
  // inverting when the minimum key exceeds it.
  const float a = Clamp(ApproxDistance(from, PASS_pos(receiver)), minL, std::fmax(maxL, minL));
  const float heading = PASS_headingTo(from, PASS_pos(receiver));
  float target[3];
  Animation::PointAtDistance(from, a, heading, target);
  int flag = 0;
  // The lob solve's launch value is its flight time.
  int ticks = PASS_computeLob(passer, heading, maxL > 0.0f ? (a - minL) / maxL : 0.0f, target, &flag);
  const bool running = PLAYER_isMakingForwardRun(receiver);
  if (running) {
    Animation::PointAtDistance(PASS_pos(receiver), 9.0f * static_cast<float>(ticks),
                               PASS_headingTo(PASS_pos(receiver), MoveTarget(receiver)), target);
    PLAYER_pullTargetIntoOwnCell(receiver, target, 480.0f);
  }
  target[1] = 96.0f;
  ticks = PASS_scaleFlightTimeByPower(passer, ticks, POWERUP_getLevel(passer->team->side));
  PlaceFromPasser(passer, target, minL, std::fmax(maxL, minL));
  // In this branch the kick's third argument is a launch speed and its mode argument 1; otherwise
  // they are the flight ticks and 0. The aim so far only supplies the heading, as the call
  // replaces the target, including its height of 96.
  if (running && PASS_planar(from, target) < 1920.0f) {
    float speed = 0.0f;
    bool spoiled = false;
    PASS_computeLobTarget(passer, receiver, PASS_headingTo(from, target), target, &speed, &spoiled);
    PLAYER_startKick(passer, target, speed, 0.0f, receiver, 1, 0);
    PASS_setPassTargetPlayer(receiver);
    return true;
  }
  PLAYER_startKick(passer, target, static_cast<float>(ticks), 0.0f, receiver, 0, 0);
  return true;
}

// Headings are in turns. The backward case returns without writing spoiled, so the caller must
// initialise it.
bool PASS_computeLobTarget(const MatchPlayer* passer, const MatchPlayer* receiver, float a, float* target,
                           float* launchSpeed, bool* spoiled) {
  const float f = PASS_forwardHeading(passer->team);
  const float s = AI_getPlayerSpeed(receiver);
  float stop[3];
  // Projects the receiver along his target heading by a distance that grows with his speed: at
  // speed 8 it is 80 + 64 = 144 units.
  Animation::PointAtDistance(PASS_pos(receiver), 1.25f * s * s + 8.0f * s, PASS_targetHeading(receiver), stop);
  float ball[3];
  PASS_getKickStart(ball);
  ball[1] = 0.0f;
  const bool spoiledValue = PASS_isHumanPassSpoiled(passer, receiver);
  const float u = PASS_headingTo(ball, stop), dist = PASS_planar(ball, stop);
  const float abs = std::fabs(a);
  const bool attacksMinusZ = passer->team->attackDir == 1;
  enum { kForward, kSideways, kBack } kind;
  if (!attacksMinusZ)
    kind = abs < 5.0f / 24.0f ? kForward : abs < 5.0f / 12.0f ? kSideways : kBack;
  else
    kind = abs > 5.0f / 12.0f ? kForward : abs > 5.0f / 24.0f ? kSideways : kBack;
  if (kind == kBack) {
    // Lands short of that point by a tenth of the distance, but by no more than 160: 1000 becomes
    // 900 and 2000 becomes 1840.
    const float d = std::fmax(dist - 160.0f, 0.9f * dist);
    Animation::PointAtDistance(ball, d, u, target);
    target[1] = 0.0f;
    *launchSpeed = LobSpeed(target, d);
    return true;
  }
  if (kind == kSideways) {
    const float rx = PASS_pos(receiver)[0];
    // The receiver is on the ball's side of the pitch and wider than it, and the asked heading is
    // no closer to forward than he is. The heading is then set 2 degrees to the forward side of
    // him, which makes the offset below lead the ball that way.
    if (rx * ball[0] > 0.0f && std::fabs(ball[0]) < std::fabs(rx) &&
        std::fabs(WrapTurn(a - f)) >= std::fabs(WrapTurn(u - f)))
      a = u + Sign(WrapTurn(f - u)) / 180.0f;
  }
  const float w = WrapTurn(a - u);
  const float g = w > 0.0f ? 1.0f : -1.0f;
  // The angle that 160 units fill at this distance, as a fraction of a turn: at 960 it is about
  // 0.026. It is the least offset from the receiver's line, and an eighth of a turn is the most,
  // which a distance of 160 or less reaches.
  const float seen = dist > 0.0f ? std::atan(160.0f / dist) / (2.0f * 3.14159265f) : 0.25f;
  const float j = std::fmin(std::fmax(std::fabs(w), seen), 0.125f);
  const float h0 = u + g * j;
  // A sideways lob bends one degree towards forward with each step of the search.
  const float drift = kind == kSideways ? Sign(WrapTurn(f - h0)) / 360.0f : 0.0f;
  // The first length tried is at least 960. For a distance under 320 this starts beyond the loop's
  // limit of 640, and the body, which runs before the test, still sets the target once.
  float e = 0.0f, l = std::fmax(960.0f - dist, 0.0f);
  do {
    Animation::PointAtDistance(ball, dist + l, h0 + e, target);
    const float t = target[2] > ball[2] ? 1.0f : -1.0f;
    // Lengthens by 16 a step until the landing point is 320 clear of the receiver's point, also
    // measured along the pitch away from the ball, or comes too near a boundary. The point that
    // meets a test is the one used. From a distance of 960 or more there are at most 40 steps.
    if ((PASS_planar(target, stop) >= 320.0f && (target[2] - stop[2]) * t >= 320.0f) ||
        std::fabs(target[0]) > FIELD_pitch.halfWidth - 160.0f ||
        std::fabs(target[2]) > FIELD_pitch.halfLength - 320.0f)
      break;
    l += 16.0f;
    e += drift;
  } while (l < 640.0f);
  target[1] = 0.0f;
  *launchSpeed = LobSpeed(target, dist + l);
  *spoiled = spoiledValue;
  return true;
}
