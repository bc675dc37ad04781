// The reach test of an aerial reception: can a player run from `from` to
// `to` in the `ticks` before the contact, when the contact animation
// itself carries him over its last `contactTicks`? Unchallenged he covers
// 5 a tick on his own and 2 a tick inside the animation, at most 5 a tick
// overall; challenged he may use 4 a tick of the animation only.
#pragma once

bool AERIAL_canReach(const float* from, const float* to, int ticks, int contactTicks, bool challenged);
