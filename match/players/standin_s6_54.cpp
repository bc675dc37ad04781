/*
 * Gives the reception's hand-offs an immediate end, so that no step waits: settling returns the
 * player to positioning, both kick steps close the reception, and the duel notice changes nothing
 * but the count.
 */
#include "match/players/standin_s6_54.h"

#include "match/core/standin_calls.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"

void SETTLE_start(MatchPlayer* player, bool, const Animation::Sequence*) {
  STANDINCALLS_note("SETTLE_start");
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}

void DUEL_notifyTurn(MatchPlayer*, int) { STANDINCALLS_note("DUEL_notifyTurn"); }

void RECEIVE_kickWaitStep(MatchPlayer* player) {
  STANDINCALLS_note("RECEIVE_kickWaitStep");
  RECEIVE_end(player, false);
}

void RECEIVE_secondTouchStep(MatchPlayer* player) {
  STANDINCALLS_note("RECEIVE_secondTouchStep");
  RECEIVE_end(player, false);
}
