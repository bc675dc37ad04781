#include "anim/playerbody.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/body.h"
#include "anim/nodectrl.h"
#include "platform/math.h"

namespace Animation {

namespace {
const TurnDataSet* g_turnSet = nullptr;
}  // namespace

void SetBodyTurnSet(const TurnDataSet* set) { g_turnSet = set; }
const TurnDataSet* BodyTurnSet() { return g_turnSet; }

}  // namespace Animation

namespace Animation::Bank {

namespace {

constexpr float kQuantum = 0.0625f;        // 1/16 turn
constexpr float kArrivalNear = 6.0f;       // no speed within this distance
constexpr float kArrivalScale = 0.00625f;  // full speed 160 further out
constexpr float kStill = 0.1f;
constexpr float kLookStep = 0.02f;
constexpr float kLookPitchLow = -0.12f, kLookPitchHigh = 0.01f;
constexpr int kHeadBone = 5;
constexpr float kHeadLowest = 48.0f, kHeadNearest = 160.0f;
constexpr float kGlideSlowing = 0.5f;
constexpr int32_t kWalkToRunFrames = 10, kRunToWalkFrames = 30;
constexpr float kGaitBlend = 8.0f, kIdleToWalkBlend = 12.0f;

bool Drives(int type) { return type == ANIMCTRL_SEQUENCENODE || type == ANIMCTRL_VARIANT || type == ANIMCTRL_POKE; }

uint32_t IdOf(const Sequence* s) { return s ? s->id : 0xFFFFFFFFu; }

// The controller as a movement node (a play-sequence controller), else null.
PlaySequenceController* AsMovement(AnimationController* c) {
  return c && c->GetType() == ANIMCTRL_PLAYSEQUENCE ? dynamic_cast<PlaySequenceController*>(c) : nullptr;
}

// a moved towards b by at most step.
float Approach(float a, float b, float step) { return std::fabs(a - b) > step ? (b > a ? a + step : a - step) : b; }

}  // namespace

// ---- construction ------------------------------------------------------------

PlayerBody::PlayerBody(SequenceBank* bank)
    : PlayerBody(bank ? AsDirectionSet(bank->FindByName("PLAYER_WALK_MG")) : nullptr,
                 bank ? AsDirectionSet(bank->FindByName("PHASE_MOVEGROUP")) : nullptr) {}

PlayerBody::PlayerBody(const DirectionBlendSet* walkSet, const DirectionBlendSet* runSet)
    : walkSet_(walkSet), runSet_(runSet) {
  // Every creator of a body sets the standard weights.
  const float* w = HeadingSmoother::kStandardWeights;
  Triple::Set(&facingSmoother, w[0], w[1], w[2]);
  Triple::Set(&travelSmoother, w[0], w[1], w[2]);
  SetDefaultChooser(PlayOnOrNext);
  PlayMovement(walkSet_, 0.0f, heading, 0.0f);
  currentBlendSet_ = runSet_;
}

PlayerBody::~PlayerBody() {
  DropTurn();
  Assign(&sequenceNode_, nullptr);
  Assign(&movementNode_, nullptr);
}

void PlayerBody::DropTurn() {
  AnimationController* turn = turnNode_;
  turnNode_ = nullptr;
  Release(turn);
}

// ---- playing -----------------------------------------------------------------

const Sequence* PlayerBody::PlayNode(AnimationController* c, float playHeading, float blendFrames, ChooserFn chooser,
                                     void* data, uint32_t userWord, int32_t curve) {
  // Played again, the current controller keeps the match's end callback
  // (any other play drops it with the chooser before it).
  if (c && c == Current() && !chooser && GetSequenceChooser() == EndChooser) {
    chooser = EndChooser;
    data = &end_;
  }
  if (c && c != held_) held_ = nullptr;
  if (c && c != playThrough_) playThrough_ = nullptr;
  const Sequence* played = AnimatedBody::PlayNode(c, playHeading, blendFrames, chooser, data, userWord, curve);
  if (!c) return played;
  travelHeading = c->GetTravelHeading();
  speed = c->GetSpeed();
  heading = c->GetHeading();
  phase = c->GetPhase();
  nodeDriven = Drives(c->GetType()) ? 1 : 0;
  const Sequence* s = c->GetSequence();
  idlePlaying = s && s->GetKindCode() == IDLE_KIND ? 1 : 0;
  steeringEnabled = 1;
  steerDuringBlend = 1;
  if (IdOf(s) != IdOf(walkSet_)) switchCounter = idleCounter = 0;
  Assign(nodeDriven ? &movementNode_ : &sequenceNode_, nullptr);
  return played;
}

void PlayerBody::SetHeading(float h) {
  heading = h;
  facingRequest = h;
  // Turned at once at rest, he travels the way he now faces: a travel left
  // behind makes his movement node a side or back step, which keeps a least
  // pace of its own and walks him off his spot.
  if (speed < kStill) {
    travelHeading = WrapTurn(h);
    if (PlaySequenceController* move = AsMovement(Current())) move->SetTravelHeading(travelHeading);
  }
  AnimatedBody::SetHeading(h);
}

AnimationController* PlayerBody::StartSequenceNode(const Sequence* sequence, float playHeading, float rate,
                                                   float startTime, float blendFrames, bool mirror, ChooserFn chooser,
                                                   void* data, uint32_t userWord, int32_t curve) {
  if (!sequence || sequence->GetKind() != KIND_CLIP) return nullptr;
  AnimationController* node =
      SequenceNodeController::Make(static_cast<const ClipSequence*>(sequence), rate, startTime, mirror);
  if (!node) return nullptr;
  Assign(&sequenceNode_, node);
  PlayNode(node, playHeading, blendFrames, chooser, data, userWord, curve);
  return node;
}

bool PlayerBody::PlayMovement(const DirectionBlendSet* set, float turnOffset, float playHeading, float blendFrames) {
  AnimationController* node = MakeLocomotion(set, turnOffset, speed, phase);
  if (!node) return false;
  Assign(&movementNode_, node);
  PlayNode(node, playHeading, blendFrames, nullptr, nullptr, 0, 0);
  return true;
}

void PlayerBody::RestartMovement(bool restart) {
  ForgetFreedNodes();
  hasMoveTarget = false;
  idleThreshold = 0;
  immediateIdle = 1;
  if (!restart) return;
  Assign(&sequenceNode_, nullptr);
  if (!PlayMovement(walkSet_, GetHeadingError(), GetHeading(), 0.0f)) {
    // No movement to come back to (no walk set, or no free block): what
    // played goes all the same, and the figure stands at rest.
    PlaySequence(nullptr, nullptr, nullptr, 0, false);
    Root()->Play(nullptr, GetHeading(), 0.0f, 0);
  }
  // The next update takes the played node's set.
  currentBlendSet_ = runSet_;
}

void PlayerBody::RestartIfSequenceNode() {
  const AnimationController* c = Current();
  if (!c || c->GetType() != ANIMCTRL_SEQUENCENODE) return;
  // A bank without the run set leaves the body no current set until it
  // has moved: the walk set serves, or the sequence would play on for good.
  PlayMovement(currentBlendSet_ ? currentBlendSet_ : walkSet_, GetHeadingError(), GetHeading(), 0.0f);
}

// ---- queries and requests ----------------------------------------------------

const float* PlayerBody::GetFacingVector() {
  facingVector[0] = MATH_sinrev(travelHeading) * speed;
  facingVector[1] = 0.0f;
  facingVector[2] = MATH_cosrev(travelHeading) * speed;
  return facingVector;
}

float PlayerBody::GetHeadingError() const { return WrapTurn(travelHeading - GetHeading()); }

void PlayerBody::SetHeadingTowards(const float* point) {
  const float* p = GetPosition();
  facingRequest = MATH_atan2rev(point[0] - p[0], point[2] - p[2]);
}

void PlayerBody::SetTargetPosition(const float* point, uint8_t arrive) {
  targetPosition[0] = point[0];
  targetPosition[1] = 0.0f;
  targetPosition[2] = point[2];
  arrival = arrive;
  hasMoveTarget = true;
}

void PlayerBody::SetFacingRequest(float h) { facingRequest = WrapTurn(h); }

void PlayerBody::SetSpeed(float v) {
  speed = v;
  AnimationController* c = Current();
  if (!c) return;
  if (PlaySequenceController* move = AsMovement(c)) {
    // Told to stand, he travels the way he faces first: a travel apart from
    // the facing is a side or back step, whose least pace would take the
    // stand up to a step and walk him off his spot.
    if (v < kStill) {
      travelHeading = WrapTurn(move->GetHeadingValue());
      move->SetTravelHeading(travelHeading);
    }
    move->SetSpeed(v);
    speed = move->GetSpeed();
  }
}

void PlayerBody::SetController(AnimationController* c, float playHeading, float blendFrames) {
  if (!c) {
    RestartMovement(true);
    return;
  }
  // A cross-fade handed over is another controller's own root (a dribble
  // that ends in mid-fade gives its root on): that controller, fading out
  // under the body, still updates the root and plays its touches into it.
  // Played as it stands, the root would move the body twice a tick, and the
  // body would hold a controller whose kind hides what it plays (its run
  // not steered, no dribble or run answered for it). The body plays what
  // the root fades to, going on where it is (the root's follow-up).
  if (c->GetType() == ANIMCTRL_CROSSFADE) {
    AnimationController* next = nullptr;
    if (c->MakeNext(&next) && next != c) {
      SetController(next, playHeading, blendFrames);
      Release(next);
      return;
    }
    Release(next);
  }
  if (c == Current()) {
    held_ = c;
    return;
  }
  // A contact is aimed by the played sequence's pose: the fade ends by the
  // contact, so the limb is the sequence's own where it meets the ball.
  const float toContact = FramesToContact(c);
  if (toContact >= 0.0f && blendFrames > toContact) blendFrames = toContact;
  PlayNode(c, playHeading, blendFrames, nullptr, nullptr, 0, 0);
  held_ = c;
}

AnimationController* PlayerBody::GetPlayed() const { return PlaysThrough() ? Current() : nullptr; }

AnimationController* PlayerBody::GetPlaySequence() const {
  AnimationController* c = Current();
  return c && c->GetType() == ANIMCTRL_PLAYSEQUENCE ? c : nullptr;
}

void PlayerBody::Carry(float dx, float dz) {
  const float* at = GetPosition();
  const float p[3] = {at[0] + dx, at[1], at[2] + dz};
  SetPosition(p);
}

void PlayerBody::SetEndCallback(void (*onEnd)(void* context), void* context, float atFrame) {
  end_ = EndCall{onEnd, context, atFrame};
  ChooserFn chooser = onEnd ? EndChooser : nullptr;
  // From inside an end callback that has played the follow-up: the
  // callback is that play's.
  if (SetPendingChooser(chooser, chooser ? &end_ : nullptr)) return;
  if (chooser)
    SetSequenceChooser(chooser, &end_);
  else if (GetSequenceChooser() == EndChooser)
    SetSequenceChooser(nullptr, nullptr);
}

void PlayerBody::CheckEnd() {
  const AnimationController* c = Current();
  if (!c || !end_.onEnd || GetSequenceChooser() != EndChooser) return;
  if (end_.frame >= 0.0f ? c->GetTime() < end_.frame : c->GetTimeRemaining() > 0.0f) return;
  ChooseNext();
}

AnimationController** PlayerBody::EndChooser(AnimationController** out, AnimatedBody*, AnimationController*, float*,
                                             float*, int32_t*, Chooser* next, void* data) {
  *out = nullptr;
  auto* end = static_cast<EndCall*>(data);
  if (!end) return out;
  const EndCall call = *end;
  *end = EndCall{};  // once
  if (call.onEnd) call.onEnd(call.context);
  if (end->onEnd) next->fn = EndChooser;
  return out;
}

AnimationController** PlayerBody::PlayOnOrNext(AnimationController** out, AnimatedBody* body,
                                               AnimationController* current, float* heading, float* blendFrames,
                                               int32_t* curve, Chooser* next, void* data) {
  const auto* self = static_cast<const PlayerBody*>(body);
  if (current && self->held_ == current) {
    *out = nullptr;
    return out;
  }
  return DefaultChooser(out, body, current, heading, blendFrames, curve, next, data);
}

void PlayerBody::SetMoveParameters(float dx, float dz, float time, uint8_t glide) {
  const float f = time < 1.0f ? 1.0f : time;
  offsetVelocity[0] = dx / f;
  offsetVelocity[1] = 0.0f;
  offsetVelocity[2] = dz / f;
  offsetTime = f;
  offsetGlide = glide;
}

void PlayerBody::SetLookAtTarget(const float* point, bool useHead, float downLimit, float upLimit) {
  // The match's record of the look: the point and whether the head takes it.
  std::memcpy(lookAt, point, sizeof lookAt);
  headTracking = useHead;
  const float* p = GetPosition();
  const float dx = point[0] - p[0], dz = point[2] - p[2];
  const float dist = MATH_sqrt(dx * dx + dz * dz);
  const bool here = dx == 0.0f && dz == 0.0f;
  const float pitch = -MATH_atan2rev(point[1] - eyeHeight, dist);
  if (!useHead) {
    lookYawTarget = here ? GetHeading() : MATH_atan2rev(dx, dz);
    lookPitchTarget = std::min(std::max(pitch, -downLimit), upLimit);
  } else {
    const float* m = GetPoseMatrices()->m[kHeadBone];
    const float boneYaw = MATH_atan2rev(m[6], m[10]);
    lookYawTarget = here ? GetHeading() : WrapTurn(MATH_atan2rev(dx, dz) + (GetHeading() - boneYaw) + 0.25f);
    const float tilt = MATH_atan2rev(-m[1], m[0]) + 0.25f;
    lookPitchTarget = pitch - tilt;
    if (m[13] < kHeadLowest || dist < kHeadNearest) {
      // Too low or too near to look at with the head.
      lookYawTarget = GetHeading();
      lookPitchTarget = 0.0f;
    }
  }
  lookRequested = 1;
}

TurnChoiceBody PlayerBody::TurnFigures() const {
  TurnChoiceBody b;
  b.heading = GetHeading();
  b.headingError = GetHeadingError();
  b.speed = speed;
  b.phase = phase;
  b.flaggedTurnsAllowed = flaggedTurnsAllowed != 0;
  return b;
}

TurnNodeController* PlayerBody::ChooseTurnOrRun(float wantedFacing, float wantedTravel, float wantedSpeed,
                                                const TurnLimits& limits) {
  const TurnDataSet* set = BodyTurnSet();
  if (!set) return nullptr;
  return Animation::ChooseTurnOrRun(*set, TurnFigures(), wantedFacing, wantedTravel, wantedSpeed, limits,
                                    EndsInSamePhase);
}

const Sequence* PlayerBody::ChooseTurnAlternative(const Sequence* s) const {
  return ChooseAlternativeByPhase(s, phase, EndsInSamePhase);
}

// ---- the frame ----------------------------------------------------------------

void PlayerBody::ForgetFreedNodes() {
  const auto freed = [](const AnimationController* c) {
    const SequenceInstancePool::Info* info = c ? SequenceInstancePool::Instance().GetInfo(c) : nullptr;
    return info && info->type == 0;
  };
  if (freed(movementNode_)) movementNode_ = nullptr;
  if (freed(sequenceNode_)) sequenceNode_ = nullptr;
  if (freed(turnNode_)) turnNode_ = nullptr;
  if (freed(held_)) held_ = nullptr;
  if (freed(playThrough_)) playThrough_ = nullptr;
}

void PlayerBody::Update(float dt, bool choose) {
  ForgetFreedNodes();
  if (const AnimationController* c = Current()) {
    nodeDriven = Drives(c->GetType()) ? 1 : 0;
    speed = c->GetSpeed();
    phase = c->GetPhase();
    travelHeading = c->GetTravelHeading();
    heading = c->GetHeading();
  }
  idleChoice_.idleFlags = idleFlags;
  idleChoice_.random = random;
  if (!choose) {
    Steer();
    UpdateGait();
    ApplyLookAt();
  }
  ApplyOffset(dt);
  AnimationController* current = Current();
  const int type = current ? current->GetType() : 0;
  PlaySequenceController* move = AsMovement(current);
  if (move) {
    if (dt <= 0.0f) return;
    Assign(&movementNode_, move);
    currentBlendSet_ = move->GetBlendSet();
    speed = move->GetSpeed();
    travelHeading = move->GetTravelHeading();
    heading = move->GetHeadingValue();
    if (steeringEnabled && !turnNode_ && (steerDuringBlend || !Root() || Root()->GetBlendRemaining() <= 0.0f)) {
      const float limit = speed > 1.0f ? 0.02f : 1.0f;
      travelHeading = WrapTurn(travelHeading + travelSmoother.Update(travelHeading, desiredTravelHeading, limit));
      heading = WrapTurn(heading + facingSmoother.Update(heading, desiredFacing, limit));
      if (speed < kStill) travelHeading = desiredTravelHeading;
      // Standing, at a walk or less, he travels the way he faces: the two
      // smoothers turn at their own paces, and the gap between them alone
      // makes a side or back step with a least pace of its own.
      if (!hasMoveTarget && speed <= 1.0f) travelHeading = heading;
      const float step = dt * acceleration;
      speed += std::min(std::max(desiredSpeed - speed, -step), step);
      move->SetSpeed(speed);
      move->SetHeadingValue(heading);
      move->SetTravelHeading(travelHeading);
      speed = move->GetSpeed();
    }
  }
  // The match's end callback waits for the match's end check (CheckEnd).
  if (choose && GetSequenceChooser() == EndChooser) KeepCurrentAtEnd();
  AnimatedBody::Update(dt, choose);
  current = Current();
  // A run-up path reports the facing it steers to.
  if (type == ANIMCTRL_BLEND && current && current->GetType() == ANIMCTRL_BLEND) heading = current->GetHeading();
  if (current) phase = current->GetPhase();
}

void PlayerBody::Steer() {
  const float* p = GetPosition();
  const float dx = targetPosition[0] - p[0], dz = targetPosition[2] - p[2];
  const float dist = MATH_sqrt(dx * dx + dz * dz);
  std::memcpy(lastTarget, targetPosition, sizeof lastTarget);
  desiredFacing = WrapTurn(facingRequest);
  desiredSpeed = requestedSpeed;
  if (quantiseHeadings) desiredFacing = RoundToMultiple(desiredFacing, kQuantum);
  // Arrived: within a frame's run, or (slowing down) where the arrival cap
  // wants no more speed, a little short of the target. A body slowing down
  // arrives only once it can stop within a frame: one still running fast
  // keeps its target, passes it braking and comes back, where dropping the
  // target at speed left it braking on for tens of units past it.
  const float cap = topSpeed * std::min(1.0f, std::max(0.0f, dist - kArrivalNear) * kArrivalScale);
  const bool within = dist <= speed || (arrival && cap <= kStill);
  if (hasMoveTarget && within && (!arrival || speed <= acceleration)) hasMoveTarget = false;
  if (!hasMoveTarget) {
    // Standing: no speed wanted, and the facing request turns the body with
    // its travel alongside. A travel left where it was would part from the
    // facing as he turns, and the side and back steps keep a least pace of
    // their own: the movement node would walk him off his spot for good.
    desiredSpeed = 0.0f;
    desiredTravelHeading = desiredFacing;
    debouncer.Reset();
    DropTurn();
    return;
  }
  // Only a body still on its way needs the heading to its target; a
  // standing one skips the arc tangent, the dearest step of its steering.
  desiredTravelHeading = MATH_atan2rev(dx, dz);
  if (quantiseHeadings) desiredTravelHeading = RoundToMultiple(desiredTravelHeading, kQuantum);
  if (arrival) {
    desiredSpeed = std::min(desiredSpeed, cap);
    if (desiredSpeed <= kStill) desiredSpeed = 0.0f;
  }
  // A controller played through (a trap's contact move) is not cut short by
  // a turn the move target asks for: it would take the match's end callback
  // with it.
  if ((!nodeDriven || idlePlaying) && !StillPlaysThrough() && turnChoiceEnabled && dist > turnDistance) {
    const bool settled = debouncer.Update(desiredTravelHeading);
    if (!settled || !turnNode_) {
      TurnNodeController* chosen = ChooseTurnOrRun(desiredFacing, desiredTravelHeading, requestedSpeed, kBodyTurnLimits);
      DropTurn();
      turnNode_ = chosen;  // its reference moves here
    }
    // While the wanted travel wanders the move waits.
    if (!settled) return;
    if (turnNode_)
      PlayNode(turnNode_, GetHeading(), TurnNodeController::GetBlendFrames(*turnNode_), nullptr, nullptr, 0,
               TurnNodeController::GetBlendCurve(*turnNode_));
  }
  debouncer.Reset();
  DropTurn();
}

void PlayerBody::UpdateGait() {
  const AnimationController* current = Current();
  if (current && current->GetType() == ANIMCTRL_PLAYSEQUENCE && walkSet_) {
    const float walkTop = walkSet_->MaxSpeed(desiredFacing);
    if (IdOf(currentBlendSet_) == IdOf(walkSet_)) {
      switchCounter = walkTop < desiredSpeed ? switchCounter + 1 : 0;
      if (switchCounter > kWalkToRunFrames && runSet_) {
        PlayMovement(runSet_, WrapTurn(travelHeading - heading), GetHeading(), kGaitBlend);
        switchCounter = idleCounter = 0;
      }
    } else if (fallbackEnabled && runSet_ && IdOf(currentBlendSet_) == IdOf(runSet_)) {
      switchCounter = walkTop > desiredSpeed ? switchCounter + 1 : 0;
      if (switchCounter > kRunToWalkFrames) {
        PlayMovement(walkSet_, GetHeadingError(), GetHeading(), kGaitBlend);
        switchCounter = idleCounter = 0;
      }
    }
  }
  if (desiredSpeed > 0.0f) {
    idleCounter = 0;
    if (idlePlaying) {
      PlayMovement(walkSet_, GetHeadingError(), GetHeading(), kIdleToWalkBlend);
      switchCounter = idleCounter = 0;
    }
  } else {
    ++idleCounter;
  }
  current = Current();
  // Only the walk falls into an idle: the dribble reports the walk set as
  // its sequence too, and an idle played over it ended a reception whose
  // player stood with the ball.
  if (fallbackEnabled && walkSet_ && idleCounter > idleThreshold && !idlePlaying && current &&
      current->GetType() == ANIMCTRL_PLAYSEQUENCE && IdOf(current->GetSequence()) == IdOf(walkSet_)) {
    const bool atOnce = immediateIdle != 0;
    idleChoice_.idleFlags = idleFlags;
    idleChoice_.random = random;
    if (AnimationController* idle = ChooseIdle(idleChoice_, atOnce)) {
      PlayNode(idle, GetHeading(), atOnce ? 0.0f : IDLE_BLEND_FRAMES, nullptr, nullptr, 0, 0);
      Release(idle);
      // Idles follow idles until something else is played.
      SetSequenceChooser(IdleChooser, &idleChoice_);
      immediateIdle = 0;
    }
    idleCounter = 0;
    idleThreshold = NextIdleThreshold(random);
  }
}

void PlayerBody::ApplyLookAt() {
  if (!lookRequested || !lookEnabled) {
    lookYawTarget = GetHeading();
    lookPitchTarget = 0.0f;
  }
  lookYaw = Approach(lookYaw, WrapTurn(lookYawTarget - GetHeading()), kLookStep);
  lookPitch = Approach(lookPitch, lookPitchTarget, kLookStep);
  lookPitch = std::min(std::max(lookPitch, kLookPitchLow), kLookPitchHigh);
  if (Root()) Root()->SetLookAt(lookYaw, lookPitch);
  lookRequested = 0;
}

void PlayerBody::ApplyOffset(float dt) {
  if (dt <= 0.0f) return;
  float u = dt;
  const float* at = GetPosition();
  float p[3] = {at[0], at[1], at[2]};
  bool moved = false;
  if (offsetTime > 0.0f) {
    const float t = std::min(dt, offsetTime);
    p[0] += t * offsetVelocity[0];
    p[2] += t * offsetVelocity[2];
    moved = true;
    offsetTime -= dt;
    // The glide takes what is left of this step.
    u = dt - t;
  }
  if (offsetGlide && u > 0.0f) {
    offsetVelocity[0] = MoveTowards(offsetVelocity[0], 0.0f, u * kGlideSlowing);
    offsetVelocity[2] = MoveTowards(offsetVelocity[2], 0.0f, u * kGlideSlowing);
    p[0] += u * offsetVelocity[0];
    p[2] += u * offsetVelocity[2];
    moved = true;
    if (std::fabs(offsetVelocity[0]) < kStill && std::fabs(offsetVelocity[2]) < kStill) offsetGlide = 0;
  }
  if (moved) SetPosition(p);
}

void PlayerBody::PredictPosition(float t, float* out, AnimationController* node) {
  const float* at = GetPosition();
  if (!node) node = Current();
  if (!node) {
    std::memcpy(out, at, 3 * sizeof(float));
    return;
  }
  const int type = node->GetType();
  const auto* frames = type == ANIMCTRL_POKE ? dynamic_cast<const AnimationControllerType12*>(node) : nullptr;
  const auto* clip = type == ANIMCTRL_SEQUENCENODE ? dynamic_cast<const SequenceNodeController*>(node) : nullptr;
  if (!clip && !frames) {
    PointAtDistance(at, node->GetSpeed() * t, node->GetTravelHeading(), out);
    return;
  }
  const float remaining = node->GetTimeRemaining();
  const float now = node->GetTime();
  const float step = std::min(t, remaining);
  const float rest = std::max(t - remaining, 0.0f);
  float direction = 0.0f, distance = 0.0f, turn = 0.0f;
  if (frames) {
    const float w = static_cast<float>(frames->WantedFrame());
    frames->Set()->MotionBetween(w, now, now + step, 0.0f, frames->Mirrored(), &distance, &direction);
    if (rest > 0.0f) turn = frames->Set()->TurnBetween(w, now, now + step, frames->Mirrored());
  } else {
    const Sequence* s = node->GetSequence();
    Sequence::MotionBetween(s, now, now + step, &direction, &distance);
    if (clip->Mirrored()) direction = -direction;
    if (rest > 0.0f) turn = Sequence::TurnBetween(s, now, now + step, clip->Mirrored());
  }
  PointAtDistance(at, distance, WrapTurn(node->GetHeading() + direction), out);
  if (!(rest > 0.0f)) return;
  // The movement that follows the node carries on for the rest.
  AnimationController* next = nullptr;
  node->MakeNext(&next);
  if (next && next->GetType() == ANIMCTRL_PLAYSEQUENCE) {
    const float h = frames ? node->GetHeading() : WrapTurn(turn + GetHeading());
    next->Start(out, h);
    PointAtDistance(out, next->GetSpeed() * rest, next->GetTravelHeading(), out);
  }
  Release(next);
}

}  // namespace Animation::Bank
