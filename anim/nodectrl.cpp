/*
 * Plays one clip sequence as a controller living in a pool block, carrying a figure's position and
 * heading along with the clip. Start must run before the first Update or Evaluate, since it sets
 * the clock, the heading and the turn baseline they share. Update then advances the clock and
 * moves the body by the sequence's own motion, while Evaluate poses the figure at the current time
 * without changing that state. MakeNext builds the controller that follows.
 */
#include "anim/nodectrl.h"

#include <cstring>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/matchbank.h"
#include "platform/math.h"

namespace Animation::Bank {

// Create constructs the object in place in a pool block, so growing the class past the block size
// has to fail the build.
static_assert(sizeof(SequenceNodeController) <= ANIMPOOL_BLOCKBYTES);

SequenceNodeController::SequenceNodeController(const ClipSequence* sequence, float rate, float startFrame, bool mirror)
    : rate_(rate), mirror_(mirror), sequence_(sequence), time_(startFrame), startFrame_(startFrame) {
  const float duration = SequenceDuration(*sequence);
  // Only startFrame_ is clamped to the sequence here; Start copies it into time_.
  if (startFrame_ < 0.0f) startFrame_ = 0.0f;
  if (startFrame_ > duration) startFrame_ = duration;
}

// Takes over the block: a null sequence returns it to the pool, so the caller must not free it
// again. A null block gives null.
SequenceNodeController* SequenceNodeController::Create(void* block, const ClipSequence* sequence, float rate,
                                                       float startFrame, bool mirror) {
  if (!block) return nullptr;
  if (!sequence) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) SequenceNodeController(sequence, rate, startFrame, mirror);
  SequenceInstancePool::SetType(block, ANIMCTRL_SEQUENCENODE);
  return c;
}

SequenceNodeController* SequenceNodeController::Make(const ClipSequence* sequence, float rate, float startFrame,
                                                     bool mirror) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_SEQUENCENODE), sequence, rate, startFrame, mirror);
}

void SequenceNodeController::Start(const float* at, float startHeading) {
  heading = startHeading;
  SetPosition(at);
  // The turn the clip has already made by its start frame. Evaluate subtracts it: with 0.1 turned
  // and a start heading of 0.25, the clip is posed from 0.15.
  turnAtStart_ = TurnBetween(*sequence_, 0.0f, startFrame_, mirror_);
  turnOffset_ = startHeading;
  time_ = startFrame_;
  accumulatedTurn_ = 0.0f;
  // The speed and way of travel over one frame about the start.
  const float duration = SequenceDuration(*sequence_);
  const float s = startFrame_;
  // The window is one frame long, so the distance is already a speed per frame. With duration 30,
  // start 0 samples 0 to 1 and start 12 samples 11 to 12.
  float from = duration - 1.0f, to = duration;
  if (s < 1.0f) {
    from = s, to = s + 1.0f;
  } else if (s <= duration) {
    from = s - 1.0f, to = s;
  }
  float direction = 0.0f;
  MotionBetween(*sequence_, from, to, from, mirror_, &speed_, &direction);
  travelHeading_ = WrapTurn(WrapTurn(startHeading - turnAtStart_) + direction);
}

void SequenceNodeController::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  EvaluateClipSequence(*sequence_, WrapTurn(turnOffset_ - turnAtStart_), mirror_, time_, static_cast<SlotSet*>(pose),
                       static_cast<PartCache*>(partCaches), (flags & 1) != 0);
}

void SequenceNodeController::Update(float frames) {
  const float t0 = time_, t1 = t0 + frames * rate_;
  time_ = t1;
  float distance = 0.0f, direction = 0.0f;
  MotionBetween(*sequence_, t0, t1, t0, mirror_, &distance, &direction);
  // A zero step would divide by zero, so the last speed and travel heading stay.
  if (frames > 0.0f) {
    speed_ = distance / frames;
    travelHeading_ = WrapTurn(direction + heading);
  }
  // The step uses the heading held at t0, so heading may change only after the position. Heading 0
  // moves along positive z.
  const float a = direction + heading;
  float s, c;
  MATH_sincosrev(&a, &s, &c);
  position[0] += s * distance;
  position[2] += c * distance;
  accumulatedTurn_ = WrapTurn(TurnBetween(*sequence_, t0, t1, mirror_) + accumulatedTurn_);
  heading = WrapTurn(accumulatedTurn_ + turnOffset_);
}

// Without a follow-up request the same sequence restarts at frame 0; a clip target keeps this rate
// and mirroring but starts at the follow-up's frame. Both are referenced here, while a controller
// made by the request itself gets no AddRef here.
AnimationController* SequenceNodeController::MakeNext(AnimationController** out) {
  AnimationController* made = nullptr;
  const SequenceRequestBase* request = sequence_->GetFollowUpRequest();
  if (!request) {
    made = Make(sequence_, rate_, 0.0f, mirror_);
    AddRef(made);
  } else if (const Sequence* target = sequence_->GetFollowUpTarget(); target && target->GetKind() == KIND_CLIP) {
    made = Make(static_cast<const ClipSequence*>(target), rate_, sequence_->GetFollowUpStartFrame(), mirror_);
    AddRef(made);
  } else {
    made = request->Create(nullptr);
  }
  if (out) *out = made;
  return made;
}

float SequenceNodeController::GetBlendOutFrames() const {
  return sequence_->clipCount ? static_cast<float>(sequence_->clips[sequence_->clipCount - 1].overlap) : 0.0f;
}

float SequenceNodeController::GetFollowUpFloat() const { return sequence_->followUp.floatParam; }

int32_t SequenceNodeController::GetBlendCurve() const { return sequence_->followUp.param2; }

const Sequence* SequenceNodeController::GetSequence() const { return sequence_; }

bool SequenceNodeController::GetSequenceId(uint32_t* out) const {
  if (out) *out = sequence_->id;
  return true;
}

// Counted in Update's frames, not the sequence's: 20 sequence frames left at rate 2 give 10.
float SequenceNodeController::GetTimeRemaining() const {
  // A node held still (rate 0) never reaches its end.
  return rate_ != 0.0f ? (SequenceDuration(*sequence_) - time_) / rate_ : Animation::ANIMCTRL_NEVER_ENDS;
}

void SequenceNodeController::SetHeading(float h) {
  heading = h;
  // Update rebuilds heading from offset plus accumulated turn, so the offset must absorb the
  // change. With 0.2 accumulated, setting 0.5 stores 0.3.
  turnOffset_ = h - accumulatedTurn_;
}

// A null cursor writes nothing but still adds to bytes, which lets a caller measure first. The
// count is added to, so it must start initialised.
void SequenceNodeController::WriteState(uint8_t** cursor, uint32_t* bytes) {
  const uint32_t id = sequence_->id, mirror = mirror_ ? 1 : 0;
  const float turn = WrapTurn(turnOffset_ - turnAtStart_);
  if (cursor && *cursor) {
    std::memcpy(*cursor, &id, 4);
    std::memcpy(*cursor + 4, &mirror, 4);
    std::memcpy(*cursor + 8, &time_, 4);
    std::memcpy(*cursor + 12, &turn, 4);
    *cursor += STATE_BYTES;
  }
  if (bytes) *bytes += STATE_BYTES;
}

bool SequenceNodeController::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return sequence_->bank == bank;
}

}  // namespace Animation::Bank
