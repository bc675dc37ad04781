// Starting a trap: the try-and-hold step every trap choice goes through, the
// start of the chosen trap animation so that its contact point meets the
// ball at its contact tick (with the first-touch stumble roll and the
// contest reaction), played inside the ball contact controller, and the check that no other receiver holds an earlier
// touch.
//
// Trap state lives in the shared reception scratch (receivescratch.h).
// Main thread only; nothing allocates (controllers come from the fixed
// pool).
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct ContactAnimation;
struct MatchPlayer;

constexpr int TRAP_STUMBLE_TICKS = 15;
constexpr int TRAP_STEP_STUMBLE = 8;

// True when another receiving (task 27, received) or trapping (task 28, trap
// running) player holds a contact tick t with now <= t <= tick. Every such
// player met before him whose tick is set but outside that window has his
// reception ended; the walk takes team 0's line-up, then team 1's.
bool TRAP_isTouchReservedBefore(MatchPlayer* player, int32_t tick);
// One try of a record (see the trap choice): false while another record is
// held or the record does not fit; holds the record for a tick when a tick
// later is strictly better in direction error and speed excess; else starts
// it (a held record starts even when it no longer passes). checkAlternative:
// a variant group also needs a member for the ball's height.
bool TRAP_tryRecord(MatchPlayer* player, const ContactAnimation* record, bool checkAlternative);
// Starts the trap animation; false (nothing started) for a record without a
// contact event, a group without a member to play, or when another touch is
// reserved before this one.
bool TRAP_start(MatchPlayer* player, const ContactAnimation* record);
// The contact's count once the ball contact controller has struck the
// ball (match/players/contactmove.h): for a player in task 27 or 28 the
// touch counts and the ball's kick serial is his (the strike's launch
// already took the ball and set it on).
void CONTACT_onBallTaken(MatchPlayer* player);
