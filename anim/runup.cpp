/*
 * Plans a run from a start state to a goal state, then plays it back as a function of elapsed
 * time. Setup stores both states and calls MakePlan, which gets candidate paths from PlanVariant,
 * lets Profile time the straight part and has SumPhase estimate the stride phase at arrival. Start
 * must follow Setup, since it takes its initial values from the stored start state. Update asks
 * PointAt for place, travel heading and speed, then FacingAt for the facing, and Evaluate draws
 * from the results. Planning and playing share plan_, planned_ and arrival_; without a plan the
 * runner stands still.
 */
#include "anim/runup.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/figure.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "platform/math.h"

namespace Animation {

// The step at 4.0 makes the turning circle jump: speed 4 gives a radius of about 10.6, speed 5 one
// of about 39.8.
float RateForSpeed(float v) { return v <= 4.0f ? 0.06f : 0.02f; }

}  // namespace Animation

namespace Animation::Bank {

// Create constructs the controller in place inside a pool block, so a new member that pushes the
// size past the block must stop the build.
static_assert(sizeof(AnimationControllerType6) <= ANIMPOOL_BLOCKBYTES, "the run-up outgrows its pool block");

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kSimpleDistance = 10.0f;
constexpr float kSlowStart = 0.1f;
constexpr float kLongArc = 0.7f;
constexpr float kArrivalWindow = 0.5f;
constexpr float kFacingFrames = 50.0f;  // frames a full turn of facing takes
constexpr float kBallFacingSpeed = 4.63f;
constexpr float kFacingStep = 0.02f;
constexpr float kNearZero = 0.001f;

// A full turn takes 1 / rate frames and covers v / rate units, which is the circumference. At rest
// the radius is zero, so the arc shrinks to its end point.
float Radius(float v) { return v > 0.0f ? v / (kTwoPi * RateForSpeed(v)) : 0.0f; }

// a - floor(a): [0, 1).
float Wrap01(float a) {
  const float w = a - std::floor(a);
  // A tiny negative input such as -1e-9 rounds to exactly 1 after the subtraction; folding it to 0
  // keeps an empty sweep from becoming a full circle.
  return w >= 1.0f ? 0.0f : w;
}

// Rounding can turn a zero duration slightly negative; values between -0.001 and 0 become 0, and
// larger negatives pass through unchanged.
float ZeroNear(float t) { return t < 0.0f && t > -kNearZero ? 0.0f : t; }

void SetPhase(AnimationControllerType6::SpeedPhase* p, float start, float duration, float speed, float acceleration,
              float distance) {
  p->start = start;
  p->duration = duration;
  p->speed = speed;
  p->acceleration = acceleration;
  p->distance = distance;
}

// An arc of one end: its centre lies a radius off the point at a right
// angle to the travel heading on its side; its angle is the point's as seen
// from the centre.
void EndArc(AnimationControllerType6::Segment* s, const float* point, float travel, float speed, bool side) {
  s->arc = true;
  s->side = side;
  s->speed = speed;
  s->radius = Radius(speed);
  PointAtDistance(point, s->radius, side ? travel - 0.25f : travel + 0.25f, s->point);
  // The angle points from the centre back to the given point, opposite to the offset used for the
  // centre. PlanVariant keeps it as the start of the first arc but replaces it for the last arc,
  // which starts at the tangent point.
  s->angle = WrapTurn(side ? travel + 0.25f : travel - 0.25f);
}

// Sweeps an arc from its start angle to the angle `to` in its turning
// direction.
void Sweep(AnimationControllerType6::Segment* s, float to) {
  // The sweep is the one-way turn in [0, 1), not the shorter way round. With side true, going from
  // 0.1 to 0.9 gives Wrap01(-0.8) = 0.2, stored as -0.2; with side false the same angles give
  // +0.8.
  const float magnitude = s->side ? Wrap01(s->angle - to) : Wrap01(to - s->angle);
  s->sweep = s->side ? -magnitude : magnitude;
  s->length = magnitude * s->radius * kTwoPi;
  s->duration = s->speed > 0.0f ? s->length / s->speed : 0.0f;
}

}  // namespace

AnimationControllerType6::AnimationControllerType6(const DirectionBlendSet* set, SequenceChooser chooser,
                                                   void* facingData)
    : facingData_(facingData), set_(set), chooser_(chooser) {}

// Takes over the block: it ends up holding the controller or, when the set is null, goes back to
// the pool. The caller must not free it after a null return.
AnimationControllerType6* AnimationControllerType6::Create(void* block, const DirectionBlendSet* set,
                                                           SequenceChooser chooser, void* facingData) {
  if (!block) return nullptr;
  if (!set) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) AnimationControllerType6(set, chooser, facingData);
  // Make allocates the block as untyped, so the type is recorded once the object in it has been
  // constructed.
  SequenceInstancePool::SetType(block, ANIMCTRL_BLEND);
  return c;
}

AnimationControllerType6* AnimationControllerType6::Make(const DirectionBlendSet* set, SequenceChooser chooser,
                                                         void* facingData) {
  // A failed allocation needs no check here, because Create returns null for a null block.
  return Create(SequenceInstancePool::Instance().Alloc(ANIMCTRL_UNTYPED), set, chooser, facingData);
}

// ---- planning --------------------------------------------------------------------

bool AnimationControllerType6::Setup(const State& start, const State& goal, float goalDistance, float goalDirection,
                                     float requiredTime, uint8_t flag) {
  start_ = start;
  goal_ = goal;
  // The heading of a nearly standing runner means little, and the first arc would otherwise begin
  // by turning away from it.
  if (start_.speed < kSlowStart) start_.travel = goalDirection;
  goalDistance_ = goalDistance;
  goalDirection_ = goalDirection;
  phase_ = start_.phase;
  time_ = 0.0f;
  flag_ = flag;
  planned_ = MakePlan(requiredTime);
  // Because the follow-up is cleared here, SetFollowUp has to be called after Setup, for each new
  // plan.
  followUp_ = nullptr;
  return planned_;
}

float AnimationControllerType6::SetupAndGet(const State& start, const State& goal, float goalDistance,
                                            float goalDirection) {
  Setup(start, goal, goalDistance, goalDirection, 0.0f, 0);
  return GetResult();
}

// Reads the stored plan, which a failed Setup leaves in place, so the answer belongs to the
// current request only while Planned() is true.
bool AnimationControllerType6::HasLongArc() const {
  for (int i = 0; i < plan_.count; ++i)
    if (plan_.segments[i].arc && std::fabs(plan_.segments[i].sweep) > kLongArc) return true;
  return false;
}

// Builds one of four candidates: bit 1 of the variant picks the side of the first arc, bit 0 that
// of the last. The straight segment gets its geometry and entry speed here, but its duration stays
// zero until Profile fills it.
bool AnimationControllerType6::PlanVariant(int variant, Plan* out) const {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  float goalPoint[3];
  PointAtDistance(origin, goalDistance_, goalDirection_, goalPoint);
  Segment& first = out->segments[0];
  Segment& straight = out->segments[1];
  Segment& last = out->segments[2];
  first = Segment{};
  straight = Segment{};
  last = Segment{};
  EndArc(&first, origin, start_.travel, start_.speed, variant > 1);
  EndArc(&last, goalPoint, goal_.travel, goal_.speed, (variant & 1) != 0);
  // The straight run leaves the first circle and meets the second on a
  // common tangent: with both circles turning the same way the outer one,
  // else the inner one. Seen across the centres it leans by the angle whose
  // sine is the signed difference of the radii over the centres' distance.
  const float s1 = first.side ? 1.0f : -1.0f, s2 = last.side ? 1.0f : -1.0f;
  // With equal sides this is the signed difference of the radii, with opposite sides their signed
  // sum, so the same formula serves both kinds of tangent.
  const float k = s1 * first.radius - s2 * last.radius;
  const float dx = last.point[0] - first.point[0], dz = last.point[2] - first.point[2];
  const float d = MATH_sqrt(dx * dx + dz * dz);
  // An inner tangent needs circles that do not overlap, an outer one needs neither circle inside
  // the other. Radii 10.6 and 39.8 on the same side with centres 20 apart fail, since 20 is below
  // 29.2.
  if (first.side != last.side ? d < first.radius + last.radius : d < std::fabs(first.radius - last.radius))
    return false;
  // The tangent length is the remaining side of a right triangle: centres 50 apart with k = 30
  // give a run of 40. The guard keeps rounding from passing a negative value to the root when the
  // circles just touch.
  const float along = d * d - k * k > 0.0f ? MATH_sqrt(d * d - k * k) : 0.0f;
  const float across = d > 0.0f ? MATH_atan2rev(dx, dz) : goalDirection_;
  const float tangent = WrapTurn(across - MATH_atan2rev(k, along));
  // The radius to a tangent point stands a quarter turn off the run's heading, on the same side
  // EndArc uses, so the heading stays continuous where arc and run join.
  const float leave = first.side ? tangent + 0.25f : tangent - 0.25f;
  const float meet = last.side ? tangent + 0.25f : tangent - 0.25f;
  Sweep(&first, leave);
  straight.arc = false;
  PointAtDistance(first.point, first.radius, leave, straight.point);
  straight.point[1] = 0.0f;
  straight.angle = tangent;
  straight.length = along;
  straight.speed = first.speed;
  // Arriving at rest, the runner arrives along the tangent.
  const float goalTravel = goal_.speed == 0.0f ? tangent : goal_.travel;
  const float end = last.side ? goalTravel + 0.25f : goalTravel - 0.25f;
  last.angle = WrapTurn(meet);
  Sweep(&last, end);
  out->count = 3;
  out->length = first.length + straight.length + last.length;
  return true;
}

// Chooses the path, times it and commits it. The work is done on a local plan, so a failure leaves
// plan_, arrival_ and the goal's travel heading as they were.
bool AnimationControllerType6::MakePlan(float requiredTime) {
  Plan best;
  float bestTravel = goal_.travel;
  bool found = false;
  if (goalDistance_ < kSimpleDistance || (start_.speed == 0.0f && goal_.speed == 0.0f)) {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Segment& first = best.segments[0];
    Segment& straight = best.segments[1];
    Segment& last = best.segments[2];
    first.arc = last.arc = true;
    first.speed = start_.speed;
    last.speed = goal_.speed;
    // These arcs have no radius, sweep or duration. The angle is set a quarter turn back because
    // PointAt adds that quarter for side false, giving the goal direction as the heading.
    first.angle = last.angle = WrapTurn(goalDirection_ - 0.25f);
    PointAtDistance(origin, goalDistance_, goalDirection_, last.point);
    straight.angle = goalDirection_;
    straight.length = goalDistance_;
    straight.speed = start_.speed;
    best.count = 3;
    best.length = goalDistance_;
    found = true;
  } else {
    float bestLength = 0.0f;
    for (int variant = 0; variant < 4; ++variant) {
      Plan p;
      if (!PlanVariant(variant, &p)) continue;
      // The strict comparison keeps the earlier variant on a tie. Selection goes by length alone,
      // so a required time that the shortest path cannot meet makes the plan fail even if a longer
      // variant could meet it.
      if (!found || p.length < bestLength) {
        best = p;
        bestLength = p.length;
        // A runner who stops has no arrival heading of his own, so the straight run's heading
        // replaces the requested one; facing mode 0 later measures its offset from this value.
        bestTravel = goal_.speed == 0.0f ? p.segments[1].angle : goal_.travel;
        found = true;
      }
    }
  }
  if (!found) return false;
  Segment& straight = best.segments[1];
  const float arcs = best.segments[0].duration + best.segments[2].duration;
  // Must come before the start times are summed, because it supplies the straight run's duration.
  if (!Profile(&straight, requiredTime, arcs)) return false;
  float t = 0.0f;
  for (int i = 0; i < best.count; ++i) {
    best.segments[i].start = t;
    t += best.segments[i].duration;
  }
  plan_ = best;
  goal_.travel = bestTravel;
  arrival_ = t;
  // Needs plan_, arrival_ and goal_ already stored, as it reads them rather than the local plan.
  SumPhase();
  return true;
}

// Splits the straight run into a speed change at a1, a cruise and a change at a2 to the goal
// speed. Without a required time it aims for the top speed; with one it solves for the cruise
// speed that fills the time. Returns false when no such split exists.
bool AnimationControllerType6::Profile(Segment* s, float requiredTime, float arcs) {
  const float u = s->speed;
  const float w = goal_.speed;
  const float length = s->length;
  // The limit depends on the goal facing relative to the run's heading, so a run that ends facing
  // sideways or backwards is capped by what the set gives for that turn.
  const float top = std::fmin(set_->MaxSpeed(WrapTurn(goal_.facing - s->angle)), speedCap_);
  s->phaseCount = 0;
  s->duration = 0.0f;
  float times[3] = {0, 0, 0}, accelerations[3] = {0, 0, 0}, starts[3] = {u, 0, 0};
  int count = 0;
  if (requiredTime <= 0.0f) {
    // The signs follow from whether the top speed lies above or below each end speed, so a start
    // faster than the top speed begins by slowing down.
    const float a1 = top > u ? ACCELERATION : -ACCELERATION;
    const float a2 = top > w ? -ACCELERATION : ACCELERATION;
    const float direct = w >= u ? ACCELERATION : -ACCELERATION;
    if (length == 0.0f) {
      count = 0;
    } else if ((w * w - u * u) / (2.0f * direct) > length) {
      // Not even a straight change of speed reaches the end speed: the run
      // changes speed as fast as it must.
      const float a = (w * w - u * u) / (2.0f * length);
      times[0] = a != 0.0f ? (w - u) / a : (u > 0.0f ? length / u : 0.0f);
      accelerations[0] = a;
      count = 1;
      cruise_ = w;
    } else if ((top * top - u * u) / (2.0f * a1) + (w * w - top * top) / (2.0f * a2) <= length + kNearZero) {
      // Distances come from (v2^2 - v1^2) / 2a. From rest to rest with top speed 8 over 300 units,
      // both changes take 80 units and 20 frames, leaving 140 units of cruise in 17.5 frames.
      const float d1 = (top * top - u * u) / (2.0f * a1), d3 = (w * w - top * top) / (2.0f * a2);
      // The test above tolerates an excess of 0.001, which would make the cruise slightly
      // negative.
      const float d2 = std::fmax(length - d1 - d3, 0.0f);
      times[0] = ZeroNear((top - u) / a1);
      times[1] = top > 0.0f ? d2 / top : 0.0f;
      times[2] = ZeroNear((w - top) / a2);
      accelerations[0] = a1;
      accelerations[2] = a2;
      starts[1] = starts[2] = top;
      count = 3;
      cruise_ = top;
    } else {
      // No room to reach the top speed: the peak where the two changes meet.
      float p1 = 0.0f, p2 = 0.0f;
      // Equates both change distances with the length and solves for the squared peak. From rest
      // to rest over 100 units this is 2.5 p^2 = 100, a peak of about 6.3. The roots are a
      // plus-minus pair, hence the larger one below.
      const int n = MATH_solveQuadratic(1.0f / (2.0f * a1) - 1.0f / (2.0f * a2), 0.0f,
                                   -(length + u * u / (2.0f * a1) - w * w / (2.0f * a2)), &p1, &p2);
      if (n == 0) return false;
      const float peak = std::fmax(p1, p2);
      times[0] = std::fmax(ZeroNear((peak - u) / a1), 0.0f);
      times[2] = std::fmax(ZeroNear((w - peak) / a2), 0.0f);
      accelerations[0] = a1;
      accelerations[2] = a2;
      starts[1] = starts[2] = peak;
      count = 3;
      cruise_ = peak;
    }
  } else {
    // The required time covers the whole path, so the arcs, whose speeds are fixed, are taken off
    // first; if they alone take longer, no plan exists.
    const float straightTime = requiredTime - arcs;
    if (straightTime < 0.0f) return false;
    // The signs of the two changes are not known before the cruise speed is, so each combination
    // is tried and the first valid root wins.
    static constexpr float kPairs[4][2] = {{-ACCELERATION, -ACCELERATION},
                                           {-ACCELERATION, ACCELERATION},
                                           {ACCELERATION, -ACCELERATION},
                                           {ACCELERATION, ACCELERATION}};
    bool solved = false;
    for (const auto& pair : kPairs) {
      const float a1 = pair[0], a2 = pair[1];
      // Distance with a change to cruise speed c at a1, the cruise and a
      // change to w at a2 in the straight time:
      // -(c - u)^2 / 2a1 + (c - w)^2 / 2a2 + c T - D = 0.
      float r[2] = {0.0f, 0.0f};
      const int n = MATH_solveQuadratic(-1.0f / (2.0f * a1) + 1.0f / (2.0f * a2), u / a1 - w / a2 + straightTime,
                                   -u * u / (2.0f * a1) + w * w / (2.0f * a2) - length, &r[0], &r[1]);
      for (int i = 0; i < n && !solved; ++i) {
        const float c = r[i];
        const float t1 = (c - u) / a1, t3 = (w - c) / a2, t2 = straightTime - t1 - t3;
        // A root counts only if its three parts fit the time and it stays below the top speed.
        // From rest to rest over 100 units in 40 frames, the roots are about 3.1 and 12.9; the
        // second needs 32 frames per change, leaves a negative cruise and is rejected. The negated
        // comparisons also reject NaN.
        if (t1 < 0.0f || t2 < 0.0f || !(t3 > 0.0f) || c < 0.0f || !(c < top)) continue;
        times[0] = t1;
        times[1] = t2;
        times[2] = t3;
        accelerations[0] = a1;
        accelerations[2] = a2;
        starts[1] = starts[2] = c;
        count = 3;
        cruise_ = c;
        solved = true;
      }
      if (solved) break;
    }
    if (!solved) return false;
  }
  float t = 0.0f, distance = 0.0f;
  for (int i = 0; i < count; ++i) {
    SetPhase(&s->phases[i], t, times[i], starts[i], accelerations[i], distance);
    // Each phase records the distance already covered before it, so PointAt can evaluate one phase
    // without summing the earlier ones.
    distance += (accelerations[i] * times[i] * 0.5f + starts[i]) * times[i];
    t += times[i];
  }
  s->phaseCount = count;
  s->duration = t;
  return true;
}

// Adds up the stride cycles the plan will run through, using the zero-turn cycle rate for steady
// parts and SpeedChangePhase where the speed changes.
void AnimationControllerType6::SumPhase() {
  float total = start_.phase;
  for (int i = 0; i < plan_.count; ++i) {
    const Segment& s = plan_.segments[i];
    if (s.arc) {
      total += set_->CycleRate(0.0f, s.speed) * s.duration;
      continue;
    }
    for (int k = 0; k < s.phaseCount; ++k) {
      const SpeedPhase& p = s.phases[k];
      if (p.acceleration != 0.0f)
        total += set_->SpeedChangePhase(p.speed, p.speed + p.acceleration * p.duration);
      else
        total += set_->CycleRate(0.0f, p.speed) * p.duration;
    }
  }
  plannedPhase_ = WrapPhase(total);
  float off = WrapTurn(goal_.phase - plannedPhase_);
  // Favours gaining phase over losing much of it: an offset of -0.4 becomes +0.6, while -0.3
  // stays.
  if (off < -0.35f) off += 1.0f;
  // Spread evenly over the run as phase per frame; a plan that takes no time gets no correction.
  phaseCorrection_ = arrival_ > 0.0f ? off / arrival_ : 0.0f;
}

// ---- playing ---------------------------------------------------------------------

void AnimationControllerType6::PointAt(float t, float* out, float* travel, float* speed) const {
  // Finds the first segment that ends after t, so zero-length ones are passed over. The last
  // segment catches later times, and the clamp on local time then holds the runner at the goal.
  int i = 0;
  while (i < plan_.count - 1 && !(t < plan_.segments[i].start + plan_.segments[i].duration)) ++i;
  const Segment& s = plan_.segments[i];
  const float local = std::fmin(std::fmax(t - s.start, 0.0f), s.duration);
  if (s.arc) {
    // An arc without duration counts as finished, which avoids dividing by zero.
    const float along = s.duration > 0.0f ? local / s.duration : 1.0f;
    const float angle = s.angle + along * s.sweep;
    PointAtDistance(s.point, s.radius, angle, out);
    *travel = WrapTurn(s.side ? angle - 0.25f : angle + 0.25f);
    *speed = s.speed;
    return;
  }
  float distance = 0.0f;
  *speed = s.speed;
  if (s.phaseCount > 0) {
    int k = 0;
    while (k < s.phaseCount - 1 && !(local < s.phases[k].start + s.phases[k].duration)) ++k;
    const SpeedPhase& p = s.phases[k];
    const float tp = std::fmin(std::fmax(local - p.start, 0.0f), p.duration);
    distance = (p.acceleration * tp * 0.5f + p.speed) * tp + p.distance;
    *speed = p.speed + p.acceleration * tp;
  }
  PointAtDistance(s.point, distance, s.angle, out);
  *travel = WrapTurn(s.angle);
}

// Expects travel_ and time_ to be current, so Update calls it after PointAt.
float AnimationControllerType6::FacingAt(float speed) {
  switch (facingMode_) {
    case 0: {
      const float from = WrapTurn(start_.facing - start_.travel);
      const float change = WrapTurn(WrapTurn(goal_.facing - goal_.travel) - from);
      // The turn takes 50 frames per full turn but no longer than the run. A change of 0.25 takes
      // 12.5 frames, so at time 5 it is 0.4 done.
      const float k = std::fmin(std::fabs(change) * kFacingFrames, arrival_);
      const float f = k > 0.0f ? std::fmin(time_ / k, 1.0f) : 1.0f;
      return WrapTurn(travel_ + from + change * f);
    }
    case 1: {
      const float change = WrapTurn(goal_.facing - start_.facing);
      const float k = std::fmin(std::fabs(change) * kFacingFrames, arrival_);
      const float f = k > 0.0f ? std::fmin(time_ / k, 1.0f) : 1.0f;
      return WrapTurn(start_.facing + change * f);
    }
    case 2: {
      float target = goal_.facing;
      // Starts with the goal facing and swaps it for the ball or travel heading while there is
      // still time to turn: 0.2 of a turn needs 10 frames, so the goal takes over in the last 10.
      if (std::fabs(WrapTurn(goal_.facing - facing_)) * kFacingFrames <= std::fabs(arrival_ - time_)) {
        target = travel_;
        // The ball position is read through the stored pointer at every call, so it must stay
        // valid while this mode is in use.
        if (speed < kBallFacingSpeed && ball_) target = HeadingBetween(position, ball_);
      }
      return TurnTowards(facing_, target, kFacingStep);
    }
    case 3:
      return facingCallback_ ? facingCallback_(this, facingData_) : facing_;
    default:
      return facing_;
  }
}

// Restarts the clock, so the same plan can be played again from another place.
void AnimationControllerType6::Start(const float* at, float startHeading) {
  phase_ = start_.phase;
  time_ = 0.0f;
  for (int i = 0; i < 3; ++i) {
    position[i] = at[i];
    startPosition_[i] = at[i];
  }
  // Without a plan the runner holds where and how he stands.
  heading = facing_ = planned_ ? start_.facing : startHeading;
  speed_ = speedCopy_ = planned_ ? start_.speed : 0.0f;
  travel_ = planned_ ? start_.travel : startHeading;
}

// Position is recomputed from the start position and total time, so it gathers no error over many
// steps. The stride phase is instead added up step by step, because its rate depends on the facing
// just computed.
void AnimationControllerType6::Update(float dt) {
  time_ += dt;
  if (!planned_) {
    for (int i = 0; i < 3; ++i) position[i] = static_cast<float>(startPosition_[i]);
    speed_ = speedCopy_ = 0.0f;
    phase_ = 0.0f;
    return;
  }
  float at[3], speed = 0.0f;
  PointAt(time_, at, &travel_, &speed);
  // A float and a double sum as exactly as two floats do.
  position[0] = static_cast<float>(static_cast<double>(at[0]) + startPosition_[0]);
  // The run is planned on the ground, so height stays that of the start position.
  position[1] = static_cast<float>(startPosition_[1]);
  position[2] = static_cast<float>(static_cast<double>(at[2]) + startPosition_[2]);
  facing_ = FacingAt(speed);
  heading = facing_;
  speed_ = speedCopy_ = speed;
  phase_ = WrapPhase(phase_ + dt * set_->CycleRate(WrapTurn(facing_ - travel_), speed_));
}

void AnimationControllerType6::Evaluate(void* pose, void* partCaches, uint32_t flags) {
  if (!planned_) {
    set_->Sample(heading, static_cast<SlotSet*>(pose), 0.0f, 0.0f, 0.0f, static_cast<PartCache*>(partCaches),
                 (flags & 1) != 0);
    return;
  }
  // The set is sampled along the travel heading, with the facing passed as an offset from it, so
  // sideways and backward running blend correctly.
  set_->Sample(travel_, static_cast<SlotSet*>(pose), speed_, phase_, WrapTurn(facing_ - travel_),
               static_cast<PartCache*>(partCaches), (flags & 1) != 0);
}

// The new controller gets one reference here, although it is handed out both through the pointer
// and as the return value.
AnimationController* AnimationControllerType6::MakeLocomotion(AnimationController** out) const {
  AnimationController* made = PlaySequenceController::Make(set_, WrapTurn(travel_ - heading), speed_, phase_);
  AddRef(made);
  if (out) *out = made;
  return made;
}

AnimationController* AnimationControllerType6::MakeNext(AnimationController** out) {
  if (!followUp_) {
    AnimationController* made = PlaySequenceController::Make(set_, WrapTurn(travel_ - facing_), speed_, phase_);
    AddRef(made);
    if (out) *out = made;
    return made;
  }
  AnimationController* made = SequenceNodeController::Make(followUp_, 1.0f, 0.0f, false);
  AddRef(made);
  if (out) *out = made;
  return made;
}

float AnimationControllerType6::GetBlendOutFrames() const {
  // An empty follow-up has no last clip to index, so it is treated like none.
  if (!followUp_ || !followUp_->clipCount) return 0.0f;
  return static_cast<float>(followUp_->clips[followUp_->clipCount - 1].overlap);
}

bool AnimationControllerType6::GetSequenceId(uint32_t* out) const {
  if (out) *out = set_->id;
  return true;
}

float AnimationControllerType6::GetTimeRemaining() const {
  // The window lies on both sides of the arrival: with arrival at 40, times 39.6 and 40.4 give 0,
  // while 41 again gives the never-ends value.
  if (!planned_ || std::fabs(arrival_ - time_) < kArrivalWindow) return 0.0f;
  return ANIMCTRL_NEVER_ENDS;
}

void AnimationControllerType6::SetPosition(const float* at) {
  for (int i = 0; i < 3; ++i) {
    // Update derives the position from the start position, so without this shift the next step
    // would put the runner back on the old path.
    startPosition_[i] += static_cast<double>(at[i]) - static_cast<double>(position[i]);
    position[i] = at[i];
  }
}

// The size is counted even without a buffer, so a caller can measure first and write later. The
// id's 4 bytes and the four floats' 16 make up STATE_BYTES; a change to the record must change
// that constant too.
void AnimationControllerType6::WriteState(uint8_t** cursor, uint32_t* bytes) {
  if (cursor && *cursor) {
    const uint32_t id = set_->id;
    const float words[4] = {speed_, phase_, facing_, travel_};
    std::memcpy(*cursor, &id, 4);
    std::memcpy(*cursor + 4, words, sizeof words);
    *cursor += STATE_BYTES;
  }
  if (bytes) *bytes += STATE_BYTES;
}

bool AnimationControllerType6::IsFromBank(const Animation::Bank::SequenceBank* bank) const {
  return set_->bank == bank;
}

}  // namespace Animation::Bank
