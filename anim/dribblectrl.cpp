/*
 * Moves a dribbling player and plays his animation, alternating between a looping run and single
 * touches on the ball. While runNode_ is set, Update moves the body itself through Run, which
 * plans the next touch and, once one is accepted, hands over to StartTouch; the touch node then
 * carries the body until EndTouch starts a new run. Contact strikes the ball when timeToContact_
 * runs out, at the target PlanKick works out from the motion still to come. Both nodes play under
 * the cross-fade root_, and answers about the ball and the match come through g_services, without
 * which nothing is planned.
 */
#include "anim/dribblectrl.h"

#include <algorithm>
#include <cmath>

#include "anim/angle.h"
#include "anim/branchctrl.h"
#include "anim/crossfade.h"
#include "anim/heightset.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "platform/math.h"

namespace Animation::Bank {

// Create builds the controller in place inside a pool block, so a larger object would write past
// the end of that block.
static_assert(sizeof(AnimationControllerType4) <= ANIMPOOL_BLOCKBYTES, "the dribble controller outgrows its pool block");

namespace {

constexpr float kNever = AnimationControllerType4::NONE_PLANNED;
constexpr float kSpeedSmoothing = 0.1f;
constexpr float kRunTurn = 0.04f;           // the run's travel turns at most this a frame
constexpr float kBallStill = 0.5f;          // below it the run heads for the ball, not along it
constexpr float kChaseGap = 30.0f;          // a ball this far past the braking distance is chased
constexpr float kChaseSpeed = 5.0f;
// 2.5 degrees a frame: a facing an eighth of a turn off the travel heading needs 18 such steps to
// come back to it.
constexpr float kFacingReturn = 1.0f / 144.0f;
constexpr float kTargetTurnSlack = 0.013888889f;  // 1/72 turn
constexpr float kTargetSpeedSlack = 0.1f;
// The receiving circle: a player within kReceiveNear of the ball aims at it
// and turns at most 1/12 round it; further out he aims at the point on the
// ball's line from which a 32-wide circle meets it at 20 degrees, 1/36.
constexpr float kReceiveNear = 32.0f;
// A ball farther than this at its contact from where the touch was planned
// to meet it has gone.
constexpr float kMissSlack = 32.0f;
constexpr float kReceiveNearLimit = 1.0f / 12.0f;
constexpr float kReceiveFarLimit = 1.0f / 36.0f;
constexpr float kHoldFrames = 4.0f;
constexpr float kPressHeight = 16.0f;
constexpr float kJogToSprintTurn = 0.0625f;
constexpr float kJogToSprintSpeed = 8.0f;
constexpr float kHalfTurnTarget = 1.0f / 3.0f;
constexpr float kCappedSpeed = 7.0f;
constexpr float kArmedTurnLimit = 0.125f;
constexpr float kGroundHeight = 8.0f;
constexpr float kUnanimatedTurn = 0.0625f;
constexpr float kTwinPhase = 0.125f;
constexpr int kScheduleTicks = 100;
constexpr float kScheduleStop = 0.04f;
constexpr float kScheduleReach = 110.0f;
constexpr float kApproachSlack = 3.0f;
constexpr float kApproachTop = 10.0f;
constexpr float kApproachCone = 0.097222224f;  // 35 degrees
constexpr float kApproachSlower = -4.0f;
constexpr float kTrapHeight = 8.0f;
constexpr float kTrapTurnClamp = 0.375f;
constexpr float kTrapStraight = 1.0f / 12.0f;
constexpr float kTrapHighTouch = 16.0f;
constexpr float kSlowTrapSpeed = 5.0f;
constexpr float kFinishedTurn = 0.18611112f;
constexpr float kFinishedHeight = 32.0f;
constexpr float kLiftHeight = 96.0f;
constexpr int kLiftTicks = 10;
constexpr int kLiftGroup = 5;
constexpr int kContactType = 30;
constexpr int kRunBlendFrames = 6;
constexpr int kRestartBlendFrames = 8;

// Only the pointer is kept, so the table must outlive its use here. Update returns early while it
// is null, and the planning and contact methods it calls rely on that and use the pointer
// unchecked.
const DribbleServices* g_services = nullptr;

float Planar(const float* a, const float* b) { return Length2D(b[0] - a[0], b[2] - a[2]); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Converting a float outside the int range is undefined in C++, hence the two limits. The tests
// are written negated so that a NaN, which fails both comparisons, leaves at the first one.
int Trunc(float v) {
  if (!(v > -2147483520.0f)) return -2147483647;
  if (!(v < 2147483520.0f)) return 2147483647;
  return static_cast<int>(v);
}

// The reach radius of the touch by speed band: 25, 25, 30.
float ReachForBand(int band) { return band == 2 ? 30.0f : 25.0f; }

const DirectionBlendSet* NamedSet(int set) { return AsDirectionSet(GetDribbleTables().sets[set]); }

const SequenceRequest* AsSequenceRequest(const SequenceRequestBase* r) {
  return r && r->GetType() == SEQREQUEST_SEQUENCE ? static_cast<const SequenceRequest*>(r) : nullptr;
}

const ClipSequence* AsClip(const Sequence* s) {
  return s && s->GetKind() == KIND_CLIP ? static_cast<const ClipSequence*>(s) : nullptr;
}

// A lift: the touch flicks the ball up (the match's group 5 with the
// special flag).
bool IsLift(const Sequence* s) { return s && s->GetGroupCode() == kLiftGroup && (s->flags & SEQFLAG_SPECIAL) != 0; }

// Clearing the lowest set bit each round makes the loop run once per set bit: 0x41 takes two
// rounds.
int BitCount(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

}  // namespace

// The frame's view the planning reads.
struct AnimationControllerType4::Situation {
  float ball[3];
  float dBall;
  // The signed turn from the travel heading to the target heading. The sector is its octant, but
  // Run may set the sector to 0 while a pad's wish settles, and tgt keeps the real turn even then.
  float tgt;
  int sector;
  int band;
  float reach;
  // True when one more frame of running brings him nearer the ball. The touch without animation
  // needs it, so a ball that has just been pushed and is drawing away is not struck again at once.
  bool closing;
};

void SetDribbleServices(const DribbleServices* services) { g_services = services; }

AnimationControllerType4::AnimationControllerType4(CrossFadeController* root, float speed, float targetSpeed,
                                                   float phase, DribbleContactCallback onContact,
                                                   DribbleTouchCallback onTouch, void* owner,
                                                   const SequenceBank* bank, const void* evaluatorContext)
    : root_(root),
      onContact_(onContact),
      onTouch_(onTouch),
      owner_(owner),
      wantedSpeedBand_(Animation::SpeedBand(speed)),
      speed_(speed),
      phase_(phase),
      smoothedSpeed_(speed),
      targetSpeed_(targetSpeed),
      sprinting_(targetSpeed >= SPRINT_SPEED),
      bank_(bank),
      evaluatorContext_(evaluatorContext) {
  // The controller's own hold on the root, given back in the destructor.
  AddRef(root_);
}

AnimationControllerType4* AnimationControllerType4::Create(void* block, float speed, float targetSpeed, float phase,
                                                           DribbleContactCallback onContact,
                                                           DribbleTouchCallback onTouch, void* owner,
                                                           const SequenceBank* bank, const void* evaluatorContext) {
  // The block belongs to this call from here on: when the root cannot be made, it goes back to the
  // pool before null is returned.
  if (!block) return nullptr;
  SequenceInstancePool& pool = SequenceInstancePool::Instance();
  CrossFadeController* root = CrossFadeController::Create(pool.Alloc(ANIMCTRL_UNTYPED));
  if (!root) {
    pool.Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType4(root, speed, targetSpeed, phase, onContact, onTouch, owner, bank,
                                                 evaluatorContext);
  SequenceInstancePool::SetType(block, ANIMCTRL_RECEIVE);
  // The set has to be chosen before PlayRun, which plays blendSet_ and fails without one. The
  // result is not needed here, since that failure is handled below.
  c->ChooseSet();
  c->minimumWantedSpeed_ = targetSpeed;
  if (!c->PlayRun(0.0f, kRunBlendFrames)) {
    // Without a set or a block for the run there is nothing to play: the
    // destructor gives the root back, the release the block.
    AddRef(c);
    Release(c);
    return nullptr;
  }
  c->SetOwnerFlags(false, false);
  return c;
}

AnimationControllerType4* AnimationControllerType4::Make(float speed, float targetSpeed, float phase,
                                                         DribbleContactCallback onContact,
                                                         DribbleTouchCallback onTouch, void* owner,
                                                         const SequenceBank* bank, const void* evaluatorContext) {
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), speed, targetSpeed, phase, onContact,
                onTouch, owner, bank, evaluatorContext);
}

AnimationControllerType4::~AnimationControllerType4() {
  Release(runNode_);
  Release(touchNode_);
  Release(root_);
}

void AnimationControllerType4::SetOwnerFlags(bool touchPlanned, bool other) {
  if (g_services) g_services->setOwnerFlags(owner_, touchPlanned, other);
}

const DribbleContact& AnimationControllerType4::Named(int touch) const { return GetDribbleTables().named[touch]; }

// ---- operations ------------------------------------------------------------

void AnimationControllerType4::SetTargetSpeed(float speed, bool sprint) {
  // The new speed is stored even when the change is too small to replan: going from 5.0 to 5.08
  // takes effect in the next Run but leaves the scheduled touch as it is.
  if (std::fabs(speed - targetSpeed_) > kTargetSpeedSlack) replan_ = true;
  targetSpeed_ = speed;
  sprinting_ = sprint;
}

void AnimationControllerType4::SetTargetHeading(float h) {
  // Unlike a small speed change, a heading within 5 degrees of the present target is not stored,
  // so a slow drift adds up against the last accepted heading until it passes the slack. The wrap
  // keeps this right across the seam: 0.495 and -0.5 are 0.005 apart.
  if (std::fabs(WrapTurn(targetHeading_ - h)) < kTargetTurnSlack) return;
  targetHeading_ = h;
  replan_ = true;
}

// Gives the sooner of the two planned meetings first: with frames 12 and 7 in the slots, slot 1
// leads, and a tie goes to slot 0. Frames count from now, since Update lowers them each tick, and
// the result is false once the sooner one has passed. Each output pointer may be null.
bool AnimationControllerType4::GetNextTouch(int* frame, float* position, int* otherFrame,
                                            float* otherPosition) const {
  const int first = interceptionFrame_[1] < interceptionFrame_[0] ? 1 : 0;
  const int second = 1 - first;
  if (frame) *frame = interceptionFrame_[first];
  if (otherFrame) *otherFrame = interceptionFrame_[second];
  for (int i = 0; i < 3; ++i) {
    if (position) position[i] = interceptionPosition_[first][i];
    if (otherPosition) otherPosition[i] = interceptionPosition_[second][i];
  }
  return interceptionFrame_[first] >= 0;
}

// Distance and speed after t frames of changing speed_ towards v at constant acceleration_; true
// while v is not yet reached. From speed 4 towards 6 at 0.5 a frame, v is reached after 4 frames
// and 20 units, so t = 10 gives 20 + 6 * 6 = 56 units at speed 6, and t = 2 gives 9 units at speed
// 5. It divides by acceleration_, which must be positive.
bool AnimationControllerType4::SpeedChange(float t, float v, float* distance, float* endSpeed) const {
  const float a = v < speed_ ? -acceleration_ : acceleration_;
  const float reach = (v - speed_) / a;
  if (t >= reach) {
    *distance = reach * (speed_ + a * reach / 2.0f) + v * (t - reach);
    *endSpeed = v;
    return false;
  }
  *distance = t * (speed_ + a * t / 2.0f);
  *endSpeed = speed_ + a * t;
  return true;
}

// The returned pointer and *out share one added reference, so the caller releases it once, not
// twice.
AnimationController* AnimationControllerType4::GetActiveNode(AnimationController** out) const {
  AnimationController* c = runNode_ ? static_cast<AnimationController*>(runNode_) : touchNode_;
  AddRef(c);
  if (out) *out = c;
  return c;
}

// Tells the owner whether the touch may be left. The hold frame set by StartTouch for a half turn
// comes first; after that a variant touch past time 3 counts as finished only for a turn under 67
// degrees with maxOfPair() below 32, and not at all without services.
bool AnimationControllerType4::IsTouchFinished() const {
  if (frameCounter_ <= turnHoldFrame_) return false;
  if (touchNode_ && touchNode_->GetType() == ANIMCTRL_VARIANT && touchNode_->GetTime() > 3.0f)
    return chosenTouch_ && std::fabs(chosenTouch_->turn) < kFinishedTurn && g_services &&
           g_services->maxOfPair() < kFinishedHeight;
  return true;
}

// During a touch there is no run to restart, so just the flag and the opponent are stored, and
// EndTouch picks the set later. Naming another opponent while already jostling leaves the phase
// alone, because ChooseSet then reports no change.
void AnimationControllerType4::SetJostle(bool on, void* opponent) {
  const bool leaving = jostling_ && !on;
  jostling_ = on;
  opponent_ = opponent;
  if (!runNode_) return;
  // Kept to undo the change if no run can be made. Phase and set must go back together, as the
  // phase has a different scale on the jostle set.
  const Sequence* was = blendSet_;
  const float phaseWas = phase_;
  if (!ChooseSet()) return;
  // The jostle set strides twice as long: half its phase is the same step.
  phase_ = leaving ? std::fmod(2.0f * phase_, 1.0f) : phase_ * 0.5f;
  if (!PlayRun(0.0f, kRestartBlendFrames)) {
    blendSet_ = was;
    phase_ = phaseWas;
    return;
  }
  if (!leaving && g_services) runNode_->SetHeading(g_services->headingToPlayer(owner_, opponent_));
  runNode_->SetTravelHeading(heading);
  Release(touchNode_);
  touchNode_ = nullptr;
  replan_ = true;
}

// Hands the current movement to the caller with one reference added. In the middle of a fade to a
// run, the fade is cut short and the root itself is handed over; otherwise the caller gets a
// separate copy of the root's current node, or null for a kind CloneNode does not copy.
AnimationController* AnimationControllerType4::HandOverMovement(AnimationController** out, float phase, float speed,
                                                               float turnOffset) {
  AnimationController* made = nullptr;
  AnimationController* incoming = root_->Current();
  if (root_->GetBlendRemaining() > 0.0f && incoming && incoming->GetType() == ANIMCTRL_PLAYSEQUENCE) {
    const DirectionBlendSet* set = static_cast<PlaySequenceController*>(incoming)->GetBlendSet();
    if (PlaySequenceController* next = PlaySequenceController::Make(set, turnOffset, speed, phase)) {
      // A blend of 0 brings it in at once: the fade is over.
      root_->Play(next, heading, 0.0f, 0);
      next->SetHeading(heading);
      next->SetTravelHeading(heading);
    }
    made = root_;
    AddRef(made);
  } else {
    CloneNode(&made, incoming);
    if (made) made->SetPosition(root_->position);
  }
  if (out) *out = made;
  return made;
}

// ---- the controller's slots ------------------------------------------------

void AnimationControllerType4::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  root_->Evaluate(pose, partCaches, flags);
}

void AnimationControllerType4::Start(const float* at, float startHeading) {
  for (int i = 0; i < 3; ++i) position[i] = at[i];
  heading = startHeading;
  root_->SetHeading(startHeading);
  // The run is given the travel heading as well, because Run would otherwise not set it until the
  // next update.
  if (runNode_) runNode_->SetTravelHeading(startHeading);
  root_->SetPosition(at);
}

const Sequence* AnimationControllerType4::GetSequence() const { return root_->GetSequence(); }
float AnimationControllerType4::GetSpeed() const { return root_->GetSpeed(); }
float AnimationControllerType4::GetTravelHeading() const { return root_->GetTravelHeading(); }
// Undoes the halving done by SetJostle, so callers and the touch choice see the phase of an
// ordinary stride: a stored 0.3 or 0.8 reads as 0.6 while jostling.
float AnimationControllerType4::GetPhase() const { return jostling_ ? std::fmod(2.0f * phase_, 1.0f) : phase_; }
float AnimationControllerType4::GetTime() const { return root_->GetTime(); }
bool AnimationControllerType4::GetSequenceId(uint32_t* out) const { return root_->GetSequenceId(out); }

void AnimationControllerType4::SetPosition(const float* at) {
  root_->SetPosition(at);
  AnimationController::SetPosition(at);
}

void AnimationControllerType4::WriteState(uint8_t** cursor, uint32_t* bytes) { root_->WriteState(cursor, bytes); }

bool AnimationControllerType4::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return root_->IsFromBank(bank);
}

// ---- the run ---------------------------------------------------------------

bool AnimationControllerType4::ChooseSet() {
  // Jostling outranks the pre-shot sets, and those outrank the choice by speed. Walking starts
  // below 0.5 and ends above 1.5, so a player at speed 1.0 stays on the set he has and does not
  // flicker between two. The result is true only when blendSet_ changed, which tells the caller to
  // start a new run.
  const Sequence* walk = GetDribbleTables().sets[SET_PLAYER_WALK];
  int wanted;
  if (jostling_)
    wanted = SET_DRIBBLE_JOSTLE;
  else if (preShotWeight_ > 0.8f)
    wanted = preShotRight_ ? SET_PRESHOT_ANTICIPATION_R : SET_PRESHOT_ANTICIPATION_L;
  else if (!blendSet_ || blendSet_ != walk)
    wanted = speed_ < 0.5f ? SET_PLAYER_WALK : SET_DRIBBLE_MOVEGROUP;
  else
    wanted = speed_ > 1.5f ? SET_DRIBBLE_MOVEGROUP : SET_PLAYER_WALK;
  // A bank without the set keeps the run on the one it plays (the move
  // group when it has none yet).
  const Sequence* set = NamedSet(wanted);
  if (!set && !blendSet_) set = NamedSet(SET_DRIBBLE_MOVEGROUP);
  if (!set || set == blendSet_) return false;
  blendSet_ = set;
  return true;
}

bool AnimationControllerType4::PlayRun(float turnOffset, float blendFrames) {
  const DirectionBlendSet* set = AsDirectionSet(blendSet_);
  if (!set) return false;
  // The new run is made before the old one is released, so a failure leaves runNode_ and what the
  // root plays untouched.
  DrivenPlaySequenceController* run = DrivenPlaySequenceController::Create(
      SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), set, turnOffset, speed_, phase_);
  if (!run) return false;
  AddRef(run);
  Release(runNode_);
  runNode_ = run;
  root_->Play(run, heading, blendFrames, 0);
  return true;
}

void AnimationControllerType4::RestartRun() {
  if (!runNode_) return;
  // If the run cannot be made, the old set has to be put back: ChooseSet would otherwise find the
  // new set already in place, report no change, and the switch would not be tried again.
  const Sequence* was = blendSet_;
  if (!ChooseSet()) return;
  if (!PlayRun(0.0f, kRestartBlendFrames)) {
    blendSet_ = was;
    return;
  }
  Release(touchNode_);
  touchNode_ = nullptr;
  replan_ = true;
}

float AnimationControllerType4::BallGroundSpeed(float* velocity) const {
  // Fills the caller's vector with the full velocity but returns its length on the ground plane,
  // so a ball bouncing on the spot counts as still.
  g_services->ballVelocity(velocity);
  return Length2D(velocity[0], velocity[2]);
}

// The counters move first, so what follows sees this frame's values. Then the frame belongs either
// to the touch node, whose root gives position and heading, or to Run, which computes them and
// drives the node.
void AnimationControllerType4::Update(float dt) {
  ++frameCounter_;
  --planningDelay_;
  --interceptionFrame_[0];
  --interceptionFrame_[1];
  // The marker for no planned touch is compared exactly elsewhere, so it must not be counted down.
  if (timeToContact_ != kNever) timeToContact_ -= 1.0f;
  ++framesSinceContact_;

  if (!g_services) {
    // Without the match's answers the controller only plays what it has.
    root_->Update(dt);
    return;
  }
  // With less than this step left, the touch gives way before the branches below, so the same
  // update goes on into Run. If no run could be made, runNode_ stays null and the touch plays on.
  if (touchNode_ && touchNode_->GetTimeRemaining() < dt) EndTouch(dt);
  if (!runNode_ && touchNode_) {
    if (touchNode_->GetType() == ANIMCTRL_BRANCH)
      static_cast<AnimationControllerType8*>(touchNode_)->SetWantedHeading(targetHeading_);
    root_->Update(dt);
    for (int i = 0; i < 3; ++i) position[i] = root_->position[i];
    heading = root_->GetTravelHeading();
    facingOffset_ = 0.0f;
    // In the touch's last update the heading takes the turn its follow-up asks for, since EndTouch
    // starts the next movement from this heading.
    if (touchNode_->GetTimeRemaining() < dt) {
      const Sequence* s = touchNode_->GetSequence();
      if (const SequenceRequest* r = AsSequenceRequest(s ? s->GetFollowUpRequest() : nullptr))
        heading = WrapTurn(heading + r->TurnOffset());
    }
  } else if (runNode_) {
    Run(dt);
  }
  // Tested last so that a touch without animation, for which StartTouch sets the time to 0 during
  // Run, is struck in the same update.
  if (timeToContact_ <= 0.0f) Contact();
}

void AnimationControllerType4::EndTouch(float dt) {
  (void)dt;
  AnimationController* next = nullptr;
  // The follow-up is made only to be read: its phase, speed and facing seed the new run, and it is
  // released again below.
  touchNode_->MakeNext(&next);
  const Sequence* was = blendSet_;
  // The result is ignored because a new run is needed even on the same set: the touch released the
  // old one.
  ChooseSet();
  float facing = facingOffset_;
  if (next) {
    next->Start(position, heading);
    phase_ = next->GetPhase();
    speed_ = smoothedSpeed_ = next->GetSpeed();
    facing = WrapTurn(next->GetHeading() - next->GetTravelHeading());
  }
  Release(next);
  // Read from the touch before it is released further down.
  const float blend = touchNode_->GetBlendOutFrames();
  if (!PlayRun(facing, blend)) {
    // No block for the run: the touch plays on until one is free.
    blendSet_ = was;
    return;
  }
  facingOffset_ = facing;
  Release(touchNode_);
  touchNode_ = nullptr;
  framesSinceReplan_ = 0;
  replan_ = true;
  SetOwnerFlags(false, false);
}

// The order matters: speed and position come first, then the schedule and the plan, which measure
// from the new position, then the run node is given the results and the root is advanced.
void AnimationControllerType4::Run(float dt) {
  const DribbleServices& s = *g_services;
  Situation now{};
  s.predictBall(0, now.ball);
  float want = minimumWantedSpeed_;
  float velocity[3];
  const float ground = BallGroundSpeed(velocity);
  if (touchCount_ > 0) {
    // The braking distance is what he would cover while slowing to a stop. At speed 6 and
    // acceleration 0.5 that is 36 units, so after his first contact he chases a ball more than 66
    // away.
    float braking = 0.0f, end = 0.0f;
    SpeedChange(speed_ / acceleration_, 0.0f, &braking, &end);
    if (Planar(position, now.ball) - braking > kChaseGap) want = std::fmax(want, ground > 1.0f ? kChaseSpeed : ground);
  }
  want = std::fmax(want, targetSpeed_);
  const float step = Clamp(want - speed_, -acceleration_, acceleration_);
  // The mean of the old and new speed is the distance covered in the frame: from 4 to 4.5 he moves
  // 4.25.
  const float mid = speed_ + step / 2.0f;
  speed_ += step;
  // The body moves at speed_, while the animation follows this smoothed value, which closes a
  // tenth of the gap each frame, so short changes of pace do not jerk the stride.
  smoothedSpeed_ += (speed_ - smoothedSpeed_) * kSpeedSmoothing;
  phase_ = WrapPhase(phase_ + AsDirectionSet(blendSet_)->CycleRate(0.0f, smoothedSpeed_));

  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  const float bh = ground < kBallStill ? HeadingBetween(position, now.ball) : HeadingBetween(kZero, velocity);
  heading = WrapTurn(heading + Clamp(WrapTurn(bh - heading), -kRunTurn, kRunTurn));
  PointAtDistance(position, mid, heading, position);

  if (s.receiveState(owner_)) {
    // Circling onto the ball's line: the player stays on a circle about the
    // aim and slides round it towards the line behind the ball.
    const float h = WrapTurn(bh + 0.5f);
    // About 63 units: 32 * 0.342 / 0.174.
    const float ahead = kReceiveNear * MATH_sinrev(20.0f / 360.0f) / MATH_sinrev(10.0f / 360.0f);
    float aim[3];
    float limit = kReceiveFarLimit;
    if (Planar(position, now.ball) < kReceiveNear) {
      for (int i = 0; i < 3; ++i) aim[i] = now.ball[i];
      limit = kReceiveNearLimit;
    } else {
      PointAtDistance(now.ball, ahead, bh, aim);
    }
    const float d = Planar(position, aim);
    if (d > 0.0f) {
      // The signed angle round the aim from the line behind the ball to the player; 0 puts him on
      // the line. The cases below pick a new angle r, and he is set down there at the same
      // distance d.
      const float t = WrapTurn(HeadingBetween(aim, position) - h);
      float r;
      if (std::fabs(t) > limit && ground < kBallStill) {
        // A ball at rest has no line of its own: the one he is held to runs
        // from the ball through where he stood, so t is only his own run
        // round it this update, and the limit caps it. Brought back by the
        // limit instead, a receiver beside a still ball, inside the circle
        // his run turns on, was set back about as far as he ran round it:
        // he circled beside it, never closing on it, for the rest of the
        // match.
        r = Clamp(t, -limit, limit);
      } else if (std::fabs(t) > limit) {
        // Far off the line he comes round by the limit an update: placed at
        // the limit at once, a receiver beside or ahead of the ball jumped
        // up to half a circle round it in one frame.
        r = t - Clamp(t, -limit, limit);
      } else {
        // Half a unit of arc expressed in turns: at d = 32 the circle is about 201 units round, so
        // he slides at most 0.0025 turn, and lands exactly on the line when he is nearer than
        // that.
        const float slide = 0.5f / (6.2831855f * d);
        r = t - Clamp(t, -slide, slide);
      }
      // His own height is put back, since the aim may carry the height of a ball in the air.
      const float y = position[1];
      PointAtDistance(aim, d, r + h, position);
      position[1] = y;
    }
  }

  ++framesSinceReplan_;
  facingOffset_ = MoveTowards(facingOffset_, 0.0f, kFacingReturn);
  // A count below zero means that meeting has passed, so both slots are worked out again from
  // where he is now.
  if (replan_ || interceptionFrame_[0] < 0 || interceptionFrame_[1] < 0) ScheduleTouch();
  RestartRun();

  now.dBall = Planar(position, now.ball);
  now.tgt = WrapTurn(targetHeading_ - heading);
  now.sector = PhaseToOctant(now.tgt);
  now.band = Animation::SpeedBand(speed_);
  if (s.humanControlled(owner_)) {
    // A pad's wish must hold a few frames before it turns the dribble.
    if (frameCounter_ < turnHoldUntil_) {
      if (std::fabs(now.tgt - lastWantedTurn_) > kTargetTurnSlack) now.sector = 0;
    } else if (framesSinceReplan_ > kHoldFrames && now.sector != 0) {
      turnHoldUntil_ = frameCounter_ + static_cast<int>(kHoldFrames);
      now.sector = 0;
    }
    lastWantedTurn_ = now.tgt;
  }
  wantedSpeedBand_ = Animation::SpeedBand(targetSpeed_);
  // Sprint touches are kept for a sprinting or jostling player; a high target speed alone plans in
  // the middle band.
  if (wantedSpeedBand_ == 2 && !jostling_ && !sprinting_) wantedSpeedBand_ = 1;
  now.reach = ReachForBand(now.band);
  float ahead[3], ballNext[3];
  PointAtDistance(position, speed_, heading, ahead);
  s.predictBall(1, ballNext);
  now.closing = Planar(ahead, ballNext) < now.dBall;

  bool accepted = false;
  // One touch is planned at a time: Contact clears the pending one, and PlanKick sets the delay
  // before the next.
  if (timeToContact_ == kNever && planningDelay_ <= 0) accepted = PlanTouch(now);

  if (jostling_) {
    runNode_->SetHeading(s.headingToPlayer(owner_, opponent_));
    SetOwnerFlags(false, false);
  } else {
    runNode_->SetHeading(facingOffset_ + heading);
  }
  runNode_->SetPosition(position);
  runNode_->SetTravelHeading(heading);
  runNode_->SetSpeed(smoothedSpeed_);
  runNode_->SetPhase(phase_);
  root_->Update(dt);
  // Left to the end because StartTouch releases runNode_, which the lines above still use.
  if (accepted) StartTouch();
}

void AnimationControllerType4::Contact() {
  const DribbleServices& s = *g_services;
  if (chosenTouch_) {
    // The foot strikes only a ball that is still about where the touch was
    // planned to meet it: one that another player has played or a body has
    // knocked away since is not kicked from afar. The touch plays on and
    // the next one is planned from where the ball now is. (A touch without
    // animation strikes in the update that plans it.)
    float ball[3];
    s.predictBall(0, ball);
    if (Planar(interceptionPosition_[0], ball) > kMissSlack) {
      timeToContact_ = kNever;
      replan_ = true;
      return;
    }
  }
  // Must come before the contact time is cleared, since it predicts the ball and the motion left
  // from that time.
  PlanKick();
  timeToContact_ = kNever;
  if (!placeBall_) {
    s.resolveTouch(owner_);
    if (s.lastKickKind() & 2) s.takePossession(owner_);
    float ball[3];
    s.predictBall(0, ball);
    const Sequence* touch = chosenTouch_ ? chosenTouch_->sequence : nullptr;
    // The kick call depends on the touch and the ball: a lift has its own, a ball up to 8 high is
    // played along to the target, and a higher one is sent to arrive there in the given ticks.
    if (IsLift(touch))
      s.kick(owner_, kickTarget_, kickTick_);
    else if (ball[1] <= kGroundHeight)
      s.kickToTarget(owner_, kickTarget_, kickTick_);
    else
      s.sendToPointInTicks(owner_, -1.0f, kickTarget_, kickTick_);
  } else {
    float ball[3];
    s.predictBall(0, ball);
    const float at[3] = {ball[0], 0.0f, ball[2]};
    s.place(at);
  }
  s.setContactType(kContactType);
  if (onContact_) onContact_(this, owner_, kickTarget_, plannedHeading_, kickTick_, touchNode_);
  // Raised after PlanKick and the callback, which both run while a first contact still counts as
  // touch 0.
  ++touchCount_;
  framesSinceContact_ = 0;
  replan_ = true;
  placeBall_ = false;
}

// ---- planning --------------------------------------------------------------

bool AnimationControllerType4::PlanTouch(const Situation& now) {
  // Tries a touch that suits the wanted turn, then a trap, then the armed turn touch, then a touch
  // without animation. True with chosenTouch_ null means that last kind. Going straight on, it
  // skips the first two and just notes the next meeting.
  const DribbleServices& s = *g_services;
  chosenTouch_ = nullptr;
  bool accepted = false;
  float h = now.tgt;
  // A ball held high at middle pace gets a touch planned even when no turn is wanted.
  const bool press = now.band == 1 && s.maxOfPair() > kPressHeight;
  const bool jogToSprint =
      now.tgt < kJogToSprintTurn && speed_ < kJogToSprintSpeed && wantedSpeedBand_ == 2 && targetSpeed_ > 8.0f;
  if (now.sector == 0 && !press && !jogToSprint) {
    // Straight on: only where the next touch would fall is noted.
    const DribbleContact* r = ChooseTouch(speed_, 0.125f, GetPhase(), 0);
    float height = 0.0f;
    if (r && TestTouch(r, &height)) {
      // TestTouch refuses a record without a contact event, so the pointer can be used here.
      interceptionFrame_[1] = r->contact.contactEvent->time;
      s.predictBall(interceptionFrame_[1], interceptionPosition_[1]);
    }
  } else {
    plannedSector_ = now.sector;
    if (wantedSpeedBand_ != 2) wantedSpeedBand_ = 1;
    float sl = speed_;
    // This limits the speed used to look up a touch, not his run: at 9 without a sprint he is
    // matched against touches for 7.
    if (!sprinting_ && now.sector != 4 && speed_ >= kCappedSpeed) sl = kCappedSpeed;
    const DribbleContact* candidate = nullptr;
    if (jogToSprint) {
      candidate = &Named(TOUCH_JOG_TO_SPRINT);
    } else if (wantedSpeedBand_ == 2 || (now.band == 2 && now.sector == 4)) {
      bool good = true;
      // The closer sprint turn needs a previous touch made at sprint speed; a first touch, or one
      // outside a sprint, passes without it.
      if (sprinting_ && touchCount_ > 0) good = lastTouch_ && Animation::SpeedBand(lastTouch_->speed) == 2;
      if (std::fabs(now.tgt) > kHalfTurnTarget)
        candidate = &Named(dribbleGrade_ >= 2 ? TOUCH_HALF_TURN_GOOD : TOUCH_HALF_TURN_BAD);
      else if (now.tgt <= 0.0f)
        candidate = &Named(good ? TOUCH_SPRINT_TURN_45R : TOUCH_FAR_SPRINT_TURN_45R);
      else
        candidate = &Named(good ? TOUCH_SPRINT_TURN_45L : TOUCH_FAR_SPRINT_TURN_45L);
    } else if (now.band == 2 && !sprinting_) {
      candidate = &Named(now.tgt <= 0.0f ? TOUCH_STRETCHED_TURN_45R : TOUCH_STRETCHED_TURN_45L);
    } else {
      // The turn is snapped to its octant first, so small differences in the wish lead to the same
      // record.
      h = OctantToHeading(plannedSector_);
      candidate = ChooseTouch(sl, h, GetPhase(), jostling_ ? 0x40u : 0u);
    }
    float height = 0.0f;
    if (!candidate || !TestTouch(candidate, &height)) {
      // Traps are for receiving: they are tried before the first contact, and only when he means
      // to move on.
      candidate = touchCount_ == 0 && targetSpeed_ > 1.0f ? ChooseTrap(sl, h, GetPhase()) : nullptr;
    }
    if (candidate) {
      chosenTouch_ = candidate;
      // The record's own turn replaces the wanted one, so the ball is played the way the animation
      // leads.
      h = candidate->turn;
      accepted = true;
    }
    plannedHeading_ = WrapTurn(h + heading);
  }
  // The last chances, for when nothing above was accepted or he runs straight on. Without
  // animation the ball turns by at most a sixteenth: a wish of 0.25 turn gives 0.0625.
  if (!accepted) {
    float height = 0.0f;
    if (turnTouchArmed_ && std::fabs(h) < kArmedTurnLimit && TestTouch(&turnTouch_, &height) &&
        height < kGroundHeight) {
      chosenTouch_ = &turnTouch_;
      accepted = true;
      plannedHeading_ = WrapTurn(turnTouch_.turn + heading);
      plannedSector_ = PhaseToOctant(turnTouch_.turn);
    } else if (now.dBall < now.reach && now.closing) {
      chosenTouch_ = nullptr;
      accepted = true;
      plannedHeading_ = WrapTurn(Clamp(h, -kUnanimatedTurn, kUnanimatedTurn) + heading);
      plannedSector_ = 0;
    }
  }
  return accepted;
}

// Replaces the run with the chosen touch. The node is made first and the run released only once it
// exists, so a failure here can fall back to a touch without animation while the run goes on.
void AnimationControllerType4::StartTouch() {
  const DribbleServices& s = *g_services;
  turnTouchArmed_ = false;
  if (!chosenTouch_) {
    timeToContact_ = 0.0f;  // touched in this very update
    return;
  }
  const DribbleContact& r = *chosenTouch_;
  const int frames = r.contact.contactEvent->time;
  float ball[3], p[3];
  s.predictBall(frames, ball);
  // Steps back from the ball, as it will lie at the contact frame, by the event's distance and
  // angle: p is where the body must start for the foot to meet it.
  PointAtDistance(ball, -static_cast<float>(r.contact.contactEvent->distance), r.contact.contactEvent->angle + heading,
                  p);

  AnimationController* node = nullptr;
  const Sequence* blend = nullptr;
  bool armTurn = false;
  if (r.contact.kind == CONTACT_VARIANT_GROUP) {
    const Sequence* set = r.contact.sequence;
    // The mirrored set is taken when his stride is more than an eighth of a cycle from the phase
    // the record starts in, so the touch begins on the fitting foot.
    if (r.contact.mirror && std::fabs(HalfTurnDifference(GetPhase(), r.contact.startPhase)) > kTwinPhase)
      set = r.contact.mirror;
    node = AnimationControllerType11::Make(set, ball[1], r.turn, 1.0f, 0.0f, false);
    blend = FindSequenceAlternative(set, ball[1], r.turn, nullptr);
  } else if (r.contact.kind == CONTACT_SINGLE) {
    const Sequence* seq = r.sequence ? r.sequence : r.contact.sequence;
    const ClipSequence* clip = AsClip(seq);
    // A sequence with a link can branch while it plays, so it gets the controller that Update
    // steers towards the target heading; others play as a plain clip in the variant nearest his
    // phase.
    if (clip && seq->GetNumLinks() > 0 && seq->GetLink(0) > 0) {
      node = AnimationControllerType8::Make(clip, bank_, evaluatorContext_);
      blend = seq;
    } else {
      blend = PickAlternativeByPhase(seq, GetPhase());
      if (const ClipSequence* b = AsClip(blend)) node = SequenceNodeController::Make(b, 1.0f, 0.0f, false);
    }
    armTurn = plannedSector_ == 4;
  }
  if (!node) {
    // The touch cannot be played (the pool is empty, no height member fits,
    // a kind that plays nothing): the ball is played without animation and
    // the run goes on.
    chosenTouch_ = nullptr;
    timeToContact_ = 0.0f;
    return;
  }
  // The reach counts from where the touch starts: the touch's own motion,
  // bent through its turn, carries the body from p to where the foot meets
  // the ball, so the slide is only the way from here to p. (Taking the reach
  // from the body at the contact and sliding it there less the touch's own
  // motion struck the ball a stride beyond the foot.)
  s.setMoveParameters(owner_, p[0] - position[0], p[2] - position[2], static_cast<float>(frames), 0);
  if (armTurn) {
    const Sequence* turn = Animation::SequenceBank::FindByName(TURN_TOUCH);
    turnTouch_ = DribbleContact{};
    // Armed only when the sequence was found, could be measured and has a contact event, so a
    // later touch can be tested against it.
    turnTouchArmed_ = turn && MeasureTouch(turn, &turnTouch_) && turnTouch_.contact.contactEvent;
    const ClipSequence* bc = AsClip(blend);
    const float duration = bc ? static_cast<float>(bc->GetDuration()) : static_cast<float>(blend->GetDuration());
    // IsTouchFinished answers false up to this frame: a 24-frame clip started at frame 200 holds
    // through 224.
    turnHoldFrame_ = Trunc(duration + static_cast<float>(frameCounter_));
  }

  AddRef(node);
  Release(touchNode_);
  touchNode_ = node;
  Release(runNode_);
  // A null run node is what tells Update that the touch now carries the body.
  runNode_ = nullptr;
  const FollowUpRecord* own = blend ? blend->GetOwnEntry() : nullptr;
  root_->Play(node, heading, own ? static_cast<float>(own->param1) : 0.0f, own ? own->param2 : 0);

  timeToContact_ = static_cast<float>(frames);
  // Both slots get the same meeting, as the touch is now fixed. Contact later compares the ball's
  // real place with slot 0.
  for (int k = 0; k < 2; ++k) {
    interceptionFrame_[k] = frames;
    for (int i = 0; i < 3; ++i) interceptionPosition_[k][i] = ball[i];
  }
  framesSinceReplan_ = 0;
  lastTouch_ = chosenTouch_;
  preShotWeight_ = 0.0f;
  if (onTouch_) onTouch_(this, owner_, frames, 0);
  // A fade still running at the contact would blur the foot's position, so it is cut to end by
  // then.
  if (s.bodyBlendRemaining(owner_) > static_cast<float>(frames))
    s.setBodyBlendTime(owner_, static_cast<float>(frames));
  // A touch without a sequence request to follow keeps the stride's phase.
  if (const SequenceRequest* request = AsSequenceRequest(blend ? blend->GetOwnEntryData() : nullptr))
    phase_ = request->Phase();
  SetOwnerFlags(true, false);
}

// Steps ball and player forward together, up to 100 ticks, to estimate the next meetings. Slot 0
// gets the tick where the ball comes within reach, or where the search ends; slot 1 gets the first
// tick at which a touch could already have been started.
void AnimationControllerType4::ScheduleTouch() {
  const DribbleServices& s = *g_services;
  replan_ = false;
  float previousGap = 0.0f;
  bool closing = false;
  interceptionFrame_[1] = -1;
  const float v = std::fmax(targetSpeed_, minimumWantedSpeed_);
  int last = 0;
  float b[3] = {0, 0, 0};
  for (int i = 0; i < kScheduleTicks; ++i) {
    last = i;
    s.predictBall(i, b);
    float covered = 0.0f, end = 0.0f;
    SpeedChange(static_cast<float>(i), v, &covered, &end);
    // He would have stopped by this tick, so looking further ahead gains nothing.
    if (end < kScheduleStop) break;
    const int band = Animation::SpeedBand(end);
    const float gap = Planar(b, position) - covered;
    // Once the gap has shrunk it counts as closing for good. A ball just pushed away is near but
    // leaving, and without this it would count as met at tick 0.
    if (gap < previousGap) closing = true;
    if (closing && gap < ReachForBand(band)) break;
    const int ticks = band == 2 ? 8 : 5;
    if (i >= ticks && interceptionFrame_[1] < 0) {
      float before = 0.0f, endBefore = 0.0f;
      // Looks back by the lead a touch needs, 8 ticks at sprint and 5 below it: for tick 12 at
      // middle pace, he must be within 110 of that ball position by tick 7.
      SpeedChange(static_cast<float>(i - ticks), v, &before, &endBefore);
      if (Planar(b, position) - before < kScheduleReach) {
        interceptionFrame_[1] = i;
        for (int k = 0; k < 3; ++k) interceptionPosition_[1][k] = b[k];
      }
    }
    previousGap = gap;
    last = i + 1;
  }
  // No tick left room for the lead, so both slots share the same meeting.
  if (interceptionFrame_[1] < 0) {
    interceptionFrame_[1] = last;
    for (int k = 0; k < 3; ++k) interceptionPosition_[1][k] = b[k];
  }
  interceptionFrame_[0] = last;
  for (int k = 0; k < 3; ++k) interceptionPosition_[0][k] = b[k];
}

// Decides whether a touch would meet the ball at a natural pace. It works out the velocity the
// body needs up to the contact frame and compares it with the touch's own travel and the present
// speed. The ball's height at contact is written even when the touch is refused for it.
bool AnimationControllerType4::TestTouch(const DribbleContact* record, float* height) const {
  // A record without a contact event has nothing to meet the ball with.
  const Animation::SequenceEvent* e = record->contact.contactEvent;
  if (!e) return false;
  const int frame = e->time;
  float b[3];
  g_services->predictBall(frame, b);
  *height = b[1];
  if (b[1] > record->contact.maxBallHeight || b[1] < record->contact.minBallHeight) return false;
  // The reach counts from where the touch starts: v is the slide a frame
  // that brings the body to that point by the contact frame, on top of the
  // touch's own approach, so it is the pace the body keeps through the
  // touch.
  float v[3];
  PointAtDistance(b, -static_cast<float>(e->distance), heading + e->angle, v);
  for (int i = 0; i < 3; ++i) v[i] -= position[i];
  Vector3DivideBy(v, static_cast<float>(frame));
  v[1] = 0.0f;
  PointAtDistance(v, record->contact.travelSpeed, heading + record->contact.travelDirection, v);
  const float sp = Vector3Length(v);
  static const float kZero[3] = {0.0f, 0.0f, 0.0f};
  const float dir = WrapTurn(HeadingBetween(kZero, v) - heading);
  const float e2 = sp - speed_;
  // The faster he runs, the less he may speed up for a touch. At speed 6 with a touch travelling
  // at 5, a needed pace of 7.5 passes, being 2.5 from the touch's and 1.5 above his; 8.5 fails on
  // both.
  const float tolerance = speed_ < 3.5f ? 3.0f : speed_ < 8.0f ? 2.0f : 1.0f;
  return std::fabs(sp - record->contact.travelSpeed) <= kApproachSlack && sp <= kApproachTop &&
         std::fabs(dir) <= kApproachCone && e2 >= kApproachSlower && e2 <= tolerance;
}

const DribbleContact* AnimationControllerType4::ChooseTouch(float speed, float turn, float phase,
                                                            uint32_t flags) const {
  (void)phase;
  // Picks in strict order: nearest turn, then nearest speed among those, then fewest differing
  // flag bits, with the earlier record winning a tie. An empty table gives null.
  const DribbleTables& t = GetDribbleTables();
  const float wanted = WrapTurn(turn);
  float bestTurn = 0.0f;
  for (int i = 0; i < t.touchCount; ++i) {
    const float d = std::fabs(WrapTurn(wanted - t.touches[i].turn));
    if (i == 0 || d < bestTurn) bestTurn = d;
  }
  float bestSpeed = 0.0f;
  bool any = false;
  for (int i = 0; i < t.touchCount; ++i) {
    // The exact comparison of floats works because the same expression is computed again on the
    // same values; both copies must change together.
    if (std::fabs(WrapTurn(wanted - t.touches[i].turn)) != bestTurn) continue;
    const float d = std::fabs(speed - t.touches[i].speed);
    if (!any || d < bestSpeed) bestSpeed = d;
    any = true;
  }
  const DribbleContact* best = nullptr;
  int bestBits = 0;
  for (int i = 0; i < t.touchCount; ++i) {
    const DribbleContact& r = t.touches[i];
    if (std::fabs(WrapTurn(wanted - r.turn)) != bestTurn || std::fabs(speed - r.speed) != bestSpeed) continue;
    // Counts bits the record lacks and bits it has beyond the request. While jostling the request
    // is 0x41, so a record with 0x41 scores 0 and one with 0x01 scores 1.
    const int bits = BitCount((r.sequence ? r.sequence->flags : 0u) ^ (flags | 1u));
    if (!best || bits < bestBits) {
      best = &r;
      bestBits = bits;
    }
  }
  return best;
}

const DribbleContact* AnimationControllerType4::ChooseTrap(float speedLimit, float turn, float phase) {
  (void)phase;
  // Finds a trap for a ball off the ground, or null. The result points to trap_, so it holds until
  // the next trap overwrites it.
  const DribbleServices& s = *g_services;
  float ball[3];
  s.predictBall(0, ball);
  if (std::fmax(ball[1], s.maxOfPair()) < kTrapHeight) return nullptr;
  // Below control grade 3 he cannot turn further than 135 degrees with a trap.
  if (controlGrade_ < 3) turn = Clamp(turn, -kTrapTurnClamp, kTrapTurnClamp);
  static constexpr int kSlow[4] = {TOUCH_SLOW_FOOT_TRAP, TOUCH_FAST_FOOT_TRAP, TOUCH_SLOW_CLOSE_TRAP,
                                   TOUCH_FAST_CLOSE_TRAP};
  static constexpr int kFast[4] = {TOUCH_FAST_FOOT_TRAP, TOUCH_SLOW_FOOT_TRAP, TOUCH_FAST_CLOSE_TRAP,
                                   TOUCH_SLOW_CLOSE_TRAP};
  // The trap that suits his speed is tried before its counterpart, and both foot traps before the
  // close ones; the first to pass TestTouch wins.
  const int* order = speedLimit <= kSlowTrapSpeed ? kSlow : kFast;
  const DribbleContact* chosen = nullptr;
  float height = 0.0f;
  for (int i = 0; i < 4 && !chosen; ++i) {
    const DribbleContact& r = Named(order[i]);
    if (TestTouch(&r, &height)) chosen = &r;
  }
  if (!chosen) return nullptr;
  // A nearly straight trap, under 30 degrees, is worth playing only for a ball at 16 or higher,
  // with a first touch requested and no first-time kick.
  if (std::fabs(turn) < kTrapStraight &&
      (height < kTrapHighTouch || !s.firstTouchRequested(owner_) || s.firstTimeKick(owner_)))
    return nullptr;
  // The shared table stays as built: the trap is taken at this height and
  // turn in the controller's own copy.
  trap_ = *chosen;
  trap_.sequence = FindSequenceAlternative(chosen->contact.sequence, height, turn, nullptr);
  float phaseTurn = 0.0f;
  // The picked alternative may turn by its own amount, and the planned heading has to follow that.
  if (trap_.sequence && trap_.sequence->GetPhaseEvent(&phaseTurn)) trap_.turn = phaseTurn;
  return &trap_;
}

void AnimationControllerType4::RemainingMotion(float* distance, float* direction, float* frames) {
  *distance = *direction = *frames = 0.0f;
  // With no touch node, or one of a kind not handled below, the results stay zero and PlanKick
  // aims from where the body stands.
  if (!touchNode_) return;
  switch (touchNode_->GetType()) {
    case ANIMCTRL_SEQUENCENODE: {
      const Sequence* seq = touchNode_->GetSequence();
      const float length = static_cast<float>(AsClip(seq) ? AsClip(seq)->GetDuration() : seq->GetDuration());
      const float t = touchNode_->GetTime();
      Sequence::MotionBetween(seq, t, length, direction, distance);
      *frames = length - t;
      break;
    }
    case ANIMCTRL_BRANCH: {
      const auto* b = static_cast<const AnimationControllerType8*>(touchNode_);
      // The node now playing under the branch may differ from the one the touch began with, so its
      // sequence and clock are preferred.
      const AnimationController* playing = b->Root()->Current();
      const Sequence* seq = playing && playing->GetSequence() ? playing->GetSequence() : b->GetSequence();
      const float t = playing ? playing->GetTime() : b->GetTime();
      const float length = static_cast<float>(AsClip(seq) ? AsClip(seq)->GetDuration() : seq->GetDuration());
      Sequence::MotionBetween(seq, t, length, direction, distance);
      *frames = length - t;
      // A branch taken turns the touch: the ball goes where it now leads.
      float phaseTurn = 0.0f;
      if (seq->GetPhaseEvent(&phaseTurn)) plannedHeading_ = WrapTurn(b->Root()->PlayHeading() + phaseTurn);
      break;
    }
    case ANIMCTRL_VARIANT: {
      const auto* v = static_cast<const AnimationControllerType11*>(touchNode_);
      const float length = v->Length();
      v->Member()->MotionBetween(v->Key(), v->GetTime(), length, 0.0f, v->Mirrored(), distance, direction);
      *frames = length - v->GetTime();
      break;
    }
    default:
      break;
  }
}

// Works out where the ball goes, in how many ticks, how fast he must follow and when he may plan
// again. The aim is to lay the ball where he will be ready for his next touch.
void AnimationControllerType4::PlanKick() {
  const DribbleServices& s = *g_services;
  float b[3];
  // A contact time already at or below zero reads the ball as it is now.
  s.predictBall(std::max(0, Trunc(timeToContact_)), b);
  for (int i = 0; i < 3; ++i) ballAtContact_[i] = b[i];
  minimumWantedSpeed_ = 0.0f;
  reserved_ = kNever;
  reservedByte_ = 0;
  placeBall_ = false;
  if (!chosenTouch_) {
    float covered = 0.0f, end = 0.0f, extra;
    int ticks;
    if (wantedSpeedBand_ == 2) {
      planningDelay_ = 25;
      if (touchCount_ == 0) turnTouchArmed_ = false;
      SpeedChange(25.0f, 9.0f, &covered, &end);
      ticks = 8;
      extra = 105.0f;
      minimumWantedSpeed_ = targetSpeed_;
    } else {
      planningDelay_ = 20;
      // Running on at a steady 7, he covers 140 units in 20 frames, so the ball goes 200 ahead
      // plus the graded offset and is due in 20 + 5 = 25 ticks.
      SpeedChange(20.0f, 7.0f, &covered, &end);
      ticks = 5;
      extra = s.gradedTuning("DRIBBLE_OFFSET", dribbleGrade_) + 60.0f;
    }
    PointAtDistance(position, covered + extra, plannedHeading_, kickTarget_);
    kickTarget_[1] = 0.0f;
    kickTick_ = planningDelay_ + ticks;
    // The delay above served to compute the kick's ticks; there is no animation to wait for, so
    // planning is free again as soon as the contact is past.
    planningDelay_ = Trunc(timeToContact_);
  } else {
    const DribbleContact& r = *chosenTouch_;
    const int b2 = Animation::SpeedBand(r.followUpSpeed);
    float extra;
    int ticks;
    if (wantedSpeedBand_ == 2) {
      extra = 105.0f;
      ticks = 8;
      if (touchCount_ == 0) turnTouchArmed_ = false;
    } else if (std::fabs(r.followUpSpeed - 5.0f) < 1.0f) {
      extra = 50.0f;
      ticks = b2 == 2 ? 8 : 5;
    } else {
      extra = b2 == 2 ? 105.0f : 60.0f;
      ticks = b2 == 2 ? 8 : 5;
    }
    float m = 0.0f, d = 0.0f, remaining = 0.0f;
    // Called before plannedHeading_ is used below, because a branching touch corrects that heading
    // in here.
    RemainingMotion(&m, &d, &remaining);
    // An armed turn touch comes next, so the ball is laid at the distance and time its own contact
    // event asks for.
    if (turnTouchArmed_ && turnTouch_.contact.contactEvent) {
      ticks = turnTouch_.contact.contactEvent->time;
      extra = static_cast<float>(turnTouch_.contact.contactEvent->distance);
    }
    // The ball arrives after the rest of the touch and the lead of the next one: 18 frames left at
    // contact and 5 ticks make 23.
    kickTick_ = Trunc(remaining - timeToContact_) + ticks;
    const float ground[3] = {position[0], 0.0f, position[2]};
    float a[3], c[3];
    PointAtDistance(ground, m, d + heading, endPosition_);
    PointAtDistance(endPosition_, 10.0f, plannedHeading_, a);
    // The ball's side of the line the touch leaves along, a tenth of it.
    const float k = 0.1f * ((a[0] - endPosition_[0]) * (b[2] - endPosition_[2]) -
                            (a[2] - endPosition_[2]) * (b[0] - endPosition_[0]));
    PointAtDistance(b, k, plannedHeading_ - 0.25f, c);
    PointAtDistance(c, extra, plannedHeading_, kickTarget_);
    kickTarget_[1] = 0.0f;
    const Sequence* seq = touchNode_ ? touchNode_->GetSequence() : nullptr;
    const SequenceRequest* next = AsSequenceRequest(seq ? seq->GetFollowUpRequest() : nullptr);
    // The follow-up's own speed is preferred to the record's, so the run goes on at the pace the
    // animation leads into; a sprint raises it to at least 8.5.
    minimumWantedSpeed_ = next ? next->Speed() : r.followUpSpeed;
    if (wantedSpeedBand_ == 2) minimumWantedSpeed_ = std::fmax(minimumWantedSpeed_, 8.5f);
    planningDelay_ = Trunc(remaining);
    // A lift overrides the target just computed: the ball goes as far beyond its place as he
    // stands short of it, 96 high, in 10 ticks.
    if (IsLift(r.sequence)) {
      PointAtDistance(b, Planar(position, b), plannedHeading_, kickTarget_);
      kickTarget_[1] = kLiftHeight;
      kickTick_ = kLiftTicks;
    }
  }
  // How far the new target lies from the meeting in slot 1.
  kickError_ = Planar(interceptionPosition_[1], kickTarget_);
}

}  // namespace Animation::Bank

namespace Animation {

// Makes a separate node that plays on from the same point, placed where the original stands, with
// one reference added for the caller. Null comes back for a null node, for a kind not handled
// here, or when the copy cannot be made.
AnimationController* CloneNode(AnimationController** out, AnimationController* node) {
  using namespace Bank;
  AnimationController* made = nullptr;
  switch (node ? node->GetType() : 0) {
    case ANIMCTRL_PLAYSEQUENCE: {
      auto* p = static_cast<PlaySequenceController*>(node);
      made = PlaySequenceController::Make(p->GetBlendSet(), WrapTurn(p->GetTravelHeading() - p->GetHeading()),
                                          p->GetSpeed(), p->GetPhase());
      break;
    }
    case ANIMCTRL_SEQUENCENODE: {
      auto* n = static_cast<SequenceNodeController*>(node);
      made = SequenceNodeController::Make(n->Clip(), n->GetRate(), n->GetTime(), n->Mirrored());
      break;
    }
    case ANIMCTRL_BRANCH: {
      // A branching node is copied as a plain clip at the same time, so the copy can no longer
      // branch; without a clip to play there is no copy.
      const ClipSequence* clip = AsClip(node->GetSequence());
      made = clip ? SequenceNodeController::Make(clip, 1.0f, node->GetTime(), false) : nullptr;
      break;
    }
    case ANIMCTRL_VARIANT: {
      auto* v = static_cast<AnimationControllerType11*>(node);
      made = AnimationControllerType11::Make(v->GetSequence(), v->Key(), v->Turn(), v->GetRate(), v->GetTime(),
                                             v->Mirrored());
      break;
    }
    default:
      break;
  }
  if (made) {
    made->Start(node->position, node->heading);
    AddRef(made);
  }
  if (out) *out = made;
  return made;
}

}  // namespace Animation
