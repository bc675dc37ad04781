// The target variants of a first-time kick to a point. The animation that
// meets the ball decides how far it can send it: a pressed one-touch
// strike (variant 1) and the two flicks (variants 2 and 3) cannot carry the
// ball as far as a full kick, so the target is drawn in along its heading
// to what the touch can reach and the flight is timed again for the lower
// or higher ball those touches give. These are the passing module's touch
// limits (match/players/clearance.h, PASS_limitTouchDistance) under the
// name the contact code calls them by:
//   variant 1: beyond 720, cut to 720, flight peaking 48 above the ball;
//   variant 2: beyond 480, cut to 480, peaking 16 above the ball;
//   variant 3: beyond 1200, cut to 1200, peaking at 480.
// Variant 0, any other value, and a target already within reach are left
// alone (ticks untouched). The target keeps its height.
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int PASS_TARGET_VARIANT_NONE = 0;

// Adjusts the target and its flight ticks for the variant; a flight it
// solves again lasts at least 1 tick. Nothing for a null target or ticks.
void PASS_adjustKickTarget(const MatchPlayer* player, int variant, float* target, int* ticks);
