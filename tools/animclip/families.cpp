#include "tools/animclip/families.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "anim/angle.h"

namespace animclip {

namespace {

constexpr float kTau = 6.28318530717958647692f;
constexpr int kContactEvent = 27;

// Vectors and quaternions ((x, y, z, w), Hamilton products, v' = q v q*).
using V3 = std::array<float, 3>;
using Q = std::array<float, 4>;

V3 Add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Scale(const V3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 Cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Length(const V3& a) { return std::sqrt(Dot(a, a)); }
V3 Lerp(const V3& a, const V3& b, float t) { return Add(a, Scale(Sub(b, a), t)); }

const Q kIdentity = {0, 0, 0, 1};

Q Mul(const Q& a, const Q& b) {
  return {a[3] * b[0] + b[3] * a[0] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] + b[3] * a[1] + a[2] * b[0] - a[0] * b[2],
          a[3] * b[2] + b[3] * a[2] + a[0] * b[1] - a[1] * b[0], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}
Q Conjugate(const Q& q) { return {-q[0], -q[1], -q[2], q[3]}; }
V3 Rotate(const Q& q, const V3& v) {
  const Q p = Mul(Mul(q, {v[0], v[1], v[2], 0}), Conjugate(q));
  return {p[0], p[1], p[2]};
}
// A turn (in turns) about an axis of unit length.
Q AxisTurn(const V3& axis, float turns) {
  const float h = 0.5f * kTau * turns, s = std::sin(h);
  return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(h)};
}
Q TurnX(float t) { return AxisTurn({1, 0, 0}, t); }
Q TurnY(float t) { return AxisTurn({0, 1, 0}, t); }
Q TurnZ(float t) { return AxisTurn({0, 0, 1}, t); }
// The shortest turn taking direction a onto direction b.
Q Between(const V3& a, const V3& b) {
  const V3 c = Cross(a, b);
  const float w = Length(a) * Length(b) + Dot(a, b);
  Q q = {c[0], c[1], c[2], w};
  if (w < 1e-6f * Length(a) * Length(b)) q = {1, 0, 0, 0};  // opposite: any perpendicular
  const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (float& k : q) k /= n;
  return q;
}

float Smooth(float u) {
  u = std::clamp(u, 0.0f, 1.0f);
  return u * u * (3 - 2 * u);
}

bool Has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Body bones of the figure the families pose (tools/data_be/skeleton/skl.txt).
enum Bones { kRoot, kPelvis, kSpine, kChest, kNeck, kHead, kUpperArmL = 8, kUpperArmR = 14, kElbowL = 9, kElbowR = 15, kHandL = 11, kHandR = 17,
             kHipL = 18, kKneeL, kAnkleL, kToeL, kHipR, kKneeR, kAnkleR, kToeR };
const char* const kNames[] = {"root", "pelvis", "spine", "chest", "neck", "head", "clavicle_l", "shoulder_l",
                              "upperarm_l", "elbow_l", "forearm_l", "hand_l", "clavicle_r", "shoulder_r",
                              "upperarm_r", "elbow_r", "forearm_r", "hand_r", "hip_l", "knee_l", "ankle_l",
                              "toe_l", "hip_r", "knee_r", "ankle_r", "toe_r"};
constexpr int kBodyBones = 26;

// One frame's pose: the root's placement and the body bones' rotations.
struct Pose {
  V3 root = {0, 0, 0};
  Q rootTurn = kIdentity;
  Q local[kBodyBones];
  Pose() {
    for (Q& q : local) q = kIdentity;
  }
};

struct Rest {
  V3 t[kBodyBones];
  int parent[kBodyBones];
};

Rest RestOf(const Figure& f) {
  Rest r{};
  for (int b = 0; b < kBodyBones; ++b) {
    const VornAnim::BoneIn& bone = f.Skeleton().bones[static_cast<size_t>(f.Bone(kNames[b]))];
    r.t[b] = {bone.translation[0], bone.translation[1], bone.translation[2]};
    r.parent[b] = b == 0 ? -1 : static_cast<int>(std::find(std::begin(kNames), std::end(kNames),
                                                            f.Skeleton().bones[static_cast<size_t>(bone.parent)].name) -
                                                  std::begin(kNames));
  }
  return r;
}

// World rotations and points of every body bone.
void Forward(const Rest& rest, const Pose& p, Q* world, V3* at) {
  world[0] = Mul(p.rootTurn, p.local[0]);
  at[0] = p.root;
  for (int b = 1; b < kBodyBones; ++b) {
    const int parent = rest.parent[b];
    world[b] = Mul(world[parent], p.local[b]);
    at[b] = Add(at[parent], Rotate(world[parent], rest.t[b]));
  }
}

// The leg's two-bone solve: the ankle to `ankle`, the foot turned to
// `footWorld`. The knee bends about its own x; the hip aims the bent leg
// by the shortest turn. A point beyond reach gets the straight leg aimed
// at it. Returns the distance the ankle is left from the point.
float SolveLeg(const Rest& rest, Pose* p, int hip, const V3& ankle, const Q& footWorld) {
  const int knee = hip + 1, foot = hip + 2;
  Q world[kBodyBones];
  V3 at[kBodyBones];
  p->local[hip] = p->local[knee] = kIdentity;
  Forward(rest, *p, world, at);
  const Q parent = world[rest.parent[hip]];
  const V3 want = Rotate(Conjugate(parent), Sub(ankle, at[hip]));
  const V3 a = rest.t[knee], b = rest.t[foot];
  const auto reach = [&](float k) { return Length(Add(a, Rotate(TurnX(k), b))); };
  // The straightest bend (golden-section search near 0), then the bend
  // that reaches the point (the reach falls as the knee bends further).
  float lo0 = -0.1f, hi0 = 0.1f;
  for (int i = 0; i < 40; ++i) {
    const float m1 = lo0 + 0.382f * (hi0 - lo0), m2 = lo0 + 0.618f * (hi0 - lo0);
    (reach(m1) < reach(m2) ? lo0 : hi0) = reach(m1) < reach(m2) ? m1 : m2;
  }
  const float straight = 0.5f * (lo0 + hi0), best = reach(straight);
  const float d = Length(want);
  float bend = straight;
  if (d < best) {
    float lo = straight, hi = 0.45f;
    if (d <= reach(hi)) {
      bend = hi;
    } else {
      for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (lo + hi);
        (reach(mid) > d ? lo : hi) = mid;
      }
      bend = 0.5f * (lo + hi);
    }
  }
  p->local[knee] = TurnX(bend);
  const V3 leg = Add(a, Rotate(p->local[knee], b));
  p->local[hip] = Between(leg, want);
  Forward(rest, *p, world, at);
  p->local[foot] = Mul(Conjugate(world[knee]), footWorld);
  Forward(rest, *p, world, at);
  return Length(Sub(at[foot], ankle));
}

// The ankle point that puts the toe on a point with the foot so turned.
V3 AnkleFor(const Rest& rest, int toe, const V3& toePoint, const Q& footWorld) {
  return Sub(toePoint, Rotate(footWorld, rest.t[toe]));
}

struct Side {
  int hip, toe;
  float sign;  // +1 right, -1 left
};
const Side kLeft = {kHipL, kToeL, -1}, kRight = {kHipR, kToeR, 1};

// Where a foot stands at rest (its ankle).
V3 RestAnkle(const Rest& rest, const Side& s) {
  Pose p;
  Q w[kBodyBones];
  V3 at[kBodyBones];
  Forward(rest, p, w, at);
  return at[s.hip + 2];
}

// The lowest the feet reach (ankles and toes).
float LowestFoot(const Rest& rest, const Pose& p) {
  Q w[kBodyBones];
  V3 at[kBodyBones];
  Forward(rest, p, w, at);
  return std::min({at[kAnkleL][1], at[kToeL][1], at[kAnkleR][1], at[kToeR][1]});
}

// Both feet planted where they stand at rest, the figure lowered by dy.
void Crouch(const Rest& rest, Pose* p, float dy) {
  p->root[1] = dy;
  for (const Side& s : {kLeft, kRight}) SolveLeg(rest, p, s.hip, RestAnkle(rest, s), kIdentity);
}

// The arms: each upper arm turned forward (negative x) by swing and out by
// spread (both in turns), the elbows bent by bend.
void Arms(Pose* p, float swingL, float swingR, float spread, float bend) {
  p->local[kUpperArmL] = Mul(TurnZ(-spread), TurnX(swingL));
  p->local[kUpperArmR] = Mul(TurnZ(spread), TurnX(swingR));
  p->local[kElbowL] = p->local[kElbowR] = TurnX(-bend);
}

bool LeftFoot(const BankClip& c) {
  if (Has(c.name, "RLEG") || Has(c.name, "RFOOT") || Has(c.name, "RIGHT") || EndsWith(c.name, "_R")) return false;
  if (Has(c.name, "LLEG") || Has(c.name, "LFOOT") || Has(c.name, "LEFT") || EndsWith(c.name, "_L")) return true;
  return c.angle < 0;
}

// A kick's strength by its kind: how far the foot draws back and follows
// through.
float Power(const BankClip& c, Family f) {
  if (f == Family::kTrap) return 0.3f;
  if (f == Family::kTackle) return 0.6f;
  if (Has(c.name, "SHOT") || Has(c.name, "CLEAR") || Has(c.name, "HARD") || Has(c.name, "VOLLE")) return 1.0f;
  if (Has(c.name, "CROSS") || Has(c.name, "LOB") || Has(c.name, "CHIP")) return 0.85f;
  if (Has(c.name, "SOFT") || Has(c.name, "FLICK") || Has(c.name, "HOOK")) return 0.5f;
  return 0.7f;
}

// The frames of the contact: the contact tick's frame, held over the two
// whole frames around it when it falls between them.
void ContactFrames(const BankClip& c, int last, float* from, float* to) {
  const float f = std::min(static_cast<float>(c.contactTick) * 0.5f, static_cast<float>(last));
  *from = std::floor(f);
  *to = std::ceil(f);
}

// The crouch of a contact: the figure lowered by dy.
struct FootContact {
  Side side;
  V3 toe;      // the toe's point
  Q foot;      // the foot's turn at the contact
  float dy;    // the figure lowered
};

float Pitch(Family f, float height) { return f == Family::kTrap || height > 10 ? 0.0f : 0.06f; }

FootContact SolveFootContact(const Rest& rest, const BankClip& c, Family f) {
  FootContact k;
  k.side = LeftFoot(c) ? kLeft : kRight;
  k.foot = Mul(TurnY(c.angle), TurnX(Pitch(f, c.height)));
  const float s = std::sin(kTau * c.angle), co = std::cos(kTau * c.angle);
  const float lowest = f == Family::kTackle ? -16.0f : -8.0f;
  const auto reached = [&](float d, float dy) {
    Pose p;
    Crouch(rest, &p, dy);
    const V3 toe = {d * s, c.height, d * co};
    return SolveLeg(rest, &p, k.side.hip, AnkleFor(rest, k.side.toe, toe, k.foot), k.foot) < 0.01f;
  };
  float d = std::max(c.distance, 0.0f);
  float dy = f == Family::kTackle ? -10.0f : -2.0f;
  while (!reached(d, dy) && dy > lowest) dy -= 1.0f;
  if (!reached(d, dy)) {
    float lo = 0, hi = d;
    for (int i = 0; i < 30; ++i) {
      const float mid = 0.5f * (lo + hi);
      (reached(mid, dy) ? lo : hi) = mid;
    }
    d = lo;
  }
  k.dy = dy;
  k.toe = {d * s, c.height, d * co};
  return k;
}

// The header: the upper body leant by pitch towards the angle and the
// figure raised or lowered so that the bone (head or chest) meets the
// point; the horizontal distance kept within what the lean reaches.
struct LeanContact {
  int bone;
  float pitch, dy;
  V3 point;
};

LeanContact SolveLean(const Rest& rest, const BankClip& c, bool chest) {
  LeanContact k;
  k.bone = chest ? kChest : kHead;
  float arm = 0;  // the bone's height above the pelvis at rest
  for (int b = k.bone; b != kPelvis; b = rest.parent[b]) arm += rest.t[b][1];
  const float pelvis = rest.t[kPelvis][1];
  const float d = std::clamp(c.distance, 0.0f, arm * 0.7f);
  k.pitch = std::asin(d / arm) / kTau;
  k.dy = c.height - pelvis - arm * std::cos(kTau * k.pitch);
  float horizontal = d;
  if (k.dy < -18.0f) {  // no lower than a deep crouch: lean further instead
    k.dy = -18.0f;
    const float up = std::clamp((c.height - pelvis - k.dy) / arm, -0.6f, 1.0f);
    k.pitch = std::acos(up) / kTau;
    horizontal = arm * std::sin(kTau * k.pitch);
  }
  const float s = std::sin(kTau * c.angle), co = std::cos(kTau * c.angle);
  k.point = {horizontal * s, pelvis + k.dy + arm * std::cos(kTau * k.pitch), horizontal * co};
  return k;
}

bool ChestContact(const BankClip& c) { return Has(c.name, "CHEST"); }

// A keeper's reach: the side the ball is on, how far the body rolls (less
// for a high ball) and where the figure is carried so that the hand meets
// the contact.
struct KeeperReach {
  float side;
  float roll;
  int hand;
  V3 point;
  V3 offset;  // the root at the contact
};

Pose KeeperPose(const KeeperReach& k, float u) {
  Pose p;
  p.root = Scale(k.offset, u);
  p.rootTurn = TurnZ(-k.side * k.roll * u);
  Arms(&p, -0.05f * u, -0.05f * u, 0.05f + 0.33f * u, 0.02f);
  p.local[kKneeL] = p.local[kKneeR] = TurnX(0.05f * u);
  return p;
}

KeeperReach SolveKeeperReach(const Rest& rest, const BankClip& c) {
  KeeperReach k;
  k.side = c.angle < 0 ? -1.0f : 1.0f;
  k.roll = std::clamp(0.22f * (1 - c.height / 110.0f), 0.0f, 0.22f);
  k.hand = k.side > 0 ? kHandR : kHandL;
  const float d = std::max(c.distance, 0.0f), s = std::sin(kTau * c.angle), co = std::cos(kTau * c.angle);
  k.point = {d * s, c.height, d * co};
  k.offset = {0, 0, 0};
  const Pose p = KeeperPose(k, 1);
  Q w[kBodyBones];
  V3 at[kBodyBones];
  Forward(rest, p, w, at);
  k.offset = Sub(k.point, at[k.hand]);
  return k;
}

// The root motion of the bank at a tick: a run at constant pace whose
// heading turns evenly, so the root lies on an arc. The straight line to it
// points along the mean heading and is the arc's chord, shorter than the
// run along it; taken as pace x ticks, a half turn ran 1.8 times its pace
// by its end.
VornAnim::RootSample RootAt(const BankClip& c, float tick) {
  const float d = static_cast<float>(std::max(c.duration, 1));
  const float distance = Animation::ArcChord(c.speed * tick, 0.5f * (kTau * c.turn / d) * tick);
  const float direction = c.direction + c.turn * tick * 0.5f / d;
  VornAnim::RootSample r;
  r.x = distance * std::sin(kTau * direction);
  r.z = -distance * std::cos(kTau * direction);
  r.facing = c.turn * tick / d;
  return r;
}

}  // namespace

BankClip ContactFromRoot(const BankClip& c) {
  BankClip out = c;
  if (!c.contact) return out;
  const float t = static_cast<float>(c.contactTick);
  const VornAnim::RootSample r = RootAt(c, t);
  // The event's point from the start, less the root's travel (x right, z
  // forward), turned into the way the root faces at the contact.
  const float px = c.distance * std::sin(kTau * c.angle) - r.x;
  const float pz = c.distance * std::cos(kTau * c.angle) + r.z;
  const float s = std::sin(kTau * r.facing), co = std::cos(kTau * r.facing);
  const float x = px * co - pz * s, z = px * s + pz * co;
  out.distance = std::hypot(x, z);
  out.angle = out.distance > 0.0f ? std::atan2(x, z) / kTau : 0.0f;
  return out;
}

namespace {

// A family's pose at a frame (frames 0..last).
struct Builder {
  Builder(const Rest& r, const BankClip& clip) : rest(r), c(clip), family(FamilyOf(clip)), last(LastFrame(clip)) {
    if (!c.contact) return;
    if (family == Family::kKick || family == Family::kTrap || family == Family::kTackle)
      foot = SolveFootContact(rest, c, family);
    else if (family == Family::kHeader)
      lean = SolveLean(rest, c, ChestContact(c));
    else if (family == Family::kDive)
      keeper = SolveKeeperReach(rest, c);
  }
  const Rest& rest;
  const BankClip& c;
  Family family;
  int last;
  FootContact foot{};
  LeanContact lean{};
  KeeperReach keeper{};

  // The frames the stepping and breathing repeat over: a loop comes back to
  // frame 0 one frame after its last; a locomotion cycle is keyed through
  // its whole length, its last key its first pose again, so that its root
  // track covers the whole cycle (the set measures the cycle's natural
  // speed by it).
  float CycleFrames() const { return static_cast<float>(c.cycle ? last : last + 1); }

  Pose Stand(float frame) const {
    Pose p;
    // A breath about every 30 frames, whole breaths in a loop.
    const float frames = CycleFrames();
    const float breaths = c.loop || c.cycle ? std::max(1.0f, std::round(frames / 30.0f)) : frames / 30.0f;
    const float breath = std::sin(kTau * breaths * frame / frames);
    Crouch(rest, &p, -0.3f - 0.2f * breath);
    p.local[kChest] = TurnX(0.003f * breath);
    Arms(&p, 0, 0, 0.02f, 0.01f);
    return p;
  }

  // Stepping: each foot's cycle has a stance (planted, moving back at the
  // body's speed) and a swing (lifted, carried forward).
  Pose Gait(float frame) const {
    const float frames = CycleFrames();
    const float v = family == Family::kTurn ? 0.0f : c.speed * 2.0f;  // a frame
    const float stance = v < 6.0f ? 0.6f : 0.35f;
    const float maxStride = 22.0f;
    // Whole cycles in the clip, the stride within the leg's reach.
    int cycles = 1;
    if (v > 0) {
      const float want = std::min(maxStride, 10.0f + v) / (v * stance);
      cycles = std::max(1, static_cast<int>(std::lround(frames / want)));
      while (v * stance * frames / cycles > maxStride) ++cycles;
    } else {
      cycles = std::max(1, static_cast<int>(std::lround(frames / 16.0f)));
    }
    const float period = frames / static_cast<float>(cycles), stride = v * stance * period;
    const float lift = family == Family::kTurn ? 3.0f : std::min(3.0f + 0.8f * v, 10.0f);
    const V3 along = {std::sin(kTau * c.direction), 0, std::cos(kTau * c.direction)};
    Pose p;
    const float phase = frame / period;
    p.root[1] = -1.0f - 0.25f * std::min(v, 16.0f) + 0.6f * std::cos(2 * kTau * phase);
    float swing[2] = {0, 0};
    for (const Side& s : {kRight, kLeft}) {
      float u = phase + (s.sign > 0 ? 0.0f : 0.5f);
      u -= std::floor(u);
      V3 ankle = RestAnkle(rest, s);
      float forward, height = 0;
      if (u < stance) {
        forward = stride * (0.5f - u / stance);
      } else {
        const float w = (u - stance) / (1 - stance);
        forward = stride * (Smooth(w) - 0.5f);
        height = lift * std::sin(0.5f * kTau * w);
      }
      ankle = Add(ankle, Add(Scale(along, forward), V3{0, height, 0}));
      SolveLeg(rest, &p, s.hip, ankle, kIdentity);
      swing[s.sign > 0 ? 1 : 0] = forward / std::max(stride, 1.0f);
    }
    const float a = std::min(0.02f + 0.006f * v, 0.09f);
    Arms(&p, -2 * a * swing[1], -2 * a * swing[0], 0.02f, 0.02f + 0.5f * a);
    p.local[kSpine] = TurnX(std::min(0.002f * v, 0.03f));
    return p;
  }

  Pose Kick(float frame) const {
    const FootContact& k = foot;
    const Side& s = k.side;
    const Side& other = s.sign > 0 ? kLeft : kRight;
    float c0, c1;
    ContactFrames(c, last, &c0, &c1);
    const float power = Power(c, family);
    const V3 home = RestAnkle(rest, s);
    const V3 contact = AnkleFor(rest, s.toe, k.toe, k.foot);
    const V3 back = {home[0], home[1] + 14 * power, home[2] - 14 * power};
    const V3 dir = {std::sin(kTau * c.angle), 0, std::cos(kTau * c.angle)};
    const V3 through = Add(contact, Add(Scale(dir, 8 * power), V3{0, 6 * power + 0.3f * c.height, 0}));
    const float tb = c0 * 0.55f, tf = c1 + (static_cast<float>(last) - c1) * 0.45f;
    V3 ankle;
    float lower, pitch = 0;  // the crouch's share, the foot's share of its turn
    if (frame >= c0 && frame <= c1) {
      ankle = contact, lower = 1, pitch = 1;
    } else if (frame <= tb) {
      const float u = tb > 0 ? Smooth(frame / tb) : 1.0f;
      ankle = Lerp(home, back, u), lower = 0.5f * u;
    } else if (frame < c0) {
      const float u = Smooth((frame - tb) / (c0 - tb));
      ankle = Lerp(back, contact, u), lower = 0.5f + 0.5f * u, pitch = u;
    } else if (frame <= tf) {
      const float u = Smooth((frame - c1) / std::max(tf - c1, 1e-3f));
      ankle = Lerp(contact, through, u), lower = 1 - 0.3f * u, pitch = 1 - u;
    } else {
      const float u = Smooth((frame - tf) / std::max(static_cast<float>(last) - tf, 1e-3f));
      ankle = Lerp(through, home, u), lower = 0.7f * (1 - u), pitch = 0;
    }
    const Q foot = pitch >= 1 ? k.foot : Mul(TurnY(c.angle * pitch), TurnX(Pitch(family, c.height) * pitch));
    // The toe stays above the ground.
    const float toeDrop = -Rotate(foot, rest.t[s.toe])[1];
    if (frame < c0 || frame > c1) ankle[1] = std::max(ankle[1], toeDrop + 0.2f);
    Pose p;
    p.root[1] = k.dy * lower;
    SolveLeg(rest, &p, other.hip, RestAnkle(rest, other), kIdentity);
    SolveLeg(rest, &p, s.hip, ankle, foot);
    p.local[kSpine] = TurnX(0.02f * lower * power);
    Arms(&p, s.sign > 0 ? 0.03f * lower : -0.03f * lower, s.sign > 0 ? -0.03f * lower : 0.03f * lower,
         0.03f + 0.07f * lower * power, 0.03f);
    return p;
  }

  Pose Lean(float frame) const {
    const LeanContact& k = lean;
    float c0, c1;
    ContactFrames(c, last, &c0, &c1);
    float u;
    if (frame < c0) u = Smooth(frame / std::max(c0, 1e-3f));
    else if (frame <= c1) u = 1;
    else u = 1 - Smooth((frame - c1) / std::max(static_cast<float>(last) - c1, 1e-3f));
    Pose p;
    const float dy = k.dy * u;
    if (dy < 0) {
      Crouch(rest, &p, dy);
    } else {
      p.root[1] = dy;  // a jump: the legs hang a little bent
      p.local[kKneeL] = p.local[kKneeR] = TurnX(0.05f * u);
    }
    p.local[kPelvis] = Mul(TurnY(c.angle * u), TurnX(k.pitch * u));
    Arms(&p, -0.05f * u, -0.05f * u, 0.05f + 0.05f * u, 0.05f);
    return p;
  }

  float DiveSide() const {
    if (Has(c.name, "LEFT") || EndsWith(c.name, "_L") || Has(c.name, "_L_")) return -1;
    if (Has(c.name, "RIGHT") || EndsWith(c.name, "_R") || Has(c.name, "_R_")) return 1;
    return c.turn < 0 || c.direction < 0 ? -1.0f : 1.0f;
  }

  // A keeper's dive: the body rolled towards the side, the arms over the
  // head; with a contact the whole figure is carried so that the hand on
  // that side meets it at the contact frames.
  Pose Dive(float frame) const {
    if (!c.contact) {
      const float u = Smooth(frame / std::max(static_cast<float>(last) * 0.6f, 1.0f));
      const float side = DiveSide();
      Pose p;
      p.root = {side * 24 * u, 6 * std::sin(0.5f * kTau * u), 0};
      p.rootTurn = TurnZ(-side * 0.2f * u);
      Arms(&p, -0.1f * u, -0.1f * u, 0.05f + 0.3f * u, 0.02f);
      p.local[kKneeL] = p.local[kKneeR] = TurnX(0.05f * u);
      return p;
    }
    float c0, c1;
    ContactFrames(c, last, &c0, &c1);
    const float u = frame <= c0 ? Smooth(frame / std::max(c0, 1.0f)) : 1.0f;
    Pose p = KeeperPose(keeper, u);
    if (frame > c1) {  // down to the ground after the contact
      const float w = Smooth((frame - c1) / std::max(static_cast<float>(last) - c1, 1.0f));
      p.root[1] *= 1 - w;
    }
    return p;
  }

  Pose Catch(float frame) const {
    const float u = std::sin(0.5f * kTau * frame / std::max(static_cast<float>(last), 1.0f));
    Pose p;
    Crouch(rest, &p, -4 * u);
    Arms(&p, -0.18f * u, -0.18f * u, 0.02f, 0.08f * u);
    p.local[kSpine] = TurnX(0.03f * u);
    return p;
  }

  Pose Throw(float frame) const {
    const float t = frame / std::max(static_cast<float>(last), 1.0f);
    const float back = std::sin(0.5f * kTau * std::min(t * 2, 1.0f)), over = Smooth((t - 0.4f) / 0.4f);
    Pose p;
    Crouch(rest, &p, -2 * back);
    Arms(&p, -0.05f * over, 0.12f * back - 0.4f * over, 0.05f, 0.05f);
    p.local[kSpine] = TurnX(-0.02f * back + 0.04f * over);
    return p;
  }

  // Falling forward (or back) to the ground; getting up is the fall backwards.
  Pose Fall(float frame) const {
    float u = Smooth(frame / std::max(static_cast<float>(last), 1.0f));
    if (family == Family::kGetUp) u = 1 - u;
    const float way = Has(c.name, "_B") || Has(c.name, "BACK") ? -1.0f : 1.0f;
    Pose p;
    p.rootTurn = TurnX(way * 0.22f * u);
    p.local[kKneeL] = p.local[kKneeR] = TurnX(0.06f * u);
    Arms(&p, -0.15f * u, -0.15f * u, 0.05f, 0.05f);
    return p;
  }

  Pose Celebrate(float frame) const {
    const float t = frame / std::max(static_cast<float>(last), 1.0f);
    const float up = Smooth(t * 4), hop = std::fabs(std::sin(2 * kTau * t));
    Pose p;
    Crouch(rest, &p, -1);
    p.root[1] = 4 * hop * up;
    Arms(&p, -0.3f * up, -0.3f * up, 0.1f * up, 0.05f);
    return p;
  }

  Pose At(float frame) const {
    Pose p;
    switch (family) {
      case Family::kGait:
      case Family::kTurn: p = Gait(frame); break;
      case Family::kKick:
      case Family::kTrap:
      case Family::kTackle: p = Kick(frame); break;
      case Family::kHeader: p = Lean(frame); break;
      case Family::kDive: p = Dive(frame); break;
      case Family::kCatch: p = Catch(frame); break;
      case Family::kThrow: p = Throw(frame); break;
      case Family::kFall:
      case Family::kGetUp: p = Fall(frame); break;
      case Family::kCelebrate: p = Celebrate(frame); break;
      case Family::kStand: p = Stand(frame); break;
    }
    // Poses the legs do not hold to the ground are lifted clear of it (but
    // a keeper's hand stays on its contact).
    float c0 = -1, c1 = -1;
    if (c.contact && family == Family::kDive) ContactFrames(c, last, &c0, &c1);
    const float low = LowestFoot(rest, p);
    if (low < 0 && (frame < c0 || frame > c1)) p.root[1] -= low;
    return p;
  }
};

}  // namespace

const char* FamilyName(Family f) {
  switch (f) {
    case Family::kGait: return "gait";
    case Family::kTurn: return "turn";
    case Family::kKick: return "kick";
    case Family::kTrap: return "trap";
    case Family::kTackle: return "tackle";
    case Family::kHeader: return "header";
    case Family::kDive: return "dive";
    case Family::kCatch: return "catch";
    case Family::kThrow: return "throw";
    case Family::kFall: return "fall";
    case Family::kGetUp: return "getup";
    case Family::kCelebrate: return "celebrate";
    case Family::kStand: break;
  }
  return "stand";
}

std::vector<BankClip> BankClips(const std::vector<animbank::Entry>& entries) {
  std::vector<BankClip> out;
  const std::vector<bool> locomotion = animbank::LocomotionEntries(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const animbank::Entry& e = entries[i];
    if (e.node == 7) continue;
    BankClip c;
    c.name = e.name;
    c.clipName = animbank::ClipName(e.name);
    c.duration = std::max(e.duration, 1);
    c.speed = e.speed;
    c.turn = e.turn;
    c.direction = e.direction;
    c.loop = e.next == e.name;
    c.cycle = locomotion[i];
    for (const animbank::Event& ev : e.events) {
      if (ev.type == kContactEvent && !c.contact) {
        c.contact = true;
        c.contactTick = std::clamp(ev.time, 0, c.duration);
        c.angle = ev.angle;
        c.distance = static_cast<float>(ev.distance);
        c.height = static_cast<float>(ev.height);
      }
    }
    out.push_back(c);
  }
  return out;
}

Family FamilyOf(const BankClip& c) {
  const std::string& n = c.name;
  const bool keeper = n.rfind("KEEPER", 0) == 0 || n.rfind("GK_", 0) == 0 || n.rfind("GOALIE", 0) == 0;
  if (c.contact && keeper && !Has(n, "KICK") && !Has(n, "DROP") && !Has(n, "PUNT") && !Has(n, "CLEAR") &&
      !Has(n, "FEET") && !Has(n, "FOOT"))
    return Family::kDive;
  if (c.contact) {
    if (Has(n, "HEAD") || ChestContact(c) || c.height > 60) return Family::kHeader;
    if (Has(n, "TACKLE") || Has(n, "SLID") || Has(n, "BLOCK")) return Family::kTackle;
    if (Has(n, "TRAP") || Has(n, "RECEIV") || Has(n, "CONTROL") || Has(n, "TOUCH")) return Family::kTrap;
    return Family::kKick;
  }
  if (Has(n, "GETUP") || Has(n, "GET_UP")) return Family::kGetUp;
  if (Has(n, "FALL") || Has(n, "STUMBLE") || Has(n, "TRIP")) return Family::kFall;
  if (Has(n, "DIVE") || Has(n, "KEEPER_D") || Has(n, "SAVE")) return Family::kDive;
  if (Has(n, "CATCH") || Has(n, "GATHER") || Has(n, "PICK")) return Family::kCatch;
  if (Has(n, "THROW") || Has(n, "ROLL") || Has(n, "PUNT")) return Family::kThrow;
  if (Has(n, "CELEB") || Has(n, "CHEER") || Has(n, "PUMP")) return Family::kCelebrate;
  if (c.speed > 0.05f) return Family::kGait;
  if (std::fabs(c.turn) > 0.01f) return Family::kTurn;
  return Family::kStand;
}

int LastFrame(const BankClip& c) {
  const int frames = (c.duration + 1) / 2;
  return std::max(1, c.loop ? frames - 1 : frames);
}

std::string Figure::Load(const VornAnim::SkeletonIn& skeleton) {
  skeleton_ = &skeleton;
  for (int b = 0; b < kBodyBones; ++b) {
    const int i = Bone(kNames[b]);
    if (i < 0) return std::string("no bone ") + kNames[b];
    if (b > 0 && skeleton.bones[static_cast<size_t>(i)].parent < 0) return std::string(kNames[b]) + " has no parent";
    if (b > 0 && std::find(std::begin(kNames), std::end(kNames),
                           skeleton.bones[static_cast<size_t>(skeleton.bones[static_cast<size_t>(i)].parent)].name) ==
                     std::end(kNames))
      return std::string(kNames[b]) + ": its parent is no body bone";
  }
  return "";
}

int Figure::Bone(const std::string& name) const {
  for (size_t i = 0; i < skeleton_->bones.size(); ++i)
    if (skeleton_->bones[i].name == name) return static_cast<int>(i);
  return -1;
}

bool ContactTarget(const Figure& figure, const BankClip& clip, int* bone, float target[3]) {
  const Family f = FamilyOf(clip);
  if (!clip.contact) return false;
  const BankClip c = ContactFromRoot(clip);
  const Rest rest = RestOf(figure);
  V3 point;
  if (f == Family::kDive) {
    const KeeperReach k = SolveKeeperReach(rest, c);
    *bone = k.hand;
    point = k.point;
  } else if (f == Family::kHeader) {
    const LeanContact k = SolveLean(rest, c, ChestContact(c));
    *bone = k.bone;
    point = k.point;
  } else {
    const FootContact k = SolveFootContact(rest, c, f);
    *bone = k.side.toe;
    point = k.toe;
  }
  std::copy(point.begin(), point.end(), target);
  return true;
}

VornAnim::KeyClipIn BuildClip(const Figure& figure, const BankClip& c) {
  const Rest rest = RestOf(figure);
  const BankClip fromRoot = ContactFromRoot(c);
  const Builder b(rest, fromRoot);
  VornAnim::KeyClipIn clip;
  clip.name = c.clipName;
  clip.lastFrame = b.last;
  clip.loop = c.loop;
  for (int frame = 0; frame <= b.last; ++frame) {
    const Pose p = b.At(static_cast<float>(frame));
    VornAnim::KeyPoseIn key;
    key.frame = frame;
    key.hasRoot = true;
    key.root = RootAt(c, 2.0f * static_cast<float>(frame));
    for (int bone = 0; bone < kBodyBones; ++bone) {
      Q q = bone == 0 ? p.rootTurn : p.local[bone];
      if (q[3] < 0)  // one hemisphere, so that neighbouring keys stay near
        for (float& k : q) k = -k;
      const bool turned = std::fabs(q[3]) < 1 - 1e-7f;
      if (!turned && bone != 0) continue;
      VornAnim::KeyBoneIn k;
      k.bone = kNames[bone];
      k.quat = true;
      k.hasRotation = true;
      std::copy(q.begin(), q.end(), k.rotation);
      if (bone == 0) {
        k.hasTranslation = true;
        std::copy(p.root.begin(), p.root.end(), k.translation);
      }
      key.bones.push_back(k);
    }
    clip.keys.push_back(key);
  }
  return clip;
}

std::string AddBankClips(const std::vector<animbank::Entry>& entries, const Figure& figure,
                         VornAnim::KeyClipFile* set) {
  std::set<std::string> have;
  for (const VornAnim::KeyClipIn& c : set->clips) have.insert(c.name);
  for (const BankClip& c : BankClips(entries)) {
    if (!have.insert(c.clipName).second) continue;
    set->clips.push_back(BuildClip(figure, c));
  }
  return "";
}

}  // namespace animclip
