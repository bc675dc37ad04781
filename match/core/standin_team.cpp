#include "match/core/standin_team.h"

#include "match/core/controlswitch.h"
#include "match/core/standin_calls.h"

void TEAM_updateCollisions(int) { STANDINCALLS_note("TEAM_updateCollisions"); }
void TEAM_tickSubstitutionsAndTactics(int) { STANDINCALLS_note("TEAM_tickSubstitutionsAndTactics"); }
void TEAM_resetSubstitutions() { STANDINCALLS_note("TEAM_resetSubstitutions"); }
void TEAM_resetPositioning() { STANDINCALLS_note("TEAM_resetPositioning"); }
void TEAM_updatePositioning(int32_t, int) { STANDINCALLS_note("TEAM_updatePositioning"); }
void AI_resetOffBallState() { STANDINCALLS_note("AI_resetOffBallState"); }
void AI_updateOffBallPositioning() {
  STANDINCALLS_note("AI_updateOffBallPositioning");
  CONTROLLER_autoSwitchTick();
}
void TEAM_resetChallengeMargins() { STANDINCALLS_note("TEAM_resetChallengeMargins"); }
bool CPU_isGoalLineCrossingPredicted() { return false; }

