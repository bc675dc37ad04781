/*
 * Works out where the goalkeeper should stand or run against a threat, mostly with plane geometry
 * in a frame where his own goal lies at +z. The position choice mirrors the threat and the keeper
 * into that frame, picks an anchor, the near post or a charge by the threat's third of the pitch,
 * and returns a world point with a code for how he gets there. The charge test uses the finished
 * outfield Voronoi set to judge whether one attacker alone commands the goal. Ball, tuning and
 * settings values are read again on each call. The two functions that change the keeper set his
 * stance and his body's movement target.
 */
#include "match/players/goalieposition.h"

#include <algorithm>
#include <cmath>

#include "anim/body.h"
#include "match/core/aiframe.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/matchstate.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_query.h"
#include "match/core/aiaccess.h"
#include "match/players/playerquery.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/playerreset.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

constexpr float kAnchorMaxBallAngle = 89.0f;  // degrees

float Feet(const char* key) { return 16.0f * static_cast<float>(SettingsStore::Instance()->GetInt(key, 0)); }

// The wrapped difference of two headings, in turns.
float TurnDiff(float a, float b) {
  float d = a - b;
  // Removes whole turns so that headings either side of the wrap compare as close: 0.45 against
  // -0.45 differs by 0.9, which becomes -0.1 and returns 0.1.
  d -= std::floor(d + 0.5f);
  return std::fabs(d);
}

// The centre of his own goal line: +z when his team attacks -z.
void OwnGoalCentre(const MatchPlayer* keeper, float* out) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = keeper->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}

float DistanceSquaredXZ(const float* a, const float* b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return dx * dx + dz * dz;
}

void Copy3(const float* from, float* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// A ball above 120 comes down where it lands, unless it goes out first.
const float* HighBallPoint() {
  const int lands = BALL_getEventTick(0);
  const int out = BALL_state.prediction.eventTicks[BALLEV_OUT_OF_PLAY];
  // A negative out tick counts as no exit, and a tie goes to the landing point.
  if (out < 0 || lands <= out) return BALL_getEventPosition(0);
  return BALL_state.outOfPlayPoint;
}

}  // namespace

void GOALIE_getThreat(const MatchPlayer* keeper, GoalieThreat* out) {
  const BallState& ball = BALL_getState();
  // These defaults are the full answer for both early returns below. An owned ball keeps its
  // owner; a free ball with no pending touch keeps a null player and the ball's present position.
  out->ticks = 0;
  out->player = ball.owner;
  Copy3(ball.position, out->point);
  if (ball.owner) return;
  const bool high = AI_getMaxOfPair() > 120.0f;
  const float* expected = high ? HighBallPoint() : ball.position;
  const float* from = keeper->body->GetPosition();
  const float h0 = MATH_headingTo(from, expected);
  if (!GOALIE_hasPendingTouch()) return;
  const float* touch = GOALIE_getPendingTouchPoint();
  out->player = GOALIE_getPendingTouchPlayer();
  // 0.375 turn is 135 degrees, so a touch point is rejected only when it lies largely behind the
  // keeper as he looks toward the expected ball. The touch's player stays in the result either
  // way; only the point and ticks differ.
  if (TurnDiff(MATH_headingTo(from, touch), h0) <= 0.375f) {
    Copy3(touch, out->point);
    out->ticks = GOALIE_getPendingTouchTick() - AI_getCurrentTick();
    return;
  }
  Copy3(high ? expected : ball.targetPosition, out->point);
}

// Mirroring twice gives the first point back, so the same call also turns goal-frame points into
// world points. Each component is read before it is written, which is what allows out to be point.
void GOALIE_toGoalFrame(const MatchPlayer* keeper, const float* point, float* out) {
  const float sign = keeper->team->attackDir == 1 ? 1.0f : -1.0f;
  out[0] = point[0] * sign;
  out[1] = point[1];
  out[2] = point[2] * sign;
}

void GOALIE_anticipate(float* out, const GoalieThreat& threat, const MatchPlayer* keeper, int n) {
  out[0] = threat.point[0];
  out[1] = threat.point[1];
  out[2] = threat.point[2];
  if (n < 1) return;
  const BallState& ball = BALL_getState();
  float lead = AI_tuning.maxBallPredictTime;
  const float range = 16.0f * static_cast<float>(AI_tuning.ballPredictRange);
  const float d = MATH_distanceXZ(keeper->body->GetPosition(), ball.position);
  // Close to the ball the lead shrinks in proportion: with a lead of 60 and a range of 1000, a
  // ball 500 away leaves 30. A range of zero never reaches the division, as d cannot be below it.
  if (d < range) lead *= d / range;
  // A threat point that already lies some ticks ahead has used up that much of the lead; once
  // nothing is left, the point stands as it is.
  const float left = lead - static_cast<float>(threat.ticks);
  if (left <= 0.0f) return;
  // n acts as a percentage of the remaining ticks: n 50 with 20 ticks left gives k = 10, so a
  // velocity of 3 moves the point 30 units.
  const float k = static_cast<float>(n) * left * 0.01f;
  out[0] += k * std::min(ball.velocity[0], 8.0f);
  out[2] += k * std::min(ball.velocity[2], 8.0f);
}

// Two separately led copies of the threat are used: a sets the direction he stands in, while b
// sets only how far the anchor slides along the goal line.
void GOALIE_anchorPoint(const GoalieThreat& threat, const MatchPlayer* keeper, float distance, float* out) {
  float a[3], b[3];
  GOALIE_anticipate(a, threat, keeper, AI_tuning.targetAnticipation);
  GOALIE_toGoalFrame(keeper, a, a);
  GOALIE_anticipate(b, threat, keeper, AI_tuning.anchorAnticipation);
  GOALIE_toGoalFrame(keeper, b, b);
  const float hl = FIELD_pitch.halfLength;
  const float e = MATH_atan2rev(hl - b[2], std::fabs(b[0]));
  // The setting is held to 0..89 degrees: at a right angle the span the
  // shift is spread over below would be zero.
  float angle = AI_tuning.anchorMaxBallAngle;
  // The negated test also turns a NaN into 0.
  if (!(angle >= 0.0f)) angle = 0.0f;
  if (angle > kAnchorMaxBallAngle) angle = kAnchorMaxBallAngle;
  const float limit = angle / 360.0f;
  float o = 8.0f * static_cast<float>(AI_tuning.anchorWidth);
  // Up to the limit the full offset holds, then it falls in a straight line to 0 at a quarter
  // turn. With a 45 degree setting the limit is 0.125, so e = 0.1875 leaves half the offset.
  if (e > limit) o = (0.25f - e) * o / (0.25f - limit);
  if (b[0] < 0.0f) o = -o;
  const float anchor[3] = {o, 0.0f, hl};
  // Mode 0 measures from the anchor, so a distance longer than the gap puts the result beyond the
  // threat.
  MATH_pointToward(anchor, a, distance, 0, out);
}

bool GOALIE_isInDeadZone(const float* p) {
  const float hl = FIELD_pitch.halfLength;
  // Requiring p short of the goal line keeps the depth passed to the angle test below positive.
  if (!(std::fabs(p[0]) > Feet("DEADZONE_X")) || !(p[2] < hl)) return false;
  const float corner = 0.25f - MATH_atan2rev(Feet("DEADZONE_Z"), FIELD_pitch.halfWidth);
  return MATH_atan2rev(std::fabs(p[0]), hl - p[2]) > corner;
}

bool GOALIE_isInChargeBox(int side, const float* p, float width, float length) {
  if (!(std::fabs(p[0]) < width * 0.5f)) return false;
  const float edge = FIELD_pitch.halfLength - length;
  return side == 1 ? p[2] > edge : p[2] < -edge;
}

int GOALIE_getBallDepthBand(const MatchPlayer* keeper) {
  const float hl = FIELD_pitch.halfLength;
  const float third = hl / 3.0f;  // L/6
  float z = BALL_getState().position[2];
  // Only his own half counts (+z for a team attacking -z); a ball in the
  // other half or short of the zone reads as the centre spot, the first band.
  if (keeper->team->attackDir != 1) z = -z;
  if (z < third) z = 0.0f;
  // With a half length of 1800 the zone starts at 600 and the first band ends at 1000: z 900 gives
  // 1, z 1500 gives 3, and z 1900, past the line, gives 0. Band 2 is not returned.
  if (z < third + (hl - third) / 3.0f) return 1;
  return z <= hl ? 3 : 0;
}

bool GOALIE_isNearerOwnGoal(const MatchPlayer* keeper, const MatchPlayer* other) {
  float goal[3];
  OwnGoalCentre(keeper, goal);
  return DistanceSquaredXZ(other->body->GetPosition(), goal) <
         DistanceSquaredXZ(keeper->body->GetPosition(), goal);
}

bool GOALIE_isOnShotLine(const MatchPlayer* keeper, const MatchPlayer* attacker) {
  if (GOALIE_isNearerOwnGoal(keeper, attacker)) return false;
  float goal[3];
  OwnGoalCentre(keeper, goal);
  const float* from = attacker->body->GetPosition();
  // Both headings are taken from the attacker, so the 5 degrees allowed cover more ground the
  // farther he is from the keeper.
  return TurnDiff(MATH_headingTo(from, goal), MATH_headingTo(from, keeper->body->GetPosition())) <=
         1.0f / 72.0f;
}

bool GOALIE_isBetween(float v, float lo, float hi) { return lo <= v && v <= hi; }

void GOALIE_updateStance(MatchPlayer* keeper) {
  if (!(keeper->body->speed < 3.0f)) return;
  const BallState& ball = BALL_getState();
  const MatchPlayer* owner = ball.owner;
  const bool teammateOwns = owner && owner->team == keeper->team;
  const float d = MATH_distanceXZ(keeper->body->GetPosition(), ball.position);
  // Between the two distances readyStance is left as it was, which stops it flickering when the
  // ball hovers near one limit. With no teammate on the ball, a distance of 2700 switches it
  // neither on nor off.
  if (!PLAYER_isInAlertIdle(keeper)) {
    if (d < (teammateOwns ? 1200.0f : 2640.0f)) keeper->readyStance = 1;
  } else if (d > (teammateOwns ? 1440.0f : 2880.0f)) {
    keeper->readyStance = 0;
  }
  int level = 0;
  if (owner && !teammateOwns && !GOALIE_isOnShotLine(keeper, owner)) level = std::min(GOALIE_getBallDepthBand(keeper), 3);
  if (AI_state.gameState == GAMESTATE_FREEKICK) level = 3;
  keeper->stanceLevel = static_cast<uint8_t>(level);
}

namespace {

float FixedToFloat(int32_t v) { return static_cast<float>(v) / 65536.0f; }

// The edge's x-range inside [-w/2, w/2] when it lies on the goal line at z
// (16.16) and is a border edge of the set.
float EdgeOnLine(const VoronoiSet* set, const VoronoiHalfEdge& e, int32_t z, float width) {
  // An edge with a twin borders another cell, so it cannot lie on the outer boundary.
  if (e.twin != VORONOI_NONE) return 0.0f;
  const VoronoiVertex& a = set->vertices[e.from];
  const VoronoiVertex& b = set->vertices[e.to];
  if (a.fz != z || b.fz != z) return 0.0f;
  // Clips the edge to the goal's width: x from -50 to 300 with width 400 becomes -50 to 200, a
  // length of 250. An edge wholly outside ends with hi below lo and counts as 0.
  const float lo = std::max(std::min(FixedToFloat(a.fx), FixedToFloat(b.fx)), -width * 0.5f);
  const float hi = std::min(std::max(FixedToFloat(a.fx), FixedToFloat(b.fx)), width * 0.5f);
  return hi > lo ? hi - lo : 0.0f;
}

const VoronoiSet* OutfieldSet() {
  const VoronoiSet* set = VORONOI_getSet(VORONOI_OUTFIELD);
  // A set still being built is treated as absent, so callers then see zero coverage.
  return set && set->state == VORONOI_FINISHED ? set : nullptr;
}

bool Valid(const VoronoiSet* set, int index, int count) { return set && index >= 0 && index < count; }

// Projects the keeper onto the segment from the threat to the target when
// he stands off the line (more than 1/72 turn) between its ends.
void OntoThreatLine(const float* threat, const float* keeper, float* target) {
  if (!(TurnDiff(MATH_headingTo(threat, target), MATH_headingTo(threat, keeper)) > 1.0f / 72.0f)) return;
  float foot[3];
  const float t = MATH_projectOnLine(threat, target, keeper, foot);
  // A foot at or beyond either end leaves the target alone; so does a threat standing on the
  // target, for which the projection returns 1.
  if (t > 0.0f && t < 1.0f) {
    target[0] = foot[0];
    target[1] = 0.0f;
    target[2] = foot[2];
  }
}

}  // namespace

float GOALIE_goalLineCoverage(const MatchPlayer* player, float width) {
  const VoronoiSet* set = OutfieldSet();
  const int site = player->siteCombinedWork;
  if (!Valid(set, site, set ? set->siteCount : 0) || !player->team) return 0.0f;
  // Attack direction 1 runs toward -z, so the goal he threatens lies on the set's zMin border.
  const int32_t z = player->team->attackDir == 1 ? set->zMin : set->zMax;
  VoronoiEdgeWalk walk{};
  for (int e = VORONOI_firstNeighbour(&walk, set, site); e != VORONOI_NONE; e = VORONOI_nextNeighbour(&walk)) {
    if (e >= set->edgeCount) break;
    const float c = EdgeOnLine(set, set->edges[e], z, width);
    if (c > 0.0f) return c;
  }
  return 0.0f;
}

bool GOALIE_isSoleThreat(const MatchPlayer* player) {
  if (!player) return false;
  const float width = Feet("THREAT_WIDTH");
  if (!(GOALIE_goalLineCoverage(player, width) > Feet("PRIMARY_THREAT_WIDTH"))) return false;
  const float secondary = Feet("SECONDARY_THREAT_WIDTH");
  // A secondary setting of zero or less turns the teammate comparison off.
  if (!(secondary > 0.0f)) return true;
  float most = 0.0f;
  const VoronoiSet* set = OutfieldSet();
  const int site = player->siteCombinedWork;
  if (Valid(set, site, set ? set->siteCount : 0)) {
    VoronoiEdgeWalk walk{};
    for (int e = VORONOI_firstNeighbour(&walk, set, site); e != VORONOI_NONE; e = VORONOI_nextNeighbour(&walk)) {
      if (e >= set->edgeCount) break;
      const MatchPlayer* mate = VORONOI_neighbourOwner(set, e);
      if (mate && mate != player && mate->team == player->team)
        most = std::max(most, GOALIE_goalLineCoverage(mate, width));
    }
  }
  return secondary >= most;
}

bool GOALIE_shouldCharge(const MatchPlayer* keeper, const float* p, const GoalieThreat& threat) {
  const BallState& ball = BALL_getState();
  const float aggression = static_cast<float>(PLAYER_getAttribute(keeper, 2, false)) / 100.0f;
  // The reach grows with the attribute: a value of 50 gives 384 + 112 = 496 units.
  if (MATH_distanceXZ(keeper->body->GetPosition(), ball.position) < 384.0f + 224.0f * aggression &&
      GOALIE_isInChargeBox(1, p, Feet("CHARGE_ALWAYS_BOX_WIDTH"), Feet("CHARGE_ALWAYS_BOX_LENGTH")) &&
      ball.position[1] < 64.0f) {
    float at[3];
    int out = 0;
    // An owned ball skips the prediction. Failing this test does not settle the matter, as the
    // sole-threat rule below can still send him.
    if (ball.owner || !BALL_getPredictedAtTick(ball.prediction.eventTicks[BALLEV_OUT_OF_PLAY], at, &out, nullptr) ||
        out == 0 || out > 40)
      return true;
  }
  if (keeper->team->humanControllers > 0) return false;
  const int grade = PLAYER_getAttributeGrade(keeper, 2);
  const float scale = grade == 3 ? 1.18f : (grade == 2 ? 1.1f : 1.0f);
  if (!GOALIE_isSoleThreat(threat.player)) return false;
  // The null case has already been turned away by the sole-threat test, so the speed query gets a
  // real player.
  return ball.owner == threat.player && AI_getPlayerSpeed(threat.player) >= 5.0f &&
         GOALIE_isInChargeBox(1, p, Feet("CHARGE_MAX_BOX_WIDTH") * scale, Feet("CHARGE_MAX_BOX_LENGTH") * scale);
}

int GOALIE_choosePosition(const GoalieThreat& threat, const MatchPlayer* keeper, float* out) {
  const float hl = FIELD_pitch.halfLength;
  const float sixth = hl / 3.0f;
  const BallState& ball = BALL_getState();
  const float* k = keeper->body->GetPosition();
  float T[3], K[3];
  GOALIE_toGoalFrame(keeper, threat.point, T);
  GOALIE_toGoalFrame(keeper, k, K);
  const bool far = T[2] < -sixth;
  const bool near = !far && !(T[2] < sixth);
  if (GOALIE_getDirectingController(keeper) && K[2] > 0.0f) {
    // Works on the world-frame threat point, so this branch needs no mirroring back; the same
    // holds for the charge below.
    GOALIE_anticipate(out, threat, keeper, AI_tuning.targetAnticipation);
    MathVec3 v = {out[0], out[1], out[2]};
    FIELD_clampToPitch(&v);
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
    return 5;
  }
  float g[3];
  if (!near) {
    GOALIE_anchorPoint(threat, keeper, Feet(far ? "FARTHIRD_LINEDISTANCE" : "MIDDLETHIRD_LINEDISTANCE"), g);
  } else if (GOALIE_isInDeadZone(T)) {
    const float post = FIELD_pitch.halfGoalWidth + 16.0f;
    g[0] = T[0] < 0.0f ? -post : post;
    g[1] = 0.0f;
    g[2] = hl - 32.0f;
  } else if (threat.player && threat.player->team != keeper->team && GOALIE_shouldCharge(keeper, T, threat)) {
    GOALIE_anticipate(g, threat, keeper, AI_tuning.targetAnticipation);
    // When the led point and the keeper lie within 10 degrees of each other as seen from the ball,
    // he is already in its path and goes straight for the ball.
    if (TurnDiff(MATH_headingTo(ball.position, g), MATH_headingTo(ball.position, k)) < 1.0f / 36.0f) Copy3(ball.position, g);
    Copy3(g, out);
    return 6;
  } else {
    GOALIE_anchorPoint(threat, keeper, Feet("NEARTHIRD_LINEDISTANCE"), g);
  }
  // The goal-frame depth is kept because out is in world axes from here on, while K is still in
  // the goal frame.
  const float gz = g[2];
  GOALIE_toGoalFrame(keeper, g, out);
  const MatchPlayer* owner = ball.owner;
  const bool mateOwns = owner && owner->team == keeper->team;
  // True unless he is more than 480 units upfield of his target. With the target at 1700, a keeper
  // at 1300 passes and one at 1200 does not.
  if (gz - 480.0f <= K[2]) {
    if (!mateOwns && !far) {
      if (near) OntoThreatLine(threat.point, k, out);
      // Measured after the target may have moved onto the threat line. A target a quarter turn or
      // more off his heading makes a moving keeper walk rather than sprint.
      const bool turning = TurnDiff(MATH_headingTo(k, out), keeper->body->GetHeading()) >= 0.25f;
      return turning && keeper->body->speed > 0.75f ? 1 : 3;
    }
    // 2304 is 48 squared, so he walks the last 48 units.
    return DistanceSquaredXZ(k, out) < 2304.0f ? 1 : 2;
  }
  if (mateOwns) return 4;
  const MathVec3 at = {k[0], k[1], k[2]};
  // From this far out he cuts onto the threat line only inside his own penalty area; the K[2] test
  // rules out the one at the other end.
  if (near && K[2] > 0.0f && FIELD_isInPenaltyArea(at)) OntoThreatLine(threat.point, k, out);
  return 3;
}

void GOALIE_moveToPosition(MatchPlayer* keeper) {
  // The null player means the charge branch cannot be chosen here, and the returned movement code
  // is dropped.
  GoalieThreat threat{};
  Copy3(BALL_getState().position, threat.point);
  float target[3];
  GOALIE_choosePosition(threat, keeper, target);
  // The directed branch carries the ball's height into the target, so it is flattened before the
  // body gets it.
  target[1] = 0.0f;
  keeper->body->SetTargetPosition(target, 0);
}
