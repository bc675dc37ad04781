// Human controllers as the input system feeds them.
//
// Stand-in until player control is built: twenty controllers that hold
// their input and, as tests set them, the player they control and its team. The input system writes each
// tick's decoded input into a controller's input block and appends the controller's 96-byte input (its two
// blocks) to the AI command stream.
#pragma once

#include <cstdint>

constexpr int CONTROLLER_COUNT = 20;

// The 48-byte input block of one tick (16-bit fields at byte offsets: 0/2
// first stick x/y, 4/6 second stick x/y, 8/10 zero, 12 to 34 button states,
// 36 to 43 zero, 44 camera-relative heading, 46 device kind).
struct ControllerInputBlock {
  int16_t field[24];
};
static_assert(sizeof(ControllerInputBlock) == 48);

struct HumanController {
  ControllerInputBlock input[2];  // the block of this tick, then the second block
  int32_t controlledPlayer = -1;  // the player it controls (-1: none)
  int32_t team = -1;              // that player's team (0 home, 1 away)
  int activeBlock = 0;            // flipped by every input command the stream runs
};

// Controller n (0 to 19); null out of range.
HumanController* CONTROLLER_get(int n);
// The input block controller n reads this tick; null out of range.
ControllerInputBlock* CONTROLLER_getInputBlock(int n);

// Clears every controller (tests).
void CONTROLLER_standinReset();
