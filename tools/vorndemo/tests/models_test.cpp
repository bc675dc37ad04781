// The "models" scene on a virtual X server at 320x240: loaded models drawn
// with their groups, children and morphs, checked where an independent
// projection puts the middle figure's torso, its hidden hat and the
// stretched block's end, and the whole picture against the one a developer
// looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/models_scene.h"
#include "tools/vorndemo/tests/picture_probe.h"

namespace {

constexpr int kW = 320, kH = 240;

using vorndemo::testing::Near;

TEST(ModelsSceneTest, GroupsChildrenAndMorphsShowWhereTheyShould) {
  ostest::XvfbDisplay xvfb;
  std::string reason;
  if (!xvfb.Start(&reason)) GTEST_SKIP() << reason;
  int rc = 0;
  const std::string png = ::testing::TempDir() + "vorndemo_models.png";
  const std::string out =
      ostest::RunProgram("tools/vorndemo/vorndemo", "--scene models --size 320x240 --frames 1 --png " + png, &rc);
  ASSERT_EQ(rc, 0) << out;
  shapetool::Image got;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(png, &got, &error)) << error;
  ASSERT_EQ(got.width, kW);
  ASSERT_EQ(got.height, kH);
  auto at = [&](const float p[3]) {
    int x = 0, y = 0;
    vorndemo::testing::ToPixel(vorndemo::kModelsFov, kW, kH, p, &x, &y);
    return got.pixels[static_cast<size_t>(y) * kW + x];
  };
  float torso[3], hat[3], block[3];
  vorndemo::ModelsProbePoints(torso, hat, block);
  EXPECT_TRUE(Near(at(torso), vorndemo::kModelsTorso, 2)) << std::hex << at(torso);
  EXPECT_FALSE(Near(at(hat), vorndemo::kModelsHat, 40)) << "the hat's group is hidden";
  EXPECT_TRUE(Near(at(block), vorndemo::kModelsBlock, 2)) << "the block is stretched: " << std::hex << at(block);

  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  shapetool::Image want;
  ASSERT_TRUE(shapetool::ReadPng(std::string(source) + "/tools/vorndemo/tests/models_expected.png", &want, &error))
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

}  // namespace
