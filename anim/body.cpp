#include "anim/body.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/clipseq.h"
#include "anim/contactctrl.h"
#include "anim/ctrl_trap.h"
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

static_assert(sizeof(AnimController) <= ANIMPOOL_BLOCKBYTES, "a stand-in controller outgrows its pool block");

namespace {
// The record of a controller that has been released: what a block holds
// between its controllers.
const AnimController& Blank() {
  static const AnimController blank;
  return blank;
}
}  // namespace

AnimController::~AnimController() { *this = Blank(); }

void AnimController::Update(float frames) {
  previousTime = time;
  time += rate * frames;
}

void AnimController::Start(const float* at, float startHeading) {
  SetPosition(at);
  heading = startHeading;
}

void AnimController::Evaluate(void* pose, void* partCaches, uint32_t) {
  if (!sequence || sequence->GetKind() != Bank::KIND_CLIP) return;
  const auto* s = static_cast<const Bank::ClipSequence*>(sequence);
  if (!s->clipCount || !s->clips[Bank::ClipIndexAt(*s, time)].handle) return;
  // The body keeps its heading while a stand-in record plays (the record
  // steers it, not the sequence): the sequence's own turn since its start
  // is taken back.
  const float turn = heading - Bank::TurnBetween(*s, 0.0f, time, mirrored);
  Bank::EvaluateClipSequence(*s, turn, mirrored, time, static_cast<SlotSet*>(pose),
                             static_cast<Bank::PartCache*>(partCaches), false);
}

float AnimController::GetPhase() const {
  return sequence ? WrapPhase(time / static_cast<float>(sequence->GetDuration())) : 0.0f;
}

bool AnimController::GetSequenceId(uint32_t* out) const {
  if (!sequence) return false;
  if (out) *out = static_cast<uint32_t>(sequence->Index());
  return true;
}

float AnimController::GetTimeRemaining() const {
  const float left = RemainingTime(this);
  return left >= 1.0e9f ? ANIMCTRL_NEVER_ENDS : left;
}

void AnimController::WriteState(uint8_t** cursor, uint32_t* bytes) {
  // The clip record of the sequence it plays, at the turn its pose is
  // evaluated at; a stand-in playing anything else poses nothing.
  if (!sequence || sequence->GetKind() != Bank::KIND_CLIP) {
    WriteNothingState(cursor, bytes);
    return;
  }
  if (cursor && *cursor) {
    const auto* s = static_cast<const Bank::ClipSequence*>(sequence);
    PutStateWord(*cursor, sequence->id);
    PutStateWord(*cursor + 4, mirrored ? 1 : 0);
    PutStateFloat(*cursor + 8, time);
    PutStateFloat(*cursor + 12, heading - Bank::TurnBetween(*s, 0.0f, time, mirrored));
    *cursor += STATE_CLIP_BYTES;
  }
  if (bytes) *bytes += STATE_CLIP_BYTES;
}

bool AnimController::IsFromBank(const SequenceBank*) const { return sequence != nullptr; }

void SetControllerType(AnimController* c, int type) {
  c->type = type;
  SequenceInstancePool::SetType(c, type);
}

void AbandonBlock(AnimController* block) {
  if (block && block->refs == 0 && block->type == 0) delete block;
}

AnimController* SequenceInstancePool::Alloc(void*, int) {
  void* block = Instance().Alloc(ANIMCTRL_UNTYPED);
  return block ? new (block) AnimController() : nullptr;
}

int SequenceInstancePool::InUse() { return Instance().InUseCount(); }

void SequenceInstancePool::Reset() {
  // Holders that outlive a reset read a blank record in their block, not
  // the controller it held.
  SequenceInstancePool& pool = Instance();
  if (pool.BlockSize() >= sizeof(AnimController))
    for (int i = 0; i < pool.BlockCount(); ++i) new (pool.BlockAt(i)) AnimController(Blank());
  pool.Init(ANIMPOOL_BLOCKS, ANIMPOOL_BLOCKBYTES);
}

AnimController* StartRecord(AnimController* block, int type, const Bank::Sequence* sequence) {
  if (!block) return nullptr;
  SetControllerType(block, type);
  block->refs = 0;
  block->sequence = sequence;
  block->turnOffset = 0.0f;
  block->speed = 0.0f;
  block->time = 0.0f;
  block->previousTime = -1.0f;
  block->rate = 1.0f;
  return block;
}

AnimationController* ClipNode(const Bank::Sequence* s, float rate) {
  if (!s || s->GetKind() != Bank::KIND_CLIP) return nullptr;
  return Bank::SequenceNodeController::Make(static_cast<const Bank::ClipSequence*>(s), rate, 0.0f, false);
}

bool IsClipNode(const AnimationController* c) { return dynamic_cast<const Bank::SequenceNodeController*>(c) != nullptr; }

bool PlaysMirrored(const AnimationController* c) {
  if (const auto* node = dynamic_cast<const Bank::SequenceNodeController*>(c)) return node->Mirrored();
  const auto* r = dynamic_cast<const AnimController*>(c);
  return r && r->mirrored;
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

AnimController* SequenceNodeController(AnimController* block, const Bank::Sequence* sequence, float rate, float startTime,
                                       int flag) {
  if (!StartRecord(block, ANIMCTRL_SEQUENCENODE, sequence)) return nullptr;
  block->rate = rate;
  block->time = startTime;
  block->previousTime = startTime - rate;
  block->endFrame = flag == 1 && sequence ? static_cast<float>(sequence->GetDuration()) : -1.0f;
  return block;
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
  if (IsClipNode(c)) return FramesToSequenceContact(c->GetSequence(), c->GetTime(), c->GetRate());
  const AnimController* r = StandInOf(const_cast<AnimationController*>(c));
  return r ? FramesToSequenceContact(r->sequence, r->time, r->rate) : -1.0f;
}

const Bank::Sequence* RootMotionSequence(const AnimController* c) {
  // The blends, runs and sets steer the body to their points themselves.
  if (!c || c->type != ANIMCTRL_SEQUENCENODE) return nullptr;
  if (c->sequence && c->sequence->FindEventType27()) return c->sequence;
  return nullptr;
}

void RootTravelTo(const AnimController* c, float t, float out[2]) {
  out[0] = out[1] = 0.0f;
  const Bank::Sequence* s = RootMotionSequence(c);
  if (!s) return;
  const float end = static_cast<float>(s->FindEventType27()->time);
  const float last = std::fmin(std::fmax(t, 0.0f), end);
  const float rate = c->rate > 0.0f ? c->rate : 1.0f;
  // Step by step as the clock will run, so the sum is the body's own.
  for (float from = c->time; from < last; from += rate) {
    const float t0 = std::fmin(std::fmax(from, 0.0f), end);
    const float t1 = std::fmin(std::fmax(from + rate, 0.0f), end);
    if (!(t1 > t0)) continue;
    float direction = 0.0f, distance = 0.0f;
    Bank::Sequence::MotionBetween(s, t0, t1, &direction, &distance);
    const float way = c->rootHeading + (c->mirrored ? -direction : direction);
    out[0] += MATH_sinrev(way) * distance;
    out[1] += MATH_cosrev(way) * distance;
  }
}

namespace {

// Moves the body by the root motion of the controller's contact sequence
// over its last clock step.
void MoveByRoot(PlayerBody* body, const AnimController* c) {
  const Bank::Sequence* s = RootMotionSequence(c);
  if (!s) return;
  // Up to the contact: after it the body stands where the contact left it.
  const float end = static_cast<float>(s->FindEventType27()->time);
  const float t0 = std::fmin(std::fmax(c->previousTime, 0.0f), end);
  const float t1 = std::fmin(std::fmax(c->time, 0.0f), end);
  if (!(t1 > t0)) return;
  float direction = 0.0f, distance = 0.0f;
  Bank::Sequence::MotionBetween(s, t0, t1, &direction, &distance);
  const float way = c->rootHeading + (c->mirrored ? -direction : direction);
  body->Carry(MATH_sinrev(way) * distance, MATH_cosrev(way) * distance);
}


// What a stand-in record does after the body's step: the root's travel
// moves the body and the end callback runs, once.
void AfterControllerStep(PlayerBody* body, AnimController* c) {
  MoveByRoot(body, c);
  if (c->endFrame >= 0.0f && ControllerPassed(c, c->endFrame) && c->onEnd) {
    void (*onEnd)(void*) = c->onEnd;
    c->onEnd = nullptr;  // once
    onEnd(c->endContext);
  }
}

}  // namespace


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

namespace {

// A stand-in record moves no figure of its own, so the body runs under it
// as the match steers it: its heading turns toward the move target (else
// its facing request) by the turning rates, its pace moves toward the
// speed its steering wants (the request, capped by the top speed and, on
// arrival, by the arrival cap) by its acceleration, and it steps along its
// heading unless the record's root motion carries it (carried). Reaching
// the target within a step's run it stands on it. The record keeps the
// pace, which is what the body reads back as its speed.
void RunUnderStandIn(PlayerBody* body, AnimController* r, bool carried, bool hadTarget) {
  const float* at = body->GetPosition();
  const float dx = body->targetPosition[0] - at[0], dz = body->targetPosition[2] - at[2];
  const float distance = MATH_sqrt(dx * dx + dz * dz);
  float speed = r->speed;
  float toward = body->facingRequest;
  float wanted = 0.0f;
  if (body->hasMoveTarget) {
    if (distance > 0.0f) toward = WrapTurn(MATH_atan2rev(dx, dz));
    wanted = std::fmin(body->desiredSpeed, body->topSpeed);
  }
  const float heading =
      TurnTowards(body->GetHeading(), toward, speed > BODY_TURN_SPEED ? BODY_TURN_FAST : BODY_TURN_SLOW);
  speed = MoveTowards(speed, wanted, body->acceleration);
  if (hadTarget && !body->hasMoveTarget && !body->arrival) {
    // Arrived this step (within a step's run at the pace he had): he stands
    // on the point rather than braking past it.
    if (!carried) {
      const float place[3] = {body->targetPosition[0], at[1], body->targetPosition[2]};
      body->SetPosition(place);
    }
    speed = 0.0f;
  }
  body->Root()->SetHeading(heading);
  body->heading = heading;
  r->speed = body->speed = speed;
  if (!carried && speed > 0.0f) body->Carry(MATH_sinrev(heading) * speed, MATH_cosrev(heading) * speed);
}

}  // namespace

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
    AnimController* record = body->GetController();
    const float recordBefore = record ? record->time : 0.0f;
    const bool hadTarget = body->hasMoveTarget;
    // Under a stand-in record no turn move takes over: the match played the
    // record and ends it.
    const uint8_t turnChoice = body->turnChoiceEnabled;
    if (record) body->turnChoiceEnabled = 0;
    // Steering, gait, look and the timed offset, then the clocks (split at
    // the current node's end, where the next one is chosen).
    body->Advance(1.0f);
    body->turnChoiceEnabled = turnChoice;
    if (record && record == body->GetController()) {
      // A stand-in record's step is the whole tick, even when the body
      // split it at the record's end: its end and contact frames are
      // crossed once.
      record->previousTime = recordBefore;
      RunUnderStandIn(body, record, false, hadTarget);
    }
    RunMoveBody(body);
    if (AnimController* c = body->GetController()) {
      AfterControllerStep(body, c);
      // The record holds the pace the body left the step at.
      if (c == body->GetController()) c->speed = body->speed;
    }
    // A poke's frame set (and any bank node with root motion) moved the body
    // itself in the step: the root stands where the node's motion took it.
    body->CheckEnd();
    RunUpHandOver(body);
  }
}


AnimController* StandInOf(AnimationController* c) { return dynamic_cast<AnimController*>(c); }

bool ControllerPassed(const AnimController* c, float t) { return c && c->previousTime < t && t <= c->time; }

}  // namespace Animation
