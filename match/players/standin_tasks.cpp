#include "match/players/standin_tasks.h"

#include "anim/body.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/standin_ai.h"
#include "match/core/standin_ball.h"
#include "match/core/standin_formation.h"
#include "match/core/standin_matchstate.h"
#include "match/players/playerquery.h"

void STANDIN_taskPositioning(MatchPlayer* player) {
  float target[3];
  if (player->controller) {
    PLAYER_getStickTargetPoint(player, target);
    player->body->SetMoveTarget(target, 0);
    return;
  }
  FORMATION_getPlayerTarget(AI_state.gameState, player, target);
  PLAYER_moveTo(player, target);
}

void STANDIN_taskKeeperLine(MatchPlayer* player) {
  const float post = FIELD_pitch.halfGoalWidth;
  float x = BALL_getState().position[0];
  x = x < -post ? -post : (x > post ? post : x);
  // A team attacking -z (flag 1) keeps the +z goal.
  const float z = player->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float target[3] = {x, 0.0f, z};
  PLAYER_moveTo(player, target);
}

void STANDIN_taskHold(MatchPlayer* player) { player->body->ClearMoveTarget(); }

void STANDIN_taskExit(MatchPlayer*) {}

bool GOALIE_hasBallInHands(const MatchPlayer* player) {
  return BALL_isInHands() && BALL_getOwner() == player;
}

bool PASS_isSniperTarget(const MatchPlayer*) { return false; }
