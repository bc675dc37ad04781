/*
 * Answers the geometric and tactical questions behind CPU decisions: where the ball will be met,
 * who stands between a point and the goal, how far a turn costs, and whether a pass lane is open.
 * Small distance and heading helpers feed the larger tests, and PASS_evaluateTarget chains an
 * arrival-time test with a lane test. Lane and openness tests read CPU_situation, so it must
 * already describe the current situation before they run. The expected ball position is computed
 * once per tick and shared by its callers through g_expected.
 */
#include "match/core/cpusupport.h"

#include <cmath>
#include <cstdlib>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamquery.h"
#include "match/core/teamtactics.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_geometry.h"
#include "match/core/voronoi_query.h"
#include "match/players/difficulty.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "platform/smallmath.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int kAttributePassing = 12;
constexpr int kBadPassValue = 2;  // difficulty index
constexpr int kTaskReceive = 27;
constexpr int kTaskTackle = 36;
constexpr int kTaskJostleFirstTime = 37;

// Tick -1 marks the cache as empty. It is keyed by tick alone, so it must be reset whenever the
// tick count restarts; otherwise a matching old tick would return a stale ball position.
struct ExpectedCache {
  int32_t tick = -1;
  float position[3] = {0, 0, 0};
} g_expected;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }

// Result in turns with dx as the first argument: 0 points along +z and 0.25 along +x.
float Heading(float dx, float dz) { return std::atan2(dx, dz) / kTwoPi; }

float Distance(const float* a, const float* b) { return std::sqrt(MATH_distanceSquaredXZ(a, b)); }

// Longer axis plus half the shorter, avoiding a square root. It is never below the true distance
// and at most about 12 percent above: offsets 300 and 400 give 550 instead of 500.
float ApproxDistance(const float* a, const float* b) {
  const float dx = std::fabs(b[0] - a[0]), dz = std::fabs(b[2] - a[2]);
  return dx > dz ? dx + dz * 0.5f : dz + dx * 0.5f;
}

// The ball has an owner other than P.
bool OwnedByOther(const MatchPlayer* p) {
  // A loose ball counts as not owned by another, so the position tests below still apply to P
  // then.
  const MatchPlayer* owner = BALL_getOwner();
  return owner != nullptr && owner != p;
}

bool InAttackingHalf(const MatchPlayer* p) { return CPU_attackDepth(p, Pos(p)[2]) > 0.0f; }

}  // namespace

// Direction 1 attacks toward -z. CPU_getAttackedGoal makes the same choice, and the two must
// agree.
float CPU_attackDepth(const MatchPlayer* p, float z) { return p->team->attackDir == 1 ? -z : z; }

float CPU_ballHeight() { return std::fmax(BALL_state.position[1], BALL_state.apexHeight); }

float MATH_wrapTurn(float x) {
  // Dropping whole turns leaves a value between -1 and 1, so one correction is enough: 1.75
  // becomes 0.75, then -0.25. Exactly half a turn keeps its sign, so both 0.5 and -0.5 can come
  // out.
  x -= std::trunc(x);
  if (x > 0.5f) x -= 1.0f;
  if (x < -0.5f) x += 1.0f;
  return x;
}

void FIELD_clampToPitchWithMargin(float* x, float* z, float margin) {
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  *x = Clamp(*x, margin - hw, hw - margin);
  *z = Clamp(*z, margin - hl, hl - margin);
}

bool FIELD_isInsideWithMargin(const float* point, float m) {
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  // The comparisons are strict, so a point that FIELD_clampToPitchWithMargin moved onto the border
  // of the same margin does not count as inside.
  return m - hw < point[0] && point[0] < hw - m && m - hl < point[2] && point[2] < hl - m;
}

bool FIELD_isWellInside(const float* point) { return FIELD_isInsideWithMargin(point, 200.0f); }

float MATH_distanceSquaredXZ(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return dx * dx + dz * dz;
}

int MATH_intDistanceXZ(const float* a, const float* b) {
  const float d2 = MATH_distanceSquaredXZ(a, b);
  // Rounds down twice: a squared distance of 50.9 becomes 50 and the root 7. The squared value
  // must fit 32 bits, which keeps usable distances below 65536.
  return static_cast<int>(MATH_isqrt(static_cast<uint32_t>(d2)));
}

float PLAYER_distanceBetween(const MatchPlayer* p, const MatchPlayer* q) { return Distance(Pos(p), Pos(q)); }

float PLAYER_distanceToPoint(const MatchPlayer* p, float x, float z) {
  const float point[3] = {x, 0.0f, z};
  return Distance(Pos(p), point);
}

float PLAYER_approxDistanceBetween(const MatchPlayer* p, const MatchPlayer* q) {
  // Same measure as ApproxDistance: the sum less half the smaller equals the larger plus half the
  // smaller.
  const float dx = std::fabs(Pos(q)[0] - Pos(p)[0]), dz = std::fabs(Pos(q)[2] - Pos(p)[2]);
  return dx + dz - std::fmin(dx, dz) * 0.5f;
}

float PLAYER_estimateTicksTo(const MatchPlayer* p, const float* point) { return Distance(Pos(p), point) / 7.0f; }

float PLAYER_distanceFromProjected(const MatchPlayer* p, const float* point) {
  if (!p || !p->body) return 0.0f;
  PlayerBody* b = p->body;
  const float* facing = b->GetFacingVector();
  // The body's speed is its current node's: its movement node's pace, or
  // the pace it runs at under a match record; the facing vector carries it
  // along the travel heading.
  return PLAYER_reachFromProjected(MathVec3{b->GetPosition()[0], 0.0f, b->GetPosition()[2]},
                                   MathVec3{facing[0], 0.0f, facing[2]}, b->speed,
                                   MathVec3{point[0], 0.0f, point[2]});
}

bool BALL_isGoalLineCrossingPredicted() {
  const BallState& b = BALL_state;
  const int tick = b.prediction.eventTicks[BALLEV_GOAL];
  // The event tick counts from launch, so ticks already flown are subtracted before asking for a
  // prediction slot. Both the event and its slot must exist.
  return tick != -1 && BALL_getPredictionSlot(&b.prediction, tick - b.ticksSinceLaunch) != -1;
}

bool PLAYER_isInConeFromBall(const MatchPlayer* p, const MatchPlayer* q, float maxDist, float minDist, float heading,
                             float tolerance) {
  const float* ball = BALL_state.position;
  const float d = ApproxDistance(ball, Pos(q));
  const float h = Heading(Pos(q)[0] - ball[0], Pos(q)[2] - ball[2]);
  // Unless P has position index 0, q must also be within 70 percent of maxDist along the pitch:
  // for 1000, at most 700 in z.
  const bool level = p->positionIndex == 0 || std::fabs(Pos(q)[2] - ball[2]) <= 0.7f * maxDist;
  return level && minDist <= d && d <= maxDist && std::fabs(MATH_wrapTurn(h - heading)) <= tolerance;
}

// ---- expected ball ------------------------------------------------------------

void BALL_resetExpectedCache() { g_expected = ExpectedCache{}; }

// Both cache fields go into the hash, as later decisions depend on them; a field added to the
// cache belongs here too.
void BALL_hashExpectedCache(StateHasher& h) {
  h.Int(g_expected.tick);
  for (float f : g_expected.position) h.Float(f);
}

void BALL_getExpectedPosition(float* out) {
  const int32_t now = AI_getCurrentTick();
  // The first call in a tick fixes the answer. A touch reserved later in the same tick does not
  // show until the next one.
  if (g_expected.tick != now) {
    MatchPlayer* toucher = nullptr;
    int32_t touchTick = 0;
    float at[3];
    int n = 4;
    if (CONTACT_getPendingTouch(&toucher, &touchTick, at) && touchTick >= now) {
      n = touchTick - now;
      if (toucher && toucher->task == kTaskReceive) {
        // A receiving player meets the ball sooner: a touch 20 ticks off is predicted 10 ahead,
        // and one 40 ticks off is cut from 20 to 15.
        n = n * 50 / 100;
        if (n > 15) n = 15;
      }
    }
    BALL_predictPosition(n, true, g_expected.position);
    g_expected.tick = now;
  }
  for (int i = 0; i < 3; ++i) out[i] = g_expected.position[i];
}

int32_t BALL_getExpectedTick() {
  const int32_t now = AI_getCurrentTick();
  MatchPlayer* toucher = nullptr;
  int32_t touchTick = 0;
  float at[3];
  // Halves the wait for any toucher and has no cap, unlike the position above: at tick 100 with a
  // touch at 120 it answers 110.
  if (CONTACT_getPendingTouch(&toucher, &touchTick, at) && touchTick >= now) return now + (touchTick - now) * 50 / 100;
  return now + 10;
}

// ---- position tests -------------------------------------------------------------

void CPU_getAttackedGoal(const MatchPlayer* p, float* out) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = p->team->attackDir == 1 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
}

float VORONOI_getPlayerCellArea(const MatchPlayer* p) {
  // 255 means no site and must be caught before the value is used as a cell index.
  if (p->siteCombined == 255) return -1.0f;
  const VoronoiSet* set = VORONOI_getSet(5);
  return set ? VORONOI_getCellArea(set, p->siteCombined) : 0.0f;
}

// outVector stays untouched when an early test fails, but is filled when only the final distance
// comparison fails. A distance equal to the defence's counts as near enough.
bool PLAYER_isNearerGoalThanDefence(const MatchPlayer* p, float* outVector) {
  // A player without a team (the ball's own tests seat bare records) has
  // no goal to be near.
  if (!p->team || !p->team->opponent || OwnedByOther(p) || !InAttackingHalf(p)) return false;
  float goal[3];
  CPU_getAttackedGoal(p, goal);
  if (outVector) {
    outVector[0] = -Pos(p)[0];
    outVector[1] = 0.0f;
    outVector[2] = goal[2] - Pos(p)[2];
  }
  return Distance(Pos(p), goal) <= p->team->opponent->goalDistance;
}

bool PLAYER_isClearOnGoal(const MatchPlayer* p) {
  if (OwnedByOther(p) || !InAttackingHalf(p)) return false;
  float goal[3];
  CPU_getAttackedGoal(p, goal);
  float nearest = 0.0f;
  // With no opponent found, P is clear by definition.
  if (!TEAM_findNearestPlayer(goal, p->team->opponent->side, 255, &nearest)) return true;
  return ApproxDistance(Pos(p), goal) <= nearest;
}

bool PLAYER_isInMiddleHalf(const MatchPlayer* p) {
  return !OwnedByOther(p) && std::fabs(Pos(p)[2]) < FIELD_pitch.length / 4.0f;
}

bool PLAYER_isCentralNearGoal(const MatchPlayer* p) {
  if (OwnedByOther(p)) return false;
  float goal[3];
  CPU_getAttackedGoal(p, goal);
  return std::fabs(Pos(p)[0]) < 1056.0f && std::fabs(goal[2] - Pos(p)[2]) < FIELD_pitch.length / 3.0f;
}

// ---- defender counts -------------------------------------------------------------

namespace {

// The distance and vector from x to G; G into g.
float GoalPolar(const MatchPlayer* p, const float* x, float* g, float* outPolar) {
  CPU_getAttackedGoal(p, g);
  outPolar[0] = Distance(x, g);
  outPolar[1] = g[0] - x[0];
  outPolar[2] = g[2] - x[2];
  return outPolar[0];
}

}  // namespace

// The count covers outfield opponents nearer the goal than x, while the return value is the keeper
// when he is nearer, else null. The count uses the approximate distance, so a man well off axis
// can be missed: 470 away at 282 by 376 measures 517 and fails against 500.
MatchPlayer* TEAM_findDefenderBehindPoint(const MatchPlayer* p, const float* x, float* outPolar, int* outCount) {
  float g[3];
  const float d = GoalPolar(p, x, g, outPolar);
  const MatchTeam* opp = p->team->opponent;
  int count = 0;
  for (int i = 1; i < opp->playerCount; ++i)
    if (ApproxDistance(Pos(opp->players[i]), g) < d) ++count;
  *outCount = count;
  MatchPlayer* keeper = opp->playerCount > 0 ? opp->players[0] : nullptr;
  return keeper && Distance(Pos(keeper), g) < d ? keeper : nullptr;
}

// outPolar must hold four floats here, since the heading goes into index 3. Returns the keeper
// when he is nearer the goal than x, else null.
MatchPlayer* TEAM_analyseLane(const MatchPlayer* p, const float* x, float* outPolar, int* outCount) {
  float g[3];
  const float D = GoalPolar(p, x, g, outPolar);
  outPolar[3] = Heading(outPolar[1], outPolar[2]);
  const MatchTeam* opp = p->team->opponent;
  MatchPlayer* keeper = opp->playerCount > 0 ? opp->players[0] : nullptr;
  MatchPlayer* first = nullptr;
  float a[3] = {0, 0, 0};
  // r stays 0 unless the keeper is behind x, and then neither counting test can pass, so the count
  // is 0.
  float r = 0.0f;
  float e[3];
  BALL_getExpectedPosition(e);
  if (keeper && Distance(Pos(keeper), g) < D) {
    first = keeper;
    const float h = PLAYER_getHeadingTo(keeper, e) * kTwoPi;
    // The reference point lies 300 from the keeper toward the expected ball; opponents are
    // measured from it against P's own distance r.
    a[0] = Pos(keeper)[0] + std::sin(h) * 300.0f;
    a[2] = Pos(keeper)[2] + std::cos(h) * 300.0f;
    r = Distance(Pos(p), a);
  }
  const bool nearLine = std::fabs(e[2]) >= FIELD_pitch.halfLength - 384.0f;
  int count = 0;
  for (int i = 1; i < opp->playerCount; ++i) {
    const float* q = Pos(opp->players[i]);
    const float f = Distance(q, a);
    // Far from goal, an opponent must be nearer the reference point than P by more than 200: with
    // r = 1000, one at 700 counts and one at 850 does not. The second test instead takes men
    // within 400 sideways of the ball.
    if (f + 200.0f < r && D > 1200.0f) {
      ++count;
    } else if (f < r && std::fabs(q[0] - e[0]) < 400.0f) {
      // Depth is measured from the centre line, so a man slightly behind the ball still counts: 50
      // normally, 100 when the ball is within 384 of an end line.
      if (std::fabs(q[2]) > std::fabs(e[2]) - (nearLine ? 100.0f : 50.0f)) ++count;
    }
  }
  *outCount = count;
  // The body reports no low-lying state (a keeper down is only a sequence
  // it plays), so a keeper in the way is always reported.
  return first;
}

int TEAM_countDefendersAhead(const MatchPlayer* p, const float* x) {
  float g[3];
  CPU_getAttackedGoal(p, g);
  // Measured from the goal-line point straight ahead of x, not from the goal centre. With x 600
  // short of the line, opponents within 1400 of that point count.
  const float point[3] = {x[0], 0.0f, g[2]};
  const float limit = std::fabs(x[2] - g[2]) + 800.0f;
  const MatchTeam* opp = p->team->opponent;
  int count = 0;
  for (int i = 1; i < opp->playerCount; ++i)
    if (ApproxDistance(Pos(opp->players[i]), point) < limit) ++count;
  return count;
}

// Needs at least two opponents in the lane count besides the head count near the ball. Tactics
// other than 0 and 1 give false.
bool TEAM_isOutnumbered(const MatchPlayer* p) {
  int attackers = 0, defenders = 0;
  TEAM_countPlayersNearBallDepth(&attackers, &defenders);
  const int n = CPU_situation.laneCount;
  switch (TEAM_getThirdTactic(p->team->side)) {
    case 0: return attackers <= 1 && defenders >= 3 && n >= 2;
    case 1: return attackers <= 0 && defenders >= 2 && n >= 2;
    default: return false;
  }
}

// ---- turn factors ---------------------------------------------------------------

float PASS_turnFactor(float x, const MatchPlayer* p, const MatchPlayer* r) {
  const float w = std::fabs(MATH_wrapTurn(x));
  // Steps at 67, 112 and 157 degrees.
  float f = w < 0.18611112f ? 1.0f : w < 0.31111112f ? 0.9f : w < 0.43611112f ? 0.7f : 0.5f;
  // Past 120 degrees the factor is quartered if the receiver jostles, is over 192 away, or the
  // episode has a bad dribble: a turn of 0.4 then gives 0.7 * 0.25 = 0.175.
  if (w > 0.33333334f && p && r) {
    if (r->task == kTaskJostleFirstTime || PLAYER_approxDistanceBetween(p, r) > 192.0f || CPU_episode.badDribble)
      f *= 0.25f;
  }
  return f;
}

float DRIBBLE_scoreTurnFactor(float x) {
  const float w = std::fabs(MATH_wrapTurn(x));
  float f = w < 0.25f ? 1.0f : w < 0.375f ? 0.33f : 0.1f;
  // A bad dribble halves the factor beyond 60 degrees, so a turn of 0.2 gives 0.5 although it is
  // still in the full-value band.
  if (CPU_episode.badDribble && w > 1.0f / 6.0f) f *= 0.5f;
  return f;
}

float DRIBBLE_turnFactor(float x) {
  const float w = std::fabs(MATH_wrapTurn(x));
  // Full value lasts only to 22 degrees, then drops at 45, 90 and 135; small turns cost far more
  // here than in DRIBBLE_scoreTurnFactor.
  return w < 0.06111111f ? 1.0f : w < 0.125f ? 0.5f : w < 0.25f ? 0.25f : w < 0.375f ? 0.175f : 0.125f;
}

// ---- other tests ------------------------------------------------------------------

bool PLAYER_isTackleComing(const MatchPlayer* p, const MatchPlayer* o, float distance, float heading) {
  const float ph = p->body->GetHeading();
  // The given heading must lie within 30 degrees of P's own, and the tackler's body must point at
  // least 90 degrees away from P's, which rules out a slide in P's running direction.
  return o->task == kTaskTackle && distance >= 48.0f && distance <= 240.0f &&
         std::fabs(MATH_wrapTurn(heading - ph)) <= 1.0f / 12.0f &&
         std::fabs(MATH_wrapTurn(o->body->GetHeading() - ph)) >= 0.25f;
}

bool PLAYER_isHeadingWithin(const MatchPlayer* p, const float* point, float tolerance, float heading, float* outDiff) {
  const float diff = std::fabs(MATH_wrapTurn(PLAYER_getHeadingTo(p, point) - heading));
  // The difference is reported even when the test fails.
  if (outDiff) *outDiff = diff;
  return diff < tolerance;
}

bool PASS_isLaneBlocked(const MatchPlayer* p, const MatchPlayer* /*r*/, const float* x, float d, float a,
                        bool wantBlocked) {
  // Half-width of the lane: 8 units sideways per unit of a, seen over distance d, plus 5 degrees.
  // For a = 30 and d = 480 that is about 26.6 + 5 = 31.6 degrees.
  const float half = std::fabs(MATH_wrapTurn(Heading(8.0f * a, d) + 1.0f / 72.0f));
  const float h = PLAYER_getHeadingTo(p, x);
  bool blocked = false;
  for (int i = 0; i < CPU_situation.opponentCount && !blocked; ++i) {
    const CpuSituationEntry& e = CPU_situation.opponents[i];
    // Opponents at or beyond the target distance cannot block.
    if (e.distance < d && std::fabs(MATH_wrapTurn(e.heading - h)) < half) blocked = true;
  }
  // True when the lane's state matches what the caller asked for, so wantBlocked turns the same
  // test into a search for contested passes.
  return blocked ? wantBlocked : !wantBlocked;
}

bool PASS_reachTest(const MatchPlayer* p, const float* x, float t, float m, bool wantNear) {
  // A point within 200 of the pitch edge fails whichever answer is wanted.
  if (!FIELD_isWellInside(x)) return false;
  float unused = 0.0f;
  const MatchPlayer* o = TEAM_findNearestPlayer(x, p->team->opponent->side, 255, &unused);
  if (!o) return !wantNear;
  // v is how many ticks after t the nearest opponent arrives. With m = 15 an open target needs him
  // at least 15 ticks late.
  const float v = PLAYER_distanceFromProjected(o, x) - t;
  return wantNear ? v <= m : v >= m;
}

bool PASS_evaluateTarget(const MatchPlayer* p, const MatchPlayer* r, const float* x, float ballSpeed, float* outTicks,
                         bool wantBlocked) {
  const float d = Distance(Pos(p), x);
  // The meeting time is the later of receiver and ball, so ballSpeed must be nonzero and in units
  // per tick. It is written out before the tests and is valid even on false.
  const float t = std::fmax(PLAYER_estimateTicksTo(r, x), d / ballSpeed);
  if (outTicks) *outTicks = t;
  if (!PASS_reachTest(r, x, t, 15.0f, wantBlocked)) return false;
  // Depth runs from minus to plus half the length, so beyond a sixth lies the final third. Halving
  // the time there narrows the lane that opponents can block.
  const bool inAttackingThird = CPU_attackDepth(r, Pos(r)[2]) > FIELD_pitch.length / 6.0f;
  return PASS_isLaneBlocked(p, r, x, d, inAttackingThird ? t / 2.0f : t, wantBlocked);
}

float PASS_laneAngleValue(const MatchPlayer* p, const MatchPlayer* r, const float* x) {
  const float h = PLAYER_getHeadingTo(p, x);
  // Free angle is capped at 60 degrees either side, so an empty table still gives a finite value.
  float pos = 1.0f / 6.0f, neg = -1.0f / 6.0f;
  for (int i = 0; i < CPU_situation.opponentCount; ++i) {
    const float w = MATH_wrapTurn(CPU_situation.opponents[i].heading - h);
    if (w >= 0.0f) {
      if (w < pos) pos = w;
    } else if (w > neg) {
      neg = w;
    }
  }
  // Scaled so that a 600 pass keeps its angle: 0.1 turns free is worth 0.2 at 300 and 0.05 at
  // 1200. The length is P to receiver, not P to x.
  return std::fmin(std::fabs(pos), std::fabs(neg)) / PLAYER_distanceBetween(p, r) * 600.0f;
}

bool CPU_rollBadPass(const MatchPlayer* p) {
  // These exits come before the draw, so excluded players use up no random number.
  if (p == nullptr || p->controller != nullptr || p->positionIndex == 0 || !p->team) return false;
  const int excellent = PLAYER_getAttributeGrade(p, kAttributePassing) == 3 ? 1 : 0;
  const int v = DIFFICULTY_getValue(kBadPassValue, p->team->side);
  return static_cast<int>(SIMRAND_range(0, 100)) < v - 30 * excellent;
}

float PASS_scoreOpenness(const float* origin, const float* target, float margin, const MatchPlayer* passer,
                         float angleScale) {
  float unused = 0.0f;
  const MatchPlayer* o = TEAM_findNearestPlayer(target, passer->team->opponent->side, 255, &unused);
  float open = 1.0f;
  if (o) {
    // Spare ticks beyond the margin, capped at 30: 15 spare gives an openness of 0.5. No opponent
    // at all leaves it at 1.
    int v = static_cast<int>(PLAYER_distanceFromProjected(o, target) - margin);
    if (v < 0) return 0.0f;
    if (v > 30) v = 30;
    open = static_cast<float>(v) / 30.0f;
  }
  const float h = Heading(target[0] - origin[0], target[2] - origin[2]);
  const float d = Distance(origin, target);
  float e = angleScale;
  for (int i = 0; i < CPU_situation.opponentCount; ++i) {
    const CpuSituationEntry& s = CPU_situation.opponents[i];
    // Opponents up to 160 beyond the target still narrow the angle. Starting from angleScale caps
    // the share at 1.
    if (s.distance < d + 160.0f) e = std::fmin(e, std::fabs(MATH_wrapTurn(s.heading - h)));
  }
  // Half the angle free and half the openness give 0.35 + 0.15 = 0.5. angleScale must be nonzero.
  return e / angleScale * 0.7f + open * 0.3f;
}
