// Off-ball runs and marking: once a tick of open play every outfield player
// who is not on the ball gets a run (where to, how fast, where to look) in
// his RunRecord (match/core/matchteam.h), which the positioning task reads
// through the accessors below.
//
// With A the team in possession (the controlling team of team positioning)
// and D the other, AI_updateOffBallPositioning runs in this order: a jitter
// and speed-scale refresh for one random player every 20 ticks; D's
// back-line and midfield depths; D's marking flags cleared and the channel-10
// flag; the two goal-side counts; A's formation points; swap back, overlap
// and defensive interchanges; A held at the offside line; A's runs; D's
// formation points, the ball chaser, the step-up, the markers, D's runs, the
// box guard; finally the automatic control switch.
//
// Speeds are units a tick, distances units (48 a yard), headings turns.
// Ties go to the first player in list order; the marker order comes from the
// platform's descending pair sort so that every peer orders equal keys
// alike. Main thread only; nothing allocates.
#pragma once

#include <cstdint>
#include "anim/bodyfwd.h"

struct MatchPlayer;
struct MatchTeam;
struct StateHasher;

struct OffBallState {
  float backLineDepth;  // D's line-1 mean attack-frame z (kinds other than 0 and 4 twice)
  float midfieldDepth;  // D's line-2 mean attack-frame z
  float gap;            // midfield - back line
  int32_t nearCount[2];  // A's, then D's players well goal-side of the ball
  int32_t channel10Held;  // a D player holds channel 10 without a chord
  int32_t lastJitterTick;
  int32_t foulCheckTick[22];  // by player record: the last foul-risk check
};
extern OffBallState AI_offBall;

// Match start (after the line-ups took their codes): every run record
// cleared (speed scale 1, jitter 0), swap partners and look state cleared,
// the module state cleared.
void AI_resetOffBallState();
// The per-tick update (the header's order); the AI tick calls it in game
// state 9 only.
void AI_updateOffBallPositioning();

// Speed, turn rate and look point of one player's run from his positioning
// target; ticksSinceChange is positive for the team in possession, negative
// for the other.
void PLAYER_updateRunTarget(MatchPlayer* player, int ticksSinceChange);
// Moves the target (and may raise the speed) so that the run stays clear of
// the intended receiver's path; no change without a receiver, for the
// receiver himself or while a goalkeeper holds the ball. Answers the case
// (1 to 4) or 0 for no change.
int PLAYER_avoidBallPath(MatchPlayer* player, float* target, float* speed);

// ---- position interchange ---------------------------------------------------
// Two different outfield players: already partners are swapped back (the
// partners cleared); otherwise both must hold their positions from before any
// swap, and become partners. Then codes and slots are exchanged. False when
// nothing was swapped.
bool PLAYER_swapPositions(MatchPlayer* a, MatchPlayer* b);
// Every swapped pair of the team swapped back (the restart roles call it
// first, so a restart finds every player on his own position).
void TEAM_undoPositionSwaps(MatchTeam* team);

// ---- marking, the back line and the chaser -----------------------------------
void TEAM_assignMarkers(MatchTeam* defending);
void TEAM_stepUpDefenceLine(MatchTeam* defending);
void TEAM_holdOffsideLine(MatchTeam* attacking, float offsideLine);
void TEAM_guardPenaltyBox(MatchTeam* defending);
void TEAM_chooseBallChaser(MatchTeam* defending);

// ---- run record accessors ---------------------------------------------------
void PLAYER_getRunTarget(const MatchPlayer* player, float* out);
void PLAYER_getLookPoint(const MatchPlayer* player, float* out);
float PLAYER_getRunSpeed(const MatchPlayer* player);
float PLAYER_getTurnRate(const MatchPlayer* player);
bool PLAYER_isRunValid(const MatchPlayer* player);
bool PLAYER_hasMarkingState(const MatchPlayer* player);
bool PLAYER_isHeldByMarking(const MatchPlayer* player);

// ---- queries for other modules --------------------------------------------------
// The two goal-side counts of the last update (A's into first, D's into
// second).
void TEAM_countPlayersNearBallDepth(int* first, int* second);
// The team without the ball pushes up: the ball lies beyond a sixth of the
// pitch length from halfway toward the goal of the team in possession, and
// its defend tactic is 0.
bool TEAM_isDefencePushingUp(int side);
// True when the ball owner and the player run into each other: now within
// 640, closest approach below 160, 1 to 199 ticks ahead, and within 160 in
// the next 25 ticks.
bool PLAYER_isOnCollisionCourseWithOwner(const MatchPlayer* player);
// Whether the player goes in for a challenge on the opponent (the jostle's
// CPU decision): false for a team with human controllers when cpuOnly; false
// within 30 ticks (in his own defensive third) or 120 of the ball changing
// sides; false on a draw below his team's difficulty value 9; then by the
// contact outcome: 0 yes; 1 the foul risk (at most once per 100 ticks, a new
// draw: not on a man in his own penalty area unless the draw is 3 or less,
// nor for a booked player whose aggression x 25 / 100 + 5 is below it, else
// when the CPU's lane to goal is clear); 2 on a second draw below the
// difficulty value, outside his own defensive third; else no.
bool PLAYER_rollChallenge(MatchPlayer* player, MatchPlayer* opponent, bool cpuOnly);

// No neighbour: the search answers this distance.
constexpr float PLAYER_NEIGHBOUR_LIMIT = 3.4028235e38f;
// Appends every player in play of both teams, other than the body's own,
// whose squared planar distance is below radius^2 at players[*count] (his
// distance at distances[*count] when distances is not null), in team and
// line-up order while *count is below capacity; returns the nearest
// distance (the limit when there is none).
float PLAYER_findNeighbours(const PlayerBody* body, float radius, MatchPlayer** players, float* distances,
                            int* count, int capacity);

// Feeds every player's run record, swap partner and look state to the hash
// (references by record index, floats by bit pattern).
void OFFBALL_hashState(StateHasher& h);
