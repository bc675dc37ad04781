#include "anim/ctrl_trap.h"

#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"

namespace Animation {

namespace {

constexpr float kUnbounded = 1.0e9f;

}  // namespace

float CurrentRemainingTime(const PlayerBody* body) {
  const AnimationController* c = body ? body->GetCurrent() : nullptr;
  if (!c) return 0.0f;
  // Back on its own movement, the body plays nothing the match waits for.
  if (body->MovesOnItsOwn()) return 0.0f;
  if (const auto* clock = dynamic_cast<const AnimController*>(c)) return RemainingTime(clock);
  if (AsRunUp(c)) return RunUpTimeLeft(c);
  const float left = c->GetTimeRemaining();
  return left >= kUnbounded ? kUnbounded : left;
}

float RemainingTime(const AnimController* c) {
  if (!c) return 0.0f;
  if (!c->sequence || c->rate <= 0.0f) return kUnbounded;
  // Duration 30, time 12 and rate 1.5 leave 12 ticks.
  const float left = (static_cast<float>(c->sequence->GetDuration()) - c->time) / c->rate;
  return left > 0.0f ? left : 0.0f;
}

}  // namespace Animation
