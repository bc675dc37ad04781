// What the direct free-kick shot and the wall call in the set-play delivery
// and runner roles, not built yet.
//
// Stand-in until the delivery and role tasks (42, 43, 45-47) land: the
// timing hand-offs and the lay-off record their calls (counted in the match
// stand-in counter, match/core/standin_calls.h, and in
// SETPLAY_deliveryStandin()); nobody waits in task 42, so no receiver's
// contact point is known.
#pragma once

#include <cstdint>

// Times the box roles (47) likewise.
void SETPLAY_timeBoxRoles(int contact, int margin);
// Starts the lay-off for a taker strike that many ticks from now.
void SETPLAY_releaseLayOff(int strikeIn);
// The first waiting task-42 receiver's contact point; false: none.
bool SETPLAY_getReceiverContact(float* out);

struct DeliveryStandin {
  int32_t timeBoxRoles, releaseLayOff;
  int32_t lastContact, lastMargin, lastStrikeIn;
};
DeliveryStandin& SETPLAY_deliveryStandin();
