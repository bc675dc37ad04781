/*
 * Hands back the match state's restart taker and notes each call.
 */
#include "match/rules/standin_s5_42.h"

#include "match/core/matchstate.h"
#include "match/core/standin_calls.h"

MatchPlayer* PENALTY_getRecordedTaker() {
  STANDINCALLS_note("PENALTY_getRecordedTaker");
  return AI_state.restartTaker;
}
