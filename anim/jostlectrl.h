// The jostle controller (type 13, family 6): keeps a player beside or in
// front of the opponent he jostles, goal side of him, while the ball is
// played around them, and plays short one-shot moves (a first-touch turn, a
// touch move, a turn on the spot) when the ball is about to arrive.
//
// It never moves the figure itself. It steers an inner play-sequence
// controller (anim/locomotion.h) on one of two locomotion sets, the marking
// shuffle near its target point and the run farther away (448 units), by
// handing it a speed, a facing and a travel heading each frame; a one-shot
// move replaces the inner controller while it plays, and the move's end
// builds a fresh one from the move's follow-up. Both play through a
// cross-fade root that the controller holds.
//
// Each frame (Update): five countdowns (turn, touch, move, guidance,
// settle) go down by one on any positive step; the steering mode (the stick
// or automatic), the target point (beside the opponent on the marking side,
// or the ball), the goal-side point and flags, and the steering decision
// run in that order; the locomotion set follows the distance to the target.
//
// What it needs of the match (the ball, the pitch, the players, the stick,
// the contact plan and the move sets) comes through JostleWorld, which the
// match installs once (SetJostleWorld); players are opaque to it. All
// controllers live in blocks of the controller pool; nothing is allocated.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"
#include "anim/crossfade.h"
#include "anim/figure.h"
#include "anim/headingsmoother.h"
#include "anim/locomotion.h"
#include "anim/turnchoice.h"

struct MatchPlayer;

namespace Animation::Bank {

// The ball as the jostle reads it.
struct JostleBall {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  const MatchPlayer* receiver = nullptr;  // the intended receiver, or none
  int32_t kickSerial = 0;
  int32_t contactSerial = 0;    // of the last resolved contact
  int32_t receptionSerial = 0;  // of the last reception
};

// A player's body as the jostle reads it.
struct JostleBody {
  float position[3] = {0, 0, 0};
  float heading = 0.0f;        // facing
  float targetHeading = 0.0f;  // where he runs
  float rootSpeed = 0.0f;      // his current controller's speed
  float facing[3] = {0, 0, 0};  // facing direction times speed
};

struct JostleWorld {
  void (*ball)(JostleBall* out) = nullptr;
  void (*body)(const MatchPlayer* p, JostleBody* out) = nullptr;
  // The field's half width (x) and half length (z).
  float halfWidth = 0.0f, halfLength = 0.0f;
  bool (*onPitch)(const float* point) = nullptr;
  // Whether segment a0-a1 crosses segment b0-b1 (ground plane).
  bool (*segmentsCross)(const float* a0, const float* a1, const float* b0, const float* b1) = nullptr;
  // The ball's position after frames; false when it cannot be told.
  bool (*predictBall)(int frames, float* out) = nullptr;
  // The frames from now to the player's scheduled ball touch and its point;
  // false when none is scheduled.
  bool (*pendingTouch)(const MatchPlayer* p, int32_t* frames, float* point) = nullptr;
  // Where the player meets a point moving from start at velocity, running
  // at most speed.
  void (*pathIntercept)(const MatchPlayer* p, const float* start, const float* velocity, float speed,
                        float* out) = nullptr;
  // CPU steering: a CPU player, or a person holding input channel 7.
  bool (*automatic)(const MatchPlayer* p) = nullptr;
  bool (*hasHuman)(const MatchPlayer* p) = nullptr;
  // A person's stick heading; false when the stick is centred.
  bool (*stick)(const MatchPlayer* p, float* heading) = nullptr;
  float (*sprintSpeed)(const MatchPlayer* p) = nullptr;
  int (*grade)(const MatchPlayer* p, int attribute) = nullptr;
  float (*headingToBall)(const MatchPlayer* p) = nullptr;
  // The z of the goal line the player's team defends.
  float (*defendedGoalZ)(const MatchPlayer* p) = nullptr;
  // The body looks at the point.
  void (*lookAt)(const MatchPlayer* p, const float* point) = nullptr;
  // The move sets: turns, first-touch turns and touch moves.
  TurnDataSet turnSet, firstTouchSet, touchSet;
  EndPhaseMatch endPhaseMatch = nullptr;
  // The two locomotion sets: the marking shuffle and the run.
  const DirectionBlendSet* markingSet = nullptr;
  const DirectionBlendSet* runSet = nullptr;
};

// Installs the match's answers (kept by pointer); null removes them.
void SetJostleWorld(const JostleWorld* world);
const JostleWorld* GetJostleWorld();

// Marking sides.
enum JostleSide : int32_t { JOSTLE_SIDE_NONE = 0, JOSTLE_SIDE_RIGHT = 1, JOSTLE_SIDE_LEFT = 2, JOSTLE_SIDE_FRONT = 3 };

// The marking side after one choice: the side whose point (48 out from the
// reference player) lies nearest, a change needing 16 units of margin.
int32_t ChooseJostleSide(int32_t current, float d1, float d2, float d3);

// The goal-side tolerances at distance d from the opponent with the
// goal-side distance g: narrow and wide.
float JostleNarrowTolerance(float d, float g);
float JostleWideTolerance(float d);
// A flag with hysteresis: set while |e| < tolerance + 1/72, raised only
// below tolerance - 1/72.
bool JostleGoalSideFlag(bool current, float e, float tolerance);

// The share of a velocity component v that a player at p beyond the line
// at half keeps when one frame at it carries him farther out: 1 - clamp(
// (|p + v| - half) / 48, 0, 1); 1 when he is inside or comes back.
float JostleOutwardScale(float p, float v, float half);
// The target speed and travel heading (in, out) of a player off the pitch
// at the position: each outward component scaled as above; the speed
// becomes 0 when the result turns more than 0.1278 away from the way back
// over a line he is beyond.
void JostleLimitAtTouchLines(const float* at, float halfWidth, float halfLength, float* speed, float* heading);

class AnimationControllerType13 final : public AnimationController {
 public:
  static constexpr float kMoveReach = 96.0f;
  static constexpr float kInterceptSpeed = 5.0f;
  static constexpr float kSetSwitch = 448.0f;
  static constexpr float kGuidedRange = 360.0f;
  static constexpr int32_t kGuidance = 100;
  static constexpr int32_t kSettle = 5;
  static constexpr int32_t kMarkingAttribute = 10;

  // In a pool block (type 13 recorded) for the player, with the inner
  // controller on the set by the ball's distance from the player, started
  // from the turn offset, speed and phase and played on the root over 6
  // frames. Null, the blocks given back, for a null block, without the
  // match's answers or sets, or when the pool has no block for the root or
  // the inner controller.
  static AnimationControllerType13* Create(void* block, const MatchPlayer* player, float turnOffset, float speed,
                                           float phase, ChooserFn chooser);
  static AnimationControllerType13* Make(const MatchPlayer* player, float turnOffset, float speed, float phase,
                                         ChooserFn chooser);
  // Releases the prepared and running moves, the inner controller and the
  // root.
  ~AnimationControllerType13() override;

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float dt) override;
  // Places itself, the root and the inner controller; takes the inner
  // controller's travel heading, speed and phase as the targets; the touch
  // countdown from the contact plan; the targets; the debouncer fed.
  void Start(const float* at, float startHeading) override;
  const Sequence* GetSequence() const override { return root_->GetSequence(); }
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travelHeading_; }
  float GetPhase() const override { return phase_; }
  float GetHeading() const override { return heading; }
  float GetTime() const override { return root_->GetTime(); }
  bool GetSequenceId(uint32_t* out) const override { return root_->GetSequenceId(out); }
  int32_t GetFamily() const override { return ANIMFAMILY_LOCOMOTION; }
  int32_t GetType() const override { return ANIMCTRL_JOSTLE; }
  void SetPosition(const float* at) override;
  void SetHeading(float h) override { heading = h; }
  void WriteState(uint8_t** cursor, uint32_t* bytes) override { root_->WriteState(cursor, bytes); }
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override { return root_->IsFromBank(bank); }

  // The receiver's turn in frames: raises "turn scheduled", and within 360
  // of the target also sets the turn countdown (frames + 1) and heading.
  void ScheduleTurn(int32_t frames, float h);
  // The receiver's touch in frames at the point: stored; with a turn
  // scheduled, a move is planned and the flag cleared.
  void ScheduleTouch(int32_t frames, const float* point, float h);
  // A controller that goes on as the jostle ends (count 1): the root itself
  // while it still cross-fades, else a fresh one on what the root plays,
  // started where this one stands. The root (count added) when no pool
  // block is left for the fresh one.
  AnimationController* ReleaseMovement(AnimationController** out);
  bool IsSettled() const;
  bool IsIdle() const;
  bool IsBetweenOpponentAndBall() const;
  bool IsGoalSide() const { return goalSideNarrow_; }
  bool IsRoughlyGoalSide() const { return goalSideWide_; }

  // Owner parameters, written by the jostle task each frame.
  const MatchPlayer* opponent = nullptr;
  float goalSideDistance = 0.0f;
  float approachSpeed = 0.0f;
  float sideSpeed = 0.0f;
  bool sprint = false;

  // Read by tests and the task.
  int32_t MarkingSide() const { return side_; }
  const float* Target() const { return target_; }
  const float* GoalSidePoint() const { return goalSidePoint_; }
  float DistanceToTarget() const { return distanceToTarget_; }
  float TargetSpeed() const { return targetSpeed_; }
  float TargetTravelHeading() const { return targetTravel_; }
  float TargetFacing() const { return targetFacing_; }
  int32_t TurnCountdown() const { return turnCountdown_; }
  int32_t TouchCountdown() const { return touchCountdown_; }
  int32_t MoveCountdown() const { return moveCountdown_; }
  int32_t GuidanceCountdown() const { return guidanceCountdown_; }
  int32_t SettleCountdown() const { return settleCountdown_; }
  float ScheduledHeading() const { return scheduledHeading_; }
  bool TurnScheduled() const { return turnScheduled_; }
  bool Automatic() const { return automatic_; }
  const DirectionBlendSet* LocomotionSet() const { return set_; }
  PlaySequenceController* Inner() const { return play_; }
  AnimationController* RunningMove() const { return running_; }
  CrossFadeController* Root() const { return root_; }
  const HeadingDebouncer& Debouncer() const { return debouncer_; }

  // The steps, in the order Update runs them (public for the tests).
  void UpdateSteeringMode();
  void ComputeTargets();
  void ChooseMarkingSide(const float* reference, float h);
  void UpdateGoalSidePoint();
  void UpdateGoalSideFlags();
  void DecideSteering();
  void SteerByStick();
  void SteerAutomatically();
  void ComposeSpeed();
  void LimitAtTouchLines();

 private:
  AnimationControllerType13(const MatchPlayer* player, ChooserFn chooser, CrossFadeController* root,
                            PlaySequenceController* play, const DirectionBlendSet* set, int32_t grade);

  const JostleWorld& World() const;
  void FeedDebouncer();
  void StartTurnMove();
  void PlanMove();
  bool CanTurnOnBall();
  bool PathsCross();
  bool ChooseTouchMove();
  bool CandidateFits(const TurnItem& item, float a, float* o1, float* o2) const;
  void StartFirstTouchMove();
  void StartPreparedMove();
  void PlayMove(AnimationController* move, float h);
  void SwitchSet();
  void EndMove(float dt);
  void Steer(float dt);
  void ReleaseInner();

  HeadingDebouncer debouncer_;
  CrossFadeController* root_;        // counted
  const DirectionBlendSet* set_;
  PlaySequenceController* play_;     // counted
  AnimationController* running_ = nullptr;   // counted
  AnimationController* prepared_ = nullptr;  // counted
  const MatchPlayer* player_;
  float goalSidePoint_[3] = {0, 0, 0};
  float target_[3] = {0, 0, 0};
  float reference_[3] = {0, 0, 0};
  float touchPoint_[3] = {0, 0, 0};
  int32_t side_ = JOSTLE_SIDE_NONE;
  float distanceToTarget_ = 0.0f;
  int32_t turnCountdown_ = -1;
  int32_t touchCountdown_ = -1;
  int32_t moveCountdown_ = -1;
  int32_t guidanceCountdown_ = kGuidance;
  int32_t settleCountdown_ = kSettle;
  int32_t grade_;
  float targetSpeed_ = 0.0f, targetTravel_ = 0.0f, targetFacing_ = 0.0f;
  float sideOffset_ = 0.0f;
  float phase_ = 0.0f, speed_ = 0.0f, travelHeading_ = 0.0f;
  float scheduledHeading_ = 0.0f;
  bool automatic_ = false;
  bool goalSideNarrow_ = true;
  bool goalSideWide_ = true;
  bool sideOffsetSet_ = false;
  bool opponentStill_ = false;
  bool kickPending_ = false;
  bool turnScheduled_ = false;
  bool firstTouchPlanned_ = false;
  bool firstTouchRunning_ = false;
  bool touchMovePlanned_ = false;
  bool touchMoveRunning_ = false;
  bool moveChosen_ = false;
  ChooserFn chooser_;
};

}  // namespace Animation::Bank
