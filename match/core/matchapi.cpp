/*
 * Returns the match's shared globals to one fixed starting point in a single call. Hooks and
 * options are wiped too, so a caller installs its own afterwards.
 */
#include "match/core/matchapi.h"

#include "match/core/hudevent.h"
#include "match/core/matchoptions.h"
#include "match/core/teams.h"

void AI_resetRecords() {
  AI_state = MatchState{};
  AI_state.gameState = GAMESTATE_INPLAY;
  AI_clock = MatchClockState{};
  for (MatchTeam& t : AI_teams) t = MatchTeam{};
  AI_controlReset();
  AI_hooks = AiHooks{};
  MATCH_options = MatchOptionGlobals{};
  MATCH_options.gameSpeed = 1;  // the base tick rate
  AICMD_close();
  AICMD_reset();  // empties the queue
  AICMD_close();
  AICMD_setObserver(nullptr, nullptr);
  EVENT_clearAll();
  SIMRAND_seed(0);
}
