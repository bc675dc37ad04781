// Ball-winner, nearest-player and interceptor queries, and the two challenge
// margins the difficulty balancing sets per kick.
//
// The queries answer which player is nearest a point, who wins a loose ball
// there, which player of a side reaches the ball's path first, and whether a
// player should go for the ball or leave it to a teammate. They read the
// match state and change nothing, but TEAM_shouldChallenge (one draw, always
// made), TEAM_alertInterceptor and PLAYER_shouldChaseBall (which may start a
// standing trap). Ties go to the first player met, own side first.
// Nothing allocates; main thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;

// ---- challenge margins ---------------------------------------------------------
// interceptReactionTicks (match start 7; levels 0-3: 4, 7, 12, 15) and
// interceptLeadTicks (5; 0, 5, 10, 15). A level outside 0..3 changes nothing.
struct InterceptMargins {
  float reactionTicks = 7.0f;
  float leadTicks = 5.0f;
};
extern InterceptMargins INTERCEPT_margins;
void INTERCEPT_setReactionLevel(int level);
void INTERCEPT_resetReactionLevel();
void INTERCEPT_setLeadLevel(int level);
void INTERCEPT_resetLeadLevel();
void TEAM_resetChallengeMargins();  // both to their match-start values

// ---- nearest players ------------------------------------------------------------
// Null when the point lies more than 160 beyond a touch or goal line; else
// the point is clamped 96 inside the pitch (in place) and the nearest player
// by squared distance wins: p's side first (skipping p and tasks 44, 7, 36),
// then the other side's outfield players with "FORCE_TEAMMATE_ADVANTAGE" x 48
// added to their squared distance when forceFlag is set.
MatchPlayer* TEAM_findNearestTeammateTo(const MatchPlayer* p, float* point, bool forceFlag);
// The own side's quickest player, unless the other side's is quicker by the
// margin (bestOwn - 5 > 1.2 x bestOpp); the pass target player is returned
// at once.
MatchPlayer* TEAM_findBallWinnerAt(const MatchPlayer* p, float* point);
// The other side's quickest wins: bestOwn - 5 > 1.2 x bestOpp (the ratio
// form divided by bestOpp, which may be 0).
bool TEAM_isOpponentBallWinner(float bestOwn, float bestOpp);
// Ticks for q to turn to the point and run the distance (negative: the
// planar distance to the point).
float PLAYER_ticksToReach(const MatchPlayer* q, const float* point, float targetSpeed, float distance);

// ---- ball-winner arbitration --------------------------------------------------------
// The kind of the current kick's receiver record, 0 when it is another kick's.
int PASS_getCurrentReceiver();
bool TEAM_getReceiverTouchTicks(int side, int* ticksOut);
MatchPlayer* BALL_findNextToucher(int* reservedOut, float* ticksOut, float* ticks2Out, float* pointOut);
float PLAYER_getInterceptTicks(const MatchPlayer* p);
// Null for maxTicks <= 10. Marks candidates every 10 ticks of the predicted
// path (up to 199, at most 3), then the earliest intercept wins (a trapping
// player's ticks less trapBonus).
MatchPlayer* TEAM_findBallInterceptor(int side, float maxTicks, float trapBonus, float* ticksOut, float* ticks2Out,
                                      float* pointOut);
MatchPlayer* BALL_findBestInterceptor(float maxTicks, float* ticksOut);
bool TEAM_shouldTeammateTakeOver(const MatchPlayer* p, float tp, float tq);
bool TEAM_shouldChallenge(const MatchPlayer* q, float tq, float tq2, const MatchPlayer* p, float tp, const float* point);
MatchPlayer* TEAM_findChallenger(int side);
void TEAM_alertInterceptor(MatchPlayer* p);
bool PLAYER_shouldChaseBall(MatchPlayer* p);
