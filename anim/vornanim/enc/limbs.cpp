/*
 * Builds the bytes of a two-bone limb record from a skeleton at rest. BuildIkRecord sizes a zeroed
 * buffer for all limbs, checks each limb's bones, derives its lengths, rest rotation and axes, and
 * stores them at fixed offsets through the Put helpers, which do no bounds checks. `out` is
 * assigned only after every limb has passed, so a failure leaves it untouched.
 */
#include "anim/vornanim/enc/limbs.h"

#include <cmath>
#include <cstring>

#include "anim/vornanim/eval/ik.h"
#include "vorn/gfx/matrix.h"

namespace VornAnim {

namespace {

int Find(const SkeletonIn& s, const std::string& name) {
  for (size_t i = 0; i < s.bones.size(); ++i)
    if (s.bones[i].name == name) return static_cast<int>(i);
  return -1;
}

// Low byte first, whatever the host's byte order.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  Put32(b, at, w);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutVec(std::vector<uint8_t>& b, size_t at, const float* v, float w) {
  for (int i = 0; i < 3; ++i) PutF(b, at + 4 * i, v[i]);
  PutF(b, at + 12, w);
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The sideways axis in a bone's own space at rest.
void Sideways(const SkeletonIn& s, int bone, float* out) {
  float global[4] = {0, 0, 0, 1};
  std::vector<int> chain;
  // Collects the bones from this one up to the root, then multiplies them root first to get the
  // bone's rotation in the figure's space.
  for (int b = bone; b >= 0; b = s.bones[static_cast<size_t>(b)].parent) chain.push_back(b);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    VORN::QuatMultiply(global, s.bones[static_cast<size_t>(*it)].rotation, global);
  // The conjugate undoes that rotation, taking the figure's x axis into the bone's own space.
  const float conj[4] = {-global[0], -global[1], -global[2], global[3]};
  const float x[3] = {1, 0, 0};
  RotateVector(conj, x, out);
}

}  // namespace

std::string BuildIkRecord(const SkeletonIn& s, const std::vector<LimbIn>& limbs, std::vector<uint8_t>* out) {
  // Each limb's number is stored in a single byte at the end of the record.
  if (limbs.size() > 255) return "more than 255 limbs";
  const uint32_t n = static_cast<uint32_t>(limbs.size());
  std::vector<uint8_t> b(IkRecord::Bytes(n, n, 0), 0);
  Put16(b, 2, n);
  Put16(b, 4, n);
  for (uint32_t i = 0; i < n; ++i) {
    const LimbIn& l = limbs[i];
    const int u = Find(s, l.upper), m = Find(s, l.middle), e = Find(s, l.end);
    if (u < 0 || m < 0 || e < 0) return "limb " + l.upper + " " + l.middle + " " + l.end + ": no such bone";
    if (s.bones[static_cast<size_t>(m)].parent != u || s.bones[static_cast<size_t>(e)].parent != m)
      return "limb " + l.upper + " " + l.middle + " " + l.end + ": not a chain of parent and children";
    const float* tMiddle = s.bones[static_cast<size_t>(m)].translation;
    const float* tEnd = s.bones[static_cast<size_t>(e)].translation;
    const float a = Length(tMiddle), c = Length(tEnd);
    if (a <= 0.0f || c <= 0.0f) return "limb " + l.upper + ": a segment of no length";
    float rest[4];
    RotationBetween(tEnd, tMiddle, rest);
    // The hinge: sideways in the middle bone's space, square to the lower segment.
    float side[3], hinge[3];
    Sideways(s, m, side);
    // Takes away the part of `side` that runs along the lower segment. With side (1, 0, 0) and
    // tEnd (3, 4, 0), along = 3 / 25 = 0.12, the rest is (0.64, -0.48, 0) and its length 0.8 makes
    // it (0.8, -0.6, 0).
    const float along = (side[0] * tEnd[0] + side[1] * tEnd[1] + side[2] * tEnd[2]) / (c * c);
    for (int k = 0; k < 3; ++k) hinge[k] = side[k] - along * tEnd[k];
    const float h = Length(hinge);
    // Almost nothing left means the segment runs along the sideways axis, and no hinge direction
    // can be taken from it.
    if (h < 1e-4f) return "limb " + l.upper + ": the lower segment lies sideways";
    for (float& v : hinge) v /= h;
    float swivel[3];
    Sideways(s, u, swivel);
    const size_t at = kIkHeadBytes + kIkTwoBoneBytes * i;
    Put16(b, at + 2, static_cast<uint32_t>(u));
    Put16(b, at + 4, static_cast<uint32_t>(m));
    Put16(b, at + 6, static_cast<uint32_t>(e));
    // Segments of 0.4 and 0.3 store 0.25 and 0.24. At full stretch the squared reach is 0.49, and
    // (0.49 - 0.25) / 0.24 = 1, the cosine of no bend.
    PutF(b, at + 8, a * a + c * c);
    PutF(b, at + 12, 2.0f * a * c);
    PutVec(b, at + 16, rest, rest[3]);
    PutVec(b, at + 32, swivel, 0.0f);
    PutVec(b, at + 48, swivel, 0.0f);
    PutVec(b, at + 64, hinge, 0.0f);
    const float origin[3] = {0, 0, 0};
    PutVec(b, at + 80, origin, 1.0f);
    b[kIkHeadBytes + kIkTwoBoneBytes * n + i] = static_cast<uint8_t>(i);
  }
  *out = std::move(b);
  return "";
}

}  // namespace VornAnim
