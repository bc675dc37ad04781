// The "sgr-2d" scene on a virtual X server at 320x240, saved by the scene
// renderer's screenshot: the composed page's members and the direct page's
// checker where their quads put them (point filtering), the lines, the
// opaque and the blended quad, the strip's ends, the draw array's fan, the
// text drawn into a shape, the first frame's grab drawn back, and the whole
// frame against the expected picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/sgr_2d_scene.h"
#include "tools/vorndemo/tests/picture_probe.h"

namespace {

namespace s2d = vorndemo::sgr2d;
using vorndemo::testing::Near;

class Sgr2dSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!xvfb_.Start(&reason)) GTEST_SKIP() << reason;
  }
  ostest::XvfbDisplay xvfb_;
};

TEST_F(Sgr2dSceneTest, EveryServiceDrawsWhereTheLayoutSays) {
  const std::string png = ::testing::TempDir() + "vorndemo_sgr2d.png";
  int rc = 0;
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene sgr-2d --frames 2 --size 320x240 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image p;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &p, &error)) << error;
  std::remove(png.c_str());
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 240);
  auto at = [&](float x, float y) { return p.pixels[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)]; };

  struct Probe {
    float x, y;
    uint32_t colour;
    int tolerance;
    const char* what;
  };
  // A pixel where 50% (alpha 0x80) of the cyan lies over the orange.
  auto over = [](uint32_t src, uint32_t dst) {
    uint32_t c = 0xFF000000u;
    for (int s : {16, 8, 0}) {
      const uint32_t a = src >> 24, v = (((src >> s) & 0xFF) * a + ((dst >> s) & 0xFF) * (255 - a)) / 255;
      c |= v << s;
    }
    return c;
  };
  const s2d::Box& cp = s2d::kComposed;
  const s2d::Box& dp = s2d::kDirect;
  const Probe probes[] = {
      {cp.x0 + 16, cp.y0 + 16, s2d::kMemberColours[0], 0, "composed page, red member"},
      {cp.x0 + 48, cp.y0 + 16, s2d::kMemberColours[1], 0, "composed page, green member"},
      {cp.x0 + 16, cp.y0 + 48, s2d::kMemberColours[2], 0, "composed page, blue member"},
      {cp.x0 + 48, cp.y0 + 48, s2d::kMemberColours[3], 0, "composed page, yellow member"},
      {dp.x0 + 8, dp.y0 + 8, s2d::kCheckerColours[0], 0, "direct page, first cell"},
      {dp.x0 + 24, dp.y0 + 8, s2d::kCheckerColours[1], 0, "direct page, second cell"},
      {dp.x0 + 24, dp.y0 + 24, s2d::kCheckerColours[0], 0, "direct page, diagonal cell"},
      {s2d::kSpokeCentre[0] + 20, s2d::kSpokeCentre[1], s2d::kLineColour, 0, "horizontal spoke"},
      {s2d::kSpokeCentre[0], s2d::kSpokeCentre[1] + 20, s2d::kLineColour, 0, "vertical spoke"},
      {s2d::kOpaqueQuad.x0 + 4, s2d::kOpaqueQuad.y0 + 4, s2d::kOpaqueColour, 0, "opaque quad"},
      {s2d::kBlendQuad.x0 + 4, s2d::kBlendQuad.y0 + 4, over(s2d::kBlendColour, s2d::kOpaqueColour), 2,
       "blended over opaque"},
      {s2d::kBlendQuad.x1 - 4, s2d::kBlendQuad.y1 - 4, over(s2d::kBlendColour, s2d::kClearColour), 2,
       "blended over the clear colour"},
      {s2d::kStrip.x0 + 1, (s2d::kStrip.y0 + s2d::kStrip.y1) / 2, 0xFFFF0000u, 8, "strip, left end"},
      {s2d::kStrip.x1 - 1, (s2d::kStrip.y0 + s2d::kStrip.y1) / 2, 0xFF0000FFu, 8, "strip, right end"},
      {s2d::kFanCentre[0], s2d::kFanCentre[1] + 1, 0xFFFFFFFFu, 12, "fan, near its white centre"},
      {s2d::kFanCentre[0] + s2d::kFanRadius + 4, s2d::kFanCentre[1], s2d::kClearColour, 0, "beside the fan"},
      {316, 4, s2d::kClearColour, 0, "the clear colour"},
  };
  for (const Probe& q : probes)
    EXPECT_TRUE(Near(at(q.x, q.y), q.colour, q.tolerance))
        << q.what << " at " << q.x << "," << q.y << ": 0x" << std::hex << at(q.x, q.y) << " for 0x" << q.colour;

  // The fan's rim colours: a pixel inside each triangle near the rim is
  // neither the clear colour nor white.
  int rimLit = 0;
  for (int t = 0; t < 8; ++t) {
    const float a = 6.2831853f * (static_cast<float>(t) + 0.5f) / 8;
    const uint32_t c = at(s2d::kFanCentre[0] + 26 * std::cos(a), s2d::kFanCentre[1] + 26 * std::sin(a));
    rimLit += !Near(c, s2d::kClearColour, 8) && !Near(c, 0xFFFFFFFFu, 24);
  }
  EXPECT_EQ(rimLit, 8);

  // The text: yellow ink inside its box only (the band around it is clear).
  int ink = 0, stray = 0;
  const s2d::Box& tb = s2d::kText;
  for (float y = tb.y0 - 6; y < tb.y1 + 6; ++y) {
    for (float x = 4; x < 170; ++x) {
      const uint32_t c = at(x, y);
      if (Near(c, s2d::kClearColour, 0)) continue;
      const bool inside = x >= tb.x0 && x < tb.x1 && y >= tb.y0 && y < tb.y1;
      (inside && (c & 0xFFFF00u) == 0xFFFF00u ? ink : stray) += 1;
    }
  }
  EXPECT_GT(ink, 150);
  EXPECT_EQ(stray, 0);

  // The grab of the first frame, drawn back: the composed page's red
  // member and the opaque quad where the grab's box shows them scaled.
  const s2d::Box& g = s2d::kGrab;
  auto grabbed = [&](float x, float y) {
    return at(g.x0 + x * (g.x1 - g.x0) / 320, g.y0 + y * (g.y1 - g.y0) / 240);
  };
  EXPECT_TRUE(Near(grabbed(cp.x0 + 16, cp.y0 + 16), s2d::kMemberColours[0], 0));
  EXPECT_TRUE(Near(grabbed(s2d::kOpaqueQuad.x0 + 10, s2d::kOpaqueQuad.y0 + 6), s2d::kOpaqueColour, 0));
  EXPECT_TRUE(Near(grabbed(300, 20), s2d::kClearColour, 0));

  // The frame as it was looked at (tools/vorndemo/tests/sgr2d_expected.png).
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  shapetool::Image want;
  ASSERT_TRUE(shapetool::ReadPng(std::string(source) + "/tools/vorndemo/tests/sgr2d_expected.png", &want, &error))
      << error;
  ASSERT_EQ(want.pixels.size(), p.pixels.size());
  size_t off = 0;
  for (size_t k = 0; k < p.pixels.size(); ++k) off += Near(p.pixels[k], want.pixels[k], 2) ? 0 : 1;
  EXPECT_EQ(off, 0u);
}

}  // namespace
