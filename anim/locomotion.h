// Locomotion: the play-sequence controller (type 3, family 6), which plays a
// direction blend set (bank entry kind 6, anim/animbank.h) as an endless
// stride cycle, and its driven form, whose owner moves it.
//
// The figure travels along its travel heading at its speed while it faces
// its own heading; the turn, WrapTurn(heading - travel heading), picks and
// blends the set's direction entries, the speed the speed entries inside
// them, and the phase (0 to 1) says where in the stride the figure is. The
// controller moves its own position every frame from the speed and the
// travel heading; the sequences' own root motion is not used. Headings are
// turns (0 along +z, 0.25 along +x); times are frames.
//
// Controllers live in blocks of the pool (anim/controller.h) and are
// counted. A controller needs its set: Create refuses a null set (and gives
// the block back). The match's bodies play it as their movement node on the
// walk and run sets and steer it by their requests (anim/playerbody.h).
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation {
// The direction set of the run the match's bodies go back to when a move
// ends ("the phase move group").
constexpr const char* LOCOMOTION_RUN_GROUP = "LOCO_PHASE_DS";
}  // namespace Animation

namespace Animation::Bank {

class PlaySequenceController : public AnimationController {
 public:
  // Bytes of the state record WriteState appends: set id (bank number high,
  // index low), speed, phase, facing heading, travel heading.
  static constexpr uint32_t STATE_BYTES = 20;

  // A controller in the pool block (type 3 recorded) with the set, turn
  // offset, speed and phase; null for a null block or set (the block is
  // given back then).
  static PlaySequenceController* Create(void* block, const DirectionBlendSet* set, float turnOffset, float speed,
                                        float phase);
  // A fresh block of the pool with the controller in it, or null.
  static PlaySequenceController* Make(const DirectionBlendSet* set, float turnOffset, float speed, float phase);

  // The set sampled at the speed, phase and turn, turned by the wrapped
  // travel heading, into the slot set (a SlotSet) through the part caches
  // (four PartCache); flag bit 0 adds the face and hand layers.
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  // Elapsed time += dt; the speed clamped to the range at the turn; the
  // phase on by dt over the cycle's duration (one cycle taken off when it
  // passes 1, strictly); the position on by dt x speed along the travel
  // heading.
  void Update(float dt) override;
  // Heading as given, phase the initial phase, travel heading heading +
  // turn offset (neither wrapped), the position, then SetSpeed (initial
  // speed).
  void Start(const float* at, float startHeading) override;
  const Sequence* GetSequence() const override { return set_; }
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travelHeading_; }
  float GetPhase() const override { return phase_; }
  float GetHeading() const override { return heading; }
  float GetTime() const override { return time_; }
  bool GetSequenceId(uint32_t* out) const override;
  int32_t GetFamily() const override { return ANIMFAMILY_LOCOMOTION; }
  int32_t GetType() const override { return ANIMCTRL_PLAYSEQUENCE; }
  // Stores h, then SetHeadingValue (h).
  void SetHeading(float h) override;
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

  // The speed clamped to the set's range at the current turn (the minimum
  // tested first, so it wins when the range is empty).
  virtual void SetSpeed(float v);
  virtual void SetHeadingValue(float h) { heading = h; }
  virtual void SetTravelHeading(float h) { travelHeading_ = h; }
  virtual void SetPhase(float p) { phase_ = p; }
  virtual float GetMaxSpeed(float turn) const { return set_->MaxSpeed(turn); }
  virtual float GetHeadingValue() const { return heading; }
  virtual const DirectionBlendSet* GetBlendSet() const { return set_; }

  float InitialPhase() const { return initialPhase_; }
  float InitialSpeed() const { return initialSpeed_; }
  float TurnOffset() const { return turnOffset_; }
  // WrapTurn(heading - travel heading).
  float Turn() const;

 protected:
  PlaySequenceController(const DirectionBlendSet* set, float turnOffset, float speed, float phase);
  // Counts the time only (the driven form's update).
  void CountTime(float dt) { time_ += dt; }

 private:
  void ClampSpeed();

  const DirectionBlendSet* set_;
  float initialPhase_;
  float initialSpeed_;
  float turnOffset_;
  float phase_;
  float speed_;
  float travelHeading_ = 0.0f;
  float time_ = 0.0f;
};

// The entry as a direction blend set; null for another kind or null.
const DirectionBlendSet* AsDirectionSet(const Sequence* entry);
// A controller from a fresh pool block playing the entry when it is a
// direction blend set; null otherwise or when the pool is empty.
PlaySequenceController* MakeLocomotion(const Sequence* entry, float turnOffset, float speed, float phase);

// A play-sequence controller whose owner sets its phase, speed, headings and
// position every frame: its update only counts time.
class DrivenPlaySequenceController final : public PlaySequenceController {
 public:
  static DrivenPlaySequenceController* Create(void* block, const DirectionBlendSet* set, float turnOffset,
                                              float speed, float phase);
  void Update(float dt) override { CountTime(dt); }

 private:
  DrivenPlaySequenceController(const DirectionBlendSet* set, float turnOffset, float speed, float phase)
      : PlaySequenceController(set, turnOffset, speed, phase) {}
};

}  // namespace Animation::Bank
