/*
 * Picks the member of a sequence set that best suits a key and a turn, and plays it through a
 * controller. Create makes the choice once, and member, key and turn then stay fixed for the
 * controller's life. Start places the body and measures the turn already spent at the start time;
 * Update adds up distance and turn from there, and Evaluate poses the member at the resulting
 * time. Start has to come before the other two, since both build on the heading base it sets.
 */
#include "anim/heightset.h"

#include <algorithm>
#include <cmath>

#include "anim/angle.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "anim/staterecord.h"
#include "platform/math.h"

namespace Animation {

namespace {

// Starting value for the searches of a minimum, so the first candidate replaces it.
constexpr float kLargest = 3.4028235e38f;
// How far outside the set's key range a contact still counts as fitting.
constexpr float kKeyBelow = 5.0f;
constexpr float kKeyAbove = 8.0f;

const Bank::SequenceSet* AsHeightSet(const Bank::Sequence* s) {
  return s && s->GetKind() == Bank::KIND_SET ? static_cast<const Bank::SequenceSet*>(s) : nullptr;
}

const Bank::ValueBlendSet* AsValueSet(const Bank::Sequence* s) {
  return s && s->GetKind() == Bank::KIND_VALUE_BLEND ? static_cast<const Bank::ValueBlendSet*>(s) : nullptr;
}

// The members of a height set (none for anything that is no sequence set),
// and member i when it is a value blend set, else null.
int MemberCount(const Bank::Sequence* set) {
  // A null or a sequence of another kind counts 0 members, so loops bounded by this never reach
  // ValueSetAt's unchecked cast with the wrong type.
  const Bank::SequenceSet* s = AsHeightSet(set);
  return s && s->members ? s->memberCount : 0;
}
const Bank::ValueBlendSet* ValueSetAt(const Bank::Sequence* set, int i) {
  return AsValueSet(static_cast<const Bank::SequenceSet*>(set)->members[i]);
}

// The phase record (event 21, else 20) of a sequence: p, q, r.
bool PhaseRecord(const Bank::Sequence* s, float* p, float* q, float* r) {
  // With neither event present the three outputs are left untouched.
  const Bank::EventRecord* e = nullptr;
  if (!s->FindEvent(21, &e) && !s->FindEvent(20, &e)) return false;
  *p = e->F32(4);
  *q = e->F32(8);
  *r = e->F32(12);
  return true;
}

}  // namespace

float SetMinTurnLow(const Bank::Sequence* set) {
  // Starts at the top of the turn range. A set without value blend members answers 0.5 here and
  // -0.5 from SetMaxTurnHigh, a range that holds nothing.
  float low = 0.5f;
  for (int i = 0; i < MemberCount(set); ++i)
    if (const Bank::ValueBlendSet* m = ValueSetAt(set, i)) low = std::min(low, m->turnLow);
  return low;
}

float SetMaxTurnHigh(const Bank::Sequence* set) {
  float high = -0.5f;
  for (int i = 0; i < MemberCount(set); ++i)
    if (const Bank::ValueBlendSet* m = ValueSetAt(set, i)) high = std::max(high, m->turnHigh);
  return high;
}

float SetMaxKey(const Bank::Sequence* set) {
  // The search starts at 0, so the answer is never negative even if every member's largest key is.
  float key = 0.0f;
  for (int i = 0; i < MemberCount(set); ++i)
    if (const Bank::ValueBlendSet* m = ValueSetAt(set, i)) key = std::max(key, m->largest);
  return key;
}

float SetMinKey(const Bank::Sequence* set) {
  float key = kLargest;
  for (int i = 0; i < MemberCount(set); ++i)
    if (const Bank::ValueBlendSet* m = ValueSetAt(set, i)) key = std::min(key, m->smallest);
  return key;
}

// Compares by key miss first and by turn miss only among equal key misses. The best member is
// returned even when it does not fit; null means that no member had both a nearest sequence and a
// phase record.
const Bank::ValueBlendSet* ChooseHeightMember(const Bank::Sequence* set, float key, float turn, bool* fits) {
  // Limits for the set as a whole: member keys spanning 20 to 100 accept contacts from 15 to 108.
  const float lo = SetMinKey(set) - kKeyBelow, hi = SetMaxKey(set) + kKeyAbove;
  float bestKeyMiss = kLargest, bestTurnMiss = kLargest;
  const Bank::ValueBlendSet* chosen = nullptr;
  if (fits) *fits = false;
  for (int i = 0; i < MemberCount(set); ++i) {
    const Bank::ValueBlendSet* m = ValueSetAt(set, i);
    if (!m) continue;
    // Distance from the key to the member's range, 0 inside it: key 45 against 50 to 90 gives 5.
    // Overlapping members therefore often tie at 0 and leave the choice to the turn.
    const float g = std::fabs(std::min(std::max(key, m->smallest), m->largest) - key);
    if (g > bestKeyMiss) continue;
    const Bank::Sequence* s = m->Nearest(key);
    float p = 0.0f, q = 0.0f, r = 0.0f;
    // A member whose sequence has no phase record has no turn to measure.
    if (!s || !PhaseRecord(s, &p, &q, &r)) continue;
    const float h = WrapTurn(turn - p);
    const float o = std::fabs(h);
    // Only a worse turn is skipped, so on an exact tie in both misses the later member replaces
    // the earlier one.
    if (g == bestKeyMiss && o > bestTurnMiss) continue;
    // Rewritten with each new best, so it ends up describing the returned member. q reaches below
    // p and r above it: p 0.1, q 0.2, r 0.15 take turns from -0.1 to 0.25.
    if (fits) *fits = -q <= h && h <= r && lo <= key && key <= hi;
    bestKeyMiss = g;
    bestTurnMiss = o;
    chosen = m;
  }
  return chosen;
}

const Bank::Sequence* FindSequenceAlternative(const Bank::Sequence* set, float key, float turn, bool* fits) {
  const Bank::ValueBlendSet* member = ChooseHeightMember(set, key, turn, fits);
  return member ? member->Nearest(key) : nullptr;
}

}  // namespace Animation

namespace Animation::Bank {

// The controller is constructed inside a pool block of fixed size, so added fields must not
// outgrow it.
static_assert(sizeof(AnimationControllerType11) <= ANIMPOOL_BLOCKBYTES);

AnimationControllerType11::AnimationControllerType11(const Sequence* set, const ValueBlendSet* member, float key,
                                                     float turn, float rate, float startTime, bool mirror)
    : rate_(rate),
      mirror_(mirror),
      set_(set),
      member_(member),
      time_(startTime),
      startTime_(startTime),
      key_(key),
      turn_(turn) {}

// Takes over the block: it becomes the controller, or goes back to the pool when no member can be
// chosen. A null block, as from a failed allocation, gives null.
AnimationControllerType11* AnimationControllerType11::Create(void* block, const Sequence* set, float key, float turn,
                                                             float rate, float startTime, bool mirror) {
  if (!block) return nullptr;
  const ValueBlendSet* member = ChooseHeightMember(set, key, turn, nullptr);
  if (!member) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType11(set, member, key, turn, rate, startTime, mirror);
  SequenceInstancePool::SetType(block, ANIMCTRL_VARIANT);
  return c;
}

AnimationControllerType11* AnimationControllerType11::Make(const Sequence* set, float key, float turn, float rate,
                                                           float startTime, bool mirror) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_VARIANT), set, key, turn, rate, startTime, mirror);
}

float AnimationControllerType11::Length() const { return member_->FirstMemberDuration(); }

void AnimationControllerType11::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  // The turn made before the start time is taken out, so the member gets the heading it would have
  // had at its time 0. A base of 0.3 with a start turn of 0.1 passes 0.2.
  member_->Evaluate(key_, WrapTurn(headingBase_ - startTurn_), mirror_, time_, static_cast<SlotSet*>(pose),
                    static_cast<PartCache*>(partCaches), (flags & 1) != 0);
}

void AnimationControllerType11::Start(const float* at, float startHeading) {
  heading = startHeading;
  SetPosition(at);
  startTurn_ = member_->TurnBetween(key_, 0.0f, startTime_, mirror_);
  headingBase_ = startHeading;
  time_ = startTime_;
  accumulatedTurn_ = 0.0f;
  const float length = Length();
  // A one-frame window around the start gives the first speed, as its distance is already per
  // frame. For length 30, start 0 samples 0 to 1, start 12 samples 11 to 12, and start 40 samples
  // 29 to 30.
  float from = 0.0f, to = 1.0f;
  if (startTime_ > length) {
    from = length - 1.0f, to = length;
  } else if (startTime_ > 0.0f) {
    from = startTime_ - 1.0f, to = startTime_;
  }
  float direction = 0.0f;
  member_->MotionBetween(key_, from, to, from, mirror_, &speed_, &direction);
  travelHeading_ = WrapTurn(direction + startHeading);
}

void AnimationControllerType11::Update(float frames) {
  const float t0 = time_, t1 = t0 + frames * rate_;
  time_ = t1;
  float distance = 0.0f, direction = 0.0f;
  member_->MotionBetween(key_, t0, t1, t0, mirror_, &distance, &direction);
  // Past the end the last speed and travel heading are kept, although time, position and turn
  // still advance. The test on frames also keeps the division from a zero step.
  if (frames > 0.0f && t1 <= Length()) {
    speed_ = distance / frames;
    travelHeading_ = WrapTurn(direction + heading);
  }
  // Uses the heading from before this step, so the position must move before heading is updated
  // below. Heading 0 travels along position[2], 0.25 along position[0].
  const float a = direction + heading;
  float s, c;
  MATH_sincosrev(&a, &s, &c);
  position[0] += s * distance;
  position[2] += c * distance;
  accumulatedTurn_ += member_->TurnBetween(key_, t0, t1, mirror_);
  // Rebuilt from the base and the total turn instead of stepped, which is what lets SetHeading
  // redirect the body by changing the base alone.
  heading = WrapTurn(accumulatedTurn_ + headingBase_);
}

// Without a follow-up request the same set is played again from time 0 with a fresh member choice.
// A clip target keeps this controller's rate and mirror; any other request makes its own
// controller.
AnimationController* AnimationControllerType11::MakeNext(AnimationController** out) {
  AnimationController* made = nullptr;
  const Sequence* nearest = member_->Nearest(key_);
  const SequenceRequestBase* request = nearest ? nearest->GetFollowUpRequest() : nullptr;
  const Sequence* target = request ? nearest->GetFollowUpTarget() : nullptr;
  if (!request) {
    made = Make(set_, key_, turn_, rate_, 0.0f, mirror_);
    AddRef(made);
  } else if (target && target->GetKind() == KIND_CLIP) {
    made = SequenceNodeController::Make(static_cast<const ClipSequence*>(target), rate_,
                                        nearest->GetFollowUpStartFrame(), mirror_);
    AddRef(made);
  } else {
    made = request->Create(nullptr);
  }
  if (out) *out = made;
  return made;
}

float AnimationControllerType11::GetBlendOutFrames() const {
  // Read from the first member, the one Length also measures, and not from the member nearest the
  // key.
  const Sequence* first = member_->firstMember;
  if (!first || first->GetKind() != KIND_CLIP) return 0.0f;
  const auto* clip = static_cast<const ClipSequence*>(first);
  return clip->clipCount ? static_cast<float>(clip->clips[clip->clipCount - 1].overlap) : 0.0f;
}

float AnimationControllerType11::GetFollowUpFloat() const {
  return member_->firstMember ? member_->firstMember->followUp.floatParam : 0.0f;
}

int32_t AnimationControllerType11::GetBlendCurve() const { return member_->GetBlendCurve(); }

bool AnimationControllerType11::GetSequenceId(uint32_t* out) const {
  if (out) *out = set_->id;
  return true;
}

bool AnimationControllerType11::GetSequenceIds(uint32_t* out, uint32_t* memberId) const {
  if (out) *out = set_->id;
  const Sequence* nearest = member_->Nearest(key_);
  if (memberId) *memberId = nearest ? nearest->id : 0;
  return true;
}

float AnimationControllerType11::GetTimeRemaining() const {
  // Converts sequence frames to ticks: length 30 at time 10 with rate 2 leaves 10. The result is
  // negative once the end has passed.
  return rate_ != 0.0f ? (Length() - time_) / rate_ : Animation::ANIMCTRL_NEVER_ENDS;
}

void AnimationControllerType11::SetHeading(float h) {
  heading = h;
  // Takes out the turn made so far, so the next Update continues from h: with 0.2 accumulated, h
  // 0.5 gives a base of 0.3. The base may leave the wrapped range, as its users wrap their
  // results.
  headingBase_ = h - accumulatedTurn_;
}

// A null cursor only counts the bytes, so a caller can measure first. When writing, the buffer
// needs room for STATE_SET_BYTES.
void AnimationControllerType11::WriteState(uint8_t** cursor, uint32_t* bytes) {
  if (cursor && *cursor) {
    uint8_t* at = *cursor;
    PutStateWord(at, member_->id);
    PutStateWord(at + 4, mirror_ ? 1 : 0);
    PutStateFloat(at + 8, time_);
    // The same heading Evaluate passes to the member, so the record holds the pose's inputs and
    // not the body's current heading.
    PutStateFloat(at + 12, WrapTurn(headingBase_ - startTurn_));
    PutStateFloat(at + 16, key_);
    *cursor += STATE_SET_BYTES;
  }
  if (bytes) *bytes += STATE_SET_BYTES;
}

bool AnimationControllerType11::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

}  // namespace Animation::Bank
