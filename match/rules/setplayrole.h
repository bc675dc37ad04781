// Set-play roles: a library play turned into places for both teams at a
// corner or free kick, and the players matched to them.
//
// Every play entry with a usable animation (one the bank holds whose
// follow-up is a plain sequence) becomes a role of its side, mirrored from
// the play's quarter (x >= 0, z >= 0, goal at +z) to the restart's; each side
// holds at most SETPLAY_ROLES roles, sorted by the entries' order. The
// restarting team takes the roles of side 0, the other team those of side
// 1: the designated taker first (forced roles), the rest of the outfield by
// the least total cost (distance from his formation place less five times
// the attribute the role favours, +2000 for a designated taker on a
// receiver role). The roles stay until the next set piece rebuilds them.
//
// A started wall role forms the wall (task 44); a direct free kick's taker
// shoots (task 41). Until the other set-play tasks arrive, any other role
// holds the player in the dead-ball task at his role's spot, and the taker
// of a corner or indirect free kick takes the kick as the single free-kick
// taker does.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/rules/setplaylib.h"

struct MatchPlayer;
struct SetPlay;
struct SetPlayEntry;
struct SetPlayRecord;

constexpr int SETPLAY_ROLES = 10;

struct SetPlayRole {
  float position[3];
  float heading;  // turns
  bool mirror;    // play the animation mirrored
  int32_t duration;
  int32_t contactFrame;  // the animation's event 27, -1 without one
  int32_t stateWord;
  const SetPlayEntry* entry;
  const SetPlayRecord* record;
};

// Match start: no play, no roles, no assignment.
void SETPLAY_clearRoles();
// Builds the roles of the play at the restart spot and makes it current.
void SETPLAY_choosePlay(const SetPlay* play, const float* spot);
void SETPLAY_chooseLibraryPlay(const float* spot);
// Matches both teams' outfield players to the roles of their side.
void SETPLAY_assignRoles(int restartTeam);
// Names the taker, starts every assigned player's role, draws the delivery
// variant and measures the wall line.
void SETPLAY_update();

// The play the last set piece took, or null.
const SetPlay* SETPLAY_getCurrentPlay();
// The role built for a side (0 restarting team, 1 defenders), or null.
int SETPLAY_getRoleCount(int side);
const SetPlayRole* SETPLAY_getSideRole(int side, int index);
// The player's role from the last set piece, or null.
const SetPlayRole* SETPLAY_getRole(const MatchPlayer* player);
// The opponent whose role comes from the same play record, or null.
MatchPlayer* SETPLAY_findCounterpart(const MatchPlayer* player);
int SETPLAY_roleCost(const MatchPlayer* player, const SetPlayRole* role);
bool SETPLAY_isForcedRole(const MatchPlayer* player, const SetPlayRole* role);
// True while a player of either team is in one of the set-play tasks 41 to
// 47.
bool SETPLAY_isInProgress();
// The exit work of the role tasks, run by the task switch while the player
// is still in the task he leaves: from 45 his role animation is released,
// and his counterpart's when the counterpart is in 45 too; from 46 his own;
// from 47 as from 45, with 47. Nothing for other tasks.
void SETPLAY_leaveTask(MatchPlayer* player);
// Puts the body on the role's spot, still, facing the role's heading.
void SETPLAY_startRoleAnimation(MatchPlayer* player, SetPlayRole* role);
// The longest role animation, in ticks (duration less its blend, rounded),
// of the players now in the positioning or box role tasks (45, 47); 0 when
// none.
int SETPLAY_getLongestRoleTime();
// The sequence's first event of type 44 through out; false without one.
bool SETPLAY_findEvent44(const Animation::Bank::Sequence* sequence, const Animation::SequenceEvent** out);
// The delivery variant the last update drew (0-2) and the wall line it
// measured: the end with the greatest x, the middle, the end with the least x.
int SETPLAY_getDeliveryVariant();
void SETPLAY_getWallLine(float* greatestX, float* middle, float* leastX);

// Since match start: restarts that asked the library for a play, plays it
// gave (and of them by type: corner, direct, indirect free kick), and plays
// whose roles filled every outfield player of both teams.
struct SetPlayCounts {
  int32_t asked, found, filled;
  int32_t byType[SETPLAY_TYPES];
};
SetPlayCounts& SETPLAY_counts();
