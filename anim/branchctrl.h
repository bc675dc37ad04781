// The branching sequence controller (type 8, family 1): plays a clip
// sequence that has branch points, where other sequences may continue the
// move, each for a window of directions. Its owner keeps a wanted heading up
// to date; at a branch frame the first candidate whose window holds the
// wanted heading takes over exactly at that frame, cross-faded in.
//
// Branch lists are the sequence's links: link i is branch point i when its
// label is above 0 (and below the alternatives' labels 0xA000); the label
// counts its candidates and its follow-up index names the first, the others
// following it, each {target, value = branch frame, first parameter = blend
// frames, float = heading offset}. A candidate is tried only when its target
// is a clip sequence with a phase event (p, q, r): with c = WrapTurn(start
// heading + p + heading offset), it fits when -q <= WrapTurn(wanted - c) <= r.
//
// Update (dt): a branch point whose frame F lies in [time, time + dt) is
// tried; on a fit the root advances exactly to F, the target starts there
// on a node turned by the candidate's heading offset and blended in over
// its blend frames, and the rest of the step plays in it (the time is then
// the time into the new sequence). Otherwise the root advances by dt.
//
// The controller plays through its own cross-fade root (anim/crossfade.h),
// a second pool block it holds a reference to; both live in the controller
// pool (anim/controller.h). Its pose, speed, travel heading, sequence id,
// state record and bank are the root's.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation::Bank {

class CrossFadeController;

class AnimationControllerType8 final : public AnimationController {
 public:
  // A controller in the block (type 8 recorded) on the sequence, with its
  // root in a second block; null (the blocks given back) for a null block
  // or sequence, or when the pool has no block for the root.
  static AnimationControllerType8* Create(void* block, const ClipSequence* sequence, const SequenceBank* bank,
                                          const void* evaluatorContext);
  static AnimationControllerType8* Make(const ClipSequence* sequence, const SequenceBank* bank,
                                        const void* evaluatorContext);
  // Releases the root.
  ~AnimationControllerType8() override;

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float frames) override;
  // The root at the place and heading, playing a node on the sequence from
  // 0 at rate 1 at once; the start heading is the heading.
  void Start(const float* at, float startHeading) override;
  // What the sequence's default follow-up request makes; without one a node
  // on the sequence from 0. Count 1, or null.
  AnimationController* MakeNext(AnimationController** out) override;
  // The sequence's last clip overlap, and its follow-up float.
  float GetBlendOutFrames() const override;
  float GetFollowUpFloat() const override;
  const Sequence* GetSequence() const override { return sequence_; }
  float GetSpeed() const override;
  float GetTravelHeading() const override;
  float GetTime() const override { return time_; }
  bool GetSequenceId(uint32_t* out) const override;
  // The sequence's length less the time.
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ANIMFAMILY_CLIP; }
  int32_t GetType() const override { return ANIMCTRL_BRANCH; }
  // The root's and its own.
  void SetPosition(const float* at) override;
  // heading = h, then the root's.
  void SetHeading(float h) override;
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

  void SetWantedHeading(float h) { wantedHeading_ = h; }
  float WantedHeading() const { return wantedHeading_; }
  float StartHeading() const { return startHeading_; }
  const CrossFadeController* Root() const { return root_; }

 private:
  AnimationControllerType8(CrossFadeController* root, const ClipSequence* sequence, const SequenceBank* bank,
                           const void* evaluatorContext);
  // The root's place and heading become the controller's.
  void TakeRoot();
  // The candidate of branch point l that fits the wanted heading, or null.
  const FollowUpRecord* FittingCandidate(int l, const ClipSequence** target) const;

  CrossFadeController* root_;
  const ClipSequence* sequence_;
  float time_ = 0.0f;
  float wantedHeading_ = 0.0f;
  float startHeading_ = 0.0f;
  const SequenceBank* bank_;
  const void* evaluatorContext_;
};

}  // namespace Animation::Bank

namespace Animation {

// Over every candidate of every branch point of the sequence whose target is
// a clip sequence of the match's group word (GetGroupCode) sharing a flag
// with the mask (any flags for a mask of 0) and has a phase event: the first
// whose phase turn lies in the direction's octant, at once; else the one
// whose phase turn is nearest the direction (the first of equals). Null
// without one.
const Bank::Sequence* FindBranchBySector(const Bank::Sequence* sequence, const Bank::SequenceBank* bank,
                                         float direction, int group, uint32_t mask);

}  // namespace Animation
