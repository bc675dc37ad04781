/*
 * Drives two kinds of blended animation: one picks its mix by a float key, the other by a whole
 * wanted frame. Creation builds a controller inside a pool block, Start must then place it, and
 * each Update measures motion and turn between the old and new time and hands them to the shared
 * Step, which moves the position and heading. Evaluate poses the set at the current time, and
 * MakeNext produces the controller that follows. Throughout, the heading equals the accumulated
 * turn plus an offset, and both Evaluate and WriteState derive their turn from that offset.
 */
#include "anim/blendctrl.h"

#include <algorithm>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "anim/staterecord.h"
#include "platform/math.h"

namespace Animation::Bank {

// Both controllers are built by placement new in pool blocks, so a field that pushes either past
// the block size must fail the build.
static_assert(sizeof(AnimationControllerType10) <= ANIMPOOL_BLOCKBYTES);
static_assert(sizeof(AnimationControllerType12) <= ANIMPOOL_BLOCKBYTES);

namespace {

// The kind is checked before the cast, so null and non-clip sequences both come back as null.
const ClipSequence* ClipOf(const Sequence* s) {
  return s && s->GetKind() == KIND_CLIP ? static_cast<const ClipSequence*>(s) : nullptr;
}

// Falls back to 0 for a null sequence or one with no clips, which also keeps the index clipCount -
// 1 from going below zero.
float LastOverlap(const ClipSequence* s) {
  return s && s->clipCount ? static_cast<float>(s->clips[s->clipCount - 1].overlap) : 0.0f;
}

}  // namespace

// ---- the shared base ---------------------------------------------------------------

void AnimationControllerBlendBase::SetHeading(float h) {
  // The offset is recomputed so that offset plus accumulated turn gives the new heading; otherwise
  // the next Step would bring the old one back. With 0.5 already accumulated, setting 2.0 stores
  // an offset of 1.5.
  heading = h;
  turnOffset_ = h - accumulatedTurn_;
}

// With a null cursor nothing is written but the byte count still grows, so the same call can
// measure the space needed.
void AnimationControllerBlendBase::WriteState(uint8_t** cursor, uint32_t* bytes) {
  if (cursor && *cursor) {
    uint8_t* at = *cursor;
    uint32_t id = 0;
    GetSequenceId(&id);
    const float turn = WrapTurn(turnOffset_ - turnAtStart_);
    PutStateWord(at, id);
    // The field order differs by type, so a reader must know the type to decode the record. Any
    // type other than ANIMCTRL_POKE is cast to type 10 here, so a further subclass needs its own
    // branch.
    if (GetType() == ANIMCTRL_POKE) {
      PutStateFloat(at + 4, time_);
      PutStateFloat(at + 8, turn);
      PutStateWord(at + 12, static_cast<uint32_t>(static_cast<const AnimationControllerType12*>(this)->WantedFrame()));
      PutStateWord(at + 16, mirror_ ? 1 : 0);
    } else {
      PutStateWord(at + 4, mirror_ ? 1 : 0);
      PutStateFloat(at + 8, time_);
      PutStateFloat(at + 12, turn);
      PutStateFloat(at + 16, static_cast<const AnimationControllerType10*>(this)->KeyValue());
    }
    *cursor += STATE_SET_BYTES;
  }
  if (bytes) *bytes += STATE_SET_BYTES;
}

// Sets the starting state that Step builds on. Accumulated turn is 0 and the offset is the start
// heading, so their sum matches the heading from the outset. The turn made before the start frame
// is kept apart: a start heading of 1.0 with 0.25 already turned gives Evaluate 0.75.
void AnimationControllerBlendBase::Place(const float* at, float startHeading, float turnAtStart, float speed,
                                         float direction) {
  heading = startHeading;
  SetPosition(at);
  turnAtStart_ = turnAtStart;
  turnOffset_ = startHeading;
  time_ = startFrame_;
  accumulatedTurn_ = 0.0f;
  speed_ = speed;
  travelHeading_ = WrapTurn(WrapTurn(startHeading - turnAtStart) + direction);
}

void AnimationControllerBlendBase::Step(float frames, float distance, float direction, float turn, bool wrap) {
  // A zero-length step would divide by zero, so the previous speed and travel heading stay.
  // Otherwise a distance of 6 over 2 frames gives a speed of 3.
  if (frames > 0.0f) {
    speed_ = distance / frames;
    travelHeading_ = wrap ? WrapTurn(direction + heading) : direction + heading;
  }
  // The direction is relative to the heading before this step's turn, so the position must be
  // moved before the heading changes below. An angle of 0 moves along position[2] only.
  const float a = direction + heading;
  float s, c;
  MATH_sincosrev(&a, &s, &c);
  position[0] += s * distance;
  position[2] += c * distance;
  if (wrap) {
    accumulatedTurn_ = WrapTurn(turn + accumulatedTurn_);
    heading = WrapTurn(accumulatedTurn_ + turnOffset_);
  } else {
    accumulatedTurn_ += turn;
    heading = accumulatedTurn_ + turnOffset_;
  }
}

// Reports through hasRequest whether a request exists, apart from whether a controller was made.
// Callers can then use their own fallback only when there is no request, not when a request
// yielded null.
AnimationController* AnimationControllerBlendBase::FollowUpOf(const Sequence* member, bool* hasRequest) const {
  const SequenceRequestBase* request = member ? member->GetFollowUpRequest() : nullptr;
  *hasRequest = request != nullptr;
  if (!request) return nullptr;
  AnimationController* made = nullptr;
  if (const ClipSequence* target = ClipOf(member->GetFollowUpTarget())) {
    // A clip target inherits this controller's rate and mirroring, while its start frame comes
    // from the member.
    made = SequenceNodeController::Make(target, rate_, member->GetFollowUpStartFrame(), mirror_);
    AddRef(made);
  } else {
    made = request->Create(nullptr);
  }
  return made;
}

// ---- type 10 ----------------------------------------------------------------------

AnimationControllerType10::AnimationControllerType10(const ValueBlendSet* set, float key, float rate,
                                                     float startFrame, bool mirror)
    : AnimationControllerBlendBase(rate, startFrame, mirror), set_(set), key_(key) {
  // Keeps the start inside the first member: with a duration of 30, a start of 45 becomes 30 and
  // -5 becomes 0.
  startFrame_ = std::min(std::max(startFrame_, 0.0f), set->FirstMemberDuration());
}

// Takes over the block: without a set it goes back to the pool, so the caller must not free it
// after a null result.
AnimationControllerType10* AnimationControllerType10::Create(void* block, const ValueBlendSet* set, float key,
                                                             float rate, float startFrame, bool mirror) {
  if (!block) return nullptr;
  if (!set) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType10(set, key, rate, startFrame, mirror);
  SequenceInstancePool::SetType(block, ANIMCTRL_VALUEBLEND);
  return c;
}

AnimationControllerType10* AnimationControllerType10::Make(const ValueBlendSet* set, float key, float rate,
                                                           float startFrame, bool mirror) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_VALUEBLEND), set, key, rate, startFrame, mirror);
}

void AnimationControllerType10::Start(const float* at, float startHeading) {
  float speed = 0.0f, direction = 0.0f;
  set_->MotionBetween(key_, 0.0f, 1.0f, 0.0f, mirror_, &speed, &direction);
  // The travel heading follows the set's motion from the start, as type
  // 12's does, rather than staying at 0 until the first update.
  Place(at, startHeading, set_->TurnBetween(key_, 0.0f, startFrame_, mirror_), speed, direction);
}

void AnimationControllerType10::Update(float frames) {
  // Time advances by frames times rate, but Step gets the unscaled frames. At rate 0.5, 2 frames
  // move time from 10 to 11, and the distance covered is divided by 2 for the speed.
  const float t0 = time_, t1 = t0 + frames * rate_;
  time_ = t1;
  float distance = 0.0f, direction = 0.0f;
  set_->MotionBetween(key_, t0, t1, t0, mirror_, &distance, &direction);
  // Passing false leaves the heading unwrapped, so repeated turns keep adding up; type 12 passes
  // true.
  Step(frames, distance, direction, set_->TurnBetween(key_, t0, t1, mirror_), false);
}

void AnimationControllerType10::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  set_->Evaluate(key_, WrapTurn(turnOffset_ - turnAtStart_), mirror_, time_, static_cast<SlotSet*>(pose),
                 static_cast<PartCache*>(partCaches), (flags & 1) != 0);
}

AnimationController* AnimationControllerType10::MakeNext(AnimationController** out) {
  bool hasRequest = false;
  AnimationController* made = FollowUpOf(set_->firstMember, &hasRequest);
  // With no request the set repeats itself from frame 0 with the same key, rate and mirroring.
  if (!hasRequest) {
    made = Make(set_, key_, rate_, 0.0f, mirror_);
    AddRef(made);
  }
  if (out) *out = made;
  return made;
}

float AnimationControllerType10::GetBlendOutFrames() const { return LastOverlap(ClipOf(set_->firstMember)); }

float AnimationControllerType10::GetFollowUpFloat() const {
  return set_->firstMember ? set_->firstMember->followUp.floatParam : 0.0f;
}

bool AnimationControllerType10::GetSequenceId(uint32_t* out) const {
  if (out) *out = set_->id;
  return true;
}

float AnimationControllerType10::GetTimeRemaining() const {
  // Counts in update frames: duration 30, time 10 and rate 2 leave 10. The result turns negative
  // once time passes the end, and a rate of 0 never gets there.
  return rate_ != 0.0f ? (set_->FirstMemberDuration() - time_) / rate_ : ANIMCTRL_NEVER_ENDS;
}

bool AnimationControllerType10::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

// ---- type 12 ----------------------------------------------------------------------

AnimationControllerType12::AnimationControllerType12(const FrameBlendSet* set, int32_t wantedFrame,
                                                     const ClipSequence* nearest, bool mirror)
    : AnimationControllerBlendBase(1.0f, 0.0f, mirror), nearest_(nearest), set_(set), wanted_(wantedFrame) {}

// The wanted frame is clamped before the nearest member is chosen, so both agree: in a range of 8
// to 20, a request for 25 is stored as 20. A null set or no nearest member returns the block to
// the pool, so a built controller has non-null set_ and nearest_, which the methods below use
// unchecked.
AnimationControllerType12* AnimationControllerType12::Create(void* block, const FrameBlendSet* set,
                                                             int32_t wantedFrame, bool mirror) {
  if (!block) return nullptr;
  // A set without contact records has no range to clamp to.
  if (set && set->smallestContact <= set->largestContact)
    wantedFrame = std::min(std::max(wantedFrame, static_cast<int32_t>(set->smallestContact)),
                           static_cast<int32_t>(set->largestContact));
  const ClipSequence* nearest = set ? set->Nearest(static_cast<float>(wantedFrame)) : nullptr;
  if (!nearest) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType12(set, wantedFrame, nearest, mirror);
  SequenceInstancePool::SetType(block, ANIMCTRL_POKE);
  return c;
}

AnimationControllerType12* AnimationControllerType12::Make(const FrameBlendSet* set, int32_t wantedFrame,
                                                           bool mirror) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_POKE), set, wantedFrame, mirror);
}

void AnimationControllerType12::Start(const float* at, float startHeading) {
  const float w = static_cast<float>(wanted_);
  float speed = 0.0f, direction = 0.0f;
  set_->MotionBetween(w, 0.0f, 1.0f, 0.0f, mirror_, &speed, &direction);
  // The constructor passes a start frame of 0.
  Place(at, startHeading, set_->TurnBetween(w, 0.0f, startFrame_, mirror_), speed, direction);
}

void AnimationControllerType12::Update(float frames) {
  const float w = static_cast<float>(wanted_);
  const float t0 = time_, t1 = t0 + frames * rate_;
  time_ = t1;
  float distance = 0.0f, direction = 0.0f;
  set_->MotionBetween(w, t0, t1, t0, mirror_, &distance, &direction);
  Step(frames, distance, direction, set_->TurnBetween(w, t0, t1, mirror_), true);
}

void AnimationControllerType12::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  set_->Evaluate(static_cast<float>(wanted_), WrapTurn(turnOffset_ - turnAtStart_), mirror_, time_,
                 static_cast<SlotSet*>(pose), static_cast<PartCache*>(partCaches), (flags & 1) != 0);
}

// Unlike type 10, the fallback does not repeat the blend: it carries on with the nearest member
// alone, in a plain sequence controller from frame 0.
AnimationController* AnimationControllerType12::MakeNext(AnimationController** out) {
  bool hasRequest = false;
  AnimationController* made = FollowUpOf(nearest_, &hasRequest);
  if (!hasRequest) {
    made = SequenceNodeController::Make(nearest_, rate_, 0.0f, mirror_);
    AddRef(made);
  }
  // The out parameter and the return value are the same pointer, not two separately counted
  // references.
  if (out) *out = made;
  return made;
}

float AnimationControllerType12::GetBlendOutFrames() const { return LastOverlap(nearest_); }
float AnimationControllerType12::GetFollowUpFloat() const { return nearest_->followUp.floatParam; }
int32_t AnimationControllerType12::GetBlendCurve() const { return nearest_->followUp.param2; }

bool AnimationControllerType12::GetSequenceId(uint32_t* out) const {
  if (out) *out = set_->id;
  return true;
}

float AnimationControllerType12::GetTimeRemaining() const {
  if (rate_ == 0.0f) return ANIMCTRL_NEVER_ENDS;
  const int32_t contact = set_->ContactFrameOf(nearest_);
  // Contact at 12 with 24 wanted gives a scale of 0.5, so a 30-frame member lasts 60; at time 10
  // and rate 1, 50 remain. Requiring both values to be positive avoids dividing by zero here and
  // by a zero scale below.
  const float scale = contact > 0 && wanted_ > 0 ? static_cast<float>(contact) / static_cast<float>(wanted_) : 1.0f;
  // The member plays at the scale, so it ends at its duration over the
  // scale in this controller's time.
  return (SequenceDuration(*nearest_) / scale - time_) / rate_;
}

bool AnimationControllerType12::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

}  // namespace Animation::Bank
