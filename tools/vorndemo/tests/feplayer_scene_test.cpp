// The front end's 3-D player drawn: "--scene feplayer" at 640x480 on a
// virtual X server, run from the build folder, its last turning frame read
// back. The figure stands in the menu's box (341, 62, 249, 288) and nowhere
// else, wearing its team's kit (no missing-texture checks of magenta) with
// its game face's skin on the head.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"

namespace {

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

TEST(FEPlayerScene, TheTurnedKittedPlayerStandsInTheMenuBox) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const char* build = std::getenv("KIVO_BINARY_DIR");
  ASSERT_NE(build, nullptr);
  const std::string png = ::testing::TempDir() + "vorndemo_feplayer.png";
  // The view reads its scene from data/ under the folder it runs in.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(build), 0);
  int rc = 0;
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene feplayer --frames 24 --size 640x480 --png " + png, &rc);
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("angle 203 after 24 frames"), std::string::npos) << out;
  shapetool::Image p;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &p, &error)) << error;
  std::remove(png.c_str());
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  const uint32_t clear = p.pixels[0];
  int inBox = 0, outside = 0, placeholder = 0, skin = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
      if ((c & 0xFFFFFF) == (clear & 0xFFFFFF)) continue;
      const bool box = x >= 341 && x <= 341 + 249 && y >= 62 && y <= 62 + 288 + 20;
      ++(box ? inBox : outside);
      const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
      if (r > 200 && g < 40 && b > 200) ++placeholder;
      // The head's skin (the upper sixth of the box).
      if (box && y < 62 + 288 / 6 + 20 && r > g && g > b && r > 120) ++skin;
    }
  }
  EXPECT_GT(inBox, 4000);
  EXPECT_EQ(outside, 0);
  EXPECT_LT(placeholder, 20);
  EXPECT_GT(skin, 100);
}

}  // namespace
