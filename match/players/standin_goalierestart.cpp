/*
 * Sends the keeper to his positioning task; a null keeper is counted but nothing else happens.
 */
#include "match/players/standin_goalierestart.h"

#include "match/core/standin_calls.h"
#include "match/players/playertask.h"

void GOALIE_startPenaltySave(MatchPlayer* keeper) {
  STANDINCALLS_note("GOALIE_startPenaltySave");
  if (keeper) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
}
