// The match's scene image drawn by the scene loader: "--scene cs
// data/BEscene.cs" at 320x240 on a virtual X server, its third frame read
// back. Every model loads (no placeholder), the pitch shows its grass and
// the sky its blue: textured meshes drawn after untextured ones, and in
// later frames, keep their textures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"

namespace {

TEST(CsScene, TheMatchSceneDrawsItsTexturedPitchAndSkyInEveryFrame) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  const std::string png = ::testing::TempDir() + "vorndemo_cs.png";
  const char* build = std::getenv("KIVO_BINARY_DIR");
  ASSERT_NE(build, nullptr);
  int rc = 0;
  const std::string out = ostest::RunProgram(
      "tools/vorndemo/vorndemo",
      "--scene cs " + std::string(build) + "/data/BEscene.cs --frames 3 --size 320x240 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  // The sky, stadium, pitch, goals, ball, the static and moving nets, the
  // crowd, the screen effects' sky and their own object, the soft shadows'
  // object, the clock's and the pitch lines' objects, the particle effects'
  // object, the head-up display and its markers on the pitch, the camera's
  // two switches (the pitch's near plane and back), the drawing on the
  // field, the scene
  // fonts' text buffer, the ball's hard shadow, the four corner flags, the
  // advertising boards, the grass, the rain, the trophy, the transitions' three
  // texture sets, the crowd's 20 flags, and four bodies,
  // three heads and two hard-shadow bodies for each of the 25 figures. The
  // grass probes below also catch the pitch's grain pages drawn as the
  // missing-texture placeholder. Every model is linked (260 instances in
  // the renderer's 256 linked objects: some share a file).
  EXPECT_NE(out.find("74 objects, 260 model instances"), std::string::npos) << out;
  EXPECT_EQ(out.find("dummy geometery"), std::string::npos) << out;
  shapetool::Image p;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &p, &error)) << error;
  std::remove(png.c_str());
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 240);
  auto channel = [](uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); };
  const struct {
    int x, y;
    const char* what;
    bool grass;  // else sky
  } probes[] = {
      {100, 125, "the pitch between the penalty area and the centre circle", true},
      {200, 110, "the pitch beyond the centre circle", true},
      {160, 10, "the sky above the far stand", false},
  };
  for (const auto& q : probes) {
    const uint32_t c = p.pixels[static_cast<size_t>(q.y) * 320 + static_cast<size_t>(q.x)];
    const int r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
    if (q.grass) {
      EXPECT_TRUE(g > r + 40 && g > b + 40) << q.what << std::hex << " " << c;
    } else {
      EXPECT_TRUE(b > r + 20 && r < 230) << q.what << std::hex << " " << c;
    }
  }
}

}  // namespace
