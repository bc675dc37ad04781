/*
 * Plays a direction blend set as a walking or running figure and turns its state into a pose. A
 * controller advances its phase and position in Update, then Evaluate hands speed, phase and turn
 * to DirectionBlendSet::Sample, which picks two speed sets by the turn, has each pick two
 * sequences by the speed, and cross-fades the results. The sets keep their latest selection in
 * themselves and controllers share them, so a selection has to be made right before the sampling
 * that reads it. WriteState and SampleFromState carry the same state as a flat record, so a pose
 * can be rebuilt without a controller.
 */
#include "anim/locomotion.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/figure.h"
#include "anim/matchbank.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/math.h"

namespace Animation::Bank {

namespace {

// Floor rounds down, so negative sums wrap into the cycle too: -0.25 gives 0.75.
float Frac(float x) { return x - std::floor(x); }

// The default body pose, alone in the pose, turned by the rotation.
void DefaultPose(SlotSet* pose, PartCache* caches, float rotation) {
  // Emptied before the early returns, so a missing cache or animation leaves an empty pose and not
  // the previous one.
  ReleaseSlots(pose);
  if (!caches) return;
  float weight;
  const AnimationHandle body = GetDefaultAnimation(1, &weight);
  if (!body.animation) return;
  if (PoseTree* tree = caches[0].GetNode(body)) PutTreeInSlot(pose, 1, tree, rotation, 0, 0.0f);
}

// One entry's sequence at the phase.
void SampleEntry(const SpeedEntry& e, float phase, float turn, SlotSet* pose, PartCache* caches, bool layers) {
  if (!e.sequence) return;
  // The offset lines this sequence's stride up with its partner's. Phase 0.75 with offset 0.5
  // makes 1.25, wraps to 0.25, and on a length of 40 samples at 10.
  EvaluateClipSequence(*e.sequence, turn, false, Frac(phase + e.phaseOffset) * e.length, pose, caches, layers);
}

// The lower pose in `pose`, the upper blended in by the factor; a factor of
// 0 or 1 plays its side alone.
template <typename SampleLower, typename SampleUpper>
void Blend(SlotSet* pose, float factor, SampleLower lower, SampleUpper upper) {
  if (factor <= 0.0f) {
    lower(pose);
    return;
  }
  if (factor >= 1.0f) {
    upper(pose);
    return;
  }
  lower(pose);
  // The upper side needs slots of its own until the fade. Blends nest: while a direction blend
  // samples its upper set, that set's speed blend may take a second scratch set, so two can be
  // held at once.
  SlotSet* temp = AllocSlotSet();
  // With no scratch set to be had, the pose stays the lower side at full strength.
  if (!temp) return;
  upper(temp);
  CrossFadeSlots(pose, temp, factor);
  FreeSlotSet(temp);
}

}  // namespace

// ---- the sets' poses ---------------------------------------------------------------

void SpeedBlendSet::Sample(SlotSet* pose, float phase, PartCache* caches, bool layers, float rotation) const {
  if (!pose) return;
  if (entryCount < 2 || !entries) {
    DefaultPose(pose, caches, rotation);
    return;
  }
  // Takes the set's own direction out of the rotation: rotation 0.25 with direction 0.25 leaves
  // the clips unturned.
  const float turn = rotation - direction;
  // The indices and the factor come from the last SelectSpeed, so a caller selects first.
  const SpeedEntry& low = entries[lower];
  const SpeedEntry& high = entries[upper];
  Blend(
      pose, factor, [&](SlotSet* p) { SampleEntry(low, phase, turn, p, caches, layers); },
      [&](SlotSet* p) { SampleEntry(high, phase, turn, p, caches, layers); });
}

void DirectionBlendSet::Sample(float rotation, SlotSet* pose, float s, float p, float turn, PartCache* caches,
                               bool layers) const {
  if (!pose) return;
  speed = s;
  // Has to run before lower, upper, their offsets and the factor are read below.
  SelectTurn(turn);
  phase = p;
  const SpeedBlendSet* low = entries && entryCount ? entries[lower].set : nullptr;
  const SpeedBlendSet* high = entries && entryCount ? entries[upper].set : nullptr;
  if (!low || !high) {
    DefaultPose(pose, caches, rotation);
    return;
  }
  // Each speed set chooses its own pair for the same speed; their Sample calls below rely on it.
  low->SelectSpeed(s);
  high->SelectSpeed(s);
  const float lowOffset = lowerOffset, highOffset = upperOffset;
  Blend(
      pose, factor, [&](SlotSet* out) { low->Sample(out, lowOffset + p, caches, layers, rotation); },
      [&](SlotSet* out) { high->Sample(out, highOffset + p, caches, layers, rotation); });
}

bool DirectionBlendSet::SampleFromState(SlotSet* pose, const uint8_t* state, PartCache* caches, bool layers) {
  if (!state) return false;
  uint32_t id;
  float speed, phase, facing, travel;
  // Copied bytewise because the record may sit at any alignment. Offsets and order must match
  // WriteState: id, speed, phase, facing heading, travel heading.
  std::memcpy(&id, state, 4);
  std::memcpy(&speed, state + 4, 4);
  std::memcpy(&phase, state + 8, 4);
  std::memcpy(&facing, state + 12, 4);
  std::memcpy(&travel, state + 16, 4);
  const Sequence* entry = nullptr;
  if (!FindBankEntry(id, &entry) || entry->GetKind() != KIND_DIRECTION_BLEND) return false;
  static_cast<const DirectionBlendSet*>(entry)->Sample(travel, pose, speed, phase, WrapTurn(facing - travel),
                                                       caches, layers);
  return true;
}

// ---- the play-sequence controller ----------------------------------------------------

PlaySequenceController::PlaySequenceController(const DirectionBlendSet* set, float turnOffset, float speed,
                                               float phase)
    : set_(set), initialPhase_(phase), initialSpeed_(speed), turnOffset_(turnOffset), phase_(phase), speed_(speed) {}

// Takes over the block: on a null set it goes back to the pool here, so the caller must not free
// it again.
PlaySequenceController* PlaySequenceController::Create(void* block, const DirectionBlendSet* set, float turnOffset,
                                                       float speed, float phase) {
  if (!block) return nullptr;
  if (!set) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) PlaySequenceController(set, turnOffset, speed, phase);
  SequenceInstancePool::SetType(block, ANIMCTRL_PLAYSEQUENCE);
  return c;
}

PlaySequenceController* PlaySequenceController::Make(const DirectionBlendSet* set, float turnOffset, float speed,
                                                     float phase) {
  // An empty pool gives a null block, which Create passes on as null.
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), set, turnOffset, speed, phase);
}

const DirectionBlendSet* AsDirectionSet(const Sequence* entry) {
  return entry && entry->GetKind() == KIND_DIRECTION_BLEND ? static_cast<const DirectionBlendSet*>(entry) : nullptr;
}

PlaySequenceController* MakeLocomotion(const Sequence* entry, float turnOffset, float speed, float phase) {
  const DirectionBlendSet* set = AsDirectionSet(entry);
  return set ? PlaySequenceController::Make(set, turnOffset, speed, phase) : nullptr;
}

DrivenPlaySequenceController* DrivenPlaySequenceController::Create(void* block, const DirectionBlendSet* set,
                                                                   float turnOffset, float speed, float phase) {
  if (!block) return nullptr;
  if (!set) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  // Built as the derived class so that its own Update runs; the pool records the same type as for
  // the base form.
  auto* c = new (block) DrivenPlaySequenceController(set, turnOffset, speed, phase);
  SequenceInstancePool::SetType(block, ANIMCTRL_PLAYSEQUENCE);
  return c;
}

float PlaySequenceController::Turn() const { return WrapTurn(heading - travelHeading_); }

void PlaySequenceController::ClampSpeed() {
  // The range depends on the turn, so a heading change can put a speed that was valid outside it.
  // The heading setters don't clamp; Update does so on its next call.
  const float turn = Turn();
  const float lo = set_->MinSpeed(turn), hi = set_->MaxSpeed(turn);
  if (speed_ < lo) {
    speed_ = lo;
  } else if (speed_ > hi) {
    speed_ = hi;
  }
}

void PlaySequenceController::SetSpeed(float v) {
  speed_ = v;
  ClampSpeed();
}

void PlaySequenceController::Start(const float* at, float startHeading) {
  heading = startHeading;
  phase_ = initialPhase_;
  // Both headings must be in place before SetSpeed, whose clamp reads the turn between them.
  travelHeading_ = startHeading + turnOffset_;
  SetPosition(at);
  SetSpeed(initialSpeed_);
}

void PlaySequenceController::Update(float dt) {
  time_ += dt;
  ClampSpeed();
  // Uses the speed just clamped. With a duration of 40 and dt 1 the phase gains 0.025, so 0.99
  // becomes 1.015 and then 0.015. A phase of exactly 1 stays, and Frac samples it as 0.
  phase_ += dt / set_->Duration(Turn(), speed_);
  if (phase_ > 1.0f) phase_ -= 1.0f;
  const float d = dt * speed_;
  float sine, cosine;
  MATH_sincosrev(&travelHeading_, &sine, &cosine);
  // Sine drives x and cosine z: at travel heading 0.25, speed 5 and dt 1, x grows by 5 and z stays
  // put.
  position[0] += sine * d;
  position[2] += cosine * d;
}

void PlaySequenceController::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  // The travel heading is wrapped here because Start, SetTravelHeading and Update leave it as it
  // is.
  set_->Sample(WrapTurn(travelHeading_), static_cast<SlotSet*>(pose), speed_, phase_, Turn(),
               static_cast<PartCache*>(partCaches), (flags & 1) != 0);
}

bool PlaySequenceController::GetSequenceId(uint32_t* out) const {
  if (out) *out = set_->id;
  return true;
}

void PlaySequenceController::SetHeading(float h) {
  // Stored before the virtual call, so an override of SetHeadingValue already finds the new
  // heading.
  heading = h;
  SetHeadingValue(h);
}

void PlaySequenceController::WriteState(uint8_t** cursor, uint32_t* bytes) {
  // Without a cursor just the size is added, so a caller can measure first and write in a second
  // pass; bytes at 40 becomes 60 either way.
  if (cursor && *cursor) {
    const uint32_t id = set_->id;
    const float words[4] = {speed_, phase_, heading, travelHeading_};
    std::memcpy(*cursor, &id, 4);
    std::memcpy(*cursor + 4, words, sizeof words);
    *cursor += STATE_BYTES;
  }
  if (bytes) *bytes += STATE_BYTES;
}

bool PlaySequenceController::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

// ---- sequence requests -----------------------------------------------------------------

AnimationController* SequenceRequest::Create(AnimationController** out) const {
  const DirectionBlendSet* set = nullptr;
  AnimationController* made = nullptr;
  // The low 16 bits of the id are the entry's index; the bank is already known from bank_.
  if (bank_ && bank_->GetDirectionSetAt(&set, id_ & 0xFFFF)) {
    made = PlaySequenceController::Make(set, turnOffset_, speed_, phase_);
    // Counts one reference for the caller; the return value and *out are the same pointer and
    // share it.
    AddRef(made);
  }
  if (out) *out = made;
  return made;
}

}  // namespace Animation::Bank
