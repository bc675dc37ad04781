// The scripted ball of presentation scripts (cut scenes before and after
// play): a PresFigure reads the moves and events of a presentation
// sequence (bank entry kind 2, Animation::Bank::PresSequence) as its clock
// runs, and its PresPath flies and rolls the ball between them.
//
// The path: 1000 points of {position, velocity, index}, worked out when the
// path starts from a position and velocity, one frame apart. A frame moves
// the ball by its velocity, then drags it (in the air, height above 0: the
// horizontal velocity x (1 - a), the vertical x (1 - b) plus the gravity
// c; on the ground: the horizontal x (1 - d)), curls it (spin s above 0.005
// in size: vx += s e vz, then vz -= s e vx), decays the spin (x f), and
// bounces it when it went below the ground: height 0, the horizontal
// velocity x 0.984375, the vertical v becomes -v k^2 with k = 1.5|v| /
// (1.5|v| + 1), and 0 once that is below 0.05. The constants a..f are
// process-wide (Animation::SetSmoothingConstants). Advance walks the
// points, lerping between them, and works out the next 1000 when it
// reaches point 999.
//
// A launch at a target over T frames: in the air the horizontal speed
// s a / (1 - (1 - a)^T) along the direction to the target and the vertical
// ((target height - height) b - T c) / (1 - (1 - b)^T) + c / b, so that a
// flight without a bounce reaches the target in T frames; rolling the
// horizontal speed s d / (1 - (1 - d)^T) and no vertical speed. A drag,
// friction or gravity of 0 launches by the limits of these at 0 (s / T,
// (dh - c T (T - 1) / 2) / T) instead of dividing by zero.
//
// The figure (Update (dt, body)): the clock runs on by dt; a hold counts
// down, and when it runs out the ball is let go at rest (mode 0); while no
// hold runs (or before the first scan) the events of [old clock, clock)
// are read: the latest move record, else a hold (event 50), else a
// deflection (51, 52), else an attachment (53, 54); then the ball moves by
// its mode: 0 along the path, 1 held still, 2 and 3 carried in the body's
// hand (bone 11 or 17, lowered 5.85).
//
// Moves: the target lies the record's distance from the figure's start
// along heading + direction (heading - direction mirrored), the record's
// height above the start. An arrival frame equal to the frame puts the
// ball there at once; otherwise it is launched at it over the frames
// between, rolling when the record's ground flag is set, with the record's
// spin (the spin word holds a float).
//
// Deflections (format 17: a flag byte, a value, 11 floats f0..f10): the
// ball's velocity is reflected against the plane whose normal is f0..f2:
// the part along the normal reverses and keeps the restitution f6, the
// part along the plane keeps 1 - the friction f7. Event 51 then turns the
// result by the angle f8 (turns) about the vertical and adds f9 x 0.0015 to
// the spin, clamped to [-0.01, 0.01]. The path restarts from there.
#pragma once

#include <cstdint>

namespace Animation {

namespace Bank {
class AnimatedBody;
class PresSequence;
struct EventRecord;
}  // namespace Bank

// The physics of every presentation path (a..f above), with the terms
// derived from them (0 where a term would divide by 0).
struct PresPhysics {
  float airDrag = 0.0f, verticalDrag = 0.0f, gravity = 0.0f, rollDrag = 0.0f, curl = 0.0f, spinDecay = 0.0f;
  float logAir = 0.0f;        // ln(1 - a)
  float logVertical = 0.0f;   // ln(1 - b)
  float invVertical = 0.0f;   // 1 / b
  float gOverB = 0.0f;        // c / b
  float gOverB2 = 0.0f;       // c / b^2
  float invGravity = 0.0f;    // 1 / c
  float bOverG = 0.0f;        // b / c
  float invLogVertical = 0.0f;  // 1 / ln(1 - b)
  float logRoll = 0.0f;       // ln(1 - d)
  float invRoll = 0.0f;       // 1 / d
  float invLogRoll = 0.0f;    // 1 / ln(1 - d)
};
void SetSmoothingConstants(float a, float b, float c, float d, float e, float f);
const PresPhysics& GetSmoothingConstants();

constexpr int PRESPATH_POINTS = 1000;
constexpr float PRES_SPIN_CURL = 0.005f;
constexpr float PRES_BOUNCE_KEEP = 0.984375f;
constexpr float PRES_BOUNCE_STOP = 0.05f;
constexpr float PRES_HAND_DROP = 5.85f;

class PresPath {
 public:
  struct Point {
    float position[3];
    float velocity[3];
    float index;
  };

  PresPath();
  // The ball put at the position at rest; the points worked out from there.
  void SetPosition(const float* at);
  // The ball sent from where it is with the velocity.
  void Start(const float* velocity);
  // Launched at the target over frames (see above); nothing for frames
  // below 0, put there at once for 0.
  void Launch(const float* target, float frames, bool rolling, float spin);
  // dt frames on along the points.
  void Advance(float dt);
  // The velocity reflected as a deflection event says (see above); the
  // path restarts from it.
  void Deflect(const Bank::EventRecord& event);

  float GetSpeed() const;
  const float* GetVelocity() const { return velocity_; }
  const float* GetPosition() const { return position_; }
  float GetSpin() const { return spin_; }
  const float* GetOrientation() const { return orientation_; }
  float Index() const { return index_; }
  const Point& PointAt(int i) const { return points_[i < 0 ? 0 : i >= PRESPATH_POINTS ? PRESPATH_POINTS - 1 : i]; }

 private:
  void Recompute();

  float position_[3] = {0.0f, 0.0f, 0.0f};
  float velocity_[3] = {0.0f, 0.0f, 0.0f};
  float spin_ = 0.0f;
  float orientation_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float spinOrientation_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float index_ = 0.0f;
  Point points_[PRESPATH_POINTS];
};

class PresFigure {
 public:
  enum Mode : int32_t { kFree = 0, kHeld = 1, kHandA = 2, kHandB = 3 };

  PresFigure() = default;
  // Everything but the path back as built.
  void Reset();
  // Bound to the sequence at the placement; the ball at the start position
  // at rest, the clock at the start clock, the first events read on the
  // first update.
  void Init(const Bank::PresSequence* sequence, float heading, const float* start, const float* rotation,
            bool mirror, float delay, float startClock);
  // See above; the sequence, or null without one. The body may be null
  // (an attachment then holds the ball where it is).
  const Bank::PresSequence* Update(float dt, Bank::AnimatedBody* body);

  const float* GetPosition() const { return position_; }
  PresPath& Path() { return path_; }
  const PresPath& Path() const { return path_; }
  Mode GetMode() const { return mode_; }
  float HoldTime() const { return hold_; }
  float Clock() const { return clock_; }
  const float* Attachment() const { return attach_; }

 private:
  void Scan(float t0, float t1);

  float clock_ = 0.0f;
  float heading_ = 0.0f;
  float start_[3] = {0.0f, 0.0f, 0.0f};
  float rotation_[3] = {0.0f, 0.0f, 0.0f};
  float delay_ = 0.0f;
  float position_[3] = {0.0f, 0.0f, 0.0f};
  float attach_[3] = {0.0f, 0.0f, 0.0f};
  float hold_ = 0.0f;
  bool scan_ = false;
  bool mirror_ = false;
  Mode mode_ = kFree;
  PresPath path_;
  const Bank::PresSequence* sequence_ = nullptr;
};

}  // namespace Animation
