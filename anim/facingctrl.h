// The in-place facing controller (type 9, family 6): plays a direction blend
// set on a figure that its owner places and turns itself, as in the close
// duels (a shielding holder with the opponent at his back, two players
// jostling at a set play, a trap turned toward a challenger).
//
// The owner fixes the facing (where the figure looks) and a speed; the
// controller's own heading is the way the figure steps. Every frame the
// inner play-sequence controller (anim/locomotion.h) gets the facing as its
// heading and the own heading as its travel heading, so the set's turn
// WrapTurn(facing - stepping) picks the side step, backward or forward
// shuffle; the travel the inner controller makes in the frame is thrown
// away and the position stays where the owner put it.
//
// The inner controller plays through a cross-fade root that this
// controller owns outright (not counted); the inner one is counted. All
// three live in blocks of the controller pool; nothing else is allocated.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"
#include "anim/crossfade.h"
#include "anim/figure.h"
#include "anim/locomotion.h"

namespace Animation::Bank {

class AnimationControllerType9 final : public AnimationController {
 public:
  // A controller in the pool block (type 9 recorded) with its cross-fade
  // root in a second block. Null, with the block given back, for a null
  // set or when the pool has no block left for the root: a controller
  // without its root could never pose or step.
  static AnimationControllerType9* Create(void* block, const DirectionBlendSet* set, ChooserFn chooser,
                                          float facing, float speed);
  // A fresh block of the pool with the controller in it, or null.
  static AnimationControllerType9* Make(const DirectionBlendSet* set, ChooserFn chooser, float facing, float speed);

  // Destroys the root and drops the inner controller.
  ~AnimationControllerType9() override;

  // The root's pose (nothing before Start).
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  // Hands the current facing and speed to the inner controller, advances the
  // root by dt and puts the position back where it was.
  void Update(float dt) override;
  // Places itself and the root; the facing and speed go back to the values
  // given at construction (an owner's earlier writes are dropped), and a new
  // inner controller on the set (turn offset 0, the speed, phase 0) plays at
  // once on the root facing the heading. When the pool has no block for it
  // the controller stands posed by nothing and only keeps its place.
  void Start(const float* at, float startHeading) override;
  const Sequence* GetSequence() const override { return set_; }
  // The figure does not travel: 0.
  float GetSpeed() const override { return 0.0f; }
  float GetTravelHeading() const override { return heading; }
  float GetPhase() const override { return 0.0f; }
  float GetHeading() const override { return heading; }
  float GetTime() const override { return 0.0f; }
  // The set's id; true.
  bool GetSequenceId(uint32_t* out) const override;
  int32_t GetFamily() const override { return ANIMFAMILY_LOCOMOTION; }
  int32_t GetType() const override { return ANIMCTRL_CONTEST; }
  // The position, and the root's.
  void SetPosition(const float* at) override;
  // The stepping heading; once started, also the inner controller's travel
  // heading.
  void SetHeading(float h) override;
  // The root's record (the record that poses nothing before Start).
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

  // Written by the owner at any time; applied at the next Update.
  float facing = 0.0f;
  float speed = 0.0f;

  float InitialFacing() const { return initialFacing_; }
  float InitialSpeed() const { return initialSpeed_; }
  const DirectionBlendSet* Set() const { return set_; }
  CrossFadeController* Root() const { return root_; }
  PlaySequenceController* Inner() const { return play_; }
  ChooserFn Chooser() const { return chooser_; }

 private:
  AnimationControllerType9(const DirectionBlendSet* set, ChooserFn chooser, float facing, float speed,
                           CrossFadeController* root);

  const DirectionBlendSet* set_;
  PlaySequenceController* play_ = nullptr;  // counted
  CrossFadeController* root_;               // owned
  float initialFacing_;
  float initialSpeed_;
  ChooserFn chooser_;
};

}  // namespace Animation::Bank
