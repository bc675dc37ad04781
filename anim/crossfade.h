// The cross-fade controller (type 1, family -1): every figure's root, through
// which each new controller is faded in over the old one.
//
// It holds two slots, {controller (counted), rate (fade progress a frame),
// factor (0..1, how far the slot's controller is faded in), curve (0..3)}:
// the current slot and the previous one, which fades out while the current
// fades in. The pose is the current controller's with the previous one's
// blended in at weight 1 - BlendCurve (curve, 1 - factor) (anim/angle.h),
// so curve 3 at progress 0.25 still shows the old pose at 0.75.
//
// Play (c, heading, frames, curve):
//   the current slot, when it is at least half faded in, becomes the
//   previous one (its controller fades out) and the other slot is reused;
//   otherwise the current slot is reused and the previous keeps fading.
//   The reused slot's controller is released and c takes its place, started
//   at the root's position and the heading, fading in at 1/frames a frame
//   from 0; with frames <= 0 or nothing to fade from it is in at once and
//   the previous controller is released in the same call.
// Update (dt): the current controller advances and its factor grows by dt x
//   rate (clamped to [0, 1]); while it is below 1 the previous one advances
//   too, else the previous slot is emptied; the root takes the current
//   controller's position and heading.
//
// It lives in a block of the controller pool (anim/controller.h).
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation::Bank {

class CrossFadeController final : public AnimationController {
 public:
  struct Slot {
    AnimationController* controller = nullptr;
    float rate = 0.0f;
    float factor = 0.0f;
    int32_t curve = 0;
  };

  // In a pool block (type 1 recorded); null for a null block.
  static CrossFadeController* Create(void* block);
  // Releases both slots' controllers.
  ~CrossFadeController() override;

  // See above; the heading is wrapped and becomes the play heading and the
  // root's heading. A null controller empties the reused slot.
  void Play(AnimationController* c, float playHeading, float blendFrames, int32_t curve);
  // Replaces the current slot's controller (factors untouched); with adopt
  // the root takes its heading, else it starts at the root's position and
  // heading.
  void PlayImmediate(AnimationController* c, bool adopt);
  // Empties, without a release, each slot whose controller's block the pool
  // has taken back (a reset of the pool frees every block under its
  // holders; a freed block holds no controller to call).
  void ForgetFreed();
  // The weight of the previous controller's pose while a fade runs:
  // 1 - BlendCurve (curve, 1 - factor); 0 when the current slot is fully in
  // or there is nothing to fade from.
  float FadeWeight() const;
  // 0 once the current slot is fully in, else (1 - factor) / rate.
  float GetBlendRemaining() const;
  // While a fade runs, the rate that ends it in t frames.
  void SetBlendTime(float t);
  // The previous controller while the current is below half faded in, else
  // the current one; one reference added for the caller (through out too).
  AnimationController* GetDominant(AnimationController** out) const;

  AnimationController* Current() const { return slots_[current_].controller; }
  AnimationController* Previous() const { return slots_[1 - current_].controller; }
  const Slot& CurrentSlot() const { return slots_[current_]; }
  const Slot& PreviousSlot() const { return slots_[1 - current_]; }
  float PlayHeading() const { return playHeading_; }
  // The look-at words the player body writes (kept with the state).
  void SetLookAt(float a, float b) {
    lookAt_[0] = a;
    lookAt_[1] = b;
  }
  float LookAt(int i) const { return lookAt_[i & 1]; }

  // The pose: the current controller's, the previous one's cross-faded in
  // while the fade runs (a slot set of the pose list for it; without one the
  // current pose alone).
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float frames) override;
  // Position and heading stored, play heading 0; the slots are untouched.
  void Start(const float* at, float startHeading) override;
  // By the current controller's type: a sequence node (2) goes on where it
  // is (same sequence, rate, time and mirror); a branching controller (8)
  // the same unmirrored; a play-sequence controller (3) a fresh one on its
  // sequence with its turn offset, speed and phase; a height-set
  // controller (11) a fresh one on its group with its turn and key, rate,
  // time and mirror; any other the controller itself. Null with an empty
  // current slot; one reference for the caller.
  AnimationController* MakeNext(AnimationController** out) override;
  // The root's heading.
  float GetFollowUpFloat() const override { return heading; }
  const Sequence* GetSequence() const override;
  float GetSpeed() const override;
  float GetTravelHeading() const override;
  float GetTime() const override;
  bool GetSequenceId(uint32_t* out) const override;
  float GetTimeRemaining() const override { return GetBlendRemaining(); }
  int32_t GetFamily() const override { return ANIMFAMILY_CROSSFADE; }
  int32_t GetType() const override { return ANIMCTRL_CROSSFADE; }
  // The current controller's position, then the root's.
  void SetPosition(const float* at) override;
  // The current controller takes h, the previous one h plus the heading
  // difference the two had, the root h.
  void SetHeading(float h) override;
  // The cross-fade record (anim/staterecord.h): -1, size, the current
  // child's record, then while a fade runs the previous child's record, the
  // factor and the curve, else the closing word -2.
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  // Whether the current controller and, while a fade runs, the previous one
  // (each when present) play entries of the bank.
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

 private:
  CrossFadeController() = default;
  // Advances a slot: its controller by dt (held meanwhile), its factor.
  static void Advance(Slot& s, float dt);
  static void Empty(Slot& s);

  float playHeading_ = 0.0f;
  float lookAt_[2] = {0.0f, 0.0f};
  int current_ = 0;  // the current slot; the other is the previous
  Slot slots_[2];
};

}  // namespace Animation::Bank
