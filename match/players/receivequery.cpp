/*
 * Answers questions about a player's reception or trap from his task number, the scratch those two
 * tasks share, and the node his body plays. The scratch is touched only after the task has been
 * tested, so a null player or one busy with another task gets a plain false, -1 or no effect. Two
 * setters and one reset write state; the rest only read.
 */
#include "match/players/receivequery.h"

#include "anim/body.h"
#include "anim/runupplay.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"

namespace {

// Must stay equal to RECEIVE_STEP_KICKWAIT in receive.h, since taskStep is compared with it.
constexpr int kStepKickWait = 2;

bool Receiving(const MatchPlayer* p) { return p != nullptr && p->task == TASK_RECEIVE; }
bool ReceivingOrTrapping(const MatchPlayer* p) {
  return p != nullptr && (p->task == TASK_RECEIVE || p->task == TASK_TRAP);
}

}  // namespace

bool PLAYER_isReceivingFirstTime(MatchPlayer* player) {
  return Receiving(player) && RECEIVE_scratch(player)->firstTime != 0;
}

bool PLAYER_isFirstTimeKick(MatchPlayer* player) {
  return Receiving(player) && RECEIVE_scratch(player)->kickRequested != 0;
}

bool PLAYER_isReceiveFlagSet(MatchPlayer* player) {
  return Receiving(player) && RECEIVE_scratch(player)->received != 0;
}

// -1 means no reception or trap, which callers must keep apart from 0, a ball not yet touched.
int PLAYER_getReceptionTouches(MatchPlayer* player) {
  return ReceivingOrTrapping(player) ? RECEIVE_scratch(player)->touchCount : -1;
}

void PLAYER_setFirstTimeFlag(MatchPlayer* player, int flag) {
  if (ReceivingOrTrapping(player)) RECEIVE_scratch(player)->firstTime = static_cast<uint8_t>(flag);
}

void PLAYER_setPassFlag(MatchPlayer* player, uint8_t flag) {
  if (ReceivingOrTrapping(player)) RECEIVE_scratch(player)->aim = flag;
}

// The outputs are written only on true, and each pointer may be null.
bool CONTACT_getCommittedTouch(MatchPlayer* player, int32_t* kind, float* heading, int32_t* value) {
  if (!Receiving(player) || player->taskStep != kStepKickWait) return false;
  const ReceptionScratch* s = RECEIVE_scratch(player);
  if (s->kickRequested == 0 || s->kickStarted == 0) return false;
  if (kind) *kind = s->action;
  if (heading) *heading = s->kickHeading;
  if (value) *value = s->contactTick;
  return true;
}

bool PLAYER_isInReceivingAnimation(MatchPlayer* player) {
  return Receiving(player) && player->body && player->body->IsCurrentNodeType4();
}

// The sign differs by task: the jostled flag in a reception, a set challenger in a trap.
bool PLAYER_isPlayingBallFirstTime(MatchPlayer* player) {
  if (!player) return false;
  if (player->task == TASK_JOSTLE_FIRSTTIME) return true;
  if (player->task == TASK_RECEIVE) return RECEIVE_scratch(player)->jostled != 0;
  return player->task == TASK_TRAP && RECEIVE_scratch(player)->challenger != nullptr;
}

// A reception counts whatever its touches; a trap stops counting at its first touch.
bool CONTACT_isReceptionCommitted(MatchPlayer* player) {
  return Receiving(player) || (player && player->task == TASK_TRAP && RECEIVE_scratch(player)->touchCount == 0);
}

int PLAYER_getAnimationState(const MatchPlayer* player) {
  if (const Animation::AnimationController* r = player && player->body ? Animation::AsRunUp(player->body->GetCurrent()) : nullptr)
    return Animation::RunUpTimeLeft(r) > 0.0f ? PLAYER_ANIMSTATE_PLAYING : PLAYER_ANIMSTATE_ENDED;
  // A sequence played through on the bank's node (a kick) is one too; a
  // locomotion node or a stand is none.
  if (player && player->body && player->body->PlaysThrough())
    return player->body->StillPlaysThrough() ? PLAYER_ANIMSTATE_PLAYING : PLAYER_ANIMSTATE_ENDED;
  // Also the answer for a null player or one without a body.
  return PLAYER_ANIMSTATE_NONE;
}

bool PLAYER_wasReceivingBall(MatchPlayer* player, int state) {
  return player && player->previousTask == TASK_RECEIVE && PLAYER_getAnimationState(player) == state;
}

// The other player's task is not checked: only his body's move parameters are reset, while his
// step and timer stay.
void RECEIVE_resetChallengerAnimation(MatchPlayer* challenger) {
  if (!Receiving(challenger) || !challenger->body) return;
  challenger->taskStep = 0;
  challenger->taskTimer = 0;
  challenger->body->SetMoveParameters(0.0f, 0.0f, 1, 0);
  MatchPlayer* other = RECEIVE_scratch(challenger)->challenger;
  if (other && other->body) other->body->SetMoveParameters(0.0f, 0.0f, 1, 0);
}
