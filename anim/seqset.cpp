// The blend sets' queries: which two members a key value or a wanted
// contact frame falls between, and the turn, travel and pose of the two
// blended (anim/animbank.h states the rules).
#include <algorithm>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/math.h"

namespace Animation::Bank {

namespace {

// Null and members of another kind both come back as null, so a caller may pass any member and the
// cast is made only after the kind has been checked.
const ClipSequence* AsClip(const Sequence* s) {
  return s && s->GetKind() == KIND_CLIP ? static_cast<const ClipSequence*>(s) : nullptr;
}

// Two members, the upper's weight and the time scale of each (contact frame
// over wanted frame for a frame set, else 1). Null members when the set has
// nothing to play.
struct Pair {
  // A single playable member stands in both places with factor 0, so the blending formulas below
  // need no case of their own for it.
  const ClipSequence* lower = nullptr;
  const ClipSequence* upper = nullptr;
  float factor = 0.0f;
  float lowerScale = 1.0f, upperScale = 1.0f;
};

// The key value comes from the member's event 42. A member without that event has no place on the
// key axis, and ValuePair passes over it.
bool KeyValue(const Sequence* m, float* v) {
  const EventRecord* e = nullptr;
  if (!m || !m->FindEvent(42, &e)) return false;
  *v = e->F32(4);
  return true;
}

// The first member alone, when it is a clip sequence.
Pair FirstAlone(const SequenceSet& set) {
  Pair p;
  p.lower = p.upper = set.memberCount ? AsClip(set.members[0]) : nullptr;
  return p;
}

// The key is first held to the set's range, so a key beyond either end plays the end member. The
// members may stand in any order: the scan keeps the nearest on each side. With key values 1, 2
// and 4, a key of 2.5 falls between 2 and 4 with factor 0.5 / 2 = 0.25.
Pair ValuePair(const ValueBlendSet& set, float k) {
  k = std::min(std::max(k, set.smallest), set.largest);
  const ClipSequence *lower = nullptr, *upper = nullptr;
  float lowerValue = 0.0f, upperValue = 0.0f, below = 0.0f, above = 0.0f;
  for (int i = 0; i < set.memberCount; ++i) {
    const ClipSequence* m = AsClip(set.members[i]);
    float v;
    if (!m || !KeyValue(m, &v)) continue;
    // An exact hit has to return here: the comparisons below are strict, so a member equal to the
    // key would count for neither side and its neighbours would be blended instead.
    if (v == k) {
      Pair p;
      p.lower = p.upper = m;
      return p;
    }
    // Of two members with the same value, the earlier one is kept.
    if (v < k && (!lower || k - v < below)) lower = m, lowerValue = v, below = k - v;
    if (v > k && (!upper || v - k < above)) upper = m, upperValue = v, above = v - k;
  }
  // No clip member carries a key value, so the set falls back on its first member.
  if (!lower && !upper) return FirstAlone(set);
  Pair p;
  p.lower = lower ? lower : upper;
  p.upper = upper ? upper : lower;
  // Both comparisons above were strict, so the lower value is below the upper, the divisor is
  // positive and the factor lies between 0 and 1.
  if (lower && upper) p.factor = (k - lowerValue) / (upperValue - lowerValue);
  return p;
}

// A contact at frame 12 wanted at frame 10 gives 1.2: after 10 frames of playback the member
// stands at its own frame 12. A contact or wanted frame of zero or less leaves the speed
// unchanged.
float Scale(int32_t contact, float w) { return contact > 0 && w > 0.0f ? static_cast<float>(contact) / w : 1.0f; }

// Both members are scaled to make contact at the wanted frame. With records at 10 and 20 and a
// wanted frame of 14, the factor is 4 / 10 = 0.4 and the scales are 10/14 and 20/14, so at time 14
// one stands at its frame 10 and the other at its frame 20.
Pair FramePair(const FrameBlendSet& set, float w) {
  const FrameBlendMember *lower = nullptr, *upper = nullptr;
  set.Bracket(w, &lower, &upper);
  if (!lower && !upper) {
    // No record on either side: the first member alone, unscaled unless it
    // has a record.
    Pair p = FirstAlone(set);
    p.lowerScale = p.upperScale = Scale(set.ContactFrameOf(p.lower), w);
    return p;
  }
  // With a record on one side only, that member plays alone, still scaled: a record at 20 and a
  // wanted frame of 30 run it at 20/30.
  if (!lower) lower = upper;
  if (!upper) upper = lower;
  Pair p;
  p.lower = AsClip(lower->member);
  p.upper = AsClip(upper->member);
  p.lowerScale = Scale(lower->contactFrame, w);
  p.upperScale = Scale(upper->contactFrame, w);
  // The span is 0 when both sides are the same record; the factor then stays 0, which also avoids
  // a division by zero.
  const int32_t span = upper->contactFrame - lower->contactFrame;
  if (span > 0) p.factor = (w - static_cast<float>(lower->contactFrame)) / static_cast<float>(span);
  return p;
}

// A factor of exactly 0.5 goes to the lower member.
const ClipSequence* NearestOf(const Pair& p) { return p.factor > 0.5f ? p.upper : p.lower; }

// The difference is wrapped before it is weighted, so the blend goes the short way round. Turns of
// 0.4 and -0.4 differ by 0.2 once wrapped, and a factor of 0.25 gives 0.45 instead of sweeping
// back through 0.
float PairTurn(const Pair& p, float t0, float t1, bool mirror) {
  if (!p.lower) return 0.0f;
  const float tl = TurnBetween(*p.lower, t0, t1, mirror);
  const float tu = TurnBetween(*p.upper, t0, t1, mirror);
  return WrapTurn(tl + WrapTurn(tu - tl) * p.factor);
}

// Turns the distance and direction covered since time 0 into a point: direction 0 lies along +z
// and a quarter turn along +x.
void MemberPoint(const ClipSequence& s, float t, bool mirror, float* x, float* z) {
  float d = 0.0f, a = 0.0f;
  MotionBetween(s, 0.0f, t, 0.0f, mirror, &d, &a);
  float sine, cosine;
  MATH_sincosrev(&a, &sine, &cosine);
  *x = d * sine;
  *z = d * cosine;
}

// The members' points are blended rather than their distances and angles, so no angle wraps here.
// The height stays 0, and each member is read at its own scaled time.
void PairPosition(const Pair& p, float t, bool mirror, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  if (!p.lower) return;
  float xl, zl, xu, zu;
  MemberPoint(*p.lower, t * p.lowerScale, mirror, &xl, &zl);
  MemberPoint(*p.upper, t * p.upperScale, mirror, &xu, &zu);
  out[0] = xl + (xu - xl) * p.factor;
  out[2] = zl + (zu - zl) * p.factor;
}

// The path is the difference of two blended positions, and its direction is given relative to the
// turn made from time 0 to tRef. Travel along +x is a direction of 0.25; with a turn of 0.1 at
// tRef the result is 0.15. The result is not wrapped.
void PairMotion(const Pair& p, float t0, float t1, float tRef, bool mirror, float* distance, float* direction) {
  *distance = 0.0f;
  *direction = 0.0f;
  if (!p.lower) return;
  const float base = PairTurn(p, 0.0f, tRef, mirror);
  float p0[3], p1[3];
  PairPosition(p, t0, mirror, p0);
  PairPosition(p, t1, mirror, p1);
  const float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
  *distance = Length2D(dx, dz);
  *direction = MATH_atan2rev(dx, dz) - base;
}

// The lower member is posed straight into the caller's slots and the upper one into a borrowed
// set, which is then faded over it by the factor. When no slot set is free, the lower member's
// pose stands alone.
void PairEvaluate(const Pair& p, float turn, bool mirror, float t, SlotSet* pose, PartCache* caches, bool layers) {
  if (!p.lower || !pose) return;
  EvaluateClipSequence(*p.lower, turn, mirror, t * p.lowerScale, pose, caches, layers);
  // The same member at weight 0 would change nothing.
  if (p.upper == p.lower && p.upperScale == p.lowerScale) return;
  if (p.factor <= 0.0f) return;
  SlotSet* temp = AllocSlotSet();
  if (!temp) return;
  EvaluateClipSequence(*p.upper, turn, mirror, t * p.upperScale, temp, caches, layers);
  CrossFadeSlots(pose, temp, p.factor);
  FreeSlotSet(temp);
}

// The type is checked before the cast. No first member, no entry data or data of another type
// gives 0.
float RequestValue(const FrameBlendSet& set, int i) {
  const Sequence* first = set.memberCount ? set.members[0] : nullptr;
  const SequenceRequestBase* r = first ? first->GetOwnEntryData() : nullptr;
  if (!r || r->GetType() != SEQREQUEST_SEQUENCE) return 0.0f;
  const auto* request = static_cast<const SequenceRequest*>(r);
  return i == 0 ? request->Speed() : (i == 1 ? request->Phase() : request->TurnOffset());
}

}  // namespace

// ---- value blend sets ------------------------------------------------------------

int32_t ValueBlendSet::GetBlendCurve() const { return firstMember ? firstMember->followUp.param2 : 0; }

// The three outputs are written without a check, so none may be null. Both members come back null
// when the set has nothing to play.
void ValueBlendSet::Bracket(float k, const ClipSequence** lower, const ClipSequence** upper, float* factor) const {
  const Pair p = ValuePair(*this, k);
  *lower = p.lower;
  *upper = p.upper;
  *factor = p.factor;
}

const ClipSequence* ValueBlendSet::Nearest(float k) const { return NearestOf(ValuePair(*this, k)); }

float ValueBlendSet::FirstMemberDuration() const {
  const ClipSequence* first = AsClip(firstMember);
  return first ? SequenceDuration(*first) : 0.0f;
}

float ValueBlendSet::TurnBetween(float k, float t0, float t1, bool mirror) const {
  return PairTurn(ValuePair(*this, k), t0, t1, mirror);
}

void ValueBlendSet::PositionAt(float k, float t, bool mirror, float* out) const {
  PairPosition(ValuePair(*this, k), t, mirror, out);
}

void ValueBlendSet::MotionBetween(float k, float t0, float t1, float tRef, bool mirror, float* distance,
                                  float* direction) const {
  PairMotion(ValuePair(*this, k), t0, t1, tRef, mirror, distance, direction);
}

void ValueBlendSet::Evaluate(float k, float turn, bool mirror, float t, SlotSet* pose, PartCache* caches,
                             bool layers) const {
  PairEvaluate(ValuePair(*this, k), turn, mirror, t, pose, caches, layers);
}

// ---- frame blend sets ------------------------------------------------------------

bool FrameBlendSet::Bracket(float w, const FrameBlendMember** lower, const FrameBlendMember** upper) const {
  // The lower side takes the last record at or below w, which is the nearest one only while the
  // records run in ascending contact frame. The upper side is searched by value and needs no
  // order.
  const FrameBlendMember *low = nullptr, *high = nullptr;
  for (int i = 0; records && i < memberCount; ++i) {
    const FrameBlendMember& r = records[i];
    if (!r.member) continue;
    const float f = static_cast<float>(r.contactFrame);
    if (w >= f) low = &r;
    if (f >= w && (!high || r.contactFrame < high->contactFrame)) high = &r;
  }
  *lower = low;
  *upper = high;
  // The outputs are set even when this is false, and FramePair relies on that to play the one side
  // it has.
  return low && high;
}

float FrameBlendSet::Factor(float w, const ClipSequence** lower, const ClipSequence** upper) const {
  const FrameBlendMember *low, *high;
  // Unlike FramePair, a wanted frame outside the records gives null members and 0 here, not the
  // end member.
  if (!Bracket(w, &low, &high)) {
    if (lower) *lower = nullptr;
    if (upper) *upper = nullptr;
    return 0.0f;
  }
  const Pair p = FramePair(*this, w);
  if (lower) *lower = p.lower;
  if (upper) *upper = p.upper;
  return p.factor;
}

// On false the outputs are left as they were, so the caller must test the result before reading
// them.
bool FrameBlendSet::InterpolateValues(float w, float* a, float* v, float* b) const {
  const FrameBlendMember *low, *high;
  if (!Bracket(w, &low, &high)) return false;
  const float span = static_cast<float>(high->contactFrame - low->contactFrame);
  // Both sides share one contact frame, so there is nothing to divide by and the upper record's
  // values are taken.
  if (span < 1.0f) {
    *a = high->a, *v = high->v, *b = high->b;
    return true;
  }
  const float f = (w - static_cast<float>(low->contactFrame)) / span;
  *a = low->a + (high->a - low->a) * f;
  *v = low->v + (high->v - low->v) * f;
  *b = low->b + (high->b - low->b) * f;
  return true;
}

const ClipSequence* FrameBlendSet::Nearest(float w) const { return NearestOf(FramePair(*this, w)); }

float FrameBlendSet::GetFirstRequestValue0() const { return RequestValue(*this, 0); }
float FrameBlendSet::GetFirstRequestValue1() const { return RequestValue(*this, 1); }
float FrameBlendSet::GetFirstRequestValue2() const { return RequestValue(*this, 2); }

float FrameBlendSet::TurnBetween(float w, float t0, float t1, bool mirror) const {
  return PairTurn(FramePair(*this, w), t0, t1, mirror);
}

void FrameBlendSet::PositionAt(float w, float t, bool mirror, float* out) const {
  PairPosition(FramePair(*this, w), t, mirror, out);
}

void FrameBlendSet::MotionBetween(float w, float t0, float t1, float tRef, bool mirror, float* distance,
                                  float* direction) const {
  PairMotion(FramePair(*this, w), t0, t1, tRef, mirror, distance, direction);
}

void FrameBlendSet::Evaluate(float w, float turn, bool mirror, float t, SlotSet* pose, PartCache* caches,
                             bool layers) const {
  PairEvaluate(FramePair(*this, w), turn, mirror, t, pose, caches, layers);
}

// 0 stands for a member without a record, or for null; Scale turns it into a time scale of 1.
int32_t FrameBlendSet::ContactFrameOf(const Sequence* member) const {
  for (int i = 0; member && records && i < memberCount; ++i)
    if (records[i].member == member) return records[i].contactFrame;
  return 0;
}

}  // namespace Animation::Bank
