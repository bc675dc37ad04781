/*
 * Runs a receiving move through an inner controller and, when the countdown to its contact event
 * ends, works out where the ball goes and has the match strike it. Update drives this: ChooseTrap
 * fills the target, ticks, direction and lift, then the strike service calls back into Launch,
 * which sends the ball by those fields. Start must come before Update, since it fixes the
 * direction the choice builds on. The services are one pointer shared by all controllers.
 */
#include "anim/contactctrl.h"

#include <cmath>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/nodectrl.h"
#include "platform/math.h"

namespace Animation::Bank {

// Create builds the object in place in a pool block, so a larger one would overrun it.
static_assert(sizeof(AnimationControllerType5) <= ANIMPOOL_BLOCKBYTES, "the contact controller outgrows its block");

namespace {

constexpr uint16_t kContactEvent = 27;
constexpr float kNearFrames = 20.0f;
constexpr float kStoppingSpeed = 1.0f;
constexpr float kSlowStraightSpeed = 1.5f;
constexpr int kLowContact = 8;         // a contact height below it is low
constexpr int32_t kReleaseAfter = 15;  // frames past a low contact
constexpr float kReleaseEarly = 2.0f;
constexpr int32_t kDelayFrames = 10;
constexpr float kLateralReach = 10.0f;
constexpr float kLateralShare = 0.1f;
constexpr float kBlockedStep = 5.0f;
constexpr int32_t kLiftTicks = 10;
constexpr float kLinedUpSpeed = 0.5f;
constexpr float kLinedUpReach = 63.0f;
constexpr float kLinedUpTurn = 0.027777778f;  // ten degrees
constexpr float kEventHigh = 64.0f;
constexpr float kRandomScale = 1.0f / 65535.0f;
constexpr uint32_t kHeldFlag = 0x2;

const BallContactServices* g_services = nullptr;

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

// The sequence's own follow-up request when it is a sequence request (the
// speed and turn offset at which the move leaves), else its default
// follow-up's; null without either.
const SequenceRequest* ExitRequest(const Sequence* s) {
  for (const SequenceRequestBase* r : {s->GetOwnEntryData(), s->GetFollowUpRequest()})
    if (r && r->GetType() == SEQREQUEST_SEQUENCE) return static_cast<const SequenceRequest*>(r);
  return nullptr;
}

// The move kicks the ball on with a lift rather than sending it: group 5,
// flag 0x100.
bool IsLiftedPassOn(const Sequence* s) { return s->GetGroupCode() == 5 && (s->flags & 0x100u) != 0; }

int ContactHeight(const EventRecord* e) { return e->U16(10); }

float Random01() { return static_cast<float>(g_services->draw() & 0xFFFFu) * kRandomScale; }

}  // namespace

void SetBallContactServices(const BallContactServices* services) { g_services = services; }

AnimationControllerType5::AnimationControllerType5(const Params& params, AnimationController* inner,
                                                   const EventRecord* contact)
    : inner_(inner),
      callback_(params.callback),
      sequence_(params.sequence),
      contact_(contact),
      player_(params.player),
      framesToContact_(static_cast<float>(contact->frame)),
      passOn_(params.passOn),
      values_{params.values[0], params.values[1]},
      contactFrame_(contact->frame) {
  AddRef(inner_);
  if (const SequenceRequest* r = ExitRequest(sequence_)) {
    exitSpeed_ = r->Speed();
    exitTurn_ = r->TurnOffset();
  }
  stopping_ = exitSpeed_ < kStoppingSpeed;
  straight_ = PhaseToOctant(exitTurn_) == 0;
  if (g_services && player_) grade_ = g_services->grade(player_);
  const bool shortMove = sequence_->GetGroupCode() == 3 && (sequence_->flags & 0x10u) != 0;
  // A low contact at frame 12 allows release from frame 27 on; otherwise the limit stays NEVER and
  // IsReleasable holds just at the start of the move.
  if (ContactHeight(contact_) < kLowContact && !shortMove) releaseLimit_ = contactFrame_ + kReleaseAfter;
}

AnimationControllerType5* AnimationControllerType5::Create(void* block, const Params& params) {
  if (!block) return nullptr;
  const EventRecord* contact = nullptr;
  AnimationController* inner = params.inner;
  // The node is made only after the event is found, so the failure path below has no new
  // controller to release.
  if (params.sequence && params.sequence->FindEvent(kContactEvent, &contact) && !inner &&
      params.sequence->GetKind() == KIND_CLIP)
    inner = SequenceNodeController::Make(static_cast<const ClipSequence*>(params.sequence), 1.0f, 0.0f, false);
  if (!contact || !inner) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType5(params, inner, contact);
  SequenceInstancePool::SetType(block, ANIMCTRL_CONTACT);
  return c;
}

AnimationControllerType5* AnimationControllerType5::Make(const Params& params) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), params);
}

AnimationControllerType5::~AnimationControllerType5() { Release(inner_); }

void AnimationControllerType5::Start(const float* at, float startHeading) {
  inner_->Start(at, startHeading);
  for (int i = 0; i < 3; ++i) position[i] = inner_->position[i];
  heading = startHeading_ = startHeading;
  const EventRecord* phase = nullptr;
  if (sequence_->GetPhaseEvent(&phase)) {
    const float turn = phase->F32(4);
    direction_ = WrapTurn(startHeading + turn);
    octant_ = PhaseToOctant(turn);
  } else {
    direction_ = WrapTurn(startHeading);
    octant_ = 0;
  }
  slowStraight_ = exitSpeed_ < kSlowStraightSpeed && octant_ == 0;
  elapsed_ = 0;
}

void AnimationControllerType5::Update(float dt) {
  framesToContact_ -= 1.0f;
  ++elapsed_;
  inner_->Update(dt);
  const float* at = inner_->GetPosition();
  for (int i = 0; i < 3; ++i) position[i] = at[i];
  heading = inner_->GetHeading();
  // While the player is not receiving, the count goes on below 0 and the test is made again at the
  // next Update, so the contact can still come late.
  if (framesToContact_ > 0.0f || !g_services || !g_services->receiving(player_)) return;
  const BallContactServices& s = *g_services;
  const float passOnLift = ChooseTrap();
  if (passOn_) lift_ = passOnLift;
  // Set before the strike, so a refused strike is not tried again. Taking 1 from the largest float
  // rounds back to the same value, so the countdown can go on and ContactMade still holds.
  framesToContact_ = ANIMCTRL_NEVER_ENDS;
  float ball[3], velocity[3], bounce = 0.0f;
  uint32_t flags = 0;
  s.ball(ball, velocity, &flags, &bounce);
  if (!s.strike(player_, this, ticks_, target_, HeadingBetween(ball, target_))) return;
  if (callback_) callback_(this, player_);
  // Read again because the strike launches the ball, and the event goes by its new height.
  s.ball(ball, velocity, &flags, &bounce);
  s.postContact(player_, ball[1] > kEventHigh);
}

void AnimationControllerType5::Launch() {
  if (!g_services) return;
  const BallContactServices& s = *g_services;
  float ball[3], velocity[3], bounce = 0.0f;
  uint32_t flags = 0;
  s.ball(ball, velocity, &flags, &bounce);
  if (flags & kHeldFlag) s.takePossession(player_);
  if (IsLiftedPassOn(sequence_)) {
    s.kick(player_, target_, ticks_);
  } else if (passOn_) {
    s.send(player_, lift_, target_, ticks_, true);
  } else {
    float vy = 0.5f * velocity[1];
    vy = vy < -2.0f ? -2.0f : (vy > 1.0f ? 1.0f : vy);
    s.send(player_, vy, target_, ticks_, false);
  }
}

// Relies on installed services, which Update checks before ChooseTrap gets here. With no frames
// left the result is the player's present place.
void AnimationControllerType5::MoveEnd(float* out, float* frames) const {
  g_services->playerPosition(player_, out);
  const float left = inner_->GetTimeRemaining();
  *frames = left == ANIMCTRL_NEVER_ENDS || !(left > 0.0f) ? 0.0f : left;
  // A set's controller (a height set's) plays the move's own variant: the
  // motion is the move's.
  const Sequence* played = inner_->GetSequence();
  if (played && played->GetKind() != KIND_CLIP) played = sequence_;
  if (!played || *frames <= 0.0f) return;
  // The motion is measured from the move's start heading, which a clip
  // player and a body that keeps its own heading share.
  const float now = inner_->GetTime(), rate = inner_->GetRate() > 0.0f ? inner_->GetRate() : 1.0f;
  float distance = 0.0f, direction = 0.0f;
  // The frames left are scaled by the rate into sequence time: 12 frames at rate 1.5 cover 18. The
  // query is given no mirror argument, so the direction is negated afterwards for a mirrored node.
  Sequence::MotionBetween(played, now, now + *frames * rate, &direction, &distance);
  const bool mirror = inner_->GetType() == ANIMCTRL_SEQUENCENODE &&
                      static_cast<const SequenceNodeController*>(inner_)->Mirrored();
  PointAtDistance(out, distance, WrapTurn(startHeading_ + (mirror ? -direction : direction)), out);
}

float AnimationControllerType5::ChooseTrap() {
  const BallContactServices& s = *g_services;
  delay_ = 0;
  float ahead[3];
  s.predictBall(1.0f, ahead);
  const bool high = ahead[1] > HIGH_CONTACT;
  const bool low = ContactHeight(contact_) < kLowContact;
  if (octant_ == 4 && !stopping_ && low) near_ = true;

  float p[3], frames = 0.0f;
  MoveEnd(p, &frames);
  // A contact within 10 updates of Start leaves a delay: 7 elapsed gives 3, and the point is later
  // moved 3 ticks of exit speed ahead.
  delay_ = kDelayFrames - elapsed_ > 0 ? kDelayFrames - elapsed_ : 0;
  const float speed = exitSpeed_;

  // Pull the point sideways onto the ball's line along the direction: the
  // ball leaves from where it is met, not from where the body stands.
  float ball[3], velocity[3], bounce = 0.0f;
  uint32_t flags = 0;
  s.ball(ball, velocity, &flags, &bounce);
  float a[3];
  PointAtDistance(p, kLateralReach, direction_, a);
  // The reach of 10 times the share of 0.1 makes a unit vector, so k is the ball's signed sideways
  // distance from the line through p. With direction 0 along +z, p at the origin and the ball at x
  // 3, z 20, k is -3, and -3 along heading -0.25 moves p to x 3.
  const float k = kLateralShare * ((a[0] - p[0]) * (ball[2] - p[2]) - (a[2] - p[2]) * (ball[0] - p[0]));
  PointAtDistance(p, k, direction_ - 0.25f, p);
  if (delay_ > 0) PointAtDistance(p, static_cast<float>(delay_) * speed, direction_, p);

  float d0 = 35.0f;
  int32_t bonus = 8;
  if (speed > 8.0f) {
    d0 = 100.0f;
  } else if (!slowStraight_) {
    // Ramps from exit speed 5 to 7: at 6, f is 0.5 and the distance is 50, or 90 for a high ball.
    float f = (speed - 5.0f) * 0.5f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    d0 = high ? 80.0f + 20.0f * f : 40.0f + 20.0f * f;
    bonus = high ? 8 : 5;
  }

  bool reserve = false;
  float lift = 0.0f;
  if (!passOn_) {
    const float ballSpeed = Vector3Length(velocity);
    float extra;
    if (ballSpeed <= FAST_BALL || (flags & DRIVEN_FLAGS) == 0) {
      // A ball low now but due to bounce higher is judged by the bounce. The random draw is made
      // only above the height limit, so the number of draws varies with the path.
      const float h = ball[1] > bounce ? ball[1] : bounce;
      if (h > SAFE_HEIGHT && Random01() < s.gradedTuning("TRAP_FAIL_RATE", grade_)) {
        extra = FUMBLE_DISTANCE;
        fumbled_ = true;
        // Turned before the target is laid, so the target follows; a random value of 0.75 gives
        // half of a twelfth, 15 degrees.
        direction_ = WrapTurn(direction_ + (2.0f * Random01() - 1.0f) * FUMBLE_TURN);
      } else {
        extra = s.gradedTuning("TRAP_DIST", grade_);
        reserve = true;
      }
    } else {
      extra = d0 > FUMBLE_DISTANCE ? d0 : FUMBLE_DISTANCE;
    }
    PointAtDistance(p, d0 + extra, direction_, target_);
    ticks_ = static_cast<int32_t>(frames) + bonus;
  } else {
    float distance = 0.0f;
    int32_t ticks = 0;
    s.solvePassOn(player_, frames, direction_, &distance, &lift, &ticks);
    PointAtDistance(ball, distance, direction_, target_);
    ticks_ = ticks;
  }
  // A target behind the contact point (the ball's line crossed it) is not
  // played through the player: the ball is laid just ahead.
  if (std::fabs(WrapTurn(HeadingBetween(p, target_) - direction_)) > 0.25f) PointAtDistance(p, kBlockedStep, direction_, target_);
  if (IsLiftedPassOn(sequence_)) {
    float at[3];
    s.playerPosition(player_, at);
    // Replaces the target and ticks chosen above: if p is 30 from the player, the target lies 30
    // beyond p.
    PointAtDistance(p, Planar(at, p), direction_, target_);
    target_[1] = LIFT_HEIGHT;
    lift = LIFT_HEIGHT;
    ticks_ = kLiftTicks;
  }
  // Comes last so that the reservation gets the final target; a fumble, a fast driven ball and a
  // pass-on reserve nothing.
  if (reserve) s.reserveTouch(player_, s.now() + ticks_, target_);
  return lift;
}

// Not const because it latches: near_ is not cleared again, so the answer stays true after the
// contact, when the count itself is out of range.
bool AnimationControllerType5::IsContactNear() {
  if (near_) return true;
  if (framesToContact_ >= 0.0f && framesToContact_ < kNearFrames && !slowStraight_) near_ = true;
  return near_;
}

bool AnimationControllerType5::IsReleasable() const {
  const auto t = static_cast<int32_t>(inner_->GetTime());
  return t <= kReleaseEarly || t >= releaseLimit_;
}

bool AnimationControllerType5::IsLinedUp() const {
  if (!g_services || !passOn_) return true;
  float ball[3], velocity[3], bounce = 0.0f;
  uint32_t flags = 0;
  g_services->ball(ball, velocity, &flags, &bounce);
  if (Length2D(velocity[0], velocity[2]) < kLinedUpSpeed) return true;
  const float zero[3] = {0, 0, 0};
  const float ballHeading = HeadingBetween(zero, velocity);
  float q[3], at[3];
  PointAtDistance(ball, kLinedUpReach, ballHeading, q);
  g_services->playerPosition(player_, at);
  // The player has to stand in a narrow wedge that opens from q back towards the ball. With the
  // ball at the origin moving along +z, q is at z 63; a player at x 5, z 20 is 6.6 degrees off and
  // passes, one at x 10 is 13.1 off and fails.
  return std::fabs(WrapTurn(HeadingBetween(q, at) - WrapTurn(ballHeading + 0.5f))) <= kLinedUpTurn;
}

void AnimationControllerType5::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  inner_->Evaluate(pose, partCaches, flags);
}

void AnimationControllerType5::SetPosition(const float* at) {
  AnimationController::SetPosition(at);
  // Passed on because Update copies the inner position back and would undo a change made here
  // alone; SetHeading does the same for the heading.
  inner_->SetPosition(at);
}

void AnimationControllerType5::SetHeading(float h) {
  heading = h;
  inner_->SetHeading(h);
}

}  // namespace Animation::Bank
