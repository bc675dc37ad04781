// The ball intercept run controller (type 7, family 6): runs a receiver to
// where he can meet a moving ball, slows him in time and turns him to face
// the ball as it arrives. It moves the figure itself: its position advances
// along its travel heading at its speed; a driven play-sequence child
// (anim/locomotion.h) only poses the figure from the run set with the
// phase, speed and headings this controller gives it.
//
// Each update it asks the match where the receiver meets the ball (the
// intercept search) and keeps the estimate it has while that is still
// reachable in its time; then it turns the run toward the point (slowly at
// speed, at once below 1.6), stops when late and near, near the point or
// running the wrong way, changes speed by at most 0.4 a frame and faces the
// ball when slow or stopping, else the way it runs.
//
// The animation system does not read the match: the match installs the
// services the run asks for (InterceptServices) before it plays one; the
// player is the match's, passed through untouched.
#pragma once

#include <cstdint>

#include "anim/animbank.h"
#include "anim/controller.h"

namespace Animation::Bank {

class DrivenPlaySequenceController;

// What the intercept run asks of the match. Every entry must be set.
struct InterceptServices {
  // The ball's position ticks ahead (predicted), and now.
  void (*predictBall)(float ticks, float* out);
  void (*ballPosition)(float* out);
  // The point the ball's flight aims at.
  void (*ballTarget)(float* out);
  // The player's position.
  void (*playerPosition)(void* player, float* out);
  // Ticks the player needs to cover the distance along the heading at the
  // speed.
  float (*estimateReachTicks)(void* player, float distance, float heading, float speed);
  // The nearest opponent's pressure on him, 0 to 100.
  int (*pressure)(void* player);
  // Whether the point lies in the penalty area at the end his own team's
  // side value names (own) or the other team's (!own).
  bool (*inPenaltyArea)(void* player, bool own, const float* point);
  // Where and when he meets the ball at the speed with the margin: the
  // point, his time and the ball's time.
  void (*findIntercept)(void* player, float speed, float margin, float* point, float* time, float* ballTime);
  // The body's target position.
  void (*setTargetPosition)(void* player, const float* point);
};
// Installs the services (kept by pointer); null removes them, and a run
// without them only runs on its way.
void SetInterceptServices(const InterceptServices* services);

class AnimationControllerType7 : public AnimationController {
 public:
  static constexpr float SPEED_LIMIT = 7.0f;
  static constexpr float MARGIN = 80.0f;
  static constexpr float MARGIN_FLAGGED = 10.0f;

  // A controller in the pool block (type 7 recorded) with its child in
  // another block; null for a null block or set, or without a block for the
  // child (the blocks are given back then). A flagged player searches with
  // the small margin, recomputed by pressure and area while below 16.
  static AnimationControllerType7* Create(void* block, void* player, bool flagged, float speed, float turnOffset,
                                          float phase, const DirectionBlendSet* set);
  static AnimationControllerType7* Make(void* player, bool flagged, float speed, float turnOffset, float phase,
                                        const DirectionBlendSet* set);
  ~AnimationControllerType7() override;

  // The speed limit: the smaller of v and the set's top speed at turn 0.
  void SetSpeedLimit(float v);
  float GetInterceptTime() const { return interceptTime_; }
  const float* GetInterceptPoint() const { return point_; }
  float GetBallTime() const { return ballTime_; }
  float GetSpeedLimit() const { return speedLimit_; }
  float GetMargin() const { return margin_; }
  int Updates() const { return updates_; }
  // A play-sequence controller striding on as the child does (count 1).
  AnimationController* MakeLocomotion(AnimationController** out) const;

  void Evaluate(void* pose, void* partCaches, uint32_t flags) override;
  void Update(float dt) override;
  void Start(const float* at, float startHeading) override;
  AnimationController* MakeNext(AnimationController** out) override { return MakeLocomotion(out); }
  const Sequence* GetSequence() const override { return set_; }
  float GetSpeed() const override { return speed_; }
  float GetTravelHeading() const override { return travel_; }
  float GetPhase() const override;
  float GetHeading() const override { return heading; }
  float GetTime() const override;
  bool GetSequenceId(uint32_t* out) const override;
  int32_t GetFamily() const override { return ANIMFAMILY_LOCOMOTION; }
  int32_t GetType() const override { return ANIMCTRL_RUN; }
  void SetPosition(const float* at) override;
  void SetHeading(float h) override { heading = h; }
  void WriteState(uint8_t** cursor, uint32_t* bytes) override;
  bool IsFromBank(const Animation::Bank::SequenceBank* bank) const override;

 private:
  AnimationControllerType7(void* player, bool flagged, float speed, float turnOffset, const DirectionBlendSet* set,
                           DrivenPlaySequenceController* child);
  void Estimate();

  void* player_;
  float speed_;
  DrivenPlaySequenceController* child_;
  const DirectionBlendSet* set_;
  float travel_;
  float reserved_ = 0.0f;
  float speedLimit_ = SPEED_LIMIT;
  float interceptSpeed_ = SPEED_LIMIT;
  float margin_;
  float interceptTime_;
  float ballTime_ = 0.0f;
  int updates_ = 0;
  float point_[3] = {0, 0, 0};
};

}  // namespace Animation::Bank
