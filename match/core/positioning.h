// Team positioning: a target on the pitch for every player of both teams.
//
// Each side has a reference point that stands for where the play is for it
// (the ball, its first predicted bounce, a reserved touch, or a fixed point
// at goal-keeper restarts and free kicks). The side that counts as having
// the ball (the controlling team) reads its targets from the attack
// lattices of its formation table, the other side from the defence lattices
// (match/core/formation.h). The targets live in TEAM_targets by side and
// formation slot and are recomputed only when a reference point moved more
// than 8 units (|dx| + |dz| - min / 2), the controlling team changed, or the
// call is forced. Special layouts replace the lattice targets at kick-offs
// (the formation's kick-off rows), throw-ins (taker on the spot, three
// supports and three markers), penalties (two arcs outside the area) and in
// the shoot-out, and in open play a defending side that pushes up is
// stretched into a band of the pitch.
//
// TEAM_updatePositioning runs once per tick from the tick body (force 0)
// and once from the rules' restart set-up (force 1). PLAYER_orderRunTo sends
// a CPU player on a run, with a raised arm for the ball when a teammate has
// it. Nothing allocates; main thread only.
#pragma once

#include <cstdint>

#include "platform/math.h"

struct MatchPlayer;
struct StateHasher;

struct TeamPositioningState {
  int32_t controllingTeam;    // side 0 or 1 that counts as having the ball
  int32_t controlChangeTick;  // match tick of its last change
  MatchPlayer* focusPlayer;   // whose position or reserved touch fixed the points
  MathVec3 refPoint[2];       // by side
  MathVec3 prevRefPoint[2];   // the points of the last recomputation
  MatchPlayer* throwInTaker;
  MatchPlayer* throwInSupport[3];  // most advanced, middle, deepest
  MatchPlayer* throwInMarkers[3];  // the defenders marking them, same order
};
extern TeamPositioningState TEAM_positioning;

// The line of a playing position code 0-31: 0 goalkeeper, 1 defence,
// 2 midfield, 3 attack; codes outside 0-31 give 0.
int POSITION_LINE(int code);
// The lane of a playing position code across the pitch, 0 to 4 (2 the
// centre); codes outside 0-31 give the centre.
int POSITION_LANE(int code);

// Match start and every restart: both reference points and their previous
// values and the focus player cleared; the controlling team becomes the
// restart team (the change tick the current tick when that is side 1, else
// 0). The throw-in pointers are kept.
void TEAM_resetPositioning();
// Match start: every word of the positioning and both target tables cleared
// (nothing of the last match carries over), then the reset above.
void TEAM_startMatchPositioning();
// The per-tick computation for a game state (the layouts above). A
// goalkeeper holding the ball forces a recomputation every tick.
void TEAM_updatePositioning(int32_t gameState, int force);
// The focus player and both reference points for a game state.
void TEAM_updateReferencePoints(int32_t gameState);
// Outside play the restart team; in play the side of the owner, else of the
// intended receiver, else the side in whose attacking half the ball is or
// will first land.
void TEAM_updateControllingTeam(int32_t gameState);

// The throw-in's chosen players (k = 0..2); null until a throw-in layout
// found them.
MatchPlayer* TEAM_getThrowInSupport(int k);
MatchPlayer* TEAM_getThrowInMarker(int k);
MatchPlayer* TEAM_getThrowInTaker();
// The ball's owner when there is one or the ball is in play, else the
// restart taker.
MatchPlayer* BALL_getOwnerOrTaker();

// ---- run orders ------------------------------------------------------------
// Words of MatchPlayer::positioning holding the run order of task 2. The
// player reset clears the first two (the order is then inactive).
constexpr int POSWORD_RUN_ACTIVE = 0;
constexpr int POSWORD_RUN_MODE = 1;
constexpr int POSWORD_RUN_TARGET = 2;  // three float words x, y, z
constexpr int POSWORD_RUN_LENGTH = 5;
// The supporting run a human's call starts (match/players/supportrun.h):
// its start tick, its kind (0 none, 1 toward the goal-side vertex of his
// cell, 2 wide, 3 forward vertex, 4 asked for by the random roll) and the
// run-request word (1: start it once he is free).
constexpr int POSWORD_RUN_START = 6;
constexpr int POSWORD_RUN_KIND = 7;
constexpr int POSWORD_RUN_REQUEST = 8;
// 1 while his run is the support run the CPU's action choice ordered for a
// pass to his feet (match/core/cpuchoice): every new run and the end of a
// run clear it, as does the player reset.
constexpr int POSWORD_SUPPORT_RUN = 9;
constexpr int RUN_MODE_ORDERED = 3;
// The run order's target (x, y, z).
void PLAYER_getRunOrderTarget(const MatchPlayer* player, float* out);

// The body's movement target (mode 1: slows down on arrival).
void PLAYER_moveToPosition(MatchPlayer* player, const float* position);
// Only in play, for a CPU outfield player not in tasks 27, 28, 38 or 40,
// without a body contact running, and a target at least 48 units away:
// stores the run order, and while a teammate has the ball raises his arm
// for it after 5 to 34 ticks in 7 runs of 10 (two match draws: the chance,
// then the delay); then moves him there in task 2.
void PLAYER_orderRunTo(MatchPlayer* player, const float* target);
// True while he makes a support run of the action choice.
bool PLAYER_isMakingSupportRun(const MatchPlayer* player);
// The raised arm for the ball while a teammate has it (the delayed action
// of a run), and its arm-down step: while the arm-up set ("LOCO_ARM_UP_DS")
// still plays, the body goes back to the run set ("PHASE_MOVEGROUP").
void PLAYER_armUp(MatchPlayer* player);
// Starts a move group (MoveGroupId) in step with what the body plays: its
// phase, speed and heading error carry over (blend 20).
void PLAYER_startMoveGroupInStep(MatchPlayer* player, int group);
void PLAYER_armDown(MatchPlayer* player);

// Feeds the positioning state and both sides' targets to the state hash
// (players by record index, floats by their bit patterns).
void TEAM_hashPositioning(StateHasher& h);
