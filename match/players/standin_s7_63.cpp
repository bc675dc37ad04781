/*
 * Hands the return pass on to PLAYER_startPass, with 0.0f and 1 fixed as the last arguments.
 */
#include "match/players/standin_s7_63.h"

#include "match/core/standin_calls.h"
#include "match/players/standin_contact.h"

void PLAYER_startFirstTimePassQuick(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver) {
  STANDINCALLS_note("PLAYER_startFirstTimePassQuick");
  PLAYER_startPass(player, target, ticks, receiver, 0.0f, 1);
}
