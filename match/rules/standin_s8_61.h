// What the box jostle and the receiver runs call of the delivery meeting,
// not built yet. Each call is counted in the match stand-in counter
// (match/core/standin_calls.h).
#pragma once

#include <cstdint>

struct MatchPlayer;

// The meeting's preparation: the runner waits in state 10 aiming at his
// finish point, his marker guards him in state 11 aiming at the same point;
// both begin their run.
void SETPLAY_prepareFinish(MatchPlayer* player);
// No duel is planned: both wait idle (state 14) for the delivery, which
// calls the meeting off.
void SETPLAY_startDuel(MatchPlayer* player, int32_t* ticks);
void SETPLAY_startDuelFor(MatchPlayer* runner, MatchPlayer* marker);
// Calls the meeting off: both go to state 17 (released after delay ticks),
// the counterpart becomes the ball player, both are marked called off.
void SETPLAY_abandonDuel(MatchPlayer* player, int32_t delay);
// The body's current controller is a sequence-node controller (type 2).
bool SETPLAY_isBodyPlayingSequence(const MatchPlayer* player);
// Nothing is awaited: the approach is over (state 17).
void SETPLAY_awaitContact(MatchPlayer* player);
void SETPLAY_strikeFinish(MatchPlayer* player);
