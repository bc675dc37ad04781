/*
 * Moves a ball along precomputed points and drives it from timed script records. Position changes,
 * launches and deflections restart the path through Recompute, which runs Step under the shared
 * constants; Advance then interpolates between the points and turns the ball. The figure's Update
 * counts down a hold, lets Scan pick a record from the frames just passed, then places the ball
 * from the path or a bone. While the ball is held or carried only the figure's position_ is
 * current, so the path is set to it before the ball moves freely again.
 */
#include "anim/presfigure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "anim/figure.h"
#include "platform/math.h"

namespace Animation {

namespace {

// Shared by all paths. Points already worked out keep the constants they were made with until
// their path is recomputed.
PresPhysics g_physics;

// The ball's radius, for the turn a roll gives it (units).
constexpr float kBallRadius = 6.75f;

float Inverse(float x) { return x != 0.0f ? 1.0f / x : 0.0f; }
float Log1m(float x) { return x < 1.0f ? std::log(1.0f - x) : 0.0f; }

// q = r x q (quaternions x, y, z, w), renormalised.
void TurnQuat(float* q, const float* axis, float angle) {
  // The angle is in radians, unlike the headings, which are turns; the axis must have unit length.
  const float s = std::sin(0.5f * angle), c = std::cos(0.5f * angle);
  const float r[4] = {axis[0] * s, axis[1] * s, axis[2] * s, c};
  const float out[4] = {r[3] * q[0] + r[0] * q[3] + r[1] * q[2] - r[2] * q[1],
                        r[3] * q[1] - r[0] * q[2] + r[1] * q[3] + r[2] * q[0],
                        r[3] * q[2] + r[0] * q[1] - r[1] * q[0] + r[2] * q[3],
                        r[3] * q[3] - r[0] * q[0] - r[1] * q[1] - r[2] * q[2]};
  const float n = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
  for (int i = 0; i < 4; ++i) q[i] = n > 0.0f ? out[i] / n : (i == 3 ? 1.0f : 0.0f);
}

// a moved half way to b on a's hemisphere, renormalised.
void HalfWay(float* a, const float* b) {
  const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation, so b is flipped when it lies on the far side. Without this, b
  // = -a would average to zero.
  const float sign = dot < 0.0f ? -1.0f : 1.0f;
  float n = 0.0f;
  for (int i = 0; i < 4; ++i) {
    a[i] = 0.5f * (a[i] + sign * b[i]);
    n += a[i] * a[i];
  }
  n = std::sqrt(n);
  for (int i = 0; i < 4; ++i) a[i] = n > 0.0f ? a[i] / n : (i == 3 ? 1.0f : 0.0f);
}

// One frame of flight or roll: the step the path's points are made of.
void Step(float* p, float* v, float* spin) {
  const PresPhysics& k = g_physics;
  // The move comes before the drag, so the first frame covers the full starting speed;
  // DraggedSpeed and the vertical launch formula count on this order.
  for (int i = 0; i < 3; ++i) p[i] += v[i];
  if (p[1] > 0.0f) {
    v[0] *= 1.0f - k.airDrag;
    v[2] *= 1.0f - k.airDrag;
    v[1] = v[1] * (1.0f - k.verticalDrag) + k.gravity;
  } else {
    v[0] *= 1.0f - k.rollDrag;
    v[2] *= 1.0f - k.rollDrag;
  }
  // vz is changed with the vx just updated, so swapping these two lines changes the curve.
  if (std::fabs(*spin) > PRES_SPIN_CURL) {
    v[0] += *spin * k.curl * v[2];
    v[2] -= *spin * k.curl * v[0];
  }
  *spin *= k.spinDecay;
  if (p[1] < 0.0f) {
    p[1] = 0.0f;
    v[0] *= PRES_BOUNCE_KEEP;
    v[2] *= PRES_BOUNCE_KEEP;
    // A hard landing keeps more of its speed: at v = -2, s is 3, bounce 0.75 and the rebound
    // 1.125; at v = -0.2 the rebound is about 0.011, below the stop limit, and becomes 0.
    const float s = 1.5f * std::fabs(v[1]);
    const float bounce = s / (s + 1.0f);
    v[1] = -v[1] * bounce * bounce;
    if (v[1] < PRES_BOUNCE_STOP) v[1] = 0.0f;
  }
}

// The speed that covers `distance` in `frames` frames when it falls by the
// factor (1 - drag) each frame; without drag, distance / frames.
float DraggedSpeed(float distance, float drag, float frames) {
  // Sums the shrinking steps: distance 10, drag 0.5 and 2 frames give 10 x 0.5 / 0.75 = 6.67,
  // covered as 6.67 + 3.33.
  const float kept = 1.0f - std::pow(1.0f - drag, frames);
  return drag != 0.0f && kept != 0.0f ? distance * drag / kept : distance / frames;
}

}  // namespace

void SetSmoothingConstants(float a, float b, float c, float d, float e, float f) {
  PresPhysics& k = g_physics;
  k.airDrag = a, k.verticalDrag = b, k.gravity = c, k.rollDrag = d, k.curl = e, k.spinDecay = f;
  // The order matters below: the logarithms and inverses are stored before the terms that read
  // them.
  k.logAir = Log1m(a);
  k.logVertical = Log1m(b);
  k.invVertical = Inverse(b);
  k.gOverB = c * k.invVertical;
  k.gOverB2 = c * k.invVertical * k.invVertical;
  k.invGravity = Inverse(c);
  k.bOverG = b * k.invGravity;
  k.invLogVertical = Inverse(k.logVertical);
  k.logRoll = Log1m(d);
  k.invRoll = Inverse(d);
  k.invLogRoll = Inverse(k.logRoll);
}

const PresPhysics& GetSmoothingConstants() { return g_physics; }

// ---- the path --------------------------------------------------------------

PresPath::PresPath() { Recompute(); }

// Point 0 is the start itself. The spin decays in a local copy, so spin_ stays the spin at point
// 0, not at the current index.
void PresPath::Recompute() {
  float p[3] = {position_[0], position_[1], position_[2]};
  float v[3] = {velocity_[0], velocity_[1], velocity_[2]};
  float spin = spin_;
  for (int i = 0; i < PRESPATH_POINTS; ++i) {
    Point& q = points_[i];
    std::memcpy(q.position, p, sizeof p);
    std::memcpy(q.velocity, v, sizeof v);
    q.index = static_cast<float>(i);
    Step(p, v, &spin);
  }
  index_ = 0.0f;
}

// Spin and orientation are kept; only the motion stops.
void PresPath::SetPosition(const float* at) {
  std::memcpy(position_, at, sizeof position_);
  velocity_[0] = velocity_[1] = velocity_[2] = 0.0f;
  Recompute();
}

void PresPath::Start(const float* velocity) {
  std::memcpy(velocity_, velocity, sizeof velocity_);
  Recompute();
}

void PresPath::Launch(const float* target, float frames, bool rolling, float spin) {
  if (frames < 0.0f) return;
  if (frames == 0.0f) {
    SetPosition(target);
    return;
  }
  const PresPhysics& k = g_physics;
  const float dx = target[0] - position_[0], dz = target[2] - position_[2];
  const float s = Length2D(dx, dz);
  const float direction = MATH_atan2rev(dx, dz);
  float horizontal, vertical = 0.0f;
  if (rolling) {
    horizontal = DraggedSpeed(s, k.rollDrag, frames);
  } else {
    horizontal = DraggedSpeed(s, k.airDrag, frames);
    const float rise = target[1] - position_[1];
    const float kept = 1.0f - std::pow(1.0f - k.verticalDrag, frames);
    // Both forms solve for the sum of the frames' rises. Without drag, a rise of 0 in 4 frames
    // under gravity -1 needs 1.5: the steps 1.5, 0.5, -0.5, -1.5 cancel out.
    if (k.verticalDrag != 0.0f && kept != 0.0f)
      vertical = (rise * k.verticalDrag - frames * k.gravity) / kept + k.gOverB;
    else
      vertical = (rise - k.gravity * frames * (frames - 1.0f) * 0.5f) / frames;
  }
  // Must be set before Start, whose Recompute reads it.
  spin_ = spin;
  const float v[3] = {horizontal * MATH_sinrev(direction), vertical, horizontal * MATH_cosrev(direction)};
  Start(v);
}

void PresPath::Advance(float dt) {
  const float before[3] = {position_[0], position_[1], position_[2]};
  index_ += dt;
  if (index_ < 0.0f) index_ = 0.0f;
  if (index_ >= PRESPATH_POINTS - 1) {
    // The last point becomes the first of the next thousand.
    const Point& last = points_[PRESPATH_POINTS - 1];
    std::memcpy(position_, last.position, sizeof position_);
    std::memcpy(velocity_, last.velocity, sizeof velocity_);
    // Taken before Recompute sets the index to 0: 999.5 carries 0.5 frames into the new points.
    const float over = index_ - static_cast<float>(PRESPATH_POINTS - 1);
    // Point 999 lies 999 steps after point 0, so the spin decays as often to match it.
    for (int i = 0; i < PRESPATH_POINTS - 1; ++i) spin_ *= g_physics.spinDecay;
    Recompute();
    // Kept to 998 at most, so that the point after it, read below, exists.
    index_ = std::min(over, static_cast<float>(PRESPATH_POINTS - 1) - 1.0f);
  }
  const int i = static_cast<int>(index_);
  const float f = index_ - static_cast<float>(i);
  const Point& a = points_[i];
  const Point& b = points_[i + 1];
  for (int k = 0; k < 3; ++k) {
    position_[k] = a.position[k] + f * (b.position[k] - a.position[k]);
    velocity_[k] = a.velocity[k] + f * (b.velocity[k] - a.velocity[k]);
  }
  // The ball's turn: rolled on the ground by the way it covered, spun in
  // the air about the vertical by its spin (a quarter turn a frame at
  // most), eased half way a frame.
  const float dx = position_[0] - before[0], dz = position_[2] - before[2];
  const float way = Length2D(dx, dz);
  if (position_[1] <= 0.0f && way > 0.0f) {
    // The axis is level and square to the motion; a way of 6.75 along z turns the ball one radian
    // about x.
    const float axis[3] = {dz / way, 0.0f, -dx / way};
    TurnQuat(orientation_, axis, way / kBallRadius);
  } else if (position_[1] > 0.0f) {
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // Spin 0.001 asks for 0.1 turn a frame, of which the half-way step applies 0.05; from 0.0025
    // on the limit holds.
    const float turn = std::clamp(spin_ * 100.0f, -0.25f, 0.25f) * dt;
    std::memcpy(spinOrientation_, orientation_, sizeof orientation_);
    TurnQuat(spinOrientation_, up, turn * MATH_TWOPI);
    HalfWay(orientation_, spinOrientation_);
  }
}

void PresPath::Deflect(const Bank::EventRecord& e) {
  float f[11];
  for (int i = 0; i < 11; ++i) f[i] = e.F32(12 + 4 * static_cast<size_t>(i));
  float n[3] = {f[0], f[1], f[2]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float v[3] = {velocity_[0], velocity_[1], velocity_[2]};
  // A zero or non-finite normal skips the reflection, but event 51 still turns the ball and adds
  // spin.
  if (length > 0.0f && std::isfinite(length)) {
    for (float& x : n) x /= length;
    const float along = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    const float restitution = std::isfinite(f[6]) ? f[6] : 0.0f, friction = std::isfinite(f[7]) ? f[7] : 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float normal = along * n[k];
      // With normal (0, 1, 0), restitution 0.5 and friction 0.25, velocity (4, -2, 0) becomes (3,
      // 1, 0).
      v[k] = (v[k] - normal) * (1.0f - friction) - normal * restitution;
    }
  }
  if (e.type == 51) {
    if (std::isfinite(f[8]) && f[8] != 0.0f) RotateVectorY(v, f[8] * MATH_TWOPI);
    if (std::isfinite(f[9])) spin_ = std::clamp(spin_ + f[9] * 0.0015f, -0.01f, 0.01f);
  }
  Start(v);
}

float PresPath::GetSpeed() const {
  return std::sqrt(velocity_[0] * velocity_[0] + velocity_[1] * velocity_[1] + velocity_[2] * velocity_[2]);
}

// ---- the figure ------------------------------------------------------------

void PresFigure::Reset() {
  clock_ = heading_ = delay_ = hold_ = 0.0f;
  for (int k = 0; k < 3; ++k) start_[k] = rotation_[k] = position_[k] = attach_[k] = 0.0f;
  scan_ = mirror_ = false;
  mode_ = kFree;
  sequence_ = nullptr;
}

void PresFigure::Init(const Bank::PresSequence* sequence, float heading, const float* start, const float* rotation,
                      bool mirror, float delay, float startClock) {
  // Comes first, as it would clear the fields set below, scan_ among them.
  Reset();
  sequence_ = sequence;
  heading_ = heading;
  for (int k = 0; k < 3; ++k) {
    start_[k] = start ? start[k] : 0.0f;
    rotation_[k] = rotation ? rotation[k] : 0.0f;
  }
  mirror_ = mirror;
  delay_ = delay;
  clock_ = startClock;
  std::memcpy(position_, start_, sizeof position_);
  path_.SetPosition(start_);
  scan_ = true;
}

namespace {

// The hold an event sets when it is read in [t0, t1): to its end frame,
// from the last frame of the window when that is past its frame.
float HoldOf(const Bank::EventRecord& e, float t1) {
  const float end = static_cast<float>(e.S16(4));
  const float frame = static_cast<float>(e.frame);
  // Event frame 10 with end 30 holds 20 when read in [10, 11) and 16 when read in [8, 15); either
  // way it runs out at clock 31.
  return t1 - 1.0f > frame ? end - (t1 - 1.0f) : end - frame;
}

// Half open, so that consecutive windows read a frame once; a dt of 0 reads nothing.
bool InWindow(float frame, float t0, float t1) { return t0 <= frame && frame < t1; }

}  // namespace

void PresFigure::Scan(float t0, float t1) {
  const Bank::PresSequence* s = sequence_;
  if (!s) return;
  const Bank::PresMove* move = nullptr;
  for (int i = 0; s->moves && i < s->moveCount; ++i) {
    const Bank::PresMove& m = s->moves[i];
    // On equal frames the first move in the array wins, while the events below let the last one
    // win.
    if (InWindow(m.frame, t0, t1) && (!move || m.frame > move->frame)) move = &m;
  }
  const Bank::EventRecord* latest[5] = {};  // types 50 to 54
  for (int i = 0; s->presEvents && i < s->presEventCount; ++i) {
    const Bank::EventRecord& e = s->presEvents[i];
    if (e.type < 50 || e.type > 54 || !InWindow(e.frame, t0, t1)) continue;
    const Bank::EventRecord*& slot = latest[e.type - 50];
    if (!slot || e.frame >= slot->frame) slot = &e;
  }
  auto later = [](const Bank::EventRecord* a, const Bank::EventRecord* b) {
    // A tie goes to a, so 51 wins over 52 and 53 over 54.
    return !a ? b : !b ? a : (b->frame > a->frame ? b : a);
  };
  const Bank::EventRecord* hold = latest[0];
  const Bank::EventRecord* deflection = later(latest[1], latest[2]);
  const Bank::EventRecord* attachment = later(latest[3], latest[4]);
  if (move || hold || deflection || attachment) scan_ = false;
  // The kind decides before the frame: a move at frame 3 wins over a hold at frame 5 in the same
  // window, and the loser is not read again.
  if (move) {
    hold_ = 0.0f;
    const float direction = mirror_ ? WrapTurn(heading_ - move->direction) : WrapTurn(move->direction + heading_);
    float target[3];
    PointAtDistance(start_, move->distance, direction, target);
    target[1] = start_[1] + move->height;
    if (move->arrival == move->frame) {
      path_.SetPosition(target);
    } else {
      // The path's own position may be stale after a carry, so the launch starts from where the
      // ball is seen. An arrival before the frame makes Launch do nothing, leaving the ball at
      // rest here.
      path_.SetPosition(position_);
      float spin;
      std::memcpy(&spin, &move->spin, sizeof spin);
      if (!std::isfinite(spin)) spin = 0.0f;
      path_.Launch(target, static_cast<float>(move->arrival - move->frame), move->ground, spin);
    }
    mode_ = kFree;
  } else if (hold) {
    hold_ = HoldOf(*hold, t1);
    mode_ = kHeld;
  } else if (deflection) {
    path_.Deflect(*deflection);
    mode_ = kFree;
  } else if (attachment) {
    hold_ = HoldOf(*attachment, t1);
    // The offsets are in 1/1024 units: 512 is 0.5.
    for (int k = 0; k < 3; ++k) attach_[k] = static_cast<float>(attachment->S16(8 + 2 * static_cast<size_t>(k))) / 1024.0f;
    const bool first = attachment->type == 53;
    // Mirroring swaps the hands: 53 gives kHandA plain and kHandB mirrored, 54 the reverse.
    mode_ = first != mirror_ ? kHandA : kHandB;
    if (mirror_) attach_[2] = -attach_[2];
  }
}

const Bank::PresSequence* PresFigure::Update(float dt, Bank::AnimatedBody* body) {
  const float previous = clock_;
  clock_ += dt;
  if (hold_ > 0.0f) {
    hold_ -= dt;
    // The release comes before Scan, so a record read in this same update acts on a path that
    // already stands at the ball's position.
    if (hold_ <= 0.0f && mode_ != kFree) {
      path_.SetPosition(position_);
      mode_ = kFree;
    }
  }
  // Windows that pass while a hold runs are not read later; their records are skipped.
  if (hold_ <= 0.0f || scan_) Scan(previous, clock_);
  switch (mode_) {
    case kFree:
      path_.Advance(dt);
      std::memcpy(position_, path_.GetPosition(), sizeof position_);
      break;
    case kHeld:
      break;
    case kHandA:
    case kHandB:
      if (body) {
        // The offset is in the bone's frame, but the drop is taken off the resulting height
        // afterwards, whatever way the hand points.
        body->GetBoneTransform(mode_ == kHandA ? 11 : 17, attach_, position_, 0);
        position_[1] -= PRES_HAND_DROP;
      }
      break;
  }
  return sequence_;
}

}  // namespace Animation
