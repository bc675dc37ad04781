/*
 * Holds a player after a stoppage until the ball is in play, then gives him the positioning task.
 * Leaving the reaction only notes the call.
 */
#include "match/rules/standin_stoppage.h"

#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/playertask.h"
#include "match/players/standin_tasks.h"

void STOPPAGE_reactionTask(MatchPlayer* player) {
  STANDINCALLS_note("STOPPAGE_reactionTask");
  if (AI_state.gameState == GAMESTATE_INPLAY) {
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    // Returns here so that the hold is not applied to a player who has just been given another
    // task.
    return;
  }
  STANDIN_taskHold(player);
}

void STOPPAGE_reactionExit(MatchPlayer*) { STANDINCALLS_note("STOPPAGE_reactionExit"); }
