// The "pcode" scene on a virtual X server at 320x240: the colours that the
// render methods' Pcode must produce where an independent projection puts
// the cube's front face, the two-pass quad and the fogged wall, and the
// whole picture against the one a developer looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/pcode_scene.h"
#include "tools/vorndemo/tests/picture_probe.h"

namespace {

constexpr int kW = 320, kH = 240;

void ToPixel(const float p[3], int* x, int* y) { vorndemo::testing::ToPixel(vorndemo::kPcodeFov, kW, kH, p, x, y); }

using vorndemo::testing::Near;

TEST(PcodeSceneTest, MethodsDrawTheCubeTheAdditivePassAndTheFog) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  int rc = 0;
  const std::string png = ::testing::TempDir() + "vorndemo_pcode.png";
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene pcode --size 320x240 --frames 1 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image got;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &got, &error)) << error;
  ASSERT_EQ(got.width, kW);
  ASSERT_EQ(got.height, kH);
  auto at = [&](int x, int y) { return got.pixels[static_cast<size_t>(y) * kW + x]; };

  float cube[3], twoPass[3], wall[3];
  vorndemo::PcodeProbePoints(cube, twoPass, wall);
  int x = 0, y = 0;
  ToPixel(cube, &x, &y);
  EXPECT_TRUE(Near(at(x, y), vorndemo::kPcodeCubeFront[0], 2)) << std::hex << at(x, y) << " at " << std::dec << x
                                                                << ", " << y;
  ToPixel(twoPass, &x, &y);
  EXPECT_TRUE(Near(at(x, y), 0xFF808080u, 2)) << std::hex << at(x, y);  // 0.25 + 0.25
  ToPixel(wall, &x, &y);
  EXPECT_TRUE(Near(at(x, y), vorndemo::kPcodeFogColour, 2)) << std::hex << at(x, y);

  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  shapetool::Image want;
  ASSERT_TRUE(shapetool::ReadPng(std::string(source) + "/tools/vorndemo/tests/pcode_expected.png", &want, &error))
      << error;
  ASSERT_EQ(want.pixels.size(), got.pixels.size());
  size_t off = 0, first = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    if (!Near(got.pixels[i], want.pixels[i], 2)) {
      if (off++ == 0) first = i;
    }
  }
  EXPECT_EQ(off, 0u) << "first at (" << first % kW << ", " << first / kW << ")";
  std::remove(png.c_str());
}

TEST(PcodeSceneTest, RecordingDeviceRunsTheMethodsEveryFrame) {
  int rc = 0;
  const std::string out = ostest::RunProgram("tools/vorndemo/vorndemo", "--scene pcode --null --frames 40", &rc);
  EXPECT_EQ(rc, 0) << out;  // every frame made its five draws, both cube frames
}

}  // namespace
