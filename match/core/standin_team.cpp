#include "match/core/standin_team.h"

#include "match/core/controlswitch.h"
#include "match/core/standin_calls.h"

void TEAM_setSetPlayFlags(int, int) { STANDINCALLS_note("TEAM_setSetPlayFlags"); }
void TEAM_assignRestartRoles(int) { STANDINCALLS_note("TEAM_assignRestartRoles"); }
void TEAM_clearAdvantage(int team) {
  STANDINCALLS_note("TEAM_clearAdvantage");
  if (team == 0 || team == 1) AI_teams[team].advantageFlag = 0;
}
void TEAM_tick(int) { STANDINCALLS_note("TEAM_tick"); }
void TEAM_updateCollisions(int) { STANDINCALLS_note("TEAM_updateCollisions"); }
void TEAM_tickSubstitutionsAndTactics(int) { STANDINCALLS_note("TEAM_tickSubstitutionsAndTactics"); }
void TEAM_resetSubstitutions() { STANDINCALLS_note("TEAM_resetSubstitutions"); }
void FORMATION_loadNames() { STANDINCALLS_note("FORMATION_loadNames"); }
void FORMATION_reset() { STANDINCALLS_note("FORMATION_reset"); }
void TEAM_resetPositioning() { STANDINCALLS_note("TEAM_resetPositioning"); }
void TEAM_updatePositioning(int32_t, int) { STANDINCALLS_note("TEAM_updatePositioning"); }
void AI_resetOffBallState() { STANDINCALLS_note("AI_resetOffBallState"); }
void AI_updateOffBallPositioning() {
  STANDINCALLS_note("AI_updateOffBallPositioning");
  CONTROLLER_autoSwitchTick();
}
void STATS_finish() { STANDINCALLS_note("STATS_finish"); }
void STATS_applyJoinedMatch() { STANDINCALLS_note("STATS_applyJoinedMatch"); }
void STATS_countPossession(int32_t, int32_t, int32_t, int32_t) { STANDINCALLS_note("STATS_countPossession"); }
void CPU_resetState() { STANDINCALLS_note("CPU_resetState"); }
void TACTICS_readOptionValues(int) { STANDINCALLS_note("TACTICS_readOptionValues"); }
void TEAM_resetChallengeMargins() { STANDINCALLS_note("TEAM_resetChallengeMargins"); }
bool CPU_isGoalLineCrossingPredicted() { return false; }

