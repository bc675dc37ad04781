#include "anim/vornanim/manager/pose_matrices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/records.h"
#include "platform/math.h"

namespace Animation {

const int8_t kBodyParents[kBodyBoneCount] = {-1, 0,  1,  2,  3,  4,  3, 6,  7,  8,  9,  10, 3,
                                             12, 13, 14, 15, 16, 0,  18, 19, 20, 0, 22, 23, 24};

namespace {

// The matrix of a rotation and a translation (scale ignored).
void LocalMatrix(const float* q, const float* t, float* m) { VornAnim::BuildBoneMatrix(6, nullptr, q, t, m); }

void Transpose(float* m) {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) std::swap(m[4 * i + j], m[4 * j + i]);
}

// M[i] = M[i] x M[parent] for the first n bones (parents precede their
// bones in a checked skeleton).
void CombineFirst(VornAnim::Skeleton s, int n, float* m) {
  for (int i = 0; i < n; ++i) {
    const int parent = s.Parent(i);
    if (parent >= 0 && parent < i) VornAnim::Multiply(&m[16 * i], &m[16 * parent], &m[16 * i]);
  }
}

// Hamilton products with a unit turn quaternion, (x, y, z, w) storage.
void Product(const float* a, const float* b, float* out) {
  const float r[4] = {a[3] * b[0] + b[3] * a[0] + a[1] * b[2] - a[2] * b[1],
                      a[3] * b[1] + b[3] * a[1] + a[2] * b[0] - a[0] * b[2],
                      a[3] * b[2] + b[3] * a[2] + a[0] * b[1] - a[1] * b[0],
                      a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
  std::memcpy(out, r, sizeof r);
}

// The turn by half-angle u (turns) about axis k (0 X, 1 Y, 2 Z).
void TurnQuaternion(int axis, float u, float* t) {
  float s, c;
  MATH_sincosrev(&u, &s, &c);
  t[0] = t[1] = t[2] = 0;
  t[axis] = s;
  t[3] = c;
}
void TurnBefore(int axis, float u, float* q) {
  float t[4];
  TurnQuaternion(axis, u, t);
  Product(t, q, q);
}
void TurnAfter(int axis, float u, float* q) {
  float t[4];
  TurnQuaternion(axis, u, t);
  Product(q, t, q);
}

// The current angle of a rotation about X as the look-at measures it.
float LookAngle(const float* q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return MATH_atan2rev(2 * (z * x + w * y), z * z + w * w - x * x - y * y);
}

// v limited to [(phi - range) / 2, (phi + range) / 2].
float WithinOf(float v, float phi, float range) { return std::clamp(v, (phi - range) * 0.5f, (phi + range) * 0.5f); }

}  // namespace

void MultiplyMatrices(const float* a, const float* b, float* out) { VornAnim::Multiply(a, b, out); }

void BuildLocalMatrices(int nAnimated, int nTotal, const BoneRecord* records, const RestBone* rest, float* out) {
  const int animated = std::min(std::max(nAnimated, 0), nTotal);
  for (int i = 0; i < animated; ++i) LocalMatrix(records[i].rotation, records[i].translation, &out[16 * i]);
  for (int i = animated; i < nTotal; ++i) LocalMatrix(rest[i].rotation, rest[i].translation, &out[16 * i]);
}

void ComputeBoneMatrices(const void* skeleton, const RestBone* rest, const BoneRecord* records, float* out,
                         int nAnimated, int nTotal) {
  if (nTotal <= 0) return;
  BuildLocalMatrices(nAnimated, nTotal, records, rest, out);
  const VornAnim::Skeleton s(skeleton);
  const int n = skeleton ? std::min<int>(nTotal, s.BoneCount()) : 0;
  CombineFirst(s, n, out);
  if (n > 0 && s.HasInverseBinds()) {
    float bind[16];
    for (int i = 0; i < n; ++i) {
      s.InverseBind(i, bind);
      VornAnim::Multiply(bind, &out[16 * i], &out[16 * i]);
    }
  }
  for (int i = 0; i < nTotal; ++i) Transpose(&out[16 * i]);
}

void ComputeBodyMatrices(const void* skeleton, const BoneRecord* records, const float* position, float* out) {
  for (int i = 0; i < kBodyBoneCount; ++i) LocalMatrix(records[i].rotation, records[i].translation, &out[16 * i]);
  for (int k = 0; k < 3; ++k) out[12 + k] += position[k];
  if (skeleton) {
    const VornAnim::Skeleton s(skeleton);
    CombineFirst(s, std::min<int>(kBodyBoneCount, s.BoneCount()), out);
  }
}

void BoneWorldTransform(const BoneRecord* records, int bone, const float* rootPosition, const float* point,
                        float* outPoint, float* outMatrix) {
  if (bone < 0 || bone >= kBodyBoneCount) bone = 0;
  int chain[kBodyBoneCount];
  int n = 0;
  for (int b = bone; b >= 0 && n < kBodyBoneCount; b = kBodyParents[b]) chain[n++] = b;
  float m[16], local[16];
  VornAnim::SetIdentity(m);
  for (int k = 0; k < 3; ++k) m[12 + k] = rootPosition[k];
  for (int i = n - 1; i >= 0; --i) {
    LocalMatrix(records[chain[i]].rotation, records[chain[i]].translation, local);
    VornAnim::Multiply(local, m, m);
  }
  const float p[3] = {point ? point[0] : 0.0f, point ? point[1] : 0.0f, point ? point[2] : 0.0f};
  for (int k = 0; k < 3; ++k) outPoint[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
  if (outMatrix) std::memcpy(outMatrix, m, sizeof m);
}

void LookAtWords(BoneRecord* records, float yaw, float pitch) {
  if (std::isfinite(yaw) && std::isfinite(pitch) && (yaw != 0.0f || pitch != 0.0f)) LookAt(records, yaw, pitch);
}

void LookAt(BoneRecord* records, float yaw, float pitch) {
  float* head = records[5].rotation;
  const float a = yaw * 0.5f;
  float b = pitch * 0.5f;
  // The yaw: the head first, what it cannot take down the spine.
  const float u = WithinOf(a, LookAngle(head), 0.1f);
  TurnBefore(0, u, head);
  const float r = a - u;
  if (r * a > 0) {
    float* spine = records[1].rotation;
    const float u1 = WithinOf(r, LookAngle(spine), 0.07f);
    TurnBefore(0, u1, spine);
    const float rest = r - u1;
    if (rest * r > 0) {
      float* chest = records[3].rotation;
      TurnBefore(0, WithinOf(rest, LookAngle(chest), 0.05f), chest);
    }
  }
  // Looking level or up tips the head toward the yaw.
  if (b > -0.01f) {
    const float k = -0.05f * std::clamp(yaw, -0.5f, 0.5f);
    TurnAfter(1, k, head);
    b = 2 * b + std::fabs(k);
  }
  // The pitch: the head, then the neck.
  const float u3 = std::clamp(b, -0.025f, 0.025f);
  TurnBefore(2, u3, head);
  if (b * (b - u3) > 0) TurnBefore(2, std::clamp(b - u3, -0.05f, 0.05f), records[4].rotation);
}

float RootFacingAt(const void* track, bool mirror, float time) {
  if (!track) return 0.0f;
  const float f = VornAnim::SampleRootFacing(VornAnim::RootAnim(track), time * 0.5f, false);
  return mirror ? -f : f;
}

void RootMotionAt(const void* track, bool mirror, float time, float* forward, float* lateral) {
  float x = 0, z = 0;
  if (track) VornAnim::SampleRootPosition(VornAnim::RootAnim(track), time * 0.5f, false, &x, &z);
  // The mirror image runs the same way and steps to the other side.
  *forward = -z;
  *lateral = mirror ? -x : x;
}

void TurnBodyRoot(const void* track, bool mirror, float time, float heading, BoneRecord* root) {
  // The match figure faces +z, along its heading, at a facing of 0 (no
  // quarter turn to take off).
  float g = RootFacingAt(track, mirror, time);
  g -= std::trunc(g);
  if (g >= 0.5f) g -= 1.0f;
  if (g < -0.5f) g += 1.0f;
  const float h = (g + heading) * 0.5f;
  float s, c;
  MATH_sincosrev(&h, &s, &c);
  float* q = root->rotation;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  q[0] = c * x + s * z;
  q[1] = c * y + s * w;
  q[2] = c * z - s * x;
  q[3] = c * w - s * y;
  float* t = root->translation;
  const float tx = t[0], tz = t[2];
  const float cos2 = 1 - 2 * s * s, sin2 = 2 * s * c;
  t[0] = tx * cos2 + tz * sin2;
  t[2] = tz * cos2 - tx * sin2;
}

}  // namespace Animation
