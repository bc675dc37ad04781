/*
 * Solves kicks that have no receiver, from the player's position and facing, the shared BALL_state
 * and the opposing team's positions. A clearance first picks a heading through a chain of
 * fallbacks, each tested against opponents near the ball, then lays a target along it and asks for
 * the launch speed that reaches it. The push-ahead kick works in two passes: it scans a narrow fan
 * for the most open heading, then scores several distances along that heading. Touch limiting is
 * separate and pulls an already chosen target closer to the ball.
 */
#include "match/players/clearance.h"

#include <cmath>

#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/simrand.h"
#include "match/players/intercept.h"
#include "match/players/leadpass.h"
#include "match/players/passmath.h"

namespace {

constexpr float kTwentyDegrees = 1.0f / 18.0f;
constexpr float kPressedCone = 100.0f / 360.0f;

using Animation::WrapTurn;

// A player without a body counts as facing heading 0, which is +z.
float Facing(const MatchPlayer* p) { return p->body ? p->body->GetHeading() : 0.0f; }
MathVec3 Vec(const float* p) { return MathVec3{p[0], p[1], p[2]}; }
// Feet to field units at 16 to the foot: a setting of 30 gives 480.
int KeyFeet(const char* key) { return SettingsStore::Instance()->GetInt(key) * 16; }
// His z measured into his own half (positive there).
float OwnHalfDepth(const MatchPlayer* p, float z) { return -z * PASS_attackSign(p->team); }

template <typename Fn>
void ForEachOpponent(const MatchPlayer* p, Fn fn) {
  // A missing team or opponent means no calls at all, so callers then see a field without
  // opponents. The callback cannot end the loop, which is why callers collect their answer in a
  // captured flag.
  const MatchTeam* opp = p->team ? p->team->opponent : nullptr;
  for (int i = 0; opp && i < opp->playerCount && i < TEAM_PLAYERS; ++i)
    if (opp->players[i]) fn(opp->players[i]);
}

}  // namespace

float PASS_getForwardHeading(const MatchPlayer* player) { return PASS_forwardHeading(player->team); }

// Distance and direction are both taken from the ball, not from the player. An opponent blocks
// when he is closer than 160 units and less than 15 degrees off the heading; one standing further
// out is ignored even if he is exactly in line.
bool PASS_isHeadingBlocked(const MatchPlayer* player, float heading) {
  bool blocked = false;
  ForEachOpponent(player, [&](const MatchPlayer* o) {
    const float* at = PASS_pos(o);
    if (PASS_planar(BALL_state.position, at) < 160.0f &&
        PASS_turnBetween(PASS_headingTo(BALL_state.position, at), heading) < 1.0f / 24.0f)
      blocked = true;
  });
  return blocked;
}

// Tells whether no outfield team-mate stands between him and his own goal. It applies only deeper
// than a sixth of the pitch length into his own half; nearer halfway the answer is false.
bool PASS_isUncovered(const MatchPlayer* player) {
  const float* pos = PASS_pos(player);
  const float depth = OwnHalfDepth(player, pos[2]);
  if (depth <= FIELD_pitch.length / 6.0f) return false;
  const MatchTeam* team = player->team;
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* q = team->players[i];
    if (!q || q == player || q == team->goalkeeper) continue;
    const float* at = PASS_pos(q);
    if (OwnHalfDepth(player, at[2]) < depth) continue;  // nearer halfway, or in the other half
    // A deeper team-mate covers him inside a 45 degree wedge toward the own goal line: 200 deeper
    // and 150 to the side covers, 200 deeper and 250 to the side does not. One level with him
    // never covers.
    if (std::fabs(at[0] - pos[0]) < std::fabs(at[2] - pos[2])) return false;
  }
  return true;
}

bool PASS_isClearancePressed(const MatchPlayer* player) {
  const float* pos = PASS_pos(player);
  const int ownEnd = player->team->attackDir ? 1 : 0;
  // Opponents matter only once he is in his own penalty area or uncovered; elsewhere he is
  // unpressed however close they are.
  if (!FIELD_isInPenaltyAreaAtEnd(ownEnd, Vec(pos)) && !PASS_isUncovered(player)) return false;
  const MathVec3 ball = Vec(BALL_state.position);
  // The time limit follows the ball's zone, while the test above used the player's. The goal area
  // lies inside the penalty area, so it has to be asked first or its longer limit would never
  // apply.
  const float limit = FIELD_isInGoalArea(ball) ? 90.0f : FIELD_isInPenaltyArea(ball) ? 80.0f : 40.0f;
  bool pressed = false;
  ForEachOpponent(player, [&](const MatchPlayer* o) {
    // Once one opponent is quick enough, the flag skips the reach estimate for the rest.
    if (!pressed && PASS_estimateOpponentReach(o, pos, 9.0f, 0.0f, false, PASS_pos(o), 1000.0f) < limit)
      pressed = true;
  });
  return pressed;
}

bool PASS_isAimForward(const MatchPlayer* player, float aim) {
  return PASS_turnBetween(aim, PASS_getForwardHeading(player)) <= 0.125f;
}

bool PASS_tryAimedClearance(const MatchPlayer* player, float aim, float cone) {
  return PASS_isAimForward(player, aim) && PASS_turnBetween(aim, Facing(player)) < cone &&
         !PASS_isHeadingBlocked(player, aim);
}

bool PASS_tryForwardClearances(const MatchPlayer* player, float cone, float* out) {
  const float f = PASS_getForwardHeading(player);
  const float candidates[3] = {f, f - kTwentyDegrees, f + kTwentyDegrees};
  float limit = cone;
  bool ok = false;
  for (float h : candidates) {
    const float angle = PASS_turnBetween(h, Facing(player));
    if (angle >= limit) continue;
    *out = h;
    ok = !PASS_isHeadingBlocked(player, h);
    // A free candidate narrows the limit to its own angle, so a later one is tested only if it is
    // closer to the facing. Facing 15 degrees with forward at 0, straight ahead sets the limit to
    // 15, the -20 candidate (35 away) is skipped and the +20 one (5 away) is tested.
    if (ok) limit = angle;
  }
  return ok;
}

bool PASS_isWithinPosts(const MatchPlayer* player) {
  // Only the sideways position counts, not how far he is from the goal line.
  return std::fabs(PASS_pos(player)[0]) < FIELD_pitch.halfGoalWidth;
}

bool PASS_isAimingAtOwnGoal(const MatchPlayer* player) {
  const float* pos = PASS_pos(player);
  const float line = -PASS_attackSign(player->team) * FIELD_pitch.halfLength;
  const float left[3] = {-FIELD_pitch.halfGoalWidth, 0.0f, line}, right[3] = {FIELD_pitch.halfGoalWidth, 0.0f, line};
  const float a = PASS_headingTo(pos, left), b = PASS_headingTo(pos, right);
  const float facing = Facing(player);
  // Inside the arc the posts span, whichever way round it runs.
  const float span = WrapTurn(b - a), off = WrapTurn(facing - a);
  // The sign of the span tells which way the arc runs across the half-turn seam. Posts at -0.45
  // and 0.45 give a span of -0.1; a facing of 0.5 is then off by -0.05 and lies inside.
  return span >= 0.0f ? off >= 0.0f && off <= span : off <= 0.0f && off >= span;
}

bool PASS_sweepClearance(const MatchPlayer* player, float cone, float* out) {
  if (PASS_isAimingAtOwnGoal(player)) return false;
  const float f = PASS_getForwardHeading(player), facing = Facing(player);
  // Tries -75 to +75 degrees around the facing in 15 degree steps and takes the first heading that
  // passes, so the negative side is preferred over a heading nearer the facing.
  for (int k = -5; k <= 5; ++k) {
    const float offset = static_cast<float>(k) / 24.0f;
    const float h = WrapTurn(facing + offset);
    // Headings more than a quarter turn from forward would send the ball back toward his own goal
    // line.
    if (PASS_turnBetween(h, f) > 0.25f) continue;
    if (std::fabs(offset) < cone && !PASS_isHeadingBlocked(player, h)) {
      *out = h;
      return true;
    }
  }
  return false;
}

bool PASS_clearToTheSide(const MatchPlayer* player, float c, float* out) {
  const float* pos = PASS_pos(player);
  const bool right = pos[0] > 0.0f;
  const float corner[3] = {right ? 480.0f : -480.0f, 0.0f, -PASS_attackSign(player->team) * FIELD_pitch.halfLength};
  const float facing = Facing(player), toCorner = PASS_headingTo(pos, corner);
  // Starts at the caller's angle and narrows by 20 degrees while it stays above 60. The corner
  // point must lie within the current angle of his facing, so narrower tries need him to face it
  // more closely.
  for (; c > 1.0f / 6.0f; c -= kTwentyDegrees) {
    if (PASS_turnBetween(toCorner, facing) >= c) continue;
    const float plus = WrapTurn(facing + c);
    // Turns by c toward his own side of the pitch, positive headings being +x. On the right,
    // facing 0.4 with c 0.278, the plus side wraps to -0.322, so the minus side, 0.122, is used.
    // The result is not wrapped and can pass half a turn.
    const float h = (right ? plus > 0.0f : plus <= 0.0f) ? facing + c : facing - c;
    if (!PASS_isHeadingBlocked(player, h)) {
      *out = h;
      return true;
    }
  }
  return false;
}

float PASS_chooseClearanceHeading(MatchPlayer* player, float aim) {
  const float f = PASS_getForwardHeading(player);
  float h = f;
  // The aim is considered only without pressure; under pressure it has no influence.
  if (!PASS_isClearancePressed(player)) {
    if (PASS_tryAimedClearance(player, aim, 0.5f)) return aim;
    return PASS_tryForwardClearances(player, 0.5f, &h) ? h : f;
  }
  if (PASS_tryForwardClearances(player, kPressedCone, &h)) return h;
  if (PASS_isWithinPosts(player) && PASS_sweepClearance(player, kPressedCone, &h)) return h;
  if (PASS_clearToTheSide(player, kPressedCone, &h)) return h;
  // Returns f rather than h, because a failed forward try may have left a blocked heading in h.
  // Straight ahead is the last resort and is used even when blocked.
  return f;
}

bool PASS_computeClearance(MatchPlayer* player, float aim, float* target, int* launchSpeed) {
  const float h = PASS_chooseClearanceHeading(player, aim);
  const float r = static_cast<float>(SIMRAND_range(0, 100)) * 0.002f + 0.5f;
  // The maximum is scaled and added to the minimum, so it is not a cap: 20 and 100 feet give 320 +
  // r * 1600, about 1120 to 1440 units. Height shares the same r, so a longer clearance is also a
  // higher one.
  const float length = KeyFeet("MIN_USER_CLEARANCE_DIST") + r * KeyFeet("MAX_USER_CLEARANCE_DIST");
  const float height = KeyFeet("MIN_USER_CLEARANCE_HEIGHT") + r * KeyFeet("MAX_USER_CLEARANCE_HEIGHT");
  Animation::PointAtDistance(PASS_pos(player), length, h, target);
  target[1] = 0.0f;
  // The length was laid from the player, but the flight is solved from the ball, taken at ground
  // level whatever its real height.
  const float from[3] = {BALL_state.position[0], 0.0f, BALL_state.position[2]};
  *launchSpeed = BALL_solveKickSpeed(from, target, height);
  return true;
}

// ---- push-ahead kick -------------------------------------------------------------

float PASS_findOpenKickHeading(const MatchPlayer* player, const float* ball, float base, float from, float to,
                               float preferred, float* clearance) {
  struct Blocker {
    float heading, halfWidth, distance;
  };
  Blocker blockers[TEAM_PLAYERS];
  int count = 0;
  ForEachOpponent(player, [&](const MatchPlayer* o) {
    if (count >= TEAM_PLAYERS) return;
    // Each opponent becomes a disc of radius 64 seen from the ball. At 128 away its half-width is
    // asin(0.5), a twelfth of a turn. The floor of 64 keeps the asin argument at 1 or below.
    const float d = std::fmax(PASS_planar(ball, PASS_pos(o)), 64.0f);
    blockers[count++] = {PASS_headingTo(ball, PASS_pos(o)), std::asin(64.0f / d) / (2.0f * 3.14159265f), d};
  });
  float bestValue = -1.0f, bestHeading = base + from;
  *clearance = 0.0f;
  const int steps = static_cast<int>(std::lround((to - from) * 360.0f));
  for (int k = 0; k <= steps; ++k) {
    const float h = base + from + static_cast<float>(k) / 360.0f;
    float c = 1.0f;
    for (int i = 0; i < count; ++i) {
      const float off = PASS_turnBetween(h, blockers[i].heading);
      // Far or wide opponents do not count, and with none left the clearance stays 1. Otherwise it
      // is the gap to the nearest disc edge, 0 inside a disc.
      if (blockers[i].distance > 384.0f || off > 0.125f) continue;
      c = std::fmin(c, std::fmax(0.0f, off - blockers[i].halfWidth));
    }
    // The preference is little more than a tie-break: being a tenth of a turn nearer the preferred
    // heading is worth only 0.001 of clearance.
    const float value = c + 0.01f * (1.0f - PASS_turnBetween(h, preferred));
    if (value > bestValue) bestValue = value, bestHeading = h, *clearance = c;
  }
  return bestHeading;
}

float PASS_evaluatePushCandidate(const MatchPlayer* player, const float* ball, const float* candidate) {
  uint8_t everyone[TEAM_PLAYERS];
  for (uint8_t& f : everyone) f = 1;
  float opponents[TEAM_PLAYERS][3] = {};
  PASS_predictTeamPositions(player->team->opponent->side, opponents, 8.0f, true);
  // The push is scored as a lead pass with the player as both passer and receiver. His team must
  // have its opponent set.
  LeadCandidate c{};
  c.point[0] = candidate[0], c.point[1] = 0.0f, c.point[2] = candidate[2];
  c.type = 4;
  c.valid = 1;
  PASS_evaluateLeadCandidate(player, player, ball, &c, true, false, everyone, opponents);
  return 0.2f * (c.safety + c.lane) + 0.3f * c.open + 0.4f * c.progress;
}

float PASS_touchFactor(float angle, float distance) {
  if (angle > 0.44444f || distance < 192.0f) return 0.0f;
  // A 10 degree turn with a 400 unit push gives 3 * 1.5 = 4.5.
  const float k = angle < 1.0f / 24.0f ? 1.5f : 1.0f;
  return distance < 384.0f ? 1.5f * k : distance < 768.0f ? 3.0f * k : 4.0f * k;
}

void PASS_solveKickTiming(MatchPlayer* player, float a, float b, int c, const float* targetPoint, float startSpeed,
                          PushKick* out, bool quick) {
  const float* pos = PASS_pos(player);
  const float facing = Facing(player);
  const float d = PASS_planar(pos, targetPoint);
  const bool turning = PASS_turnBetween(facing, PASS_headingTo(pos, targetPoint)) > 0.20833f;
  // Distances are tried in steps of 48. With d at 100, turning tries 292 and 340, and running on
  // tries 340, 388 and 436. Running on with d above 240 leaves nothing to try, and the fallback
  // below applies.
  const float lo = turning ? d + 192.0f : std::fmax(240.0f, d + 240.0f);
  const float hi = turning ? d + 240.0f : 480.0f;
  const float u = turning ? 1.0f / 72.0f : 0.029166667f;
  const float v = WrapTurn(b - a);
  // The fan is centred on b when a is within u of it; otherwise it opens only from b toward a.
  // With a 0.1, b 0.2 and u 0.029 it covers 0.171 to 0.2.
  const float from = std::fabs(v) < u ? -u : v > 0.0f ? -u : 0.0f;
  const float to = std::fabs(v) < u ? u : v > 0.0f ? 0.0f : u;
  float open = 0.0f;
  float heading = PASS_findOpenKickHeading(player, BALL_state.position, b, from, to, a, &open);
  // Zero means even the best heading runs into an opponent's disc, so the target heading is kept.
  if (open == 0.0f) heading = b;
  const float vmax = player->body ? player->body->topSpeed : 9.0f;
  float bestScore = 0.0f, bestDistance = -1.0f;
  int bestTicks = 0;
  for (float r = lo; r <= hi; r += 48.0f) {
    const int ticks = static_cast<int>(PLAYER_ticksToCover(startSpeed, r - d - 32.0f, vmax)) + c;
    if (ticks <= 0) continue;
    // The average speed the ball needs to cover r in the time he takes to get there: 340 units in
    // 40 ticks is 8.5.
    const float speed = r / static_cast<float>(ticks);
    if (speed < 5.0f || speed > 15.0f) continue;
    float candidate[3];
    Animation::PointAtDistance(BALL_state.position, r, heading, candidate);
    const float score = PASS_evaluatePushCandidate(player, BALL_state.position, candidate);
    // The negative bestDistance marks that nothing was accepted yet, so the first usable distance
    // wins whatever its score.
    if (bestDistance < 0.0f || score > bestScore) bestScore = score, bestDistance = r, bestTicks = ticks;
  }
  out->heading = heading;
  if (bestDistance < 0.0f) {
    out->distance = turning ? d + 144.0f : 192.0f;
    out->ticks = turning ? c : 20;
  } else {
    out->distance = bestDistance, out->ticks = bestTicks;
  }
  out->touchFactor = PASS_touchFactor(PASS_turnBetween(facing, heading), out->distance);
  // Comes last so that it overrides the solved distance, ticks and factor; the solved heading
  // stays.
  if (quick) out->distance = 384.0f, out->ticks = 60, out->touchFactor = 7.5f;
}

// ---- touch limits ----------------------------------------------------------------

void PASS_limitTouchDistance(int mode, float* target, int* launchSpeed) {
  static constexpr struct {
    float limit, apex;
    bool overBall;  // the apex is measured above the ball
  } kModes[4] = {{0, 0, false}, {720.0f, 48.0f, true}, {480.0f, 16.0f, true}, {1200.0f, 480.0f, false}};
  if (mode < 1 || mode > 3) return;
  const float* ball = BALL_state.position;
  if (PASS_planar(ball, target) <= kModes[mode].limit) return;
  const float y = target[1];
  // The heading is computed before target is overwritten, so the same array can be input and
  // output. The height is put back afterwards, which leaves only the planar distance shortened.
  Animation::PointAtDistance(ball, kModes[mode].limit, PASS_headingTo(ball, target), target);
  target[1] = y;
  *launchSpeed = BALL_solveKickSpeed(ball, target, kModes[mode].apex + (kModes[mode].overBall ? ball[1] : 0.0f));
}
