#include "match/core/standin_team.h"

#include "match/core/controlswitch.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/standin_calls.h"
#include "shell/matchsetup.h"

void TEAM_updateCollisions(int) { STANDINCALLS_note("TEAM_updateCollisions"); }
void TEAM_tickSubstitutionsAndTactics(int) { STANDINCALLS_note("TEAM_tickSubstitutionsAndTactics"); }
void TEAM_resetSubstitutions() { STANDINCALLS_note("TEAM_resetSubstitutions"); }
void AI_resetOffBallState() { STANDINCALLS_note("AI_resetOffBallState"); }
void AI_updateOffBallPositioning() {
  STANDINCALLS_note("AI_updateOffBallPositioning");
  CONTROLLER_autoSwitchTick();
}
void TEAM_resetChallengeMargins() { STANDINCALLS_note("TEAM_resetChallengeMargins"); }
bool CPU_isGoalLineCrossingPredicted() { return false; }


bool TEAM_isDefencePushingUp(int side) {
  const int c = TEAM_positioning.controllingTeam;
  if (side == c || TEAM_getDefendTactic(side) != 0) return false;
  // Along the controlling team's attack: its own third lies below -L/6.
  const float z = BALL_state.position[2];
  const float forward = AI_teams[c & 1].attackDir == 1 ? -z : z;
  return forward < -FIELD_pitch.length / 6.0f;
}

int TEAM_getMentality(int team) {
  const int32_t kind = MatchSetup::Instance()->teams[team & 1].tacticMode;
  return kind == 1 ? 3 : kind == 2 ? 1 : 2;
}

int TEAM_getDefendTactic(int team) {
  const int32_t choice = MatchSetup::Instance()->teams[team & 1].tacticValue[0];
  return choice == 0 ? 1 : choice == 1 ? 0 : 2;
}
