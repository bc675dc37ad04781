/*
 * Turns bones of a pose so that points of the skeleton move towards given targets. IkEval_Evaluate
 * has its inputs checked and calls SolveIk, which runs the listed solves in order on the pose
 * itself, so a later solve measures through the rotations an earlier one set. A solve brings its
 * target into the space of the bone to turn, with ToRootSpace and then TransformToBone, and
 * multiplies a correcting rotation onto that bone. SolveTwoBone bends the middle bone first,
 * because the aim depends on the bend.
 */
#include "anim/vornanim/eval/ik.h"

#include <cmath>
#include <cstring>

#include "anim/vornanim/eval/library.h"
#include "vorn/gfx/matrix.h"

namespace VornAnim {

namespace {

// As a cosine this is an angle of about 0.32 degrees.
constexpr float kAgree = 65535.0f / 65536.0f;
// About 0.8 degrees; it bounds both the bend and the swivel angle in SolveTwoBone.
constexpr float kStraight = 0.9999f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const float* a) { return std::sqrt(Dot(a, a)); }
void Vec(const uint8_t* p, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = detail::F32(p + 4 * i);
}

// Forward and inverse placements of a bone of the pose.
void Forward(const Sqt& s, const float* p, float* out) {
  const float scaled[3] = {s.scale[0] * p[0], s.scale[1] * p[1], s.scale[2] * p[2]};
  RotateVector(s.rotation, scaled, out);
  for (int i = 0; i < 3; ++i) out[i] += s.translation[i];
}
// Undoes Forward in reverse order; the conjugate inverts a unit quaternion. Without rotation,
// scale 2 and translation (1, 0, 0) take (3, 0, 0) to (7, 0, 0) in Forward and back again here. An
// axis of zero scale gives 0.
void Inverse(const Sqt& s, const float* p, float* out) {
  const float moved[3] = {p[0] - s.translation[0], p[1] - s.translation[1], p[2] - s.translation[2]};
  const float conj[4] = {-s.rotation[0], -s.rotation[1], -s.rotation[2], s.rotation[3]};
  RotateVector(conj, moved, out);
  for (int i = 0; i < 3; ++i) out[i] = s.scale[i] != 0.0f ? out[i] / s.scale[i] : 0.0f;
}

Sqt BoneSqt(Pose pose, int bone) { return GetBoneSqt(pose.Layout(), bone, pose.Data()); }

bool BoneIn(int bone, uint32_t bones) { return bone >= 0 && static_cast<uint32_t>(bone) < bones; }

void SolveTwoBone(const uint8_t* r, const float* target, Skeleton skeleton, Pose pose) {
  const int upper = detail::S16(r + 2), middle = detail::S16(r + 4), end = detail::S16(r + 6);
  const float c1 = detail::F32(r + 8), c2 = detail::F32(r + 12);
  float rest[4], swivel1[4], swivel2[4], hinge[4], endPoint[4];
  Vec(r + 16, rest);
  Vec(r + 32, swivel1);
  Vec(r + 48, swivel2);
  Vec(r + 64, hinge);
  Vec(r + 80, endPoint);

  float root[3], p[3];
  ToRootSpace(pose, target, root);
  TransformToBone(0, upper, skeleton, pose, root, p);

  // With c1 = 2 and c2 = 2, a squared target distance of 2 gives k = 0, a quarter turn. A squared
  // distance of 9 gives 3.5, which the next line clamps to 1, so the hinge stays unbent for a
  // target out of reach.
  float k = c2 != 0.0f ? (Dot(p, p) - c1) / c2 : 1.0f;
  k = std::isfinite(k) ? (k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k)) : 1.0f;
  const float s = std::sqrt((1.0f - k) / 2.0f);
  const float bend[4] = {hinge[0] * s, hinge[1] * s, hinge[2] * s, std::sqrt((k + 1.0f) / 2.0f)};
  float middleRotation[4];
  // Starts from the rest rotation, not the current one, so repeated solves do not add up their
  // bends.
  VORN::QuatMultiply(rest, bend, middleRotation);
  SetBoneRotation(pose, middle, middleRotation);

  float e[3], q1[4], r0[4], turned[4];
  // Must follow the new middle rotation, since the end point is carried up through the bent limb.
  TransformToBone(end, upper, skeleton, pose, endPoint, e);
  RotationBetween(e, p, q1);
  GetBoneRotation(pose, upper, r0);
  VORN::QuatMultiply(r0, q1, turned);

  // An almost straight limb has no clear bend plane, so the swivel is left out.
  if (k < kStraight) {
    float c[3], d[3], m[3], m2[3];
    RotateVector(q1, swivel1, c);
    const float conj[4] = {-r0[0], -r0[1], -r0[2], r0[3]};
    // The second reference is fixed outside the upper bone, so the inverse of its old rotation
    // brings it into the space of p. The normals m and m2 then measure the turn about p.
    RotateVector(conj, swivel2, d);
    VORN::CrossProduct(p, c, m);
    VORN::CrossProduct(p, d, m2);
    const float lengths = Length(m) * Length(m2);
    const float k2 = lengths > 0.0f ? Dot(m, m2) / lengths : 1.0f;
    const float lp = Length(p);
    if (k2 > -kStraight && k2 < kStraight && lp > 0.0f) {
      float sn = std::sqrt((1.0f - k2) / 2.0f);
      float mm[3];
      VORN::CrossProduct(m, m2, mm);
      // The half-angle sine has no sign of its own; the side on which mm lies along p supplies it.
      if (Dot(mm, p) < 0.0f) sn = -sn;
      // The turn about the target direction follows the aim (r0 x q2 x q1),
      // so the end point stays on the target.
      const float q2[4] = {p[0] / lp * sn, p[1] / lp * sn, p[2] / lp * sn, std::sqrt((1.0f + k2) / 2.0f)};
      float swivelled[4];
      VORN::QuatMultiply(r0, q2, swivelled);
      VORN::QuatMultiply(swivelled, q1, turned);
    }
  }
  SetBoneRotation(pose, upper, turned);
}

void SolveAim(const uint8_t* r, const float* target, Skeleton skeleton, Pose pose) {
  const int bone = detail::S16(r + 2);
  const float b = detail::F32(r + 4), c = detail::F32(r + 8);
  float d[4], o[4];
  Vec(r + 16, d);
  Vec(r + 32, o);
  float root[3], p[3];
  ToRootSpace(pose, target, root);
  TransformToBone(0, bone, skeleton, pose, root, p);
  const float disc = b * b - 4.0f * (c - Dot(p, p));
  // The plain direction d stays in use when the discriminant is not positive or v has no length.
  float a[3] = {d[0], d[1], d[2]};
  if (disc > 0.0f) {
    float t = (std::sqrt(disc) + b) / 2.0f;
    if (t < 0.0f) t = (b - std::sqrt(disc)) / 2.0f;
    const float v[3] = {t * d[0] + o[0], t * d[1] + o[1], t * d[2] + o[2]};
    const float l = Length(v);
    if (l > 0.0f)
      for (int i = 0; i < 3; ++i) a[i] = v[i] / l;
  }
  float q[4], current[4];
  RotationBetween(a, p, q);
  GetBoneRotation(pose, bone, current);
  VORN::QuatMultiply(current, q, current);
  SetBoneRotation(pose, bone, current);
}

}  // namespace

// Gives the same result as a row vector times the matrix from RotationRows. The inputs are copied
// first, so out may be v.
void RotateVector(const float* q, const float* v, float* out) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float vx = v[0], vy = v[1], vz = v[2];
  out[0] = (1 - 2 * (y * y + z * z)) * vx + 2 * (x * y - z * w) * vy + 2 * (x * z + y * w) * vz;
  out[1] = 2 * (x * y + z * w) * vx + (1 - 2 * (x * x + z * z)) * vy + 2 * (y * z - x * w) * vz;
  out[2] = 2 * (x * z - y * w) * vx + 2 * (y * z + x * w) * vy + (1 - 2 * (x * x + y * y)) * vz;
}

void RotationBetween(const float* u, const float* v, float* q) {
  const float lengths = Length(u) * Length(v);
  q[0] = q[1] = q[2] = 0.0f;
  q[3] = 1.0f;
  // A zero direction has no rotation onto anything.
  if (!(lengths > 0.0f) || !std::isfinite(lengths)) return;
  const float k = Dot(u, v) / lengths;
  if (k > kAgree) return;
  if (k < -kAgree) {
    const float ax = std::fabs(u[0]), ay = std::fabs(u[1]), az = std::fabs(u[2]);
    if (ax > ay && ax > az) {
      q[0] = u[1] + u[2];
      q[1] = -u[0];
      q[2] = -u[0];
    } else if (ay > ax && ay > az) {
      q[0] = -u[1];
      q[1] = u[0] + u[2];
      q[2] = -u[1];
    } else {
      q[0] = -u[2];
      q[1] = -u[2];
      q[2] = u[0] + u[1];
    }
    q[3] = 0.0f;
    return;
  }
  // The cross product has length lengths x sin(angle), and dividing by 2 x w x lengths leaves the
  // half-angle sine. For u = (1, 0, 0) and v = (0, 2, 0), w = 0.7071, f = 0.3536 and q[2] =
  // 0.7071. The opposite case has returned already, so w is not zero.
  const float w = std::sqrt((k + 1.0f) / 2.0f);
  float axis[3];
  VORN::CrossProduct(u, v, axis);
  const float f = std::fabs(1.0f / (2.0f * w * lengths));
  q[0] = axis[0] * f;
  q[1] = axis[1] * f;
  q[2] = axis[2] * f;
  q[3] = w;
}

// From an ancestor (from < to): the inverse placements of the chain from
// `to` up to, not including, `from`, the one nearest `from` first. Else the
// placements of `from`, its parent and so on while the bone is above `to`.
void TransformToBone(int from, int to, Skeleton skeleton, Pose pose, const float* point, float* out) {
  float p[3] = {point[0], point[1], point[2]};
  const int bones = skeleton.BoneCount();
  if (from < to) {
    int chain[256];
    int n = 0;
    // Parents are found upwards but must be undone downwards, hence the list. From 0 to 5 with
    // parents 5, 3, 0, the chain is 5, 3 and bone 3 is undone first.
    for (int b = to; b > from && b < bones && n < 256; b = skeleton.Parent(b)) chain[n++] = b;
    for (int i = n - 1; i >= 0; --i) {
      float q[3];
      Inverse(BoneSqt(pose, chain[i]), p, q);
      std::memcpy(p, q, sizeof p);
    }
  } else {
    for (int b = from; b > to && b < bones; b = skeleton.Parent(b)) {
      float q[3];
      Forward(BoneSqt(pose, b), p, q);
      std::memcpy(p, q, sizeof p);
    }
  }
  std::memcpy(out, p, sizeof p);
}

// Needed before TransformToBone from bone 0, whose chain leaves out bone 0's own placement.
void ToRootSpace(Pose pose, const float* point, float* out) { Inverse(BoneSqt(pose, 0), point, out); }

const char* CheckIk(const RecordBytes& r) {
  if (r.size < kIkHeadBytes) return "ik record shorter than its header";
  const IkRecord ik(r.record);
  if (IkRecord::Bytes(ik.Solves(), ik.TwoBones(), ik.Aims()) > r.size) return "ik records past the object";
  return nullptr;
}

namespace {
bool SolveUsable(IkRecord ik, int s, uint32_t bones) {
  const int n = ik.Order(s);
  if (n < ik.TwoBones()) {
    const uint8_t* r = ik.TwoBone(n);
    return BoneIn(detail::S16(r + 2), bones) && BoneIn(detail::S16(r + 4), bones) && BoneIn(detail::S16(r + 6), bones);
  }
  // With two two-bone records and one aim record, entry 2 names aim 0 and entry 3 names nothing.
  if (n - ik.TwoBones() >= ik.Aims()) return false;
  return BoneIn(detail::S16(ik.Aim(n - ik.TwoBones()) + 2), bones);
}
}  // namespace

int IkBadSolves(IkRecord ik, uint32_t bones) {
  int bad = 0;
  for (int s = 0; s < ik.Solves(); ++s) bad += SolveUsable(ik, s, bones) ? 0 : 1;
  return bad;
}

void SolveIk(const float* positions, IkRecord ik, Skeleton skeleton, Pose pose) {
  const uint32_t bones = skeleton.BoneCount();
  for (int s = 0; s < ik.Solves(); ++s) {
    if (!SolveUsable(ik, s, bones)) continue;
    // The target goes by record number, not by position in the order list.
    const int n = ik.Order(s);
    if (n < ik.TwoBones())
      SolveTwoBone(ik.TwoBone(n), positions + 4 * n, skeleton, pose);
    else
      SolveAim(ik.Aim(n - ik.TwoBones()), positions + 4 * n, skeleton, pose);
  }
}

namespace {
struct IkCheck {
  const void* ik;
  const void* skeleton;
  const void* pose;
  const void* positions;
};
const char* CheckIkNode(const void* context) {
  const auto* c = static_cast<const IkCheck*>(context);
  RecordBytes r;
  if (!LocateRecord(c->skeleton, &r)) return "skeleton in no data block";
  if (const char* why = CheckSkeleton(r)) return why;
  const uint32_t bones = Skeleton(c->skeleton).BoneCount();
  if (const char* why = CheckPoseRecord(c->pose, bones)) return why;
  if (!LocateRecord(c->ik, &r)) return "ik record in no data block";
  if (const char* why = CheckIk(r)) return why;
  const IkRecord ik(c->ik);
  // Targets in a data block must all lie in it; the game's own are its to size.
  RecordBytes t;
  if (LocateRecord(c->positions, &t) && 16ull * (ik.TwoBones() + ik.Aims()) > t.size)
    return "fewer targets than ik records";
  // Bad solves are logged but do not fail the check, because SolveIk skips them with the same
  // test.
  if (const int bad = IkBadSolves(ik, bones))
    LogChannelFailure("IkEval", "solves naming bones outside the skeleton or no record are skipped");
  return nullptr;
}
}  // namespace

void IkEval_Evaluate(void* node) {
  const auto* positions = static_cast<const float*>(InputValue(node, 0));
  const void* ik = InputValue(node, 1);
  const void* skeleton = InputValue(node, 2);
  void* pose = InputValue(node, 3);
  if (!positions || !ik || !skeleton || !pose) return;
  const IkCheck check{ik, skeleton, pose, positions};
  if (!CheckBound(node, "IkEval", ik, skeleton, Pose(pose).Layout().p, CheckIkNode, &check)) return;
  SolveIk(positions, IkRecord(ik), Skeleton(skeleton), Pose(pose));
}

}  // namespace VornAnim
