#include "match/core/standin_s2_44.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"

void TEAM_countPlayersNearBallDepth(int* attackers, int* defenders) {
  STANDINCALLS_note("TEAM_countPlayersNearBallDepth");
  const int side = BALL_getPossessingTeam() == 1 ? 1 : 0;
  const MatchTeam& a = AI_teams[side];
  const float line = a.attackDir == 1 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
  const float limit = std::fabs(line - BALL_state.position[2]) - 320.0f;
  int counts[2] = {0, 0};
  for (int t = 0; t < 2; ++t) {
    const MatchTeam& team = t == 0 ? a : *a.opponent;
    for (int i = 1; i < team.playerCount; ++i)
      if (team.players[i] && team.players[i]->body && std::fabs(line - team.players[i]->body->position[2]) < limit)
        ++counts[t];
  }
  *attackers = counts[0];
  *defenders = counts[1];
}

MatchPlayer* PASS_getPassTargetPlayer() {
  STANDINCALLS_note("PASS_getPassTargetPlayer");
  return nullptr;
}

int32_t GOALIE_getActionTick(const MatchPlayer*) {
  STANDINCALLS_note("GOALIE_getActionTick");
  return -1;
}
