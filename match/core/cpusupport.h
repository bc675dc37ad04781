// CPU support queries and pitch tests: the small geometric questions the
// CPU decisions ask about the player on the ball (P), his teammates and his
// opponents, and the pitch tests and distance routines the whole match code
// shares.
//
// Headings are fractions of a turn; wrap() takes a difference into
// [-0.5, 0.5]. G is the centre of the goal line P's opponents defend. The
// situation table the lane and openness tests read is the one the last
// CPU_analyseSituation built (match/core/cpuchoice.h). Every query is pure
// but the expected ball, which caches its answer for the tick. Nothing
// allocates; main thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

// ---- pitch tests and distances ---------------------------------------------
// x into [m - W/2, W/2 - m] and z into [m - L/2, L/2 - m], in place.
void FIELD_clampToPitchWithMargin(float* x, float* z, float margin);
// Strictly inside the pitch shrunk by m on every side.
bool FIELD_isInsideWithMargin(const float* point, float margin);
bool FIELD_isWellInside(const float* point);  // margin 200
// Integer square root of the truncated squared planar distance.
int MATH_intDistanceXZ(const float* a, const float* b);
float MATH_distanceSquaredXZ(const float* a, const float* b);
float PLAYER_distanceBetween(const MatchPlayer* p, const MatchPlayer* q);
float PLAYER_distanceToPoint(const MatchPlayer* p, float x, float z);
// |dx| + |dz| - min(|dx|, |dz|) / 2.
float PLAYER_approxDistanceBetween(const MatchPlayer* p, const MatchPlayer* q);
float PLAYER_estimateTicksTo(const MatchPlayer* p, const float* point);  // distance / 7
// The ticks p needs to reach the point: the planar distance from his
// position projected 30 ticks ahead along his heading at his speed, over his
// pace ((speed - 7) / 2 + 7, at least 1), plus 10. 0 for no player. Pass
// timing and openness compare it with ball travel in ticks.
float PLAYER_distanceFromProjected(const MatchPlayer* p, const float* point);
// A goal-line crossing tick is predicted and still inside the ring.
bool BALL_isGoalLineCrossingPredicted();
bool PLAYER_isInConeFromBall(const MatchPlayer* p, const MatchPlayer* q, float maxDist, float minDist, float heading,
                             float tolerance);
float MATH_wrapTurn(float x);
// z along the attack of p's team: larger is further forward (0 the centre
// line).
float CPU_attackDepth(const MatchPlayer* p, float z);
// The larger of the ball's height and its first apex height.
float CPU_ballHeight();

// ---- expected ball -----------------------------------------------------------
// The ball where the next touch will meet it: with a reserved touch not in
// the past n = its tick - now (half of it, at most 15, for a receiving
// player), else n = 4. Computed once per tick.
void BALL_getExpectedPosition(float* out);
// now + half the ticks to a reserved touch, else now + 10.
int32_t BALL_getExpectedTick();
void BALL_resetExpectedCache();
// The cache's tick and point, for the state hash.
void BALL_hashExpectedCache(StateHasher& h);

// The area of p's cell in the combined set of all 22 (set 5): -1 without a
// site, 0 while the set is not built.
float VORONOI_getPlayerCellArea(const MatchPlayer* p);

// ---- position tests of P (false when the ball has another owner) -------------
// In the half he attacks and no farther from the goal he attacks than the
// opponents' nearest player to it; outVector (may be null) gets the vector
// from P to that goal's centre.
bool PLAYER_isNearerGoalThanDefence(const MatchPlayer* p, float* outVector = nullptr);
bool PLAYER_isClearOnGoal(const MatchPlayer* p);
bool PLAYER_isInMiddleHalf(const MatchPlayer* p);
bool PLAYER_isCentralNearGoal(const MatchPlayer* p);
// The centre of the goal line P's opponents defend.
void CPU_getAttackedGoal(const MatchPlayer* p, float* out);

// ---- defender counts ---------------------------------------------------------
// outPolar: {distance, dx, dz} from X to G (analyseLane adds the heading).
MatchPlayer* TEAM_findDefenderBehindPoint(const MatchPlayer* p, const float* x, float* outPolar, int* outCount);
MatchPlayer* TEAM_analyseLane(const MatchPlayer* p, const float* x, float* outPolar, int* outCount);
int TEAM_countDefendersAhead(const MatchPlayer* p, const float* x);
bool TEAM_isOutnumbered(const MatchPlayer* p);

// ---- turn factors ------------------------------------------------------------
// p and r may be null; then the extra quartering is not considered.
float PASS_turnFactor(float x, const MatchPlayer* p, const MatchPlayer* r);
float DRIBBLE_scoreTurnFactor(float x);
float DRIBBLE_turnFactor(float x);

// ---- other tests -------------------------------------------------------------
bool PLAYER_isTackleComing(const MatchPlayer* p, const MatchPlayer* o, float distance, float heading);
bool PLAYER_isHeadingWithin(const MatchPlayer* p, const float* point, float tolerance, float heading, float* outDiff);
bool PASS_isLaneBlocked(const MatchPlayer* p, const MatchPlayer* r, const float* x, float d, float a, bool wantBlocked);
bool PASS_reachTest(const MatchPlayer* p, const float* x, float t, float m, bool wantNear);
bool PASS_evaluateTarget(const MatchPlayer* p, const MatchPlayer* r, const float* x, float ballSpeed, float* outTicks,
                         bool wantBlocked);
float PASS_laneAngleValue(const MatchPlayer* p, const MatchPlayer* r, const float* x);
// False for a human-controlled player and a goalkeeper; otherwise one draw
// SIMRAND_range(0, 100) below the team's bad-pass difficulty value, 30 less
// for an excellent passer.
bool CPU_rollBadPass(const MatchPlayer* p);
// 0 when the passer's nearest opponent (projected) is inside the margin;
// else 0.7 x the lane's free angle share + 0.3 x the capped openness.
float PASS_scoreOpenness(const float* origin, const float* target, float margin, const MatchPlayer* passer,
                         float angleScale);
