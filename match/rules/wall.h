// The defensive wall at a library free kick (task 44): the defending team's
// wall roles stand at their spots playing the wall stand, side-step along
// the wall when their human tells them to (five steps at most either way)
// and jump (or charge) together on an order: the human's wall action, or,
// for a CPU wall, the moment the kicked ball is due (the reserved touch
// less than 24 ticks away, its distance from the wall player counted at
// 0.025 ticks a unit). An order goes to the whole wall at once: the player
// it was given to moves at once, the others within 6 (jump), 10 (charge)
// or 25 (side step) ticks. One human of the defending team may be handed
// the wall's middle player. Ten ticks after the free kick is over the wall
// breaks up into free play.
//
// A side step, jump or charge the bank lacks clears the order, as a missing
// charge alternative does. Nothing allocates; draws come from SIMRAND only.
#pragma once

#include <cstdint>

#include "match/rules/setplaytask.h"

struct MatchPlayer;

constexpr int WALL_NONE = 0;
constexpr int WALL_JUMP = 1;
constexpr int WALL_STEP_ONE_WAY = 2;    // side-step count down
constexpr int WALL_STEP_OTHER_WAY = 3;  // mirrored, count up
constexpr int WALL_CHARGE = 4;
constexpr int WALL_MAX_STEPS = 5;

struct WallScratch {
  SetPlayTaskHead head;
  int32_t roleAnimation;  // bank index, -1 none
  float rolePosition[3];
  float roleHeading;
  int32_t order;  // WALL_*
  int32_t orderTick;
  int32_t releaseTick;  // -1 until the free kick is over
  int32_t sideSteps;    // -5 .. 5
};
static_assert(sizeof(WallScratch) <= 756);

WallScratch* SETPLAY_wallScratch(MatchPlayer* player);

// Since match start: walls formed and jump orders given.
struct WallCounts {
  int32_t formed, jumps;
};
WallCounts& SETPLAY_wallCounts();

// Match start: the average side step is measured afresh at the first wall;
// the counts are cleared.
void SETPLAY_resetWall();
// The average side step's distance and direction (0 until measured).
void SETPLAY_getAverageSideStep(float* distance, float* direction);

void SETPLAY_startWall(MatchPlayer* player);
void SETPLAY_updateWall(MatchPlayer* player);
// Orders the player's whole wall; nothing while any of its players still
// has an order.
void SETPLAY_orderWall(MatchPlayer* player, int order);
// The task's exit: the wall animation gives way to the idle stance.
void SETPLAY_leaveWall(MatchPlayer* player);

// The wall's two ends as the set-play update measured them (x, z in [0] and
// [2]): the end with the greatest x, then the least; false while no set
// play is being set up or nobody stood in its wall.
bool SETPLAY_getWallEnds(float* first, float* second);

// The pieces, open for tests.
bool SETPLAY_wantsHumanWall(int team);
bool SETPLAY_isWallCentre(const MatchPlayer* player);
// Starts the order's animation; false (nothing started, the count kept)
// when it has none.
bool SETPLAY_startWallOrder(MatchPlayer* player);
void SETPLAY_wallInput(MatchPlayer* player);
void SETPLAY_wallAnimationEnd(MatchPlayer* player);
