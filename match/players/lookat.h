// Where a player's head looks and in which situation his body idles, brought
// in line with his task once a tick.
//
// The task's flags decide: TASKF_NO_TRANSITIONS and
// TASKF_NO_TRANSITION_VARIANT give the body's two transition permissions;
// TASKF_OWN_LOOK (or the player's look-at hold) leaves the head to the task;
// TASKF_LOOK_AT_BALL looks at the ball; otherwise the chooser below picks the
// ball, the restart spot or now and then the nearest opponent, a new choice
// every 50 to 99 ticks of open play. TASKF_NO_IDLE switches idles off; in
// open play so does standing within 480 of where the ball is going.
//
// The draws (the countdown, the far and near choices) come from the match
// generator inside the tick, so they are part of the match sequence. Main
// thread only; nothing allocates.
#pragma once

struct MatchPlayer;

// The per-tick update above.
void PLAYER_updateLookAt(MatchPlayer* player);
// Where the head should look into out (raised to at least height 80); false
// in a shoot-out or when the current choice is none. out is left as passed
// when the choice names nobody.
bool PLAYER_chooseLookTarget(MatchPlayer* player, float* out);
// Rewrites the body's idle context bits for the game state: kick-off 0x20,
// 0x40 (task 8), 0x80 (task 9); throw-in 0x05 for the taker's task 3 within
// 1200 of the spot, else 0x03 with 0x04 near (720) or 0x10 far and 0x08
// tired; dead ball 0x06; goalkeeper restart and open play 0x03 with the near
// or far and tired bits; otherwise 0.
void PLAYER_updateIdleContext(MatchPlayer* player);
