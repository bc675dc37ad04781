// The sliding texture animation of the 11 advertising boards. Each board's
// two UV-offset variables (the handles the scene image put into
// RM_rmad.pVarItarUVOffset0/1[j]) hold (u, v) offsets; every 900 ticks of
// match time the board's v offset slides by a third of its texture in 120
// ticks, cycling through three adverts. In a replay the time is the
// replay's playback time, so a replay shows what the boards showed then; a
// jump back in time snaps the board to its current advert and holds it.
//
// The stadium sub-module starts the boards at its init, advances them
// every frame and purges them with the scene. A board whose variables the
// scene did not fill is skipped. Main thread only; the advance allocates
// nothing.
#pragma once

#include <cstdint>

constexpr int RM_ADBOARDS = 11;

enum RMAdBoardState : int32_t { RM_ADBOARD_START = 0, RM_ADBOARD_SLIDING = 1, RM_ADBOARD_HOLDING = 2 };

struct RMAdBoard {
  float* offset0;  // (u, v) of the first UV-offset variable, or null
  float* offset1;  // the second's
  int32_t kind;
  int32_t state;
  int32_t frameCount;
  int32_t startTime, slideTime, holdTime;  // ticks
  int32_t currentFrame;
};

void RM_startAdBoards();
void RM_advanceAdBoards();
void RM_purgeAdBoards();
// One board's step at the time `now` (ticks): the advance's rule alone.
void RM_advanceAdBoard(RMAdBoard& board, int32_t now);
// Board j's record while the boards are started, else null (tests, debug).
const RMAdBoard* RM_getAdBoard(int j);
