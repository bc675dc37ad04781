#include "match/rules/standin_s8_61.h"

#include "match/core/ballstate.h"
#include "match/core/standin_calls.h"
#include "match/rules/setplaytask.h"

void SETPLAY_strikeBall(MatchPlayer* player) {
  STANDINCALLS_note("SETPLAY_strikeBall");
  if (BALL_state.intendedReceiver == player) BALL_setIntendedReceiver(nullptr);
  SETPLAY_setKickTick(BALL_state.kickSerial - 1);
}

void SETPLAY_maybeKeeperClaims(MatchPlayer*) { STANDINCALLS_note("SETPLAY_maybeKeeperClaims"); }
