// The viewing volume of the current view port as six planes in view space,
// and the visibility of axis-aligned boxes against it (the render manager
// culls objects with it before drawing them).
//
// The volume is built for the part of the view port that lies inside the
// render target: a view port hanging off an edge has its side planes moved
// in to the target's edge (edge factors below 1).
#pragma once

#include <cstdint>

namespace VORN {

struct Frustum {
  // Tangent and cosine of the left, right, top and bottom side angles.
  float tanLeft, cosLeft, tanRight, cosRight, tanTop, cosTop, tanBottom, cosBottom;
  // Edge factors of the visible part (1: that side of the view port is
  // wholly inside the target).
  float edgeLeft, edgeRight, edgeTop, edgeBottom;
  // Planes (nx, ny, nz, d): top, bottom, left, right, near, far. A point p
  // lies inside a plane when n . p + d >= 0. View space looks down -z.
  float planes[6][4];

  enum Plane { kTop = 0, kBottom, kLeft, kRight, kNear, kFar };

  // From the current render target's current view port (its rectangle,
  // projection and the target's size); nothing without one.
  void BuildFromViewPort();
  // The same from the values: the view port's rectangle (x, y, w, h), its
  // horizontal field of view in degrees, aspect, near and far distances,
  // and the target's width and height.
  void Build(float x, float y, float w, float h, float fov, float aspect, float nearZ, float farZ,
             float targetWidth, float targetHeight);

  // True when no point lies inside the plane (n . p + d >= 0); true for no
  // points.
  static bool AllOutside(const float (*points)[3], uint32_t count, const float plane[4]);
};
static_assert(sizeof(Frustum) == 36 * sizeof(float), "the frustum is 36 floats");

}  // namespace VORN
