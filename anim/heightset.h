// The height set controller (type 11, family 1) and the queries over a
// height set.
//
// A height set is a sequence set (bank kind 7) whose members are value blend
// sets (kind 3): each member is one ball-contact move turned one way (its
// members' phase records, event 21, else 20: a turn p with a window q below
// and r above), and blends its own members by the ball's height at contact
// (their key values, event 42). The controller picks the member that best
// fits a wanted key (the contact height) and a wanted turn, plays that value
// blend set at the key and moves the figure by the set's own root motion.
//
// Choosing a member (ChooseHeightMember), over the members in table order:
//   the key miss g is how far the key lies outside the member's key range
//   (0 inside it); a member whose g is above the best so far is passed by;
//   its nearest sequence at the key (ValueBlendSet::Nearest) must exist and
//   carry a phase record, whose turn p gives h = WrapTurn(turn - p); on an
//   equal key miss the member is taken only when |h| is at most the best
//   turn miss, so a later member wins an exact tie. It fits when
//   -q <= h <= r and the key lies in [SetMinKey - 5, SetMaxKey + 8].
//
// A set in which no member can be chosen (none, or none with a nearest
// sequence and a phase record) builds no controller: Create gives the pool
// block back and returns null, as every operation of the controller reads
// its member.
//
// Controllers live in blocks of the controller pool (anim/controller.h) and
// are counted.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation {

// Over the members of a height set that are value blend sets (any other
// entry, or a null set, counts as a set without members):
// the smallest low bound of their turn ranges, starting from 0.5;
float SetMinTurnLow(const Bank::Sequence* set);
// the largest high bound, starting from -0.5;
float SetMaxTurnHigh(const Bank::Sequence* set);
// the largest key value, starting from 0;
float SetMaxKey(const Bank::Sequence* set);
// the smallest key value, starting from 3.4028235e38.
float SetMinKey(const Bank::Sequence* set);
// The member chosen for the key and turn (see above), or null; fits (may be
// null) tells whether the turn lies in its window and the key near the
// set's range.
const Bank::ValueBlendSet* ChooseHeightMember(const Bank::Sequence* set, float key, float turn, bool* fits);
// The chosen member's nearest sequence at the key, or null.
const Bank::Sequence* FindSequenceAlternative(const Bank::Sequence* set, float key, float turn, bool* fits);

}  // namespace Animation

namespace Animation::Bank {

class AnimationControllerType11 final : public AnimationController {
 public:
  // A controller in the block (type 11 recorded) playing the member chosen
  // for the key and turn from the start time; null (the block given back)
  // for a null block or set, or a set without a member to choose.
  static AnimationControllerType11* Create(void* block, const Sequence* set, float key, float turn, float rate,
                                           float startTime, bool mirror);
  // A fresh block of the pool with the controller in it, or null.
  static AnimationControllerType11* Make(const Sequence* set, float key, float turn, float rate, float startTime,
                                         bool mirror);

  // The member at the key, started at the turn the member had made by the
  // start time taken back from the heading base.
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  // The member's motion at the key moves the position along its direction
  // from the heading before the step; its turn since Start adds to the
  // heading base. Speed and travel heading follow while the step moves
  // forward and the time has not passed the first member's length L.
  void Update(float frames) override;
  // heading = heading base = h; the start turn is the member's turn from 0
  // to the start time; speed and travel heading from the member's motion
  // over the first frame (start time 0 or less), the frame before the start
  // time, or the first member's last frame when the start time is past L.
  void Start(const float* at, float startHeading) override;
  // The same set from 0 (this key, turn, rate and mirror) when the nearest
  // sequence at the key has no default follow-up request; a node on its
  // clip target from the record's start frame (this rate and mirror); else
  // what the request makes. Count 1, or null when nothing can be made.
  AnimationController* MakeNext(AnimationController** out) override;
  // The first member's last clip overlap, its follow-up float, and the
  // member's blend curve.
  float GetBlendOutFrames() const override;
  float GetFollowUpFloat() const override;
  int32_t GetBlendCurve() const override;
  float GetRate() const override { return rate_; }
  const Sequence* GetSequence() const override { return set_; }
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travelHeading_; }
  float GetTime() const override { return time_; }
  // The set's id.
  bool GetSequenceId(uint32_t* out) const override;
  // The set's id and the id of the member's nearest sequence at the key;
  // true.
  bool GetSequenceIds(uint32_t* out, uint32_t* memberId) const;
  // (L - time) / rate; no end at rate 0.
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ANIMFAMILY_CLIP; }
  int32_t GetType() const override { return ANIMCTRL_VARIANT; }
  // heading = h and the heading base follows (h less the turn since Start),
  // so the next update turns on from h.
  void SetHeading(float h) override;
  // The member's value-set record (anim/staterecord.h): its id, mirror,
  // time, WrapTurn(heading base - start turn), key; 20 bytes.
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

  const ValueBlendSet* Member() const { return member_; }
  float Key() const { return key_; }
  float Turn() const { return turn_; }
  bool Mirrored() const { return mirror_; }
  float HeadingBase() const { return headingBase_; }
  float StartTurn() const { return startTurn_; }
  float AccumulatedTurn() const { return accumulatedTurn_; }
  // The first member's length L (last clip start + length - overlap).
  float Length() const;

 private:
  AnimationControllerType11(const Sequence* set, const ValueBlendSet* member, float key, float turn, float rate,
                            float startTime, bool mirror);

  float rate_;
  bool mirror_;
  const Sequence* set_;
  const ValueBlendSet* member_;
  float startTurn_ = 0.0f;
  float time_;
  float headingBase_ = 0.0f;
  float startTime_;
  float accumulatedTurn_ = 0.0f;
  float speed_ = 0.0f;
  float travelHeading_ = 0.0f;
  float key_;
  float turn_;
};

}  // namespace Animation::Bank
