// Probes of a scene's picture: where a camera-space point lands and whether
// two ARGB pixels agree in colour.
#pragma once

#include <cmath>
#include <cstdint>

namespace vorndemo::testing {

// A camera-space point to its pixel on a `width` x `height` picture, for a
// horizontal field of view of `fovDegrees` (y up).
inline void ToPixel(float fovDegrees, int width, int height, const float p[3], int* x, int* y) {
  const float c = 1.0f / std::tan(fovDegrees * 0.017453293f / 2);
  const float aspect = static_cast<float>(width) / height;
  const float nx = p[0] * c / -p[2], ny = p[1] * c * aspect / -p[2];
  *x = static_cast<int>((nx + 1) / 2 * width);
  *y = static_cast<int>((1 - ny) / 2 * height);
}

// Red, green and blue each within `tolerance` (alpha ignored).
inline bool Near(uint32_t got, uint32_t want, int tolerance) {
  for (int shift : {16, 8, 0}) {
    const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace vorndemo::testing
