#include "match/players/standin_s7_56.h"

#include "match/core/standin_calls.h"

void SHIELD_leaveForKick(MatchPlayer*, const float*) { STANDINCALLS_note("SHIELD_leaveForKick"); }
void SHIELD_passFromShield(MatchPlayer*, const float*, int32_t, MatchPlayer*) {
  STANDINCALLS_note("SHIELD_passFromShield");
}
void SHIELD_requestPass(MatchPlayer*, const float*, int32_t, MatchPlayer*) {
  STANDINCALLS_note("SHIELD_requestPass");
}
