// What the rest of the match asks about a player who is receiving the ball
// (task 27) or trapping it (task 28), read from and written to the shared
// reception scratch.
// Main thread only.
#pragma once

#include <cstdint>

#include "match/core/matchteam.h"

// Task 27 with the first-time flag set (the player plays the ball on at his
// first touch); false in any other task.
bool PLAYER_isReceivingFirstTime(MatchPlayer* player);
// Task 27 with a first-time kick requested (stored, started or not).
bool PLAYER_isFirstTimeKick(MatchPlayer* player);
// Task 27 with the reception accepted by the race and trap logic.
bool PLAYER_isReceiveFlagSet(MatchPlayer* player);
// Touches made in this reception (tasks 27 and 28); -1 in any other task.
int PLAYER_getReceptionTouches(MatchPlayer* player);
// In tasks 27 and 28 only; other players are left alone. The first-time
// flag is apart from a stored kick request, which it leaves as it is.
void PLAYER_setFirstTimeFlag(MatchPlayer* player, int flag);
void PLAYER_setPassFlag(MatchPlayer* player, uint8_t flag);
// Task 27 at its first-time kick wait (step 2) with the kick requested and
// started: the action (1 kick to a point, 2 pass, 4 shot), the kick heading
// (turns) and the contact tick; each out may be null.
bool CONTACT_getCommittedTouch(MatchPlayer* player, int32_t* kind, float* heading, int32_t* value);
// Task 27, or task 28 before its first touch.
bool CONTACT_isReceptionCommitted(MatchPlayer* player);
// Task 27 with his body playing the reception node.
bool PLAYER_isInReceivingAnimation(MatchPlayer* player);
// Playing the ball at once, without controlling it: in jostle task 37, in
// task 27 while jostled, or in task 28 with a challenger.
bool PLAYER_isPlayingBallFirstTime(MatchPlayer* player);
// A contest's challenger who is still receiving (task 27) gives up the
// run he was on: his task step and timer go back to 0, and his body's and
// his own recorded challenger's target offsets are cleared (0, 0 over one
// tick). A trapping challenger, or none, is left alone.
void RECEIVE_resetChallengerAnimation(MatchPlayer* challenger);

// The state of the animation a player's body plays: a move group or walk
// cycle (play-sequence controller, or nothing) is locomotion, not an
// animation in a state; any other controller is playing until it reaches
// its end, then ended.
constexpr int PLAYER_ANIMSTATE_PLAYING = 0;
constexpr int PLAYER_ANIMSTATE_ENDED = 1;
constexpr int PLAYER_ANIMSTATE_NONE = -1;
int PLAYER_getAnimationState(const MatchPlayer* player);
// He left the reception (task 27) for the task he is in, and the animation
// it left him in is in the given state: a player still playing the
// animation he took the ball with (state 0).
bool PLAYER_wasReceivingBall(MatchPlayer* player, int state);
