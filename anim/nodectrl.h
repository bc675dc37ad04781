// The sequence node controller (type 2, family 1): plays one clip sequence
// of the bank once from a start frame at a rate, optionally mirrored,
// moving its position by the sequence's root motion and turning its heading
// by the sequence's turn (anim/clipseq.h). It does not stop at its end: the
// time runs on, the sequence queries clamp it, and the figure asks MakeNext
// for what follows when GetTimeRemaining runs out.
//
// It lives in a block of the controller pool (anim/controller.h) and is
// counted like every controller. The match plays it through
// Animation::ClipNode and Animation::PlayClip (anim/body.h).
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation::Bank {

class SequenceNodeController : public AnimationController {
 public:
  // A controller in the pool block (type 2 recorded), or null for a null
  // block or sequence (the block is given back then).
  static SequenceNodeController* Create(void* block, const ClipSequence* sequence, float rate, float startFrame,
                                        bool mirror);
  // A fresh block of the pool with the controller in it, or null.
  static SequenceNodeController* Make(const ClipSequence* sequence, float rate, float startFrame, bool mirror);

  // The sequence's pose at the time into the slot set (a SlotSet) through
  // the part caches (four PartCache, anim/figure.h); flag bit 0 adds the
  // face and hand layers.
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float frames) override;
  void Start(const float* at, float startHeading) override;
  // A loop of the same sequence without a default follow-up request, a node
  // on the follow-up's clip sequence (this rate and mirror, the record's
  // start frame), else what the request makes; count 1, or null when the
  // pool is exhausted or the request makes nothing.
  AnimationController* MakeNext(AnimationController** out) override;
  float GetBlendOutFrames() const override;
  float GetFollowUpFloat() const override;
  int32_t GetBlendCurve() const override;
  float GetRate() const override { return rate_; }
  const Sequence* GetSequence() const override;
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travelHeading_; }
  float GetTime() const override { return time_; }
  bool GetSequenceId(uint32_t* out) const override;
  // (duration - time) / rate.
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ANIMFAMILY_CLIP; }
  int32_t GetType() const override { return ANIMCTRL_SEQUENCENODE; }
  // The heading becomes h and the turn offset follows, so the next update
  // turns on from h.
  void SetHeading(float h) override;
  // The clip-sequence state record: id, mirror (0 or 1), time, turn (the
  // wrapped turn offset less the turn at start); 16 bytes.
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

  const ClipSequence* Clip() const { return sequence_; }
  bool Mirrored() const { return mirror_; }
  float StartFrame() const { return startFrame_; }
  float TurnAtStart() const { return turnAtStart_; }
  float TurnOffset() const { return turnOffset_; }

  static constexpr uint32_t STATE_BYTES = 16;

 protected:
  // Variants (the turn node) are built in a pool block by their own Create.
  SequenceNodeController(const ClipSequence* sequence, float rate, float startFrame, bool mirror);

 private:

  float rate_;
  bool mirror_;
  const ClipSequence* sequence_;
  float turnAtStart_ = 0.0f;
  float time_;
  float turnOffset_ = 0.0f;
  float startFrame_;
  float accumulatedTurn_ = 0.0f;
  float speed_ = 0.0f;
  float travelHeading_ = 0.0f;
};

}  // namespace Animation::Bank
