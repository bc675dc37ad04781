// The dribble controller (type 4, family 6): what a player's body plays
// while he runs with the ball at his feet.
//
// It runs the player along a travel heading at a speed it eases towards
// the wanted speed (0.4 a frame at most), steering the run towards the ball
// (0.04 of a turn a frame at most). Whenever the ball needs touching it
// picks a touch from the dribble tables (anim/dribbletables.h): a dribble
// touch, a sprint turn, a trap, or a touch without animation when nothing
// fits but the ball is at the feet. A touch whose contact meets the
// predicted ball is played in place of the run, the body is nudged so that
// the foot arrives at the ball, and at the contact frame the ball is kicked
// ahead to a point and tick worked out from where the touch leaves the
// player. Between touches it plays a driven play-sequence controller
// (anim/locomotion.h) on a dribbling direction set whose phase, speed and
// headings it sets every frame. Both play through the controller's own
// cross-fade root (anim/crossfade.h).
//
// The animation system does not link the match: the match installs the
// calls the dribble needs (DribbleServices) before it plays one; the owner
// and opponent are the match's players, passed through untouched. Without
// the services the controller only plays its root.
//
// Angles are turns, speeds units a frame, times frames (one update is one
// frame). The controller never ends by itself: the dribble task replaces
// it, handing the motion over (HandOverMovement). It lives in a block of
// the controller pool (anim/controller.h) with its root, run node and touch
// node in blocks of their own; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"
#include "anim/dribbletables.h"
#include "anim/locomotion.h"

namespace Animation::Bank {

class CrossFadeController;
class AnimationControllerType4;

// What the dribble asks of the match. Every entry must be set.
struct DribbleServices {
  // The ball ticks ahead (0: now), predicted.
  void (*predictBall)(int ticks, float* out);
  // The ball's velocity a tick.
  void (*ballVelocity)(float* out);
  // The kind of the ball's last kick (bit 1: a pass).
  int (*lastKickKind)();
  // The larger of the ball's next apex and its height.
  float (*maxOfPair)();
  // Whether the owner's reception asks for a first touch (a trap that
  // turns the ball away).
  bool (*firstTouchRequested)(void* owner);
  // The contact: a kick to the target in the ticks, on the ground or lifted
  // (vy -1: the flight's own); a place; possession; the contact's kind.
  void (*kick)(void* owner, const float* target, int ticks);
  void (*kickToTarget)(void* owner, const float* target, int ticks);
  void (*sendToPointInTicks)(void* owner, float vy, const float* target, int ticks);
  void (*place)(const float* at);
  void (*takePossession)(void* owner);
  void (*setContactType)(int kind);
  // The owner's reception: whether he is receiving the current kick, and
  // the touch that resolves it.
  bool (*receiveState)(void* owner);
  void (*resolveTouch)(void* owner);
  float (*gradedTuning)(const char* name, int grade);
  float (*headingToPlayer)(void* owner, void* other);
  bool (*firstTimeKick)(void* owner);
  bool (*humanControlled)(void* owner);
  // The owner's two flags: a touch is planned, and the other one.
  void (*setOwnerFlags)(void* owner, bool touchPlanned, bool other);
  // The owner's body: a timed slide (anim/playerbody.h SetMoveParameters),
  // and its root's fade (the frames left, and a new length for it).
  void (*setMoveParameters)(void* owner, float dx, float dz, float frames, uint8_t glide);
  float (*bodyBlendRemaining)(void* owner);
  void (*setBodyBlendTime)(void* owner, float frames);
};
// Installs the services (kept by pointer); null removes them.
void SetDribbleServices(const DribbleServices* services);

// The owner hears of each planned touch (frames to the contact) and of each
// contact (the kick's target, the heading after the touch, the kick's ticks
// and the touch node, null for a touch without animation).
using DribbleTouchCallback = void (*)(AnimationControllerType4* c, void* owner, int frames, int unused);
using DribbleContactCallback = void (*)(AnimationControllerType4* c, void* owner, const float* target,
                                        float heading, int ticks, AnimationController* touchNode);

class AnimationControllerType4 final : public AnimationController {
 public:
  static constexpr float ACCELERATION = 0.4f;
  static constexpr float SPRINT_SPEED = 7.5f;
  static constexpr float NONE_PLANNED = 3.4028235e38f;
  // The half turn a turn touch (a sprint turn towards sector 4) arms.
  static constexpr const char* TURN_TOUCH = "D_JOG_TURN_0_3_5_05";

  // A controller in the pool block (type 4 recorded) with its root and run
  // node in blocks of their own; null (every block given back) for a null
  // block, without a dribbling set or without blocks for root and run node.
  static AnimationControllerType4* Create(void* block, float speed, float targetSpeed, float phase,
                                          DribbleContactCallback onContact, DribbleTouchCallback onTouch,
                                          void* owner, const SequenceBank* bank, const void* evaluatorContext);
  static AnimationControllerType4* Make(float speed, float targetSpeed, float phase,
                                        DribbleContactCallback onContact, DribbleTouchCallback onTouch, void* owner,
                                        const SequenceBank* bank, const void* evaluatorContext);
  // Releases the run node, the touch node and the root.
  ~AnimationControllerType4() override;

  // ---- what the dribble task and the bodies call ------------------------
  // A change of more than 0.1 asks for a new plan.
  void SetTargetSpeed(float speed, bool sprint);
  // Changes below 1/72 of a turn are ignored; others ask for a new plan.
  void SetTargetHeading(float heading);
  void SetDribbleGrade(int grade) { dribbleGrade_ = grade; }
  void SetControlGrade(int grade) { controlGrade_ = grade; }
  // Above 0.8 the run plays the pre-shot set of that side.
  void SetPreShot(float weight, bool right) {
    preShotWeight_ = weight;
    preShotRight_ = right;
  }
  // The earlier interception frame and its ball first, the other second
  // (each out may be null); whether the earlier frame is 0 or more.
  bool GetNextTouch(int* frame, float* position, int* otherFrame, float* otherPosition) const;
  // The distance covered in t frames changing speed towards v at the
  // acceleration, and the speed then; true while v is not reached by t.
  bool SpeedChange(float t, float v, float* distance, float* endSpeed) const;
  // A new reference to the run node, else to the touch node (also through
  // out); null with neither.
  AnimationController* GetActiveNode(AnimationController** out) const;
  // Whether the touch has gone far enough for the task to act on: false
  // until the frame counter passes the turn hold frame; while a height-set
  // touch past its third frame plays, only for a chosen touch turning less
  // than 67 degrees with the ball below 32.
  bool IsTouchFinished() const;
  // Shoulder to shoulder with the opponent (or no longer): the run plays
  // the jostle set at half the stride phase, so that GetPhase goes on
  // where it was.
  void SetJostle(bool on, void* opponent);
  // The dribble ends: what the body plays on with (one reference, also
  // through out).
  AnimationController* HandOverMovement(AnimationController** out, float phase, float speed, float turnOffset);

  // ---- the controller ----------------------------------------------------
  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float dt) override;
  void Start(const float* at, float startHeading) override;
  const Sequence* GetSequence() const override;
  float GetSpeed() const override;
  float GetTravelHeading() const override;
  // While jostling, (2 x phase) modulo 1.
  float GetPhase() const override;
  float GetTime() const override;
  bool GetSequenceId(uint32_t* out) const override;
  int32_t GetFamily() const override { return ANIMFAMILY_LOCOMOTION; }
  int32_t GetType() const override { return ANIMCTRL_RECEIVE; }
  void SetPosition(const float* at) override;
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

  // ---- state, for the task and the tests ---------------------------------
  // Where linked touches look up the sequences they branch into.
  const SequenceBank* Bank() const { return bank_; }
  float Speed() const { return speed_; }
  float SmoothedSpeed() const { return smoothedSpeed_; }
  float RawPhase() const { return phase_; }
  float TargetSpeed() const { return targetSpeed_; }
  float TargetHeading() const { return targetHeading_; }
  float MinimumWantedSpeed() const { return minimumWantedSpeed_; }
  bool Replan() const { return replan_; }
  bool Sprinting() const { return sprinting_; }
  bool Jostling() const { return jostling_; }
  int WantedSpeedBand() const { return wantedSpeedBand_; }
  int FrameCounter() const { return frameCounter_; }
  int TouchCount() const { return touchCount_; }
  int FramesSinceContact() const { return framesSinceContact_; }
  int PlanningDelay() const { return planningDelay_; }
  float TimeToContact() const { return timeToContact_; }
  const float* KickTarget() const { return kickTarget_; }
  int KickTick() const { return kickTick_; }
  float KickError() const { return kickError_; }
  float PlannedHeading() const { return plannedHeading_; }
  int PlannedSector() const { return plannedSector_; }
  const DribbleContact* ChosenTouch() const { return chosenTouch_; }
  bool TurnTouchArmed() const { return turnTouchArmed_; }
  int TurnHoldFrame() const { return turnHoldFrame_; }
  const Sequence* BlendSet() const { return blendSet_; }
  AnimationController* RunNode() const { return runNode_; }
  AnimationController* TouchNode() const { return touchNode_; }
  const CrossFadeController* Root() const { return root_; }

 private:
  AnimationControllerType4(CrossFadeController* root, float speed, float targetSpeed, float phase,
                           DribbleContactCallback onContact, DribbleTouchCallback onTouch, void* owner,
                           const SequenceBank* bank, const void* evaluatorContext);

  // The set the run should play now; whether it changed.
  bool ChooseSet();
  // A run node on the set at the turn offset, played by the root over the
  // blend frames at the travel heading; false (nothing changed) when the
  // pool has no block.
  bool PlayRun(float turnOffset, float blendFrames);
  void RestartRun();
  void EndTouch(float dt);
  void Run(float dt);
  void Contact();
  struct Situation;
  // The touch to plan (chosenTouch_, planned heading and sector); whether
  // one was accepted.
  bool PlanTouch(const Situation& s);
  void StartTouch();
  void ScheduleTouch();
  bool TestTouch(const DribbleContact* record, float* height) const;
  const DribbleContact* ChooseTouch(float speed, float turn, float phase, uint32_t flags) const;
  const DribbleContact* ChooseTrap(float speedLimit, float turn, float phase);
  void PlanKick();
  // The motion the touch node has left to its end: distance, direction
  // (from the start heading) and frames.
  void RemainingMotion(float* distance, float* direction, float* frames);
  const DribbleContact& Named(int touch) const;
  float BallGroundSpeed(float* velocity) const;
  void SetOwnerFlags(bool touchPlanned, bool other);

  CrossFadeController* root_;
  const Sequence* blendSet_ = nullptr;
  AnimationController* touchNode_ = nullptr;
  DrivenPlaySequenceController* runNode_ = nullptr;
  DribbleContactCallback onContact_;
  DribbleTouchCallback onTouch_;
  DribbleContact turnTouch_{};  // the embedded record of the armed half turn
  DribbleContact trap_{};       // the chosen trap at its height and turn
  void* owner_;
  void* opponent_ = nullptr;
  float minimumWantedSpeed_ = 0.0f;
  float reserved_ = NONE_PLANNED;
  int32_t wantedSpeedBand_;
  float acceleration_ = ACCELERATION;
  float speed_;
  int32_t frameCounter_ = 0;
  float phase_;
  float kickTarget_[3] = {0, 0, 0};
  int32_t kickTick_ = 0;
  float kickError_ = 0.0f;
  uint8_t reservedByte_ = 0;
  int32_t interceptionFrame_[2] = {-1, -1};  // A, B
  float interceptionPosition_[2][3] = {{0, 0, 0}, {0, 0, 0}};
  int32_t touchCount_ = 0;
  int32_t framesSinceContact_ = 0;
  int32_t planningDelay_ = 0;
  int32_t framesSinceReplan_ = 0;
  int32_t turnHoldFrame_ = 0;
  float timeToContact_ = NONE_PLANNED;
  float smoothedSpeed_;
  float facingOffset_ = 0.0f;
  float targetHeading_ = 0.5f;
  float targetSpeed_;
  float preShotWeight_ = 0.0f;
  bool preShotRight_ = false;
  bool sprinting_;
  bool jostling_ = false;
  int32_t dribbleGrade_ = 2;
  int32_t controlGrade_ = 2;
  float plannedHeading_ = 0.0f;
  int32_t plannedSector_ = 0;
  bool placeBall_ = false;
  const DribbleContact* chosenTouch_ = nullptr;
  const DribbleContact* lastTouch_ = nullptr;
  float lastWantedTurn_ = 0.0f;
  int32_t turnHoldUntil_ = 0;
  float endPosition_[3] = {0, 0, 0};
  float ballAtContact_[3] = {0, 0, 0};
  bool replan_ = true;
  const SequenceBank* bank_;
  const void* evaluatorContext_;
  bool turnTouchArmed_ = false;
};

}  // namespace Animation::Bank

namespace Animation {

// A fresh controller that continues the node where it is (count 1, also
// through out): a play-sequence controller on its set at its turn, speed
// and phase; a sequence node on its sequence at its rate, time and mirror
// (for a branching controller, on its sequence at its time); a height-set
// controller on its set at its key and turn. Started at the node's position
// and heading. Null for a null node, any other type or an exhausted pool.
AnimationController* CloneNode(AnimationController** out, AnimationController* node);

}  // namespace Animation
