// Human controllers as the input system feeds them.
//
// Stand-in until player control is built: twenty controllers that hold
// their input, the player they control and its team (set by the controller
// assignment), a counted action-list rebuild and the last rumble. The input
// system writes each tick's decoded input into a controller's input block
// and appends the controller's 96-byte input (its two blocks) to the AI
// command stream.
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
  int32_t actionContext = 0;
  int32_t actionListBuilds = 0;  // CONTROL_initActionList calls
  // The last rumble asked of it.
  int32_t rumbleStrength = 0;
  float rumbleHeading = 0.0f;
  int32_t rumbleDuration = 0;
};

// Controller n (0 to 19); null out of range.
HumanController* CONTROLLER_get(int n);
// The input block controller n reads this tick; null out of range.
ControllerInputBlock* CONTROLLER_getInputBlock(int n);

// The controller's number (0 to 19); -1 for null.
int CONTROLLER_getNumber(const HumanController* controller);
// False (heading 0) for a null controller or a centred stick; else the
// heading of the first stick (x across, y up the pitch toward +z).
bool CONTROLLER_getStickHeading(const HumanController* controller, float* heading);
// A force-feedback effect: recorded.
void CONTROLLER_rumble(HumanController* controller, int strength, float heading, int duration);
// Clears both input blocks.
void CONTROLLER_clear(HumanController* controller);
// Rebuilds the controller's action list: counted.
void CONTROL_initActionList(HumanController* controller);

// Clears every controller (tests).
void CONTROLLER_standinReset();
