// What every set-play task (41 to 47) shares: its task scratch opens with
// the kick serial of the set-play kick, which the tasks compare with the
// ball's own serial to see that the kick has happened.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int TASK_SETPLAY_FIRST = 41;
constexpr int TASK_SETPLAY_LAST = 47;

struct SetPlayTaskHead {
  int32_t kickSerial;
};

// The player's set-play scratch head (any task; meaningful in 41-47).
SetPlayTaskHead* SETPLAY_taskHead(MatchPlayer* player);
// Stores the kick serial in every player of either team now in a task
// 41-47.
void SETPLAY_setKickTick(int32_t kickSerial);
// The players stand at their places for the set play: the rules' restart
// set-up has cleared its players-being-placed flag, which it does once no
// player carries his set-play flag any more, or after 100 ticks (a player
// held elsewhere, in a stoppage reaction say, never clears his own).
bool SETPLAY_playersPlaced();
// The team's set-piece controller counter (kept by the single taker's
// module): the number of the controller its next set-play player takes.
int SETPLAY_setPieceController(int side);
// Advances the counter and answers the new number.
int SETPLAY_nextSetPieceController(int side);
