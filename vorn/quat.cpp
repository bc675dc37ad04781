/*
 * Quaternion and cross products over plain float arrays, each worked out in locals first and only
 * then stored.
 */
#include "vorn/quat.h"

namespace VORN {

void QuatMultiply(const float* a, const float* b, float* out) {
  const float x = a[3] * b[0] + b[3] * a[0] + a[1] * b[2] - a[2] * b[1];
  const float y = a[3] * b[1] + b[3] * a[1] + a[2] * b[0] - a[0] * b[2];
  const float z = a[3] * b[2] + b[3] * a[2] + a[0] * b[1] - a[1] * b[0];
  const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  // Storing waits until all four are known, since out may be a or b.
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

void CrossProduct(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace VORN
