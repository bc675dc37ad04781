/*
 * Runs a figure to where it can meet a moving ball. Each Update lets Estimate refresh the meeting
 * point and the two times from the installed services, then derives travel, speed and facing from
 * them and moves the position itself. The child follows: it is given those values and is read back
 * for pose, phase, time and state. g_services is one pointer shared by all runs, so the table
 * behind it must outlive its use.
 */
#include "anim/interceptrun.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "platform/math.h"

namespace Animation::Bank {

// The controller is built in place in a pool block of fixed size, so a larger class would write
// past its block.
static_assert(sizeof(AnimationControllerType7) <= ANIMPOOL_BLOCKBYTES, "the intercept run outgrows its pool block");

namespace {

constexpr float kNever = 3.4028235e38f;
constexpr float kReachSlack = 16.0f;   // the ball counts as met this far off
constexpr float kSmallMargin = 16.0f;  // a margin below it is recomputed
constexpr float kMarginBox = 88.0f;
constexpr float kMarginOpen = 72.0f;
constexpr float kSnapSpeed = 1.6f;
constexpr float kRunTurn = 0.01f;
constexpr float kNear = 16.0f;
constexpr float kWrongWay = 0.097222224f;  // 35 degrees
constexpr float kLate = 1.0f;
constexpr float kFacingFrames = 50.0f;
constexpr float kFacingLead = 10.0f;
constexpr float kAcceleration = 0.4f;
constexpr float kBallFacingSpeed = 4.63f;
constexpr float kFacingStep = 0.02f;
constexpr float kChildTravelShare = 0.1f;

const InterceptServices* g_services = nullptr;

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

}  // namespace

void SetInterceptServices(const InterceptServices* services) { g_services = services; }

AnimationControllerType7::AnimationControllerType7(void* player, bool flagged, float speed, float turnOffset,
                                                   const DirectionBlendSet* set, DrivenPlaySequenceController* child)
    : player_(player),
      speed_(speed),
      child_(child),
      set_(set),
      travel_(turnOffset),
      margin_(flagged ? MARGIN_FLAGGED : MARGIN),
      interceptTime_(kNever) {
  AddRef(child_);
}

AnimationControllerType7* AnimationControllerType7::Create(void* block, void* player, bool flagged, float speed,
                                                           float turnOffset, float phase,
                                                           const DirectionBlendSet* set) {
  if (!block) return nullptr;
  // The child is made before the controller is built, so a failure here leaves just the raw block
  // to give back.
  DrivenPlaySequenceController* child =
      set ? DrivenPlaySequenceController::Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), set,
                                                 turnOffset, speed, phase)
          : nullptr;
  if (!child) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType7(player, flagged, speed, turnOffset, set, child);
  SequenceInstancePool::SetType(block, ANIMCTRL_RUN);
  return c;
}

AnimationControllerType7* AnimationControllerType7::Make(void* player, bool flagged, float speed, float turnOffset,
                                                         float phase, const DirectionBlendSet* set) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), player, flagged, speed, turnOffset, phase,
                set);
}

AnimationControllerType7::~AnimationControllerType7() { Release(child_); }

// This limits the speed Update aims for. The search in Estimate goes on using interceptSpeed_,
// which this does not touch.
void AnimationControllerType7::SetSpeedLimit(float v) {
  const float top = set_->MaxSpeed(0.0f);
  speedLimit_ = v < top ? v : top;
}

AnimationController* AnimationControllerType7::MakeLocomotion(AnimationController** out) const {
  AnimationController* made =
      PlaySequenceController::Make(child_->GetBlendSet(), WrapTurn(child_->GetTravelHeading() - child_->GetHeading()),
                                   child_->GetSpeed(), child_->GetPhase());
  AddRef(made);
  if (out) *out = made;
  return made;
}

void AnimationControllerType7::Start(const float* at, float startHeading) {
  for (int i = 0; i < 3; ++i) position[i] = at[i];
  heading = startHeading;
  // Until here travel_ holds the turn offset given at construction; from here on it is an absolute
  // heading. Start therefore has to come before the first Update, and a second call would add the
  // heading again.
  travel_ = WrapTurn(startHeading + travel_);
  interceptTime_ = kNever;
  point_[0] = point_[1] = point_[2] = 0.0f;
  reserved_ = 0.0f;
  child_->Start(at, startHeading);
}

// Compares the old meeting with a fresh search and keeps the earlier one. The old time, point and
// ball time are saved first because findIntercept writes over all three.
void AnimationControllerType7::Estimate() {
  const InterceptServices& s = *g_services;
  ++updates_;
  const bool first = updates_ == 1;
  // The time in hand, one frame on. Below 0 the meeting is past, and the branch below drops it by
  // setting kNever, so the fresh search wins.
  float b = interceptTime_ - 1.0f;
  const float previousBallTime = ballTime_;
  const float previousPoint[3] = {point_[0], point_[1], point_[2]};
  // The estimate in hand stays good while the receiver still reaches the
  // ball's place at its time, within the slack.
  if (b >= 0.0f && !first) {
    float ball[3], at[3];
    s.predictBall(b, ball);
    s.playerPosition(player_, at);
    // Only the distance beyond the slack has to be run: a ball 50 away needs 34, and one within 16
    // needs 0.
    const float r = std::fmax(0.0f, Planar(at, ball) - kReachSlack);
    if (s.estimateReachTicks(player_, r, HeadingBetween(at, ball), interceptSpeed_) > b) b = kNever;
  } else {
    b = kNever;
  }
  // A flagged run starts at 10 and comes here on each update until an area or pressure gives it 72
  // or 88; after that the margin stays. The unflagged 80 never enters.
  if (margin_ < kSmallMargin) {
    float target[3];
    s.ballTarget(target);
    const bool pressed = s.pressure(player_) > 0;
    if (s.inPenaltyArea(player_, false, target))
      margin_ = kMarginBox;
    else if (s.inPenaltyArea(player_, true, target))
      margin_ = pressed ? kMarginBox : kMarginOpen;
    else if (pressed)
      margin_ = kMarginOpen;
  }
  s.findIntercept(player_, interceptSpeed_, margin_, point_, &interceptTime_, &ballTime_);
  // The comparison is strict, so on equal times the fresh result stays.
  if (!first && b < interceptTime_) {
    interceptTime_ = b;
    ballTime_ = previousBallTime;
    for (int i = 0; i < 3; ++i) point_[i] = previousPoint[i];
  }
}

void AnimationControllerType7::Update(float dt) {
  if (!g_services) {
    // Without the match's answers the run keeps its way and pace.
    child_->Update(dt);
    PointAtDistance(position, dt * speed_, travel_, position);
    child_->SetPosition(position);
    return;
  }
  const InterceptServices& s = *g_services;
  Estimate();
  child_->Update(dt);
  const float toPoint = HeadingBetween(position, point_);
  const float d = Planar(position, point_);
  // At 1.6 or faster the run bends by at most 0.01 of a turn, 3.6 degrees, per update. Below that
  // the step is a whole turn, more than any difference, so it points at the target at once.
  travel_ = TurnTowards(travel_, toPoint, speed_ >= kSnapSpeed ? kRunTurn : 1.0f);
  float wanted = speedLimit_;
  const bool late = std::fabs(interceptTime_ - ballTime_) >= kLate;
  // Braking from s at 0.4 a frame takes s^2 / 0.8, and a frame more.
  const float s1 = speed_, t = 2.5f * s1;
  // The first test comes to s + 1.25 s^2: at speed 4 he starts to brake within 4 + 20 = 24 of the
  // point, at 7 within 68.25. It counts only when the two times are a frame or more apart.
  bool stopping = (late && d < s1 + 2.5f * s1 * s1 - 0.2f * t * t) || d < kNear ||
                  std::fabs(WrapTurn(toPoint - travel_)) > kWrongWay;
  float ball[3];
  s.ballPosition(ball);
  const float toBall = HeadingBetween(position, ball);
  // At kFacingStep a full turn takes 50 frames. With the ball directly behind him, half a turn
  // needs 25, and the lead makes it 35, so he stops once the ball is less than 35 frames away.
  if (late && ballTime_ < std::fabs(WrapTurn(toBall - heading)) * kFacingFrames + kFacingLead) stopping = true;
  if (stopping) wanted = 0.0f;
  float change = wanted - speed_;
  change = change < -kAcceleration ? -kAcceleration : change > kAcceleration ? kAcceleration : change;
  speed_ += change;
  const float facing = speed_ < kBallFacingSpeed || stopping ? toBall : travel_;
  heading = TurnTowards(heading, facing, kFacingStep);
  child_->SetSpeed(speed_);
  child_->SetHeading(heading);
  const float childTravel = child_->GetTravelHeading();
  // The child's travel closes a tenth of the gap per update, so the legs do not jump when travel_
  // snaps round at low speed.
  child_->SetTravelHeading(WrapTurn(childTravel + kChildTravelShare * WrapTurn(travel_ - childTravel)));
  s.setTargetPosition(player_, point_);
  const float turn = WrapTurn(heading - travel_);
  const float lo = set_->MinSpeed(turn), hi = set_->MaxSpeed(turn);
  // The set can only pose speeds between these bounds at this turn, so a stopping run settles at
  // the lower bound when that is above 0.
  if (speed_ < lo) speed_ = lo;
  if (speed_ > hi) speed_ = hi;
  float phase = child_->GetPhase() + dt / set_->Duration(turn, speed_);
  // One subtraction is enough as long as dt is no longer than the set's cycle at this turn and
  // speed.
  if (phase > 1.0f) phase -= 1.0f;
  child_->SetPhase(phase);
  PointAtDistance(position, dt * speed_, travel_, position);
  child_->SetPosition(position);
}

void AnimationControllerType7::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  child_->Evaluate(pose, partCaches, flags);
}

float AnimationControllerType7::GetPhase() const { return child_->GetPhase(); }
float AnimationControllerType7::GetTime() const { return child_->GetTime(); }

bool AnimationControllerType7::GetSequenceId(uint32_t* out) const { return child_->GetSequenceId(out); }

void AnimationControllerType7::SetPosition(const float* at) {
  AnimationController::SetPosition(at);
  child_->SetPosition(at);
}

void AnimationControllerType7::WriteState(uint8_t** cursor, uint32_t* bytes) { child_->WriteState(cursor, bytes); }

bool AnimationControllerType7::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

}  // namespace Animation::Bank
