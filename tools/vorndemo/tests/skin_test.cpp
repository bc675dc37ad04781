// The "skin" scene on a virtual X server at 320x240: where the skinned tube
// lands and how it is lit, against an independent working of the bones, the
// projection and the Lambert sum of its three lights and ambient colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/skin_scene.h"
#include "tools/vorndemo/tests/picture_probe.h"

namespace {

constexpr int kW = 320, kH = 240;

void ToPixel(const float p[3], int* x, int* y) { vorndemo::testing::ToPixel(vorndemo::kSkinFov, kW, kH, p, x, y); }

using vorndemo::testing::Near;

// A front face (model normal +z, which bending about z keeps; the turn about
// y makes it (sin, 0, cos)): the ambient colour as the lighting op packs it
// (rounded bytes) plus each light's diffuse colour times the tube's colour
// times the cosine towards the light.
uint32_t FrontFaceColour() {
  const float* rec = vorndemo::kSkinLighting;
  const double nx = std::sin(vorndemo::kSkinTurn), nz = std::cos(vorndemo::kSkinTurn);
  uint32_t out = 0xFF000000u;
  for (int ch = 0; ch < 3; ++ch) {
    const int shift = 16 - 8 * ch;
    const double ambient = std::lround(rec[24 + ch] * 255.0) / 255.0;
    const double colour = ((vorndemo::kSkinColour >> shift) & 0xFF) / 255.0;
    double sum = ambient;
    for (int i = 0; i < 3; ++i) {
      const double cosine = nx * rec[i] + nz * rec[8 + i];  // the normal . the direction towards light i
      if (cosine > 0) sum += rec[12 + 4 * i + ch] * colour * cosine;
    }
    out |= static_cast<uint32_t>(std::lround(std::min(sum, 1.0) * 255.0)) << shift;
  }
  return out;
}

TEST(SkinSceneTest, BentTubeLandsWhereItsBonesPutItLitByItsLights) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  int rc = 0;
  const std::string png = ::testing::TempDir() + "vorndemo_skin.png";
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene skin --size 320x240 --frames 3 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;  // frames 1 and 2 allocated nothing
  shapetool::Image got;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &got, &error)) << error;
  ASSERT_EQ(got.width, kW);
  ASSERT_EQ(got.height, kH);
  auto at = [&](const float p[3]) {
    int x = 0, y = 0;
    ToPixel(p, &x, &y);
    return got.pixels[static_cast<size_t>(y) * kW + x];
  };

  // Camera space of a point on the front face (model z = the half-width):
  // turned about y, then moved to kSkinPosition.
  const float* at0 = vorndemo::kSkinPosition;
  const float c = std::cos(vorndemo::kSkinTurn), s = std::sin(vorndemo::kSkinTurn);
  auto front = [&](float x, float y, float out[3]) {
    const float z = vorndemo::kSkinHalfWidth;
    out[0] = at0[0] + x * c + z * s;
    out[1] = at0[1] + y;
    out[2] = at0[2] + z * c - x * s;
  };
  const float angle = vorndemo::SkinBendAngle(2);  // the last frame's, saved
  const uint32_t lit = FrontFaceColour();
  float p[3];
  // The elbow (0, 1) stays where it is: every bone turns about it.
  front(0.0f, 1.0f, p);
  EXPECT_TRUE(Near(at(p), lit, 2)) << "elbow " << std::hex << at(p) << " want " << lit;
  // The upper arm's ring at 1.75 turns with bone 1 about the elbow.
  front(-0.75f * std::sin(angle), 1.0f + 0.75f * std::cos(angle), p);
  EXPECT_TRUE(Near(at(p), lit, 2)) << "upper arm " << std::hex << at(p) << " want " << lit;
  // Where its tip stood unbent, the clear colour shows.
  front(0.0f, 1.9f, p);
  EXPECT_TRUE(Near(at(p), vorndemo::kSkinClear, 2)) << "unbent tip " << std::hex << at(p);
  // The lower arm stays upright.
  front(0.0f, 0.375f, p);
  EXPECT_TRUE(Near(at(p), lit, 2)) << "lower arm " << std::hex << at(p);
  std::remove(png.c_str());
}

TEST(SkinSceneTest, RecordingDeviceSkinsEveryFrameWithoutAllocating) {
  int rc = 0;
  const std::string out = ostest::RunProgram("tools/vorndemo/vorndemo", "--scene skin --null --frames 40", &rc);
  EXPECT_EQ(rc, 0) << out;  // a frame that draws other than once or allocates is refused
}

}  // namespace
