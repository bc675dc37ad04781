// The MAD codec's inverse transform.
#include "vorn/av/madtransform.h"

#include <emmintrin.h>

#include <cstdint>

#include "vorn/av/madtables.h"

namespace AV {

namespace {

// 32-bit wrapping arithmetic.
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Rounds to the nearest integer, ties to even; a result outside the 32-bit
// range gives the integer indefinite 0x80000000, as the x87 store did.
inline int32_t RoundToInt(double v) {
  // The SSE conversion rounds by the control register: to nearest, ties
  // to even (an operand past 64 bits gives INT64_MIN).
  const int64_t r = _mm_cvtsd_si64(_mm_set_sd(v));
  if (r < INT32_MIN || r > INT32_MAX) return INT32_MIN;
  return static_cast<int32_t>(r);
}

inline int32_t H(int32_t x) {
  const int64_t p = static_cast<int64_t>(x) * 0x5A82799A;
  return static_cast<int32_t>(static_cast<uint32_t>(p >> 32) * 2u);
}

constexpr float kC1 = 0.5411961f;
constexpr float kC2 = 1.306563f;
constexpr float kC3 = 0.3826834f;

}  // namespace

void MAD_TransformPass(const int32_t x[8], int32_t y[8]) {
  const int32_t z10 = Sub(x[5], x[3]);
  const int32_t z12 = Sub(x[1], x[7]);
  const int32_t s1 = Add(x[1], x[7]);
  const int32_t s3 = Add(x[3], x[5]);
  const double r = static_cast<double>(kC3) * static_cast<double>(Add(z10, z12));
  const int32_t t1 = RoundToInt(static_cast<double>(kC1) * z10 + r);
  const int32_t t2 = RoundToInt(static_cast<double>(kC2) * z12 - r);
  const int32_t v = H(Sub(s1, s3));
  const int32_t h = H(Sub(x[2], x[6]));
  const int32_t even = Add(x[0], x[4]);
  const int32_t odd = Sub(x[0], x[4]);
  const int32_t sum26 = Add(Add(x[2], x[6]), h);
  const int32_t e0 = Add(even, sum26);
  const int32_t e3 = Sub(even, sum26);
  const int32_t e1 = Add(odd, h);
  const int32_t e2 = Sub(odd, h);
  const int32_t a = Add(Add(t2, s1), s3);
  const int32_t b = Add(v, t2);
  const int32_t c = Add(t1, v);
  y[0] = Add(e0, a);
  y[7] = Sub(e0, a);
  y[1] = Add(e1, b);
  y[6] = Sub(e1, b);
  y[2] = Add(e2, c);
  y[5] = Sub(e2, c);
  y[3] = Add(e3, t1);
  y[4] = Sub(e3, t1);
}

void MAD_InverseTransform(const int32_t coefficients[64], int32_t values[64]) {
  int32_t temp[64];
  for (int i = 0; i < 8; ++i) {
    const int32_t* row = coefficients + 8 * i;
    int32_t out[8];
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      for (int n = 0; n < 8; ++n) out[n] = row[0];
    } else {
      MAD_TransformPass(row, out);
    }
    for (int n = 0; n < 8; ++n) temp[8 * n + i] = out[n];
  }
  for (int n = 0; n < 8; ++n) MAD_TransformPass(temp + 8 * n, values + 8 * n);
}

void MAD_StoreBlock(const int32_t values[64], uint8_t* out, int pitch) {
  for (int n = 0; n < 8; ++n) {
    for (int m = 0; m < 8; ++m) out[m] = MAD_CLAMP[(values[8 * n + m] >> 16) & 511];
    out += pitch;
  }
}

}  // namespace AV
