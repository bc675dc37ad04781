// The ball contact controller (type 5, family 1): plays a receiving move (a
// trap, a first touch, a controlled pass-on) through an inner clip
// controller and, at the move's contact frame, makes the contact happen.
//
// Everything before the contact is the inner controller's motion: its pose,
// place, speed, headings, time and state record are this controller's. The
// contact frame is the frame of the sequence's contact event (type 27); a
// count of frames to it runs down by one each Update, and when it reaches 0
// while the receiver still receives the ball's current kick, the trap choice
// decides where the ball goes: the point the move will have carried the
// player to by its end, pulled onto the ball's line, then a base distance
// by the move's exit speed (farther for a high contact) plus what the
// player's grade lets the ball run on. A ball above height 16 may be
// fumbled: at the graded "TRAP_FAIL_RATE" it runs 100 farther and turns by
// up to a twelfth of a turn either way. A pass-on sends the ball at once to
// where the match's kick timing says. The match then strikes: the touch is
// resolved, the ball sent, event 79 (ball above 64) or 80 posted and the
// next receiver's touch scheduled. The contact happens once; afterwards
// the frames to contact are the largest float.
//
// The animation system does not read the match: the match installs the
// services the contact asks for (BallContactServices); the player is the
// match's, passed through untouched. Without services the move plays and
// no contact is made.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation::Bank {

class AnimationControllerType5;

// What the contact asks of the match. Every entry must be set.
struct BallContactServices {
  // Whether the player is receiving the ball's current kick and its flight
  // is still playable.
  bool (*receiving)(void* player);
  // The ball now: position, velocity (a tick), its state flag word and the
  // height of its next bounce.
  void (*ball)(float* position, float* velocity, uint32_t* flags, float* bounceHeight);
  // The ball's position ticks ahead (predicted).
  void (*predictBall)(float ticks, float* out);
  void (*playerPosition)(void* player, float* out);
  // The player's grade of the balance attribute (5), and a graded tuning.
  int (*grade)(void* player);
  float (*gradedTuning)(const char* name, int grade);
  // The match's random generator (its low 16 bits are used) and tick.
  uint32_t (*draw)();
  int32_t (*now)();
  // A pass-on: the distance, lift and ticks of the kick along the
  // direction, with the move's frames left.
  void (*solvePassOn)(void* player, float framesLeft, float direction, float* distance, float* lift, int32_t* ticks);
  // Reserves the player's next touch at the tick and place.
  void (*reserveTouch)(void* player, int32_t tick, const float* target);
  // The strike at the contact frame: while the player receives, the
  // receiver's turn is scheduled now, the touch resolved, the ball launched
  // (contact->Launch()), the contact type set to 30 and the receiver's touch
  // scheduled (ticks, target, heading). False when nothing was done.
  bool (*strike)(void* player, AnimationControllerType5* contact, int32_t ticks, const float* target, float heading);
  // The ball's launches: the player takes it, a kick to the target in the
  // ticks, or a send to the target in the ticks with the lift (a pass-on
  // records this contact as the ball's last).
  void (*takePossession)(void* player);
  void (*kick)(void* player, const float* target, int32_t ticks);
  void (*send)(void* player, float lift, const float* target, int32_t ticks, bool passOn);
  // Match event 79 (high: the ball above 64) or 80 for the player's contact.
  void (*postContact)(void* player, bool high);
};
// Installs the services (kept by pointer); null removes them.
void SetBallContactServices(const BallContactServices* services);

class AnimationControllerType5 final : public AnimationController {
 public:
  static constexpr float HIGH_CONTACT = 24.0f;    // predicted ball height a tick ahead
  static constexpr float SAFE_HEIGHT = 16.0f;     // never fumbled at or below
  static constexpr float FUMBLE_DISTANCE = 100.0f;
  static constexpr float FUMBLE_TURN = 1.0f / 12.0f;
  static constexpr float FAST_BALL = 25.0f;
  static constexpr uint32_t DRIVEN_FLAGS = 0x2004;
  static constexpr float LIFT_HEIGHT = 96.0f;
  static constexpr int32_t NEVER = 0x7FFFFFFF;

  using Callback = void (*)(AnimationControllerType5* contact, void* player);
  // What the trapping code builds the move from.
  struct Params {
    AnimationController* inner = nullptr;  // null: a node on the sequence
    const Sequence* sequence = nullptr;
    Callback callback = nullptr;
    void* player = nullptr;
    bool passOn = false;
    int32_t values[2] = {0, 0};
  };

  // A controller in the pool block (type 5 recorded) holding a reference to
  // its inner controller (a new sequence node at rate 1 from frame 0 when
  // none is given, in a second block); null (the block given back) for a
  // null block, a sequence without a contact event, no inner controller and
  // no clip sequence to make one on, or no block for it.
  static AnimationControllerType5* Create(void* block, const Params& params);
  static AnimationControllerType5* Make(const Params& params);
  ~AnimationControllerType5() override;

  // True when the contact is near: once latched, or (latching it) while
  // 0 <= frames to contact < 20 for a move that is not a slow straight one.
  bool IsContactNear();
  // The inner controller's time (truncated) is 2 or less, or at least the
  // release limit: what follows may take over.
  bool IsReleasable() const;
  // Whether the player stands where a pass-on meets the ball: always for a
  // ball slower than 0.5 or a move that is no pass-on; else whether the
  // heading from the point 63 along the ball's heading from the ball to the
  // player lies within a 36th of a turn of the ball's heading reversed.
  bool IsLinedUp() const;
  // The contact frame, and whether the contact has been made.
  float ContactFrame() const { return static_cast<float>(contactFrame_); }
  bool ContactMade() const { return framesToContact_ == ANIMCTRL_NEVER_ENDS; }
  float FramesToContact() const { return framesToContact_; }
  // Launches the ball as the contact decided (the match's strike calls it):
  // the player takes a ball whose state has bit 1, then a lifted pass-on is
  // kicked, a pass-on sent with its lift, anything else sent with the
  // ball's vertical speed halved and held to [-2, 1].
  void Launch();

  // The trap choice's results: the target, the ticks, the lift, the ball's
  // direction and the delay.
  const float* BallTarget() const { return target_; }
  int32_t TravelTicks() const { return ticks_; }
  float Lift() const { return lift_; }
  float Direction() const { return direction_; }
  int32_t DirectionOctant() const { return octant_; }
  int32_t Delay() const { return delay_; }
  // The trap choice fumbled the ball.
  bool Fumbled() const { return fumbled_; }
  int32_t Grade() const { return grade_; }
  int32_t ReleaseLimit() const { return releaseLimit_; }
  bool PassOn() const { return passOn_; }
  bool StoppingFollowUp() const { return stopping_; }
  bool StraightFollowUp() const { return straight_; }
  bool SlowStraightMove() const { return slowStraight_; }
  int32_t Value(int i) const { return values_[i & 1]; }
  void* Player() const { return player_; }
  const AnimationController* Inner() const { return inner_; }

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float dt) override;
  void Start(const float* at, float startHeading) override;
  AnimationController* MakeNext(AnimationController** out) override { return inner_->MakeNext(out); }
  float GetBlendOutFrames() const override { return inner_->GetBlendOutFrames(); }
  float GetFollowUpFloat() const override { return inner_->GetFollowUpFloat(); }
  int32_t GetBlendCurve() const override { return inner_->GetBlendCurve(); }
  float GetRate() const override { return inner_->GetRate(); }
  const Sequence* GetSequence() const override { return sequence_; }
  float GetSpeed() const override { return inner_->GetSpeed(); }
  float GetTravelHeading() const override { return inner_->GetTravelHeading(); }
  float GetPhase() const override { return inner_->GetPhase(); }
  float GetTime() const override { return inner_->GetTime(); }
  bool GetSequenceId(uint32_t* out) const override { return inner_->GetSequenceId(out); }
  float GetTimeRemaining() const override { return inner_->GetTimeRemaining(); }
  int32_t GetFamily() const override { return ANIMFAMILY_CLIP; }
  int32_t GetType() const override { return ANIMCTRL_CONTACT; }
  // The inner controller's and its own.
  void SetPosition(const float* at) override;
  void SetHeading(float h) override;
  void WriteState(uint8_t** cursor, uint32_t* bytes) override { inner_->WriteState(cursor, bytes); }
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override { return inner_->IsFromBank(bank); }

 private:
  AnimationControllerType5(const Params& params, AnimationController* inner, const EventRecord* contact);
  // Decides target, ticks and direction; the lift a pass-on uses.
  float ChooseTrap();
  // The place the inner move carries the player to by its end (from where
  // the match says he stands), and the frames it still plays.
  void MoveEnd(float* out, float* frames) const;

  AnimationController* inner_;
  Callback callback_;
  const Sequence* sequence_;
  const EventRecord* contact_;
  void* player_;
  float framesToContact_;
  float target_[3] = {0, 0, 0};
  float lift_ = 0.0f;
  int32_t ticks_ = 0;
  bool passOn_;
  bool stopping_ = false;
  bool straight_ = false;
  bool slowStraight_ = false;
  bool near_ = false;
  bool fumbled_ = false;
  float direction_ = 0.0f;
  int32_t octant_ = 0;
  int32_t grade_ = 0;
  int32_t delay_ = 0;
  int32_t releaseLimit_ = NEVER;
  int32_t values_[2];
  int32_t contactFrame_;
  int32_t elapsed_ = 0;
  float exitSpeed_ = 0.0f;
  float exitTurn_ = 0.0f;
  float startHeading_ = 0.0f;
};

}  // namespace Animation::Bank
