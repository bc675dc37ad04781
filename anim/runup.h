// The run-up path controller (type 6, family 6): runs a player along a
// planned path so that he arrives at a point with a given facing, travel
// heading, speed and stride phase, optionally at a given time. Set plays
// use it for kick takers' run-ups and runs onto the ball; the trapping code
// for a receiver running onto a ball. The owner first asks whether a plan
// exists and how long it takes (Setup, SetupAndGet), then may play it.
//
// The path is an arc, a straight run and a second arc. Arcs are run at a
// constant speed; a run at speed v turns by RateForSpeed (v) a frame, so
// its arc has radius v / (2 pi rate). The straight run changes speed at
// +-0.4 a frame up to a top speed (the set's maximum at the turn, capped at
// 10) and back. Of the four ways to turn at the two ends (each arc to
// either side) the shortest whose tangent exists wins. A goal closer than
// 10, or start and goal both at rest, gets the simple plan: turn on the
// spot, run straight, turn on the spot.
//
// The controller moves itself: position, headings, speed and phase come
// from the plan and the time since Start; the figure is drawn from a
// direction blend set (anim/locomotion.h). Headings are turns, times
// frames, speeds units a frame; positions in the plan are relative to the
// start position.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation {
// The turning rate of a run at speed v: 0.06 of a turn a frame up to 4.0,
// 0.02 above.
float RateForSpeed(float v);
}  // namespace Animation

namespace Animation::Bank {

class AnimationControllerType6 : public AnimationController {
 public:
  // A state at either end of the path.
  struct State {
    float facing = 0.0f;
    float travel = 0.0f;
    float phase = 0.0f;
    float speed = 0.0f;
  };
  // Picks a sequence for the owner; kept, never called here.
  using SequenceChooser = const Sequence* (*)(AnimationController* c, void* data);
  using FacingCallback = float (*)(AnimationControllerType6* c, void* data);

  static constexpr float SPEED_CAP = 10.0f;
  static constexpr float ACCELERATION = 0.4f;
  static constexpr uint32_t STATE_BYTES = 20;

  struct SpeedPhase {
    float start = 0.0f, duration = 0.0f, speed = 0.0f, acceleration = 0.0f, distance = 0.0f;
  };
  struct Segment {
    bool arc = false;
    bool side = false;  // true: the heading decreases along the arc
    float point[3] = {0, 0, 0};  // an arc's centre, a straight run's start
    float angle = 0.0f;          // an arc's start angle, a straight run's heading
    float radius = 0.0f;
    float sweep = 0.0f;  // turns, signed
    float length = 0.0f;
    float speed = 0.0f;
    float start = 0.0f, duration = 0.0f;
    SpeedPhase phases[3];
    int phaseCount = 0;
  };
  struct Plan {
    Segment segments[3];
    int count = 0;
    float length = 0.0f;
  };

  // A controller in the pool block (type 6 recorded), or null for a null
  // block or set (the block is given back then).
  static AnimationControllerType6* Create(void* block, const DirectionBlendSet* set, SequenceChooser chooser,
                                          void* facingData);
  // A fresh block of the pool with the controller in it, or null.
  static AnimationControllerType6* Make(const DirectionBlendSet* set, SequenceChooser chooser, void* facingData);
  // A controller outside the pool (an owner's planner that only asks for
  // plans); it must never be released through the pool.
  AnimationControllerType6(const DirectionBlendSet* set, SequenceChooser chooser, void* facingData);

  // Plans from the start state to the goal state, the goal lying at the
  // distance along the direction from where the controller will start.
  // A required time above 0 makes the whole path take that long. A start
  // below speed 0.1 travels toward the goal. Clears the follow-up sequence;
  // true when a plan was found (else the previous plan stays stored, unused).
  bool Setup(const State& start, const State& goal, float goalDistance, float goalDirection, float requiredTime,
             uint8_t flag);
  // Setup with no required time; GetResult.
  float SetupAndGet(const State& start, const State& goal, float goalDistance, float goalDirection);
  // The arrival time when planned, else 0.
  float GetResult() const { return planned_ ? arrival_ : 0.0f; }
  // An arc of the plan turns by more than 0.7 of a turn.
  bool HasLongArc() const;
  // A play-sequence controller striding on from here (count 1), or null.
  AnimationController* MakeLocomotion(AnimationController** out) const;

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float dt) override;
  // Places the controller at the position facing the start facing; the
  // heading argument is not used.
  void Start(const float* at, float startHeading) override;
  // A node on the follow-up sequence when one is set, else the stride on.
  AnimationController* MakeNext(AnimationController** out) override;
  float GetBlendOutFrames() const override;
  const Sequence* GetSequence() const override { return set_; }
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travel_; }
  float GetPhase() const override { return phase_; }
  float GetHeading() const override { return heading; }
  float GetTime() const override { return time_; }
  bool GetSequenceId(uint32_t* out) const override;
  // 0 when unplanned or within 0.5 of the arrival time; else never.
  float GetTimeRemaining() const override;
  int32_t GetFamily() const override { return ANIMFAMILY_LOCOMOTION; }
  int32_t GetType() const override { return ANIMCTRL_BLEND; }
  // Moves the start position with the position.
  void SetPosition(const float* at) override;
  // The own heading only (the facing the plan gives is kept).
  void SetHeading(float h) override { heading = h; }
  // The play-sequence record {set id, speed, phase, facing, travel}.
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;
  virtual float GetFacingValue() const { return facing_; }

  // Facing modes: 0 the offset from the travel heading moves from the
  // start's to the goal's; 1 the facing turns from the start's to the
  // goal's; 2 the facing follows the ball (below speed 4.63) or the travel
  // heading until it must turn to the goal facing; 3 the callback's.
  void SetFacingMode(int mode) { facingMode_ = mode; }
  int FacingMode() const { return facingMode_; }
  void SetFacingCallback(FacingCallback f) { facingCallback_ = f; }
  void* FacingData() const { return facingData_; }
  // Where facing mode 2 looks for the ball (null: it turns to the travel
  // heading).
  void SetBallPosition(const float* ball) { ball_ = ball; }
  void SetFollowUp(const ClipSequence* s) { followUp_ = s; }

  bool Planned() const { return planned_; }
  float ArrivalTime() const { return arrival_; }
  float CruiseSpeed() const { return cruise_; }
  float PlannedPhase() const { return plannedPhase_; }
  float PhaseCorrection() const { return phaseCorrection_; }
  const Plan& GetPlan() const { return plan_; }
  float GoalDistance() const { return goalDistance_; }
  float GoalDirection() const { return goalDirection_; }
  const DirectionBlendSet* Set() const { return set_; }

 private:
  bool MakePlan(float requiredTime);
  bool PlanVariant(int variant, Plan* out) const;
  bool Profile(Segment* straight, float requiredTime, float arcs);
  void SumPhase();
  void PointAt(float t, float* out, float* travel, float* speed) const;
  float FacingAt(float speed);

  FacingCallback facingCallback_ = nullptr;
  void* facingData_;
  bool planned_ = false;
  uint8_t flag_ = 0;
  State start_, goal_;
  const DirectionBlendSet* set_;
  SequenceChooser chooser_;
  const ClipSequence* followUp_ = nullptr;
  float travel_ = 0.0f, facing_ = 0.0f;
  float time_ = 0.0f;
  float phase_ = 0.0f;
  float speed_ = 0.0f, speedCopy_ = 0.0f;
  float goalDistance_ = 0.0f, goalDirection_ = 0.0f;
  Plan plan_;
  float arrival_ = 0.0f;
  float cruise_ = 0.0f;
  float plannedPhase_ = 0.0f;
  float phaseCorrection_ = 0.0f;
  float speedCap_ = SPEED_CAP;
  // Where Start placed it, moved with SetPosition: kept in double so that
  // moving the controller away and back (a pose asked for at the body's
  // place) restores it bit for bit.
  double startPosition_[3] = {0, 0, 0};
  int facingMode_ = 0;
  const float* ball_ = nullptr;
};

}  // namespace Animation::Bank
