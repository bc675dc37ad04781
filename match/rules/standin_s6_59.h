// What the set-play takers call of the lay-off (task 42), not built yet.
//
// Stand-in until the delivery and role tasks (42, 43, 45-47) land: the
// timing hand-offs and the lay-off record their calls (counted in the match
// stand-in counter, match/core/standin_calls.h, and in
// SETPLAY_deliveryStandin()); nobody waits in task 42, so no receiver's
// contact point is known.
#pragma once

#include <cstdint>

// Starts the lay-off for a taker strike that many ticks from now.
void SETPLAY_releaseLayOff(int strikeIn);
// The first waiting task-42 receiver's contact point; false: none.
bool SETPLAY_getReceiverContact(float* out);

struct DeliveryStandin {
  int32_t releaseLayOff;
  int32_t lastStrikeIn;
};
DeliveryStandin& SETPLAY_deliveryStandin();
