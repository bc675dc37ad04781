#include "match/players/dribbleservices.h"

#include "anim/body.h"
#include "anim/crossfade.h"
#include "anim/dribblectrl.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/receivescratch.h"

namespace {

MatchPlayer* P(void* owner) { return static_cast<MatchPlayer*>(owner); }

void PredictBall(int ticks, float* out) { BALL_predictPosition(ticks, true, out); }

void BallVelocity(float* out) {
  for (int i = 0; i < 3; ++i) out[i] = BALL_state.velocity[i];
}

int LastKickKind() { return BALL_state.lastKickKind; }

bool FirstTouchRequested(void* owner) {
  MatchPlayer* p = P(owner);
  if (p->task != TASK_RECEIVE && p->task != TASK_TRAP) return false;
  const ReceptionScratch* s = RECEIVE_scratch(p);
  return s->firstTouchRequested && !s->firstTouchDone;
}

// Only a player in his reception strikes the ball with his dribble's
// touches: a dribble his body still plays as he leaves it (its fade under
// the next controller, or one left playing) touches nothing.
bool Striking(void* owner) { return P(owner)->task == TASK_RECEIVE; }

void Kick(void* owner, const float* target, int ticks) {
  if (Striking(owner)) BALL_kick(P(owner), target, ticks, 0.0f, 0, false, false);
}
void KickToTarget(void* owner, const float* target, int ticks) {
  if (Striking(owner)) BALL_kickToTarget(P(owner), target, ticks, 0);
}
void Send(void* owner, float vy, const float* target, int ticks) {
  if (Striking(owner)) BALL_sendToPointInTicks(P(owner), vy, target, ticks, 0);
}
void Place(const float* at) { BALL_place(at, false); }
void TakePossession(void* owner) {
  if (Striking(owner)) BALL_takePossession(P(owner), false);
}
bool ReceiveState(void* owner) { return CONTACT_getReceiveState(P(owner)); }
void ResolveTouch(void* owner) {
  if (Striking(owner)) CONTACT_resolveTouch(P(owner));
}

// Without an opponent (a jostle that has ended) the player keeps facing
// the way his body does.
float HeadingToPlayer(void* owner, void* other) {
  MatchPlayer* p = P(owner);
  if (!other) return p->body ? p->body->GetHeading() : 0.0f;
  return PLAYER_getHeadingToPlayer(p, P(other));
}

bool FirstTimeKick(void* owner) { return PLAYER_isFirstTimeKick(P(owner)); }
bool HumanControlled(void* owner) { return P(owner)->controller != nullptr; }
// Nothing in the match reads the two flags yet.
void SetOwnerFlags(void*, bool, bool) {}

// A touch's slide (the foot brought to the ball) and its hold on the body's
// fade are for the body that plays the touch: a dribble he has left plays
// its touches only in its own root as it fades out, and his body, playing
// on with what it was handed, is neither slid towards a ball it will not
// touch nor hurried out of that fade.
void SetMoveParameters(void* owner, float dx, float dz, float frames, uint8_t glide) {
  if (!Striking(owner)) return;
  if (PlayerBody* body = P(owner)->body) body->SetMoveParameters(dx, dz, frames, glide);
}

float BodyBlendRemaining(void* owner) {
  PlayerBody* body = P(owner)->body;
  return body && body->Root() ? body->Root()->GetBlendRemaining() : 0.0f;
}

void SetBodyBlendTime(void* owner, float frames) {
  if (!Striking(owner)) return;
  PlayerBody* body = P(owner)->body;
  if (body && body->Root()) body->Root()->SetBlendTime(frames);
}

const Animation::Bank::DribbleServices kServices = {
    PredictBall,     BallVelocity,      LastKickKind,   AI_getMaxOfPair,    FirstTouchRequested,
    Kick,            KickToTarget,      Send,           Place,              TakePossession,
    BALL_setContactType, ReceiveState,  ResolveTouch,   PLAYER_getGradedTuning,
    HeadingToPlayer,
    FirstTimeKick,   HumanControlled,   SetOwnerFlags,  SetMoveParameters,  BodyBlendRemaining,
    SetBodyBlendTime,
};

}  // namespace

void DRIBBLE_installServices() { Animation::Bank::SetDribbleServices(&kServices); }
