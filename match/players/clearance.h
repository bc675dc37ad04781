// Kick solvers that do not aim at a teammate: the clearance (a defender
// hoofs the ball away from danger in a direction free of opponents, within
// the user limits of length and height), the push-ahead kick (a running
// player knocks the ball ahead and runs onto it) and the touch limits that
// shorten an over-long first touch.
//
// The clearance's direction: without pressure the aim when it points
// forward and is free, else the forward set (straight ahead and 20 degrees
// either side, within a half-turn cone of the facing), else straight ahead;
// under pressure (an opponent reaches him inside 40, 80 or 90 ticks by
// zone) the forward set within 100 degrees, then the sweep across the
// facing for a player in front of his goal mouth, then the side clearance
// toward his own touchline, then straight ahead. Its length and height come
// from one draw of the match generator (0.5 to 0.7 of the maximum terms).
// Settings "MAX_/MIN_USER_CLEARANCE_DIST" and "..._HEIGHT" (feet, read at
// every call; missing keys read 0, which clears to his own feet).
// Headings in turns. Nothing allocates.
#pragma once

struct MatchPlayer;

// 0.5 for a team attacking -z, else 0.
float PASS_getForwardHeading(const MatchPlayer* player);

// Target (y 0) and launch speed; always true.
bool PASS_computeClearance(MatchPlayer* player, float aim, float* target, int* launchSpeed);
// The clearance's direction alone (the draws are the caller's).
float PASS_chooseClearanceHeading(MatchPlayer* player, float aim);

// Direction routines of the clearance.
bool PASS_isHeadingBlocked(const MatchPlayer* player, float heading);
bool PASS_isUncovered(const MatchPlayer* player);
bool PASS_isClearancePressed(const MatchPlayer* player);
bool PASS_isAimForward(const MatchPlayer* player, float aim);
bool PASS_tryAimedClearance(const MatchPlayer* player, float aim, float cone);
bool PASS_tryForwardClearances(const MatchPlayer* player, float cone, float* out);
bool PASS_isWithinPosts(const MatchPlayer* player);
// True when his facing points at his own goal mouth.
bool PASS_isAimingAtOwnGoal(const MatchPlayer* player);
bool PASS_sweepClearance(const MatchPlayer* player, float cone, float* out);
bool PASS_clearToTheSide(const MatchPlayer* player, float cone, float* out);

// The heading within [base + from, base + to] (steps of 1/360) freest of
// opponents within 384 of the ball, nudged toward the preferred heading;
// the winner's clearance (0..1) out.
float PASS_findOpenKickHeading(const MatchPlayer* player, const float* ball, float base, float from, float to,
                               float preferred, float* clearance);

// The push-ahead kick: the heading, the push distance and ticks and the
// touch factor. Quick: 384, 60 ticks, factor 7.5. Without a usable
// candidate (speeds outside 5..15): d + 144 and `extraTicks` when a turn is
// needed, else 192 and 20 ticks.
struct PushKick {
  float heading;
  float distance;
  int ticks;
  float touchFactor;
};
void PASS_solveKickTiming(MatchPlayer* player, float desired, float targetHeading, int extraTicks,
                          const float* targetPoint, float startSpeed, PushKick* out, bool quick);
// 0.2 (safety + lane) + 0.3 open + 0.4 progress for the player as his own
// receiver at the candidate point.
float PASS_evaluatePushCandidate(const MatchPlayer* player, const float* ball, const float* candidate);
// 0 beyond 0.44444 turn or below 192; 1.5, 3 or 4 (x 1.5 nearly straight)
// by distance.
float PASS_touchFactor(float angle, float distance);

// Mode 1 cuts beyond 720 (launch with the ball's height + 48), mode 2
// beyond 480 (+ 16), mode 3 beyond 1200 (480); other modes and shorter
// touches are left alone (the launch speed is not written).
void PASS_limitTouchDistance(int mode, float* target, int* launchSpeed);
