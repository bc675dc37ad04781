// Task 26's runners, the reaction choice, the body queries and the arm
// actions the rules' appeals share.
#include <cmath>
#include <iterator>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/stoppage.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceBank;

// The plain reactions carrying every bit of the mask (any of them for 0).
const Sequence* FindReaction(uint32_t mask) {
  return SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, STOPPAGE_REACTION_KIND, STOPPAGE_REACTION_GROUP,
                                 mask ? static_cast<int32_t>(mask) : -1, mask != 0);
}

constexpr float kArriveSpeed = 1.5f;
constexpr float kArriveNear = 32.0f;
constexpr float kDoneNear = 16.0f;
constexpr float kTurnAwaySpeed = 3.0f;

// The order in which the reaction choice gives up category bits.
constexpr uint32_t kRelaxation[] = {0x1C0C0, 0x20E80, 0x2000, 0xF, 0x400000};

int32_t Now() { return AI_clock.matchTick; }
const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
bool IsKeeper(const MatchPlayer* p) { return p->positionIndex == 0; }
bool Limited(const StoppageAction* a, int32_t ticks) { return a->limit != 0 && ticks >= a->limit; }

// The body's wanted speed; 0 stops him where he is: his target goes with
// the request (a body without a target wants no speed, and the match's
// waits read a body no longer running to a target as arrived), so the next
// task finds no request of ours left behind.
void SetSpeed(PlayerBody* body, float v) {
  if (v <= 0.0f) {
    body->StopMovement();
    body->requestedSpeed = 0.0f;
  } else {
    PLAYER_setBodySpeed(body, v);
  }
}

// On along the target heading at his speed: the target is where two
// seconds of running take him, kept 16 inside the pitch.
void Glide(MatchPlayer* p) {
  PlayerBody* body = p->body;
  float v = body->speed, d = 0.0f, ahead[3];
  PLAYER_predictRun(p, 120.0f, v + 0.001f, &d, nullptr);
  Animation::PointAtDistance(Pos(p), d, body->GetTargetHeading(), ahead);
  FIELD_clampToPitchWithMargin(&ahead[0], &ahead[2], 16.0f);
  body->SetTargetPosition(ahead, 1);
  if (v < 0.1f) v = 0.0f;
  SetSpeed(body, v);
}

// A run that would take him more than a quarter turn from his facing turns
// him gently to run on facing it instead.
void TurnAway(MatchPlayer* p) {
  PlayerBody* body = p->body;
  const float facing = STOPPAGE_getFacing(p);
  if (AI_distanceToNearestInteger(facing - body->GetTargetHeading()) > 0.25f)
    body->facingRequest = MATH_blendHeading(facing, body->GetTargetHeading() + 0.5f, 0.05f);
}

void LookAt(MatchPlayer* p, const float* point) { p->body->SetLookAtTarget(point, 0, 0.25f, 0.25f); }

// A sequence's own entry as the reactions use it: its speed, its start
// phase and its turn. The synthetic bank keeps them in the record's speed,
// bank start phase and turn.
float OwnSpeed(const Sequence* s) { return s->GetSpeed(); }
float OwnPhase(const Sequence* s) { return s->BankTravel().startPhase; }
float OwnTurn(const Sequence* s) { return s->GetTurn(); }

float EffectiveSpeed(const Sequence* s) {
  return std::fabs(OwnTurn(s)) > 0.25f ? -OwnSpeed(s) : OwnSpeed(s);
}

// A finished reaction hands the body back to the running move group.
void ReactionEnded(void* context) {
  MatchPlayer* p = static_cast<MatchPlayer*>(context);
  if (PLAYER_moveGroups[MG_PHASE] >= 0) PLAYER_startMoveGroup(p, PLAYER_moveGroups[MG_PHASE], 6.0f);
}

// A reaction plays on the bank's node, its root motion moving the body,
// and gives way as soon as the match sends him somewhere (a set play's
// placing, a run of his own): it must not hold him in place through the
// stoppage. Played out, its end hands him back to the move group.
void PlayReaction(MatchPlayer* p, const Sequence* s) {
  Animation::AnimationController* c = Animation::ClipNode(s, 1.0f);
  if (!c) return;
  p->body->SetController(c, STOPPAGE_getFacing(p), s->GetBlend());
  p->body->SetEndCallback(ReactionEnded, p);
  ++STOPPAGE_counts().reactionsPlayed;
}

// A reaction still plays on the bank's node.
bool ReactionPlays(const MatchPlayer* p) {
  const Animation::AnimationController* c = p->body->GetCurrent();
  return Animation::IsClipNode(c) && p->body->HasEndCallback(ReactionEnded, p) && c->GetTimeRemaining() > 0.0f;
}

bool PlaysGroup(const MatchPlayer* p, MoveGroupId id) {
  return PLAYER_moveGroups[id] >= 0 && PLAYER_getBodyMoveGroup(p) == PLAYER_moveGroups[id];
}

bool MayRaiseArm(const MatchPlayer* p) {
  if (!p || !p->body || p->task == TASK_RECEIVE || p->task == TASK_TRAP) return false;
  return p->body->GetPlaySequence() != nullptr;
}

// One uniform pick over a stream of candidates: the k-th replaces the pick
// when a 16-bit draw times k stays below 65536.
void Offer(const Sequence* s, int* k, const Sequence** pick) {
  ++*k;
  if ((SIMRAND_next() & 0xFFFF) * static_cast<uint32_t>(*k) < 65536u) *pick = s;
}

}  // namespace

// ---- body queries -----------------------------------------------------------

bool STOPPAGE_isBusy(const MatchPlayer* player) {
  // A sequence the match plays through on the bank's node until its end; a
  // stand held on its clip does not keep him.
  if (player->body->StillPlaysThrough() || ReactionPlays(player)) return true;
  return player->body->busyState != 0;
}

float STOPPAGE_getFacing(const MatchPlayer* player) {
  const PlayerBody* body = player->body;
  const bool played = body->PlaysThrough() || ReactionPlays(player);
  // Nothing, or a move group (a locomotion node, nothing the match plays
  // through).
  if (player->previousTask == TASK_RECEIVE && !played) return body->GetTargetHeading();
  return body->GetHeading();
}

uint32_t STOPPAGE_directionBits(const MatchPlayer* player, const float* point) {
  if (!point) return 0;
  const float d = Animation::WrapTurn(PLAYER_getHeadingTo(player, point) - player->body->GetTargetHeading());
  if (d < -0.375f) return 4;
  if (d < -0.125f) return 1;
  if (d > 0.375f) return 8;
  if (d > 0.125f) return 2;
  return 0;
}

int STOPPAGE_comparePhase(const MatchPlayer* player, const Sequence* sequence) {
  if (!sequence) return 0;
  const float x = std::fabs(Animation::HalfTurnDifference(Animation::WrapTurn(OwnPhase(sequence)),
                                                          Animation::WrapTurn(player->body->phase)));
  if (x < 0.01f) return 1;
  if (x > 0.24f) return 2;
  return 0;
}

const Sequence* STOPPAGE_chooseReaction(uint32_t mask, MatchPlayer* player, const float* lookAt) {
  const PlayerBody* body = player->body;
  const float facing = STOPPAGE_getFacing(player);
  if ((mask & REACT_DIRECTION) == REACT_DIRECTION)
    mask = (mask & ~REACT_DIRECTION) | STOPPAGE_directionBits(player, lookAt);
  float v = body->speed;
  if (AI_distanceToNearestInteger(body->GetTargetHeading() - facing) > 0.3f) v = -v;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  const float c = PLAYER_getHeadingTo(player, centre);
  size_t relax = 0;
  for (;;) {
    float best = 100.0f;
    for (const Sequence* s = FindReaction(mask); s; s = SequenceBank::FindNext())
      best = std::fmin(best, std::fabs(EffectiveSpeed(s) - v));
    const float limit = best + 0.5f;
    const bool backOnPitch = (mask & REACT_OFF_PITCH) && !(mask & REACT_DIRECTION);
    const Sequence *preferred = nullptr, *plain = nullptr;
    int preferredCount = 0, plainCount = 0;
    for (const Sequence* s = FindReaction(mask); s; s = SequenceBank::FindNext()) {
      if (std::fabs(EffectiveSpeed(s) - v) > limit) continue;
      bool turnsBack = true;
      if (backOnPitch) {
        // An off-pitch stop prefers a sequence that leaves him facing the
        // centre spot within a quarter turn, either way round.
        const float t = Sequence::TurnBetween(s, 0.0f, static_cast<float>(s->GetDuration()), false);
        turnsBack = std::fabs(Animation::WrapTurn(c - (facing + t))) <= 0.25f ||
                    std::fabs(Animation::WrapTurn(c - (facing - t))) <= 0.25f;
      }
      if (turnsBack) Offer(s, &preferredCount, &preferred);
      Offer(s, &plainCount, &plain);
    }
    if (plain) return preferred ? preferred : plain;
    while (relax < std::size(kRelaxation) && !(kRelaxation[relax] & mask)) ++relax;
    if (relax == std::size(kRelaxation)) return nullptr;
    mask &= ~kRelaxation[relax++];
  }
}

// ---- runners ----------------------------------------------------------------

bool STOPPAGE_runSettle(StoppageAction* action, MatchPlayer* player, int32_t ticks) {
  if (Limited(action, ticks)) return true;
  PlayerBody* body = player->body;
  Glide(player);
  const float v = body->speed;
  if (v > kTurnAwaySpeed) {
    TurnAway(player);
  } else {
    body->facingRequest = STOPPAGE_getFacing(player);
    if (v <= kArriveSpeed) SetSpeed(body, 0.0f);
  }
  if (IsKeeper(player)) SetSpeed(body, 0.0f);
  return false;
}

bool STOPPAGE_runMove(StoppageAction* action, MatchPlayer* player, int32_t ticks) {
  if (Limited(action, ticks)) return true;
  PlayerBody* body = player->body;
  if (action->subStep == 2) return MATH_distanceXZ(Pos(player), action->target) <= kDoneNear;
  if (STOPPAGE_isBusy(player)) return false;
  if (action->raisedArm)
    PLAYER_setActionTimeout(player, IsKeeper(player) ? RULES_appealArmUp : RULES_raiseArm,
                            15 + static_cast<int>(SIMRAND_next() % 10));
  if (body->speed <= kArriveSpeed && MATH_distanceXZ(Pos(player), action->target) <= kArriveNear) {
    SetSpeed(body, 0.0f);
    return true;
  }
  if (body->GetPlaySequence() && !PlaysGroup(player, MG_PHASE) &&
      PLAYER_moveGroups[MG_PHASE] >= 0)
    PLAYER_startMoveGroup(player, PLAYER_moveGroups[MG_PHASE], 20.0f);
  body->SetTargetPosition(action->target, 1);
  SetSpeed(body, action->speed);
  body->facingRequest = PLAYER_getHeadingTo(player, action->target);
  LookAt(player, action->lookAt);
  action->subStep = 2;
  return false;
}

bool STOPPAGE_runReaction(StoppageAction* action, MatchPlayer* player, int32_t ticks) {
  if (Limited(action, ticks)) return true;
  if (action->subStep == 0) {
    if (STOPPAGE_isBusy(player)) return false;
    const Sequence* s = STOPPAGE_chooseReaction(action->mask, player, action->lookAt);
    if (!s) return true;
    action->sequence = s->Index();
    action->subStep = 1;
  }
  if (action->subStep == 1) {
    if (STOPPAGE_isBusy(player)) return false;
    const Sequence* s = SequenceBank::Get(action->sequence);
    const int phase = STOPPAGE_comparePhase(player, s);
    if (phase == 0 || (phase == 2 && (action->mask & REACT_DIRECTION))) {
      Glide(player);
      TurnAway(player);
      return false;
    }
    if (s) PlayReaction(player, s);
    action->subStep = 2;
    return false;
  }
  if (STOPPAGE_isBusy(player)) return false;
  SetSpeed(player->body, 0.0f);
  return true;
}

bool STOPPAGE_runSlowDown(StoppageAction* action, MatchPlayer* player, int32_t ticks) {
  if (Limited(action, ticks)) return true;
  if (STOPPAGE_isBusy(player)) return false;
  PlayerBody* body = player->body;
  switch (action->subStep) {
    case 0: {
      const float v = body->speed;
      float d = 0.0f;
      PLAYER_predictRun(player, static_cast<float>(60 + SIMRAND_next() % 30), v, &d, nullptr);
      float stop[3];
      Animation::PointAtDistance(Pos(player), d * 0.5f, body->GetTargetHeading(), stop);
      if (v > kTurnAwaySpeed)
        TurnAway(player);
      else
        body->facingRequest = STOPPAGE_getFacing(player);
      for (int i = 0; i < 3; ++i) action->target[i] = stop[i];
      if (!action->raisedArm) {
        const bool offPitch = std::fabs(stop[0]) > FIELD_pitch.halfWidth || std::fabs(stop[2]) > FIELD_pitch.halfLength;
        if (const Sequence* s =
                STOPPAGE_chooseReaction(offPitch ? REACT_OFF_PITCH | REACT_SLOWDOWN : REACT_SLOWDOWN, player,
                                        action->lookAt)) {
          action->sequence = s->Index();
          action->subStep = 1;
          return false;
        }
      }
      if (std::fabs(action->lookAt[0]) < 0.01f && std::fabs(action->lookAt[2]) < 0.01f)
        for (int i = 0; i < 3; ++i) action->lookAt[i] = stop[i];
      if (action->raisedArm)
        PLAYER_setActionTimeout(player, RULES_appealArmUp, static_cast<int>(SIMRAND_next() % 30));
      FIELD_clampToPitchWithMargin(&action->target[0], &action->target[2], -64.0f);
      body->SetTargetPosition(action->target, 1);
      action->subStep = 3;
      return false;
    }
    case 1: {
      const Sequence* s = SequenceBank::Get(action->sequence);
      const int phase = STOPPAGE_comparePhase(player, s);
      if (phase == 0 || !s) return false;
      float ahead[3];
      Animation::PointAtDistance(Pos(player), 320.0f, body->GetTargetHeading(), ahead);
      body->SetTargetPosition(ahead, 1);
      PlayReaction(player, s);
      action->endTick = Now() + s->GetDuration();
      action->subStep = 2;
      return false;
    }
    case 2:
      if (Now() < action->endTick) return false;
      Glide(player);
      return true;
    default:
      if (MATH_distanceXZ(Pos(player), action->target) > kDoneNear) {
        body->facingRequest =
            MATH_blendHeading(STOPPAGE_getFacing(player), PLAYER_getHeadingTo(player, action->lookAt), 0.05f);
        return false;
      }
      Glide(player);
      return true;
  }
}

bool STOPPAGE_runFollow(StoppageAction* action, MatchPlayer* player, int32_t ticks) {
  if (Limited(action, ticks)) return true;
  if (STOPPAGE_isBusy(player)) return false;
  if (action->followed < 0 || action->followed >= MATCH_PLAYERS) return true;
  const MatchPlayer* followed = &AI_players[action->followed];
  if (!followed->body) return true;
  PlayerBody* body = player->body;
  if (action->subStep == 0) {
    if (body->speed <= kArriveSpeed && MATH_distanceXZ(Pos(player), Pos(followed)) <= kArriveNear) return true;
    action->subStep = 1;
  }
  body->SetTargetPosition(Pos(followed), 1);
  SetSpeed(body, 9.0f);
  body->facingRequest = PLAYER_getHeadingToPlayer(player, followed);
  LookAt(player, Pos(followed));
  return false;
}

// ---- exit and arm actions ---------------------------------------------------

void STOPPAGE_reactionExit(MatchPlayer* player) {
  PlayerBody* body = player->body;
  const int walk = PLAYER_moveGroups[MG_WALK];
  if (walk >= 0) {
    if (Animation::AnimationController* c = PLAYER_makeMoveGroup(SequenceBank::Get(walk), 0.0f, 0.0f, 0.0f))
      body->SetController(c, STOPPAGE_getFacing(player), 4.0f);
  }
  SetSpeed(body, 0.0f);
  body->facingRequest = PLAYER_getHeadingToBall(player);
  player->walkFlag = 1;
}

void RULES_raiseArm(MatchPlayer* player) {
  if (MayRaiseArm(player) && !PlaysGroup(player, MG_ARM_UP) && PLAYER_moveGroups[MG_ARM_UP] >= 0)
    PLAYER_startMoveGroupInStep(player, MG_ARM_UP);
}

void RULES_appealArmUp(MatchPlayer* player) {
  if (!MayRaiseArm(player)) return;
  RULES_raiseArm(player);
  PLAYER_setActionTimeout(player, RULES_appealArmDown, 20 + static_cast<int>(SIMRAND_next() % 20));
}

void RULES_appealArmDown(MatchPlayer* player) { PLAYER_armDown(player); }
