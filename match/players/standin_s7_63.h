// What the one-two calls in the first-time kicks' share, which has no
// declaration of it yet. Each call counts itself in the match core's
// stand-in log (match/core/standin_calls.h).
// - PLAYER_startFirstTimePassQuick: the wall's return; here a pass to the
//   target in the ticks through the contact stand-in (PLAYER_startPass).
// Stand-in until the first-time requests land.
#pragma once

#include <cstdint>

struct MatchPlayer;

void PLAYER_startFirstTimePassQuick(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);
