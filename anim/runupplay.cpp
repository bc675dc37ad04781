#include "anim/runupplay.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/interceptrun.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "platform/math.h"

namespace Animation {

namespace {

// Past its point a run-up that arrives moving runs on this far along its
// way before the match sends the body elsewhere.
constexpr float kRunOn = 400.0f;
constexpr float kMoving = 1.0f;

const Bank::DirectionBlendSet* RunSet() {
  return Bank::AsDirectionSet(SequenceBank::FindByName(LOCOMOTION_RUN_GROUP));
}

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

// The planner's start and goal states and the goal's distance and
// direction for a run from the stand to the point.
struct Leg {
  Bank::AnimationControllerType6::State start, goal;
  float distance, direction;
};

Leg LegTo(const float* from, float fromHeading, float fromSpeed, float phase, const float* point, float heading,
          float endSpeed) {
  const float distance = Planar(from, point);
  return {{fromHeading, fromHeading, phase, fromSpeed},
          {heading, heading, 0.0f, endSpeed},
          distance,
          distance > 0.0f ? HeadingBetween(from, point) : fromHeading};
}

bool Plan(Bank::AnimationControllerType6* c, const float* from, float fromHeading, float fromSpeed, float phase,
          const float* point, float heading, float endSpeed, float requiredTicks) {
  const Leg leg = LegTo(from, fromHeading, fromSpeed, phase, point, heading, endSpeed);
  return c->Setup(leg.start, leg.goal, leg.distance, leg.direction, requiredTicks, 0);
}

}  // namespace

Bank::AnimationControllerType6* RunUpTo(const PlayerBody* body, const float* point, float heading, float endSpeed,
                                        float requiredTicks) {
  const Bank::DirectionBlendSet* set = RunSet();
  if (!body || !set) return nullptr;
  Bank::AnimationControllerType6* c = Bank::AnimationControllerType6::Make(set, nullptr, nullptr);
  if (!c) return nullptr;
  if (!Plan(c, body->GetPosition(), body->GetHeading(), body->speed, body->phase, point, heading, endSpeed,
            requiredTicks)) {
    AddRef(c);
    Release(c);
    return nullptr;
  }
  c->SetFacingMode(1);
  return c;
}

int RunUpTicks(const float* from, float fromHeading, float fromSpeed, const float* point, float heading,
               float endSpeed, float requiredTicks) {
  const Bank::DirectionBlendSet* set = RunSet();
  if (!set) return 0;
  // A planner of its own, outside the pool: it only answers.
  Bank::AnimationControllerType6 planner(set, nullptr, nullptr);
  // Untimed, the run takes the time its own plan gives (0 without one).
  if (requiredTicks <= 0.0f) {
    const Leg leg = LegTo(from, fromHeading, fromSpeed, 0.0f, point, heading, endSpeed);
    return static_cast<int>(std::ceil(planner.SetupAndGet(leg.start, leg.goal, leg.distance, leg.direction)));
  }
  if (!Plan(&planner, from, fromHeading, fromSpeed, 0.0f, point, heading, endSpeed, requiredTicks)) return 0;
  return static_cast<int>(std::ceil(planner.GetResult()));
}

Bank::AnimationControllerType6* AsRunUp(AnimationController* c) {
  return c && c->GetType() == ANIMCTRL_BLEND ? dynamic_cast<Bank::AnimationControllerType6*>(c) : nullptr;
}

const Bank::AnimationControllerType6* AsRunUp(const AnimationController* c) {
  return c && c->GetType() == ANIMCTRL_BLEND ? dynamic_cast<const Bank::AnimationControllerType6*>(c) : nullptr;
}

int RunUpResult(const AnimationController* c) {
  const Bank::AnimationControllerType6* r = AsRunUp(c);
  return r ? static_cast<int>(std::ceil(r->GetResult())) : 0;
}

float RunUpTimeLeft(const AnimationController* c) {
  const Bank::AnimationControllerType6* r = AsRunUp(c);
  if (!r || !r->Planned()) return 0.0f;
  const float left = r->ArrivalTime() - r->GetTime();
  return left > 0.0f ? left : 0.0f;
}

void PlayRunUp(PlayerBody* body, Bank::AnimationControllerType6* c, float blend, void (*onEnd)(void* context),
               void* context) {
  if (!body || !c) return;
  body->StopMovement();
  body->requestedSpeed = 0.0f;
  body->SetController(c, body->GetHeading(), blend);
  // The body stands as the run-up starts it: a run without length has
  // turned to its end heading already.
  c->Update(0.0f);
  RunMoveBody(body);
  if (onEnd) body->SetEndCallback(onEnd, context);
}

namespace {

// The body's current controller when it is a run that moves itself.
const AnimationController* SelfMoving(const PlayerBody* body) {
  const AnimationController* c = body ? body->GetCurrent() : nullptr;
  if (AsRunUp(c)) return c;
  return c && c->GetType() == ANIMCTRL_RUN && dynamic_cast<const Bank::AnimationControllerType7*>(c) ? c : nullptr;
}

}  // namespace

bool RunCarries(const PlayerBody* body) { return SelfMoving(body) != nullptr; }

void RunMoveBody(PlayerBody* body) {
  const AnimationController* r = SelfMoving(body);
  if (!r) return;
  const float place[3] = {r->position[0], body->GetPosition()[1], r->position[2]};
  body->SetPosition(place);
  body->SetHeading(WrapTurn(r->GetHeading()));
  // A run-up that brings him to rest leaves him facing where it turned him:
  // the way he came is no heading to turn to once he stands (he would turn
  // his back on the ball he ran to meet).
  const bool resting = AsRunUp(r) && RunUpTimeLeft(r) < 1.0f && r->GetSpeed() < kMoving;
  body->facingRequest = resting ? body->GetHeading() : WrapTurn(r->GetTravelHeading());
  body->speed = r->GetSpeed();
  body->phase = r->GetPhase();
}

void RunUpHandOver(PlayerBody* body) {
  Bank::AnimationControllerType6* r = body ? AsRunUp(body->GetCurrent()) : nullptr;
  if (!r || r->GetTimeRemaining() > 0.0f) return;
  AnimationController* next = nullptr;
  r->MakeNext(&next);
  if (!next) return;  // the pool is exhausted: the run-up holds its end
  const float speed = body->speed;
  body->SetController(next, body->GetHeading(), r->GetBlendOutFrames());
  Release(next);
  // Arriving on the move, the body runs on its way at its pace.
  if (speed >= kMoving) {
    float on[3];
    PointAtDistance(body->GetPosition(), kRunOn, body->facingRequest, on);
    body->SetTargetPosition(on, 0);
    body->requestedSpeed = speed;
  }
}

}  // namespace Animation
