// Challenges and stumbles: the running poke at the ball owner's ball and
// the queries around it.
//
// CHALLENGE_plan looks through the poke animations of the sequence bank
// (kind 4, group 16, category 8) for the earliest frame at which the foot
// can meet the ball's predicted path: the ball at the contact height, the
// heading to it within the poke's turn, and the start point behind the ball
// (the poke's contact distance short of it, counted from where the poke
// starts) near where the poke starts, since the poke moves him by its root
// motion alone (the speed a run to it would need is capped by how sharply
// he would cut in). A running player may run in first, straight on at his
// pace for up to 10 ticks, and start the poke where that brings him; the
// earliest contact tick wins. It plans at most once a tick per player and
// caches its answer for the rest of the tick.
//
// The stumble set (every sequence of kind 17, the dives of the block fall)
// is built at AI initialisation and freed at AI exit. Main thread, inside
// the AI tick; nothing allocates after the set is built.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;
namespace AI {
class SequenceDataSet;
}

constexpr int TASK_LYING = 6;
constexpr int TASK_CHALLENGE = 33;
constexpr int CHALLENGE_POKE_KIND = 4;
constexpr int CHALLENGE_POKE_GROUP = 16;
constexpr int CHALLENGE_POKE_CATEGORY = 8;
constexpr int STUMBLE_SET_KIND = 17;
constexpr int BALL_PHASE_NONE = 100;

// A player's challenge plan; valid for the tick it was made in.
struct ChallengePlan {
  int32_t plannedTick = -1;  // -1: never
  uint8_t found;
  const Animation::Bank::Sequence* sequence;
  int32_t windowStart, windowEnd;  // frames of the poke's contact window
  int32_t frame;                   // the planned contact frame
  int32_t startTick, contactTick;  // the poke's start, after the run in
  float startHeading;
  float startPoint[3];    // where he must be to start the poke
  float contactPoint[3];  // where his body stands as his foot meets the ball
  float ballPoint[3];     // the ball predicted for the contact tick
  float endPoint[3];      // where the poke's motion leaves him (the contact point)
  float runHeading;  // the run in: straight on at his pace
  float runSpeed;
};

// The poke's root travel from its start up to the contact when it is played
// on its frame blend set for the contact at `frame`, facing `heading` (y 0;
// none without a set).
void CHALLENGE_pokeTravel(const Animation::Bank::Sequence* poke, int frame, float heading, float travel[3]);

// The planner; noPhaseLimit lifts the limit the owner's dribble phase puts
// on the contact frame. A second call in a tick answers the first call's.
bool CHALLENGE_plan(MatchPlayer* player, bool noPhaseLimit);
// The player's plan (the last one made).
const ChallengePlan& CHALLENGE_getPlan(const MatchPlayer* player);
// Starts nothing: false for a player in task 33, else the planner's answer;
// the plan's contact tick is written to contactTick when it is given.
bool STUMBLE_tryStart(MatchPlayer* player, int32_t* contactTick, bool noPhaseLimit);

// Starts a challenge (task 33) when no goalkeeper controls the ball, his
// task and his last challenge allow one and a poke is planned: he runs in
// up to the plan's start tick, then stops his own running and the poke's
// root motion alone carries him; a CPU
// challenger may mistime it (difficulty value 8, 40 less for an excellent
// tackler and strong player): three frames later within the window, else
// the approach turned a twelfth of a turn. The task's update runs at once.
void STUMBLE_tryCollision(MatchPlayer* player);
// Task 33's update: the poke starts, the ball is taken when his body meets
// it in the contact window (or the ball and he are where the plan put
// them at the contact tick); a collision with the owner is assessed and may
// put either down (task 34) and give a foul; when the poke ends he traps a
// loose ball within reach or jostles.
void CHALLENGE_update(MatchPlayer* player);
// The poke's strike on the live ball: his foot meets it moving along
// `heading` at `speed` with restitution 0.35 and grip 0.6, so the ball
// leaves off the foot with the spin its slip across the foot gives it (a
// ball rolling across his poke curls away). A ball that runs from the foot
// faster than it moves is pushed on along the heading at the foot's speed
// instead (without spin).
void CHALLENGE_pokeBall(MatchPlayer* player, float heading, float speed);

// The block fall: with an intended receiver, the ball within 240 and no
// teammate already lying in task 6, the player dives into the ball's way.
// The aim is the receiver's reserved touch (point and tick), or with flag
// the ball 8 ticks ahead; he must face it within a quarter turn and the
// ball be no higher than 64 then. Of the stumble set's dives (flag 4; with
// flag 1 only in mode 1) whose contact frame (event 27) comes no earlier
// than the aim tick, that face the aim within 1/8 turn and run within 4 of
// his speed, the one whose landing point (more than 48 out, within 1/12
// turn of the aim) lies nearest the ball's line is taken when that is
// under 48: he goes to task 6 for its length and plays it; with flag his
// and the receiver's steadiness are halved. True when he dives.
bool STUMBLE_tryBlockingFall(MatchPlayer* player, int mode, bool flag);

// 4, 3, 2 or 1 for marking grades (attribute 10) 0 to 3.
int STUMBLE_getDelayClass(const MatchPlayer* player);
// 100, or, while the ball owner's dribble controller (type 4) runs with the
// ball at his feet, the frame his animation has reached (100 when
// negative).
int BALL_getOwnerAnimationPhase();
// He is in task 6 and his body plays a sequence of kind 17.
bool PLAYER_isLyingInTask6(const MatchPlayer* player);
// No teammate after the first of his team's list lies so.
bool TEAM_noneLyingInTask6(const MatchPlayer* player);

// The stumble set: built (sequences of kind 17) and freed; the plans are
// cleared with it.
void STUMBLE_init();
void STUMBLE_exit();
const AI::SequenceDataSet* STUMBLE_getSet();
