/*
 * Collects small numeric helpers: an integer square root, 4 x 4 float matrices and one step of the
 * HSV to RGB conversion. Matrices are stored row by row with the translation in elements 12 to 14,
 * so points are row vectors multiplied from the left. The rotate, translate and scale functions
 * build a matrix and put it in front of the one passed in, so the transform added last acts on a
 * point first; the mat4rot functions overwrite their output instead.
 */
#include "platform/smallmath.h"

#include <array>
#include <cmath>
#include <cstring>

#include "platform/math.h"

namespace {

// 16 x sqrt(i + 1), rounded down, for i = 0..255.
constexpr std::array<uint16_t, 256> MakeRootTable() {
  // Entries run from 16 to 256, and the last one does not fit in a byte.
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = (i + 1) * 256, r = 0;
    while ((r + 1) * (r + 1) <= v) ++r;
    table[i] = static_cast<uint16_t>(r);
  }
  return table;
}
constexpr auto kRoots = MakeRootTable();

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

uint32_t MATH_isqrt(uint32_t value) {
  if (value == 0) return 0;
  // The table holds roots times 16, so dropping four bits leaves the whole root.
  if (value < 256) return kRoots[value - 1] >> 4;
  // Narrow between the bounds of the table entry for the top bits.
  int shift = 0;
  while ((value >> shift) >= 256) shift += 2;
  // The shift is even, so its half scales the root exactly. For 1000 the shift is 2 and 250 has
  // root 15, giving r = 30 and step = 2; the loop then tries 31, and 961 fits, so the result is
  // 31.
  uint32_t r = static_cast<uint32_t>(kRoots[(value >> shift) - 1] >> 4) << (shift / 2);
  uint32_t step = 1u << (shift / 2);
  // r <= sqrt(value) < r + step: binary narrowing inside that interval.
  while (step > 1) {
    step >>= 1;
    uint64_t t = static_cast<uint64_t>(r) + step;
    if (t * t <= value) r = static_cast<uint32_t>(t);
  }
  return r;
}

int MATH_clampint(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

void MATH_mat4mul2(const float* a, const float* b, float* out) {
  // Built in a temporary so that out may be a or b, which MATH_multiplyMatrix relies on.
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      t[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                     a[r * 4 + 3] * b[3 * 4 + c];
  std::memcpy(out, t, sizeof(t));
}

void MATH_multiplyMatrix(float* m, const float* t) { MATH_mat4mul2(t, m, m); }

void MATH_rotateAxisAngle(float* m, float degrees, float x, float y, float z) {
  float len = std::sqrt(x * x + y * y + z * z);
  // An axis without length gives no direction, so m stays unchanged. Other lengths are normalised
  // and do not affect the angle.
  if (len == 0.0f) return;
  x /= len;
  y /= len;
  z /= len;
  const float radians = degrees * 0.017453292f;
  const float s = std::sin(radians), c = std::cos(radians), k = 1.0f - c;
  float r[16];
  Identity(r);
  r[0] = x * x * k + c;
  r[1] = x * y * k + z * s;
  r[2] = x * z * k - y * s;
  r[4] = y * x * k - z * s;
  r[5] = y * y * k + c;
  r[6] = y * z * k + x * s;
  r[8] = z * x * k + y * s;
  r[9] = z * y * k - x * s;
  r[10] = z * z * k + c;
  MATH_multiplyMatrix(m, r);
}

// The offset is measured along m's own axes: after a scale by 2, moving by 3 shifts the result by
// 6.
void MATH_translate(float* m, float x, float y, float z) {
  float t[16];
  Identity(t);
  t[12] = x;
  t[13] = y;
  t[14] = z;
  MATH_multiplyMatrix(m, t);
}

void MATH_translateByVector(float* m, const float* v) { MATH_translate(m, v[0], v[1], v[2]); }

void MATH_scale(float* m, float x, float y, float z) {
  float s[16];
  Identity(s);
  s[0] = x;
  s[5] = y;
  s[10] = z;
  MATH_multiplyMatrix(m, s);
}

// Inverts in place, assuming the last column is 0, 0, 0, 1; projection matrices do not qualify.
void MATH_invertMatrix(float* m) {
  // Cofactors of the 3 x 3 part.
  const float c00 = m[5] * m[10] - m[6] * m[9];
  const float c01 = m[6] * m[8] - m[4] * m[10];
  const float c02 = m[4] * m[9] - m[5] * m[8];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  // A singular matrix is left as it was and the caller gets no sign of it.
  if (det == 0.0f || !std::isfinite(det)) return;
  const float inv = 1.0f / det;
  float r[16];
  r[0] = c00 * inv;
  r[1] = (m[2] * m[9] - m[1] * m[10]) * inv;
  r[2] = (m[1] * m[6] - m[2] * m[5]) * inv;
  r[4] = c01 * inv;
  r[5] = (m[0] * m[10] - m[2] * m[8]) * inv;
  r[6] = (m[2] * m[4] - m[0] * m[6]) * inv;
  r[8] = c02 * inv;
  r[9] = (m[1] * m[8] - m[0] * m[9]) * inv;
  r[10] = (m[0] * m[5] - m[1] * m[4]) * inv;
  r[3] = r[7] = r[11] = 0.0f;
  r[15] = 1.0f;
  // Translation row: -t x inverse(A).
  for (int c = 0; c < 3; ++c) r[12 + c] = -(m[12] * r[c] + m[13] * r[4 + c] + m[14] * r[8 + c]);
  std::memcpy(m, r, sizeof(r));
}

// Turns the same way as MATH_rotateAxisAngle about +y, but hands its angle to MATH_sinrev and
// MATH_cosrev without converting from degrees.
void MATH_mat4roty(float* out, float revolutions) {
  const float s = MATH_sinrev(revolutions), c = MATH_cosrev(revolutions);
  Identity(out);
  out[0] = c;
  out[2] = -s;
  out[8] = s;
  out[10] = c;
}

void MATH_mat4rotz(float* out, float revolutions) {
  const float s = MATH_sinrev(revolutions), c = MATH_cosrev(revolutions);
  Identity(out);
  out[0] = c;
  out[1] = s;
  out[4] = -s;
  out[5] = c;
}

// The caller splits the hue into a sector 0 to 5 and a fraction f within it. Sector 0 with f =
// 0.5, s = 1 and v = 1 gives 1, 0.5, 0. For another sector the outputs are not written.
bool COLOUR_hsvsector(int sector, float f, float s, float v, float* r, float* g, float* b) {
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0:
      *r = v, *g = t, *b = p;
      return true;
    case 1:
      *r = q, *g = v, *b = p;
      return true;
    case 2:
      *r = p, *g = v, *b = t;
      return true;
    case 3:
      *r = p, *g = q, *b = v;
      return true;
    case 4:
      *r = t, *g = p, *b = v;
      return true;
    case 5:
      *r = v, *g = p, *b = q;
      return true;
    default:
      return false;
  }
}
