// The "viewports" scene on a virtual X server at 320x240: every view port's
// clear colour inside its rectangle, and the cube where the published
// matrices of the graphics library put it, in the hanging port too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "os/gpu/recording.h"
#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/viewports_scene.h"
#include "vorn/gfx/context.h"

// SDL's video keeps a D-Bus connection past SDL_Quit (the library's target
// opens a window); the leak checker is told about that library's blocks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr uint32_t kW = 320, kH = 240;

struct Point {
  float x, y;
};
struct ProjectedCube {
  Point corners[8];
  Point centre;
  int nearest;  // the corner nearest the camera
};

// The cube of frame 0 through the view port the scene makes for `port`, with
// the matrices the library publishes while that port is begun.
ProjectedCube Project(int port) {
  os::InitVideo("dummy");
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  VORN::UseRecordingAdapter(&facts);
  auto* context = new VORN::Context;
  context->Init();
  VORN::RenderTarget* target = context->CreateRenderTarget();
  target->SetSize(kW, kH);
  target->GetDevice().SetDisplayMode(1);
  target->Open();
  vorndemo::PortLayout layout[3];
  vorndemo::ViewportsLayout(kW, kH, layout);
  const vorndemo::PortLayout& l = layout[port];
  VORN::ViewPort* vp = target->CreateViewPort();
  vp->SetRectangle(l.x, l.y, l.width, l.height, 0, 1);
  vp->SetPerspective(vorndemo::kViewportsFov, l.width / l.height, vorndemo::kViewportsNear,
                     vorndemo::kViewportsFar);
  vp->SetViewMatrix(vorndemo::ViewportsView());
  vp->Begin();
  VORN::Matrix44 toClip = vorndemo::ViewportsCubeWorld(0);
  toClip.MultiplyBy(VORN::ViewPort::gpViewProjectionMatrix);
  VORN::Matrix44 toView = vorndemo::ViewportsCubeWorld(0);
  toView.MultiplyBy(VORN::ViewPort::gpViewMatrix);
  const gpu::Viewport r = vp->DeviceRectangle();
  vp->End();
  context->UnregisterSymbols();
  delete context;
  VORN::UseRecordingAdapter(nullptr);
  os::ShutdownVideo();

  auto pixel = [&](float x, float y, float z) {
    const float in[1][4] = {{x, y, z, 1}};
    float clip[1][4];
    VORN::TransformVectors(toClip, 1, in, clip);
    const float nx = clip[0][0] / clip[0][3], ny = clip[0][1] / clip[0][3];
    return Point{static_cast<float>(r.x) + (nx + 1) * static_cast<float>(r.width) / 2,
                 static_cast<float>(r.y) + (1 - ny) * static_cast<float>(r.height) / 2};
  };
  ProjectedCube cube{};
  float nearestZ = -1e9f;
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 1 : -1, y = (i & 2) ? 1 : -1, z = (i & 4) ? 1 : -1;
    cube.corners[i] = pixel(x, y, z);
    const float in[1][4] = {{x, y, z, 1}};
    float v[1][4];
    VORN::TransformVectors(toView, 1, in, v);
    if (v[0][2] > nearestZ) {
      nearestZ = v[0][2];
      cube.nearest = i;
    }
  }
  cube.centre = pixel(0, 0, 0);
  return cube;
}

class ViewportsSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!xvfb_.Start(&reason)) GTEST_SKIP() << reason;
    int rc = 0;
    const std::string png = ::testing::TempDir() + "vorndemo_viewports.png";
    const std::string out = ostest::RunProgram(
        "tools/vorndemo/vorndemo", "--scene viewports --frames 1 --size 320x240 --png " + png, &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string error;
    ASSERT_TRUE(shapetool::ReadPng(png, &image_, &error)) << error;
    std::remove(png.c_str());
    ASSERT_EQ(image_.width, static_cast<int>(kW));
    ASSERT_EQ(image_.height, static_cast<int>(kH));
    vorndemo::ViewportsLayout(kW, kH, layout_);
  }
  uint32_t At(float x, float y) const {
    return image_.pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
  }
  // `from` moved `pixels` further from `centre` (negative: towards it).
  static Point Step(Point from, Point centre, float pixels) {
    const float dx = from.x - centre.x, dy = from.y - centre.y, len = std::sqrt(dx * dx + dy * dy);
    return Point{from.x + dx / len * pixels, from.y + dy / len * pixels};
  }

  ostest::XvfbDisplay xvfb_;
  shapetool::Image image_;
  vorndemo::PortLayout layout_[3];
};

TEST_F(ViewportsSceneTest, EachPortClearsItsRectangleAndShowsItsCube) {
  // Clear colours near each port's free corner (the hanging port from its
  // clamped left edge at 0).
  EXPECT_EQ(At(3, 3), layout_[0].clearColour);
  EXPECT_EQ(At(kW - 3, kH - 3), layout_[0].clearColour);
  EXPECT_EQ(At(layout_[1].x + 2, layout_[1].y + 2), layout_[1].clearColour);
  EXPECT_EQ(At(layout_[1].x + layout_[1].width - 3, layout_[1].y + layout_[1].height - 3),
            layout_[1].clearColour);
  const float hangingRight = layout_[2].x + layout_[2].width - 1;
  EXPECT_EQ(At(hangingRight - 2, layout_[2].y + layout_[2].height - 3), layout_[2].clearColour);
  EXPECT_EQ(At(hangingRight + 3, layout_[2].y + layout_[2].height - 3),
            layout_[0].clearColour);  // right of it: the main port

  // The main cube's nearest corner is where three faces meet: around its
  // projected pixel lie three face colours.
  const ProjectedCube main = Project(0);
  const Point n = main.corners[main.nearest];
  std::set<uint32_t> colours;
  for (const Point d : {Point{-3, -3}, Point{3, -3}, Point{-3, 3}, Point{3, 3}}) {
    const uint32_t c = At(n.x + d.x, n.y + d.y);
    EXPECT_NE(c, layout_[0].clearColour) << n.x + d.x << "," << n.y + d.y;
    colours.insert(c);
  }
  EXPECT_GE(colours.size(), 3u) << "corner at " << n.x << "," << n.y;

  // In the inner and the hanging port the rightmost corner is an outline
  // corner: just inside it the cube, just beyond it the port's clear colour.
  for (int port : {1, 2}) {
    const ProjectedCube cube = Project(port);
    int right = 0;
    for (int i = 1; i < 8; ++i) {
      if (cube.corners[i].x > cube.corners[right].x) right = i;
    }
    const Point corner = cube.corners[right];
    const Point inside = Step(corner, cube.centre, -3), beyond = Step(corner, cube.centre, 3);
    EXPECT_NE(At(inside.x, inside.y), layout_[port].clearColour)
        << port << ": " << inside.x << "," << inside.y;
    EXPECT_EQ(At(beyond.x, beyond.y), layout_[port].clearColour)
        << port << ": " << beyond.x << "," << beyond.y;
  }

  // The hanging port shows the right half of its image: the cube's centre
  // projects to the target's left edge, and the cube reaches into column 0.
  const ProjectedCube hanging = Project(2);
  EXPECT_NEAR(hanging.centre.x, 0, 1.0f);
  EXPECT_NE(At(0, hanging.centre.y), layout_[2].clearColour);
}

}  // namespace
