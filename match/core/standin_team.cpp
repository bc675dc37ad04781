/*
 * Notes the off-ball calls, runs the controller auto-switch with the off-ball update, and tells
 * from the ball's position whether the defending side pushes up.
 */
#include "match/core/standin_team.h"

#include "match/core/controlswitch.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/standin_calls.h"
#include "match/core/teamtactics.h"

void AI_resetOffBallState() { STANDINCALLS_note("AI_resetOffBallState"); }
void AI_updateOffBallPositioning() {
  STANDINCALLS_note("AI_updateOffBallPositioning");
  CONTROLLER_autoSwitchTick();
}

bool TEAM_isDefencePushingUp(int side) {
  const int c = TEAM_positioning.controllingTeam;
  if (side == c || TEAM_getDefendTactic(side) != 0) return false;
  // Along the controlling team's attack: its own third lies below -L/6.
  const float z = BALL_state.position[2];
  // With attackDir 1 the attack runs toward -z, so z is negated to make forward positive. On a
  // length of 105 the limit is -17.5.
  const float forward = AI_teams[c & 1].attackDir == 1 ? -z : z;
  return forward < -FIELD_pitch.length / 6.0f;
}
