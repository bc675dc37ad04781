// A camera for the grass tests: the view matrix looking from a point along
// a direction.
#pragma once

#include <cmath>

#include "vorn/gfx/matrix.h"

namespace {

// A row-vector view matrix looking from `eye` along `forward` (the camera
// looks down its own -z), up near +y.
VORN::Matrix44 LookAlong(const float eye[3], const float forward[3]) {
  float f[3], length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
  for (int a = 0; a < 3; ++a) f[a] = forward[a] / length;
  const float back[3] = {-f[0], -f[1], -f[2]};
  // right = up x back
  float right[3] = {back[2], 0.0f, -back[0]};
  length = std::sqrt(right[0] * right[0] + right[2] * right[2]);
  for (float& c : right) c /= length;
  const float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                       back[0] * right[1] - back[1] * right[0]};
  VORN::Matrix44 m;
  m.SetIdentity();
  for (int r = 0; r < 3; ++r) {
    m.m[r][0] = right[r];
    m.m[r][1] = up[r];
    m.m[r][2] = back[r];
  }
  for (int k = 0; k < 3; ++k) {
    const float* axis = k == 0 ? right : k == 1 ? up : back;
    m.m[3][k] = -(eye[0] * axis[0] + eye[1] * axis[1] + eye[2] * axis[2]);
  }
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace
