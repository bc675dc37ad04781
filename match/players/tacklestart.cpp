/*
 * Turns a request to tackle into a player task and answers yes-or-no questions about who may
 * challenge or move on. A start fixes the challenge target first, then sets up a strip, a
 * challenge through the contact task, or a slide if that challenge does not begin. The remaining
 * helpers test player, team and ball state or reset a body's offset motion.
 */
#include "match/players/tacklestart.h"

#include "anim/body.h"
#include "anim/runupplay.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/contacttask.h"
#include "match/players/goaliedistribute.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/tackle.h"
#include "match/rules/referee.h"

namespace {

constexpr int kTackleSlide = 1;
constexpr int kTackleStrip = 4;
constexpr int kChallengeMode = 2;  // the contact task's challenge of the owner
constexpr int kTaskDuel = 37;
constexpr float kBlendRunning = 1.0f;

bool KeeperControls(const MatchPlayer* keeper) {
  if (!keeper) return false;
  if (keeper->task == TASK_KEEPER_HOLDING || keeper->task == TASK_KEEPER_DISTRIBUTE) return true;
  if (BALL_state.owner != keeper) return false;
  // Owning the ball is not enough: it must be at his feet, or he must be in the tackle task.
  return (BALL_state.flags & BALLF_AT_FEET) != 0 || keeper->task == TASK_TACKLE;
}

}  // namespace

bool TACKLE_startFromAction(MatchPlayer* player, int kind) {
  if (AI_getGameState() != GAMESTATE_INPLAY || REFEREE_isCallingFoul()) return false;
  if (kind != kTackleSlide && kind != kTackleStrip) return false;
  MatchPlayer* owner = BALL_state.owner;
  // Null for a loose ball or a teammate's; the tackle's first step then falls back to the intended
  // receiver as victim.
  player->challengeTarget = owner && owner->team != player->team ? owner : nullptr;
  if (kind == kTackleStrip) {
    // The tackle task knows a strip by parameter 3; passing kind 4 through would play a slide.
    PLAYER_setTask(player, TASK_TACKLE, 1, TACKLE_PARAM_STRIP, 0);
    return true;
  }
  if (CONTACT_tryStart(player, player->challengeTarget, kChallengeMode)) return true;
  PLAYER_setTask(player, TASK_TACKLE, 1, kTackleSlide, 0);
  return true;
}

bool GOALIE_noneInControl(MatchPlayer* player) {
  for (int side = 0; side < 2; ++side)
    if (KeeperControls(TEAM_getGoalkeeper(side))) return false;
  if (PLAYER_taskFlags(player) & TASKF_NO_CHALLENGE) return false;
  // Inclusive: a challenge exactly the gap's length ago no longer blocks.
  return AI_getCurrentTick() - player->lastChallengeTick >= CONTACT_STUMBLE_GAP;
}

bool TEAM_noMateInContact(MatchPlayer* player) {
  const MatchTeam* team = player ? player->team : nullptr;
  if (!team) return true;
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* mate = team->players[i];
    // Skips the player himself by lineup index, so his own duel does not count.
    if (mate && mate->lineupIndex != player->lineupIndex && (mate->task == kTaskDuel || mate->task == CONTACT_TASK))
      return false;
  }
  return true;
}

bool PLAYER_hasFinishedReceiveAnimation(MatchPlayer* player) {
  if (!player || !player->body || player->previousTask != TASK_RECEIVE) return false;
  if (PLAYER_playedTimeLeft(player) <= 0.0f) return true;
  // Before the time runs out, a run-up already playing at speed above 1 also counts as finished.
  return Animation::AsRunUp(player->body->GetCurrent()) && player->body->speed > kBlendRunning;
}

void BODY_clearMoveOffset(PlayerBody* body) {
  if (!body) return;
  // Component 1 keeps its value.
  body->offsetVelocity[0] = body->offsetVelocity[2] = 0.0f;
  body->offsetTime = 0.0f;
  body->offsetGlide = 0;
}
void BODY_clearMoveOffset(MatchPlayer* player) {
  if (player) BODY_clearMoveOffset(player->body);
}

bool PLAYER_startTackle(MatchPlayer* player, int kind) { return TACKLE_startFromAction(player, kind); }
bool TEAM_noTeammateInContact(MatchPlayer* player) { return TEAM_noMateInContact(player); }
