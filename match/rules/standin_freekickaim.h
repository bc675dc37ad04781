// The free-kick aiming block of the set plays: the aiming stages of a
// human's free kick (aim, power rising and falling, done), the meter and
// bars, and the spin the player puts on the ball. The head-up display and
// the screen effects read it.
//
// Stand-in until the set plays' aiming is built: the block stays inactive
// (stage 0), so no panel and no spinning ball are shown; tests set it.
#pragma once

#include <cstdint>

struct FreeKickAimState {
  int32_t stage;  // 0 inactive, 1 aim, 2 power rising, 3 power falling, 4 done
  int32_t targetKind;
  float aimPoint[3];
  float meter;        // 0..100
  float lockedPower;
  float bars[3];      // offset, width, margin in percent
  float opacity;
  float spinX, spinY;  // percent
  int32_t side;
};

// The block as the set plays hold it.
const FreeKickAimState& SETPLAY_getFreeKickAim();
// Tests: the block to answer with.
FreeKickAimState& SETPLAY_standinFreeKickAim();
