#include "anim/body.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/clipseq.h"
#include "anim/contactctrl.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "anim/runupplay.h"
#include "anim/staterecord.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/math.h"
#include "platform/memory.h"
// ---- controllers -----------------------------------------------------------

namespace Animation {

int SequenceInstancePool::InUse() { return Instance().InUseCount(); }

void SequenceInstancePool::Reset() { Instance().Init(ANIMPOOL_BLOCKS, ANIMPOOL_BLOCKBYTES); }

AnimationController* ClipNode(const Bank::Sequence* s, float rate) {
  if (!s || s->GetKind() != Bank::KIND_CLIP) return nullptr;
  return Bank::SequenceNodeController::Make(static_cast<const Bank::ClipSequence*>(s), rate, 0.0f, false);
}

bool IsClipNode(const AnimationController* c) { return dynamic_cast<const Bank::SequenceNodeController*>(c) != nullptr; }

bool PlaysMirrored(const AnimationController* c) {
  const auto* node = dynamic_cast<const Bank::SequenceNodeController*>(c);
  return node && node->Mirrored();
}

AnimationController* PlayClip(PlayerBody* body, const Bank::Sequence* s, float playHeading, float blendFrames,
                              float rate, float startTime, bool mirror, void (*onEnd)(void* context), void* context) {
  if (!body || !s || s->GetKind() != Bank::KIND_CLIP) return nullptr;
  AnimationController* c =
      Bank::SequenceNodeController::Make(static_cast<const Bank::ClipSequence*>(s), rate, startTime, mirror);
  if (!c) return nullptr;
  body->SetController(c, playHeading, blendFrames);
  body->PlayThrough(c);
  if (onEnd) body->SetEndCallback(onEnd, context);
  return c;
}

bool BodiesUseFigure() {
  const AnimationManager* m = GetAnimationManager();
  return m && m->HasFigure();
}

namespace {

// The frames from a clock at time t running at the rate to the sequence's
// first contact event at t or later; -1 without one.
float FramesToSequenceContact(const Bank::Sequence* s, float t, float rate) {
  // A stopped clock never reaches it.
  if (!s || !(rate > 0.0f)) return -1.0f;
  float best = -1.0f;
  for (int i = 0; i < s->GetEventCount(); ++i) {
    const SequenceEvent* e = s->GetEvent(i);
    if (e->type != SEQEVENT_CONTACT || static_cast<float>(e->time) < t) continue;
    const float frames = (static_cast<float>(e->time) - t) / rate;
    if (best < 0.0f || frames < best) best = frames;
  }
  return best;
}

}  // namespace

float FramesToContact(const AnimationController* c) {
  if (!c) return -1.0f;
  if (c->GetType() == ANIMCTRL_POKE) {
    const auto* poke = static_cast<const Bank::AnimationControllerType12*>(c);
    const float left = static_cast<float>(poke->WantedFrame()) - poke->GetTime();
    return left >= 0.0f && poke->GetRate() > 0.0f ? left / poke->GetRate() : -1.0f;
  }
  if (c->GetType() == ANIMCTRL_CONTACT) {
    const auto* contact = static_cast<const Bank::AnimationControllerType5*>(c);
    return contact->ContactMade() ? -1.0f : contact->FramesToContact();
  }
  return IsClipNode(c) ? FramesToSequenceContact(c->GetSequence(), c->GetTime(), c->GetRate()) : -1.0f;
}

PlayerBody* ConstructMatchBody(void* block) {
  return new (block) Bank::PlayerBody(Bank::AsDirectionSet(SequenceBank::FindByName("PLAYER_WALK_MG")),
                                      Bank::AsDirectionSet(SequenceBank::FindByName("PHASE_MOVEGROUP")));
}

void SetBodyRandom(PlayerBody* body, uint32_t (*random)()) { body->random = random; }

const BodyMatrix* BodyPose(PlayerBody* body) { return body->PoseRows(); }
const BodyMatrix* BodyPreviousPose(const PlayerBody* body) { return body->CachedPoseRows(); }

void ReleaseNodeTree(Bank::PlayerBody* owner, AnimationController* node) {
  if (owner && node && owner->GetCurrent() == node) owner->RestartMovement(true);
}

void SplitAdvance(PlayerBody* body, int ticks) {
  for (int t = 0; t < ticks; ++t) {
    // The jostle and dribble controllers steer their own locomotion: the
    // body's move target stands aside while they play.
    AnimationController* steering = body->GetCurrent();
    if (!steering || (steering->GetType() != ANIMCTRL_JOSTLE && steering->GetType() != ANIMCTRL_RECEIVE))
      steering = nullptr;
    if (steering) body->StopMovement();
    // A clip the match plays (a stand, a signal) gives way to the movement
    // once the match sends the body somewhere, one it plays through once it
    // has played out: the body runs only through its movement node.
    if (body->hasMoveTarget && body->requestedSpeed > 0.0f && IsClipNode(body->GetCurrent()) &&
        !body->StillPlaysThrough())
      body->RestartIfSequenceNode();
    // Steering, gait, look and the timed offset, then the clocks (split at
    // the current node's end, where the next one is chosen).
    body->Advance(1.0f);
    RunMoveBody(body);
    // A poke's frame set (and any bank node with root motion) moved the body
    // itself in the step: the root stands where the node's motion took it.
    body->CheckEnd();
    RunUpHandOver(body);
  }
}

}  // namespace Animation
