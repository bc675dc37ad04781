// Run orders of team positioning: a CPU player sent on a run to a point,
// and the raised arm with which he calls for the ball on the way.
#include <cstring>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"

namespace {

constexpr float kMinimumRun = 48.0f;
constexpr int kArmDownTicks = 30;

bool TeammateHasBall(const MatchPlayer* p) {
  const MatchPlayer* owner = BALL_getOwner();
  return owner && owner != p && owner->team == p->team;
}

bool PlaysGroup(const MatchPlayer* p, MoveGroupId id) {
  return PLAYER_moveGroups[id] >= 0 && PLAYER_getBodyMoveGroup(p) == PLAYER_moveGroups[id];
}

}  // namespace

void PLAYER_startMoveGroupInStep(MatchPlayer* p, int id) {
  // In step with what he plays: one of the match's own sequence records,
  // or a sequence played through on the bank's node.
  const Animation::AnimationController* now = p->body->GetPlayed();
  const Animation::Bank::Sequence* playing = now ? now->GetSequence() : nullptr;
  float phase = 0.0f;
  if (playing && playing->GetDuration() > 0) phase = now->GetTime() / static_cast<float>(playing->GetDuration());
  PLAYER_startMoveGroupAt(p, PLAYER_moveGroups[id], 20.0f, phase);
}

void PLAYER_armUp(MatchPlayer* p) {
  if (!TeammateHasBall(p) || !p->body->GetPlaySequence() || p->task == 27 || p->task == 28)
    return;
  if (PLAYER_moveGroups[MG_ARM_UP] >= 0 && !PlaysGroup(p, MG_ARM_UP)) PLAYER_startMoveGroupInStep(p, MG_ARM_UP);
  if (PlaysGroup(p, MG_ARM_UP)) PLAYER_setActionTimeout(p, PLAYER_armDown, kArmDownTicks);
}

void PLAYER_getRunOrderTarget(const MatchPlayer* player, float* out) {
  std::memcpy(out, &player->positioning[POSWORD_RUN_TARGET], 3 * sizeof(float));
}

void PLAYER_moveToPosition(MatchPlayer* player, const float* position) { player->body->SetTargetPosition(position, 1); }

void PLAYER_orderRunTo(MatchPlayer* player, const float* target) {
  if (AI_state.gameState != GAMESTATE_INPLAY || player->controller || player->positionIndex == 0) return;
  const int task = player->task;
  if (task == 27 || task == 28 || task == 38 || task == 40 || player->contactCountdown > 0) return;
  const float* at = player->body->GetPosition();
  const float dx = target[0] - at[0], dz = target[2] - at[2];
  if (dx * dx + dz * dz < kMinimumRun * kMinimumRun) return;
  int32_t* w = player->positioning;
  std::memcpy(&w[POSWORD_RUN_TARGET], target, 3 * sizeof(float));
  w[POSWORD_RUN_ACTIVE] = 1;
  w[POSWORD_RUN_MODE] = RUN_MODE_ORDERED;
  w[POSWORD_RUN_KIND] = RUN_MODE_ORDERED;  // the CPU's own run: no stick steers it
  w[POSWORD_SUPPORT_RUN] = 0;              // the support run marks its own order after this
  w[POSWORD_RUN_LENGTH] = PLAYER_getAttribute(player, 3, false) * 60 / 100;
  // The draw order is part of the match: the chance first, then the delay.
  if (TeammateHasBall(player) && SIMRAND_next() % 10 > 2)
    PLAYER_setActionTimeout(player, PLAYER_armUp, static_cast<int>(SIMRAND_next() % 30) + 5);
  PLAYER_moveToPosition(player, target);
  PLAYER_setTask(player, 2, 0, 0, 0);
}

bool PLAYER_isMakingSupportRun(const MatchPlayer* player) {
  return player->positioning[POSWORD_RUN_ACTIVE] != 0 && player->positioning[POSWORD_SUPPORT_RUN] != 0;
}

void PLAYER_armDown(MatchPlayer* player) {
  if (PlaysGroup(player, MG_ARM_UP)) PLAYER_startMoveGroupInStep(player, MG_PHASE);
}
