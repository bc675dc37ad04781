// The "text" scene on a virtual X server at 320x240: the graphics library's
// font host draws the lines on the device; the same lines printed by the
// tests' software font host into a 32-bit shape are the reference, within
// 2/255 a channel per pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "platform/font.h"
#include "platform/font_target.h"
#include "platform/shape.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/tests/picture_probe.h"
#include "tools/vorndemo/text_scene.h"
#include "vorn/testing/software_font_host.h"

namespace {

constexpr int kW = 320, kH = 240;

// The scene's lines drawn in software.
shapetool::Image Reference() {
  NuvelShape::Shape* target = SHAPE_create(kW, kH, 32, 0, 0, 0, 0, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) SHAPE_setpixel(target, x, y, 0, vorndemo::kTextBackground);
  FONT_settarget(target);
  FONT_sethostcallbacks(VORN::testing::SoftwareFontHost::Table());
  NuvelFont::Font* font = FONT_hostregister(FONT_builtin());
  int count = 0;
  const vorndemo::TextLine* lines = vorndemo::TextLines(&count);
  for (int i = 0; i < count; ++i) {
    font->SetColour(lines[i].colour);
    font->SetScale(lines[i].scale, lines[i].scale);
    font->SetTexel(0.5f / lines[i].scale, 0.5f / lines[i].scale);
    FONT_print(font, lines[i].x, lines[i].y, lines[i].text);
  }
  FONT_hostunregister(font);
  FONT_sethostcallbacks(nullptr);
  FONT_cleartarget();
  shapetool::Image image;
  image.width = kW;
  image.height = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) image.pixels.push_back(SHAPE_getpixel(target, x, y, 0));
  SHAPE_free(target);
  return image;
}

TEST(TextScene, TheDeviceDrawsWhatTheSoftwareReferenceDraws) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const std::string png = ::testing::TempDir() + "vorndemo_text.png";
  int rc = 0;
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene text --frames 1 --size 320x240 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image got;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &got, &error)) << error;
  ASSERT_EQ(got.width, kW);
  ASSERT_EQ(got.height, kH);

  const shapetool::Image want = Reference();
  const std::string reference = ::testing::TempDir() + "vorndemo_text_reference.png";
  ASSERT_TRUE(shapetool::WritePng(reference, want, &error)) << error;
  size_t off = 0, ink = 0;
  for (size_t k = 0; k < want.pixels.size(); ++k) {
    if (!vorndemo::testing::Near(want.pixels[k], vorndemo::kTextBackground, 0)) ++ink;
    if (vorndemo::testing::Near(got.pixels[k], want.pixels[k], 2)) continue;
    if (off++ < 10) {
      ADD_FAILURE() << "pixel " << k % kW << "," << k / kW << ": 0x" << std::hex << got.pixels[k] << " for 0x"
                    << want.pixels[k];
    }
  }
  EXPECT_EQ(off, 0u) << "pictures: " << png << " (device), " << reference << " (reference)";
  EXPECT_GT(ink, 3000u);  // the text is there at all
  if (off == 0) {
    std::remove(png.c_str());
    std::remove(reference.c_str());
  }
}

// On the recording device: one draw a line a frame; --profile prints the
// start-up timers and the demo's own, whose scene took part of each frame.
TEST(TextScene, OneDrawALineAndTheProfilersShares) {
  int rc = 0;
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene text --null --frames 40 --profile", &rc);
  ASSERT_EQ(rc, 0) << out;
  int lines = 0;
  vorndemo::TextLines(&lines);
  EXPECT_NE(out.find(std::to_string(40 * lines) + " draws recorded"), std::string::npos) << out;
  for (const char* timer : {"UNPROFILED", "PROFILER", "vorndemo scene"}) {
    const size_t at = out.find(std::string("  ") + timer + " ");
    ASSERT_NE(at, std::string::npos) << timer << "\n" << out;
    double mean = -1, peak = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + at + 2 + std::strlen(timer), " mean %lf peak %lf", &mean, &peak), 2) << out;
    EXPECT_GE(mean, 0) << timer;
    EXPECT_LE(peak, 40.0) << timer;
    if (std::string(timer) == "vorndemo scene") EXPECT_GT(peak, 0.0);
  }
}

}  // namespace
