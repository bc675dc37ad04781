// The gates and starts shared by the contact actions: the tackle entry of
// the human tackle action and the goalkeeper's rush, the test that keeps a
// player out of challenges while a goalkeeper controls the ball or his own
// last stumble is fresh, the teammate-in-contact test, the end of a
// receiving animation, and the body's timed offset dropped. They own no
// state. Main thread, inside the AI tick; nothing allocates.
#pragma once

#include <cstdint>
#include "anim/bodyfwd.h"

struct MatchPlayer;

// A challenge may follow a stumble that began this many ticks ago or more.
constexpr int32_t CONTACT_STUMBLE_GAP = 25;

// Only in game state 9 while the referee calls no foul. The tackle target
// becomes the ball's owner when he is an opponent (else none). Kind 1: true
// when the contact task's challenge of the owner (mode 2) starts, otherwise
// task 36 starts at once with value 1 (a slide); kind 4: task 36 at once with
// value 3 (a strip at the feet). Other kinds: false.
bool TACKLE_startFromAction(MatchPlayer* player, int kind);
// False while either side's goalkeeper owns the ball with ball flag 0x20,
// is in task 20 or 22, or owns it in task 36; false while the player's task
// forbids challenges (TASKF_NO_CHALLENGE: the hurt, jostle, contact,
// stumble and tackle tasks); otherwise true once more than 24 ticks have
// passed since his last stumble began.
bool GOALIE_noneInControl(MatchPlayer* player);
// False when a teammate other than the player (by line-up index) is in
// task 37 or 32.
bool TEAM_noMateInContact(MatchPlayer* player);
// For a player who came from task 27: his root controller has no time left,
// or it is a blend (type 6) and his body runs faster than 1. False for
// everybody else.
bool PLAYER_hasFinishedReceiveAnimation(MatchPlayer* player);
// Drops the body's timed offset (its step, frames left and glide).
void BODY_clearMoveOffset(PlayerBody* body);
// The player's body's; nothing without one.
void BODY_clearMoveOffset(MatchPlayer* player);

// The older names, forwarding to the above.
bool PLAYER_startTackle(MatchPlayer* player, int kind);
bool TEAM_noTeammateInContact(MatchPlayer* player);
