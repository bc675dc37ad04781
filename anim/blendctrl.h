// The blend-set controllers: type 10 plays a value blend set at a key value
// (family 1), type 12 a frame blend set at a wanted contact frame (family
// 4). Both move and turn the figure as a sequence node does
// (anim/nodectrl.h), with the set's blended motion and turn
// (anim/animbank.h, anim/seqset.cpp) in place of one sequence's:
//
//   Start (at, h)  heading h, position at; turn at start = the set's turn
//                  from 0 to the start frame; turn offset h; time = start
//                  frame; speed and travel heading from the set's motion
//                  over frames 0 to 1 (reference frame 0).
//   Update (dt)    t0 = time, t1 = t0 + dt x rate; the set's motion from t0
//                  to t1 (reference t0) moves the position along direction
//                  + heading; the heading turns by the set's turn. Type 12
//                  wraps travel heading, accumulated turn and heading; type
//                  10 keeps all three unwrapped.
//   MakeNext       the first member's (type 10) or nearest member's (type
//                  12) default follow-up: without one type 10 plays the set
//                  again from 0 and type 12 plays the nearest member on a
//                  sequence node from 0; a clip-sequence target plays on a
//                  node at this rate and mirror from the record's start
//                  frame; else the request makes what follows.
//
// Controllers live in blocks of the controller pool (anim/controller.h) and
// are counted.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation::Bank {

// What the two blend-set controllers share: the clock, placement and
// heading bookkeeping of a node.
class AnimationControllerBlendBase : public AnimationController {
 public:
  float GetRate() const override { return rate_; }
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travelHeading_; }
  float GetTime() const override { return time_; }
  // heading = h; the turn offset follows, so the next update turns on
  // from h.
  void SetHeading(float h) override;
  // The set's state record (anim/staterecord.h): type 10 {id, mirror, time,
  // turn, key value}, type 12 {id, time, turn, wanted frame, mirror}; the
  // turn is the wrapped turn offset less the turn at start. 20 bytes.
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;

  bool Mirrored() const { return mirror_; }
  float StartFrame() const { return startFrame_; }
  float TurnAtStart() const { return turnAtStart_; }
  float TurnOffset() const { return turnOffset_; }

 protected:
  AnimationControllerBlendBase(float rate, float startFrame, bool mirror)
      : rate_(rate), mirror_(mirror), time_(startFrame), startFrame_(startFrame) {}
  // Start's shared steps; the set's turn to the start frame and its
  // direction over the first frame come from the derived class. The travel
  // heading is set from that direction.
  void Place(const float* at, float startHeading, float turnAtStart, float speed, float direction);
  // One step of the node's motion with the set's distance, direction and
  // turn over it; wrapped or not.
  void Step(float frames, float distance, float direction, float turn, bool wrap);
  // A follow-up of the member's default follow-up record (see above), or
  // null when it has no request; count 1.
  AnimationController* FollowUpOf(const Sequence* member, bool* hasRequest) const;

  float rate_;
  bool mirror_;
  float turnAtStart_ = 0.0f;
  float time_;
  float turnOffset_ = 0.0f;
  float startFrame_;
  float accumulatedTurn_ = 0.0f;
  float speed_ = 0.0f;
  float travelHeading_ = 0.0f;
};

// Type 10: a value blend set at a key value.
class AnimationControllerType10 final : public AnimationControllerBlendBase {
 public:
  // A controller in the block (type 10 recorded); the start frame is clamped
  // to [0, the first member's duration]. Null for a null block or set (the
  // block is given back then).
  static AnimationControllerType10* Create(void* block, const ValueBlendSet* set, float key, float rate,
                                           float startFrame, bool mirror);
  // A fresh block of the pool with the controller in it, or null.
  static AnimationControllerType10* Make(const ValueBlendSet* set, float key, float rate, float startFrame,
                                         bool mirror);

  void SetKeyValue(float key) { key_ = key; }
  float KeyValue() const { return key_; }
  const ValueBlendSet* Set() const { return set_; }

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float frames) override;
  void Start(const float* at, float startHeading) override;
  AnimationController* MakeNext(AnimationController** out) override;
  // The first member's overlap, follow-up float; curve 0.
  float GetBlendOutFrames() const override;
  float GetFollowUpFloat() const override;
  int32_t GetBlendCurve() const override { return 0; }
  const Sequence* GetSequence() const override { return set_; }
  bool GetSequenceId(uint32_t* out) const override;
  // (first member's duration - time) / rate; no end at rate 0.
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ANIMFAMILY_CLIP; }
  int32_t GetType() const override { return ANIMCTRL_VALUEBLEND; }
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

 private:
  AnimationControllerType10(const ValueBlendSet* set, float key, float rate, float startFrame, bool mirror);
  const ValueBlendSet* set_;
  float key_;
};

// Type 12: a frame blend set at a wanted contact frame, rate 1.
class AnimationControllerType12 final : public AnimationControllerBlendBase {
 public:
  // A controller in the block (type 12 recorded): the wanted frame clamped
  // to the set's contact frame range, the nearest member for it. Null for a
  // null block or set, or a set without a clip-sequence member to play (the
  // block is given back then).
  static AnimationControllerType12* Create(void* block, const FrameBlendSet* set, int32_t wantedFrame, bool mirror);
  static AnimationControllerType12* Make(const FrameBlendSet* set, int32_t wantedFrame, bool mirror);

  int32_t WantedFrame() const { return wanted_; }
  const ClipSequence* NearestMember() const { return nearest_; }
  const FrameBlendSet* Set() const { return set_; }

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float frames) override;
  void Start(const float* at, float startHeading) override;
  AnimationController* MakeNext(AnimationController** out) override;
  // The nearest member's overlap, follow-up float and curve.
  float GetBlendOutFrames() const override;
  float GetFollowUpFloat() const override;
  int32_t GetBlendCurve() const override;
  const Sequence* GetSequence() const override { return set_; }
  bool GetSequenceId(uint32_t* out) const override;
  // (nearest member's duration x wanted frame / its contact frame - time)
  // / rate: the frames until the member, played at its contact over the
  // wanted frame, reaches its end; a contact or wanted frame of 0 scales by
  // 1, rate 0 never ends.
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ANIMFAMILY_FRAMEBLEND; }
  int32_t GetType() const override { return ANIMCTRL_POKE; }
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

 private:
  AnimationControllerType12(const FrameBlendSet* set, int32_t wantedFrame, const ClipSequence* nearest, bool mirror);
  const ClipSequence* nearest_;
  const FrameBlendSet* set_;
  int32_t wanted_;
};

}  // namespace Animation::Bank
