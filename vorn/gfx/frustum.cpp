/*
 * Builds six inward-facing planes in view space from a view port and tests boxes against them.
 * Build clips the rectangle to the target, turns the visible part into side tangents, places the
 * eight corners of the volume and lays a plane through three of them for each side. IsBoxVisible
 * moves a box into view space with gpViewMatrix and asks AllOutside plane by plane. The planes do
 * not depend on the camera's position, so they need building again only when the view port, its
 * projection or the target size changes.
 */
#include "vorn/gfx/frustum.h"

#include <cmath>

#include "vorn/gfx/context.h"

namespace VORN {
namespace {

struct Vec {
  float x, y, z;
};

Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The plane through p whose normal is the normalised (a - p) x (b - p).
void PlaneFrom(Vec p, Vec a, Vec b, float out[4]) {
  // The order of the points decides which way the normal faces; swapping a and b would turn the
  // volume inside out.
  const Vec u = Sub(a, p), v = Sub(b, p);
  Vec n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Points that coincide or lie in a line leave a zero normal and d = 0. Every finite point then
  // counts as inside, so such a plane culls nothing (the near plane at distance 0, for example).
  if (length > 0) n = {n.x / length, n.y / length, n.z / length};
  out[0] = n.x;
  out[1] = n.y;
  out[2] = n.z;
  out[3] = -(p.x * n.x + p.y * n.y + p.z * n.z);
}

float Clamp(float v, float size) {
  if (v < 0) v = 0;
  if (v > size) v = size;
  return v;
}

}  // namespace

void Frustum::Build(float x, float y, float w, float h, float fov, float aspect, float nearZ, float farZ,
                    float targetWidth, float targetHeight) {
  // The visible part of the view port.
  const float x0 = Clamp(x, targetWidth), y0 = Clamp(y, targetHeight);
  const float x1 = Clamp(x + w, targetWidth), y1 = Clamp(y + h, targetHeight);
  const float cw = std::trunc(x1 - x0), ch = std::trunc(y1 - y0);
  edgeLeft = edgeRight = edgeTop = edgeBottom = 1.0f;
  // A view port wholly off the target has no visible area and keeps the factors at 1, which gives
  // the full volume.
  if ((cw != w || ch != h) && cw * ch != 0) {
    const float hw = w / 2, hh = h / 2;
    // Each factor is the distance from the view port's centre to the visible edge, in half sizes.
    // With x = -100, w = 400 and a target 640 wide, the visible part is 0 to 300: left = (200 -
    // 100 - 0) / 200 = 0.5, right = (300 - 100) / 200 = 1.
    edgeLeft = (hw + x - x0) / hw;
    edgeRight = (x1 - (hw + x)) / hw;
    edgeTop = (hh + y - y0) / hh;
    edgeBottom = (y1 - (hh + y)) / hh;
  }

  // The constant is pi / 360: half the angle, in radians. 90 degrees gives m = 1.
  const float m = std::tan(fov * 0.008726646f);
  const float left = std::atan(-m * edgeLeft), right = std::atan(m * edgeRight);
  const float top = std::atan(m * edgeTop / aspect), bottom = std::atan(-m * edgeBottom / aspect);
  tanLeft = std::tan(left);
  cosLeft = std::cos(left);
  tanRight = std::tan(right);
  cosRight = std::cos(right);
  tanTop = std::tan(top);
  cosTop = std::cos(top);
  tanBottom = std::tan(bottom);
  cosBottom = std::cos(bottom);

  // Corners. The far corners take each side's own tangent, as the near
  // ones do, so that the side planes of an off-centre visible part pass
  // through its edges.
  const float n = nearZ, f = farZ;
  const float tl = tanLeft, tr = tanRight, tt = tanTop, tb = tanBottom;
  const Vec nearTL = {tl * n, tt * n, -n}, nearTR = {tr * n, tt * n, -n};
  const Vec nearBR = {tr * n, tb * n, -n}, nearBL = {tl * n, tb * n, -n};
  const Vec farTL = {tl * f, tt * f, -f}, farTR = {tr * f, tt * f, -f};
  const Vec farBR = {tr * f, tb * f, -f}, farBL = {tl * f, tb * f, -f};
  PlaneFrom(nearTL, farTL, farTR, planes[kTop]);
  PlaneFrom(farBR, farBL, nearBL, planes[kBottom]);
  PlaneFrom(nearTL, nearBL, farBL, planes[kLeft]);
  PlaneFrom(farTR, farBR, nearBR, planes[kRight]);
  PlaneFrom(nearTR, nearBR, nearBL, planes[kNear]);
  PlaneFrom(farTL, farBL, farBR, planes[kFar]);
}

void Frustum::BuildFromViewPort() {
  const RenderTarget* target = GetCurrentRenderTarget();
  const ViewPort* port = target ? target->GetCurrentViewPort() : nullptr;
  // Without a view port the planes keep their earlier values.
  if (!port) return;
  float x, y, w, h, fov, aspect, nearZ, farZ, width, height;
  port->GetRequestedRectangle(&x, &y, &w, &h);
  port->GetProjectionParams(&fov, &aspect, &nearZ, &farZ);
  target->GetSize(&width, &height);
  Build(x, y, w, h, fov, aspect, nearZ, farZ, width, height);
}

// A point exactly on the plane counts as inside.
bool Frustum::AllOutside(const float (*points)[3], uint32_t count, const float plane[4]) {
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = points[i];
    if (plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] >= 0) return false;
  }
  return true;
}

// Errs towards visible: a box is rejected only when all its corners lie behind the same plane, so
// one that passes diagonally by an edge of the volume can still return 1.
int ViewPort::IsBoxVisible(const Frustum& frustum, const float min[3], const float max[3]) {
  const Matrix44& v = gpViewMatrix;
  float corners[8][3];
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the corner: i = 5 takes max x, min y and max z.
    const float x = (i & 1) ? max[0] : min[0];
    const float y = (i & 2) ? max[1] : min[1];
    const float z = (i & 4) ? max[2] : min[2];
    // Row vector times matrix, with the translation in row 3. The fourth column is not used, so
    // the view matrix must be affine.
    corners[i][0] = x * v.m[0][0] + y * v.m[1][0] + z * v.m[2][0] + v.m[3][0];
    corners[i][1] = x * v.m[0][1] + y * v.m[1][1] + z * v.m[2][1] + v.m[3][1];
    corners[i][2] = x * v.m[0][2] + y * v.m[1][2] + z * v.m[2][2] + v.m[3][2];
  }
  static constexpr int kOrder[6] = {Frustum::kNear, Frustum::kFar,  Frustum::kTop,
                                    Frustum::kBottom, Frustum::kLeft, Frustum::kRight};
  for (int plane : kOrder) {
    if (Frustum::AllOutside(corners, 8, frustum.planes[plane])) return 0;
  }
  return 1;
}

}  // namespace VORN
