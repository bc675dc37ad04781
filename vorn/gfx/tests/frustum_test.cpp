// The view port's culling volume: edge factors of the visible part, the
// six planes, and boxes against them (view matrix identity unless said).
#include "vorn/gfx/frustum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vorn/gfx/context.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

using VORN::Frustum;
using VORN::ViewPort;

constexpr float kFov = 90.0f, kNear = 1.0f, kFar = 100.0f;

Frustum Make(float x, float y, float w, float h, float aspect = 1.0f) {
  Frustum f;
  f.Build(x, y, w, h, kFov, aspect, kNear, kFar, 640, 480);
  return f;
}

int Visible(const Frustum& f, float x0, float y0, float z0, float x1, float y1, float z1) {
  const float min[3] = {x0, y0, z0}, max[3] = {x1, y1, z1};
  return ViewPort::IsBoxVisible(f, min, max);
}

class FrustumTest : public ::testing::Test {
 protected:
  void SetUp() override { ViewPort::gpViewMatrix.SetIdentity(); }
  void TearDown() override { ViewPort::gpViewMatrix.SetIdentity(); }
};

TEST_F(FrustumTest, EdgeFactorsOfTheVisiblePart) {
  struct Case {
    float x, y, w, h;
    float l, r, t, b;
  } cases[] = {
      {0, 0, 640, 480, 1, 1, 1, 1},         // the whole target
      {100, 50, 200, 100, 1, 1, 1, 1},      // wholly inside
      {-320, 0, 640, 480, 0, 1, 1, 1},      // the left half outside
      {320, 0, 640, 480, 1, 0, 1, 1},       // the right half outside
      {0, 240, 640, 480, 1, 1, 1, 0},       // the bottom half outside
      {-160, -120, 640, 480, 0.5f, 1, 0.5f, 1},
      {700, 0, 100, 100, 1, 1, 1, 1},       // wholly outside: factors stay 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const Frustum f = Make(c.x, c.y, c.w, c.h);
    EXPECT_FLOAT_EQ(f.edgeLeft, c.l);
    EXPECT_FLOAT_EQ(f.edgeRight, c.r);
    EXPECT_FLOAT_EQ(f.edgeTop, c.t);
    EXPECT_FLOAT_EQ(f.edgeBottom, c.b);
  }
  // Angles: 45 degrees each side at a 90-degree field of view and factor 1.
  const Frustum f = Make(-320, 0, 640, 480, 2.0f);
  EXPECT_NEAR(f.tanLeft, 0.0f, 1e-6);
  EXPECT_NEAR(f.cosLeft, 1.0f, 1e-6);
  EXPECT_NEAR(f.tanRight, 1.0f, 1e-5);
  EXPECT_NEAR(f.cosRight, std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(f.tanTop, 0.5f, 1e-5);
  EXPECT_NEAR(f.tanBottom, -0.5f, 1e-5);
}

TEST_F(FrustumTest, PlanesFaceInwardsThroughTheCorners) {
  const Frustum f = Make(0, 0, 640, 480);
  const float inside[3] = {0, 0, -10};
  for (int i = 0; i < 6; ++i) {
    const float* p = f.planes[i];
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5) << i;
    EXPECT_GT(p[0] * inside[0] + p[1] * inside[1] + p[2] * inside[2] + p[3], 0) << i;
  }
  EXPECT_NEAR(f.planes[Frustum::kNear][3], -kNear, 1e-5);  // z = -near
  EXPECT_NEAR(f.planes[Frustum::kFar][3], kFar, 1e-4);     // z = -far
  // The corner (1, 1, -1) lies on the top and right planes.
  const float corner[3] = {1, 1, -1};
  for (int i : {Frustum::kTop, Frustum::kRight}) {
    const float* p = f.planes[i];
    EXPECT_NEAR(p[0] * corner[0] + p[1] * corner[1] + p[2] * corner[2] + p[3], 0, 1e-5) << i;
  }
}

TEST_F(FrustumTest, BoxesAgainstThePlanes) {
  const Frustum f = Make(0, 0, 640, 480);
  struct Case {
    const char* what;
    float box[6];
    int visible;
  } cases[] = {
      {"ahead", {-1, -1, -11, 1, 1, -9}, 1},
      {"behind the camera", {-1, -1, 2, 1, 1, 5}, 0},
      {"before the near plane", {-0.1f, -0.1f, -0.9f, 0.1f, 0.1f, -0.5f}, 0},
      {"beyond the far plane", {-1, -1, -150, 1, 1, -101}, 0},
      {"across the left plane", {-12, -1, -11, -9, 1, -9}, 1},
      {"left of the left plane", {-20, -1, -11, -12, 1, -9}, 0},
      {"above the top plane", {-1, 12, -11, 1, 20, -9}, 0},
      {"across the near plane", {-1, -1, -2, 1, 1, 3}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Visible(f, c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]), c.visible) << c.what;
  }
  // Through the view matrix: the camera moved 50 units along +x (the view
  // matrix shifts the world by -50), so a box at x 50 is ahead of it.
  ViewPort::gpViewMatrix.MakeTranslation(-50, 0, 0);
  EXPECT_EQ(Visible(f, 49, -1, -11, 51, 1, -9), 1);
  EXPECT_EQ(Visible(f, -1, -1, -11, 1, 1, -9), 0);

  // No points are all outside; a point on a plane is inside it.
  const float onPlane[1][3] = {{0, 0, -kNear}};
  EXPECT_TRUE(Frustum::AllOutside(onPlane, 0, f.planes[Frustum::kNear]));
  EXPECT_FALSE(Frustum::AllOutside(onPlane, 1, f.planes[Frustum::kNear]));
}

TEST_F(FrustumTest, AnOffCentreViewPortCullsAtItsTrueEdges) {
  // The right half hangs off the target: the visible part spans from the
  // left edge (45 degrees left) to the view's centre line.
  const Frustum f = Make(320, 0, 640, 480);
  // Just inside the true left plane x = z, far away: visible.
  EXPECT_EQ(Visible(f, -79.5f, -1, -81, -79, 1, -80), 1);
  // Just outside it, and right of the centre line: culled.
  EXPECT_EQ(Visible(f, -82, -1, -81, -81.5f, 1, -80), 0);
  EXPECT_EQ(Visible(f, 0.5f, -1, -81, 1, 1, -80), 0);
  // Near the camera, just inside the centre line.
  EXPECT_EQ(Visible(f, -1, -1, -11, -0.1f, 1, -10), 1);
}

class FrustumViewPortTest : public RecordingTargetTest {};

TEST_F(FrustumViewPortTest, BuiltFromTheCurrentViewPort) {
  ViewPort* port = target_->CreateViewPort();
  port->SetRectangle(-320, 0, 640, 480, 0, 1);
  port->SetPerspective(kFov, 640.0f / 480.0f, kNear, kFar);
  target_->BeginFrame();
  port->Begin();
  Frustum f;
  f.BuildFromViewPort();
  port->End();
  const Frustum want = [] {
    Frustum w;
    w.Build(-320, 0, 640, 480, kFov, 640.0f / 480.0f, kNear, kFar, 640, 480);
    return w;
  }();
  EXPECT_FLOAT_EQ(f.edgeLeft, 0);
  EXPECT_FLOAT_EQ(f.edgeRight, 1);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.planes[i][k], want.planes[i][k]) << i << "," << k;
}

}  // namespace
