// The "textures" scene on a virtual X server at 320x240: every shape type's
// texels where its tile puts them (point filtering), the default shape's
// checker, the P8 tile alone changing when its palette turns, and the whole
// frame against the expected picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/testing/runtool.h"
#include "os/testing/xvfb.h"
#include "platform/shape.h"
#include "tools/shapetool/png_io.h"
#include "tools/vorndemo/tests/picture_probe.h"
#include "tools/vorndemo/textures_scene.h"

namespace {

constexpr uint32_t kW = 320, kH = 240;

using vorndemo::testing::Near;

class TexturesSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!xvfb_.Start(&reason)) GTEST_SKIP() << reason;
  }
  shapetool::Image Frame(int frames) {
    shapetool::Image image;
    int rc = 0;
    const std::string png = ::testing::TempDir() + "vorndemo_textures.png";
    const std::string out = ostest::RunProgram(
        "tools/vorndemo/vorndemo",
        "--scene textures --frames " + std::to_string(frames) + " --size 320x240 --png " + png, &rc);
    EXPECT_EQ(rc, 0) << out;
    std::string error;
    EXPECT_TRUE(shapetool::ReadPng(png, &image, &error)) << error;
    std::remove(png.c_str());
    return image;
  }
  // The pixel at the centre of texel (tx, ty) of tile i.
  static size_t TexelPixel(int i, int tx, int ty) {
    const vorndemo::TextureTile t = vorndemo::TexturesTile(kW, kH, i);
    const float step = t.size / 8;
    const auto x = static_cast<size_t>(t.x + step * static_cast<float>(tx) + step / 2);
    const auto y = static_cast<size_t>(t.y + step * static_cast<float>(ty) + step / 2);
    return y * kW + x;
  }

  ostest::XvfbDisplay xvfb_;
};

TEST_F(TexturesSceneTest, EveryShapeTypesTexelsAndThePaletteTurn) {
  const shapetool::Image first = Frame(1);
  ASSERT_EQ(first.width, static_cast<int>(kW));
  ASSERT_EQ(first.height, static_cast<int>(kH));
  for (int i = 0; i < vorndemo::kTextureTiles; ++i) {
    for (int ty = 0; ty < 8; ++ty) {
      for (int tx = 0; tx < 8; ++tx) {
        const uint32_t got = first.pixels[TexelPixel(i, tx, ty)];
        const uint32_t want = vorndemo::TexturesExpected(i, tx, ty, 0);
        EXPECT_TRUE(Near(got, want, vorndemo::TexturesTolerance(i)))
            << "tile " << i << " (type 0x" << std::hex << vorndemo::TexturesTileType(i) << ") texel " << std::dec
            << tx << "," << ty << ": 0x" << std::hex << got << " for 0x" << want;
      }
    }
  }

  // One frame on, the P8 shape's palette has turned by one entry: its tile
  // shows the next entries, and no pixel outside it changed.
  const shapetool::Image second = Frame(2);
  ASSERT_EQ(second.pixels.size(), first.pixels.size());
  int p8 = -1;
  for (int i = 0; i < vorndemo::kTextureTiles; ++i) {
    if (vorndemo::TexturesTileType(i) == SHAPE_P8) p8 = i;
  }
  ASSERT_GE(p8, 0);
  const vorndemo::TextureTile t = vorndemo::TexturesTile(kW, kH, p8);
  size_t changedInside = 0, changedOutside = 0;
  for (size_t k = 0; k < first.pixels.size(); ++k) {
    const float x = static_cast<float>(k % kW), y = static_cast<float>(k / kW);
    const bool inside = x >= t.x && x < t.x + t.size && y >= t.y && y < t.y + t.size;
    if (first.pixels[k] != second.pixels[k]) ++(inside ? changedInside : changedOutside);
  }
  EXPECT_EQ(changedOutside, 0u);
  EXPECT_EQ(changedInside, static_cast<size_t>(t.size * t.size));
  for (int tx : {0, 5}) {
    EXPECT_EQ(second.pixels[TexelPixel(p8, tx, 3)], vorndemo::TexturesExpected(p8, tx, 3, 1));
  }

  // The frame as it was looked at (tools/vorndemo/tests/textures_expected.png).
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(std::string(source) + "/tools/vorndemo/tests/textures_expected.png", &want, &error))
      << error;
  ASSERT_EQ(want.pixels.size(), first.pixels.size());
  size_t off = 0;
  for (size_t k = 0; k < first.pixels.size(); ++k) off += Near(first.pixels[k], want.pixels[k], 2) ? 0 : 1;
  EXPECT_EQ(off, 0u);
}

}  // namespace
