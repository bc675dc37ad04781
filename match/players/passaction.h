// The geometry of the human pass, lob and cross actions: the first-time
// window that keeps a player from playing a ball he has only just been sent,
// the crossing and shooting zones, the lob and cross solvers with the
// cross's quality and drift toward the man who meets it, and the small
// heading routines the CPU and the goalkeeper's distribution read.
//
// Tuning is read from the settings store at every call (a missing key reads
// 0): distances and heights of the "*_USER_LOB_*" and "*_USER_CROSS_*" keys
// are given in feet (x 16), "CROSS_ANGLE_SCALE" is a share. Headings are in
// turns, distances planar. The cross draws from the match generator in a
// fixed order (pull-in, meet margin, height variant). Nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct MatchTeam;
struct PassCandidate;

// ---- first-time window ------------------------------------------------------
// The earliest tick after a kick at which the player may play the ball with
// an action: 0 while someone owns it, with no last kicker, for his own kick
// or an opposing goalkeeper's; 10 after a teammate's; after an outfield
// opponent's 15 for contact kind 1, 20 when a receiver is recorded for the
// kick, else 25.
int PASS_getFirstTimeWindow(const MatchPlayer* player);
// True while a shot would come too early after the last kick (the window,
// widened outside the shooting zone and narrowed for a pass with a recorded
// receiver); false for the restart taker's kick.
bool PASS_isTooEarlyToShoot(const MatchPlayer* player);
// The clearance's form of the same test: false in his own penalty area or
// with an opponent within 480.
bool PASS_isTooEarlyToClear(const MatchPlayer* player);
// Ticks since the ball's last launch are at least the window, or the last
// kick was the restart taker's.
bool PASS_isPastFirstTimeWindow(const MatchPlayer* player);

// ---- zones ----------------------------------------------------------------
// The team's attacked goal line (z = +-half length).
float PASS_attackedGoalLine(const MatchTeam* team);
bool PASS_isInOpponentsHalf(const MatchTeam* team, const float* position);
// In play, wide of the penalty area by 160 less, deep in the opponents' half.
bool PASS_isInCrossZone(const MatchTeam* team, const float* position);
bool PLAYER_isInOpponentsBox(const MatchPlayer* player);
bool PASS_isInFarCrossZone(const MatchTeam* team, const float* position);
// From the far crossing zone into the attacked penalty area.
bool PASS_isCrossCurlZone(const MatchPlayer* player, const float* target);

// ---- lob and cross ---------------------------------------------------------
// wrap(a + wrap(b - a) x share).
float PASS_blendHeading(float a, float b, float share);
// The lob inside the opponents' box: target and launch speed (flag 1: the
// value is a launch speed). Below power 0.15 the height is at least 192.
int PASS_computeLob(const MatchPlayer* player, float heading, float power, float* target, int* flag);
// The lob elsewhere, bent an eighth toward a point 768 in front of the
// attacked goal; height floor 240 below power 0.15.
int PASS_computePlainLob(const MatchPlayer* player, float heading, float power, float* target, int* flag);
// The cross; variant 0 aims at the goal's depth, variant 1 along the
// crosser's own line (the short driven or floated kinds).
int PASS_computeCross(const MatchPlayer* player, float heading, float power, float* target, int* flag, int variant);
float PASS_getCrossQuality(const MatchPlayer* player);
MatchPlayer* PASS_findCrossMeeter(const MatchPlayer* player, const float* target);
int PASS_getMeetMargin(const MatchPlayer* player);

// ---- routines the CPU and the goalkeeper read --------------------------------
// 1 less the cosine of each opponent's bearing off the heading within 400
// (octagonal), clamped to 0..1.
float PASS_getHeadingOpenness(const MatchPlayer* player, float heading);
// Travel ticks to the point with the speed clamped by the distance (25..40
// beyond 1800, 20..30 beyond 1000, else 15..25).
int PASS_getClampedTravelTicks(const MatchPlayer* player, const float* point, float speed);
// The goalkeeper's throw: among teammates 480 to 2400 away within 1/6 turn
// of the heading, free (not in tasks 44, 36, 33, no busy countdown), open to
// a pass and pressed below 0.2, the best by -100 x pressure - 200 x the turn
// - 0.02 x |distance - 1600| (the first of equals). Rebuilds the situation
// table for him. False when nobody qualifies (out untouched).
bool PASS_chooseThrowTarget(MatchPlayer* player, PassCandidate* out, float heading);

// The ball's start point of a kick: the reserved touch point when a touch
// is pending, else the ball.
void PASS_getKickStart(float* out);
