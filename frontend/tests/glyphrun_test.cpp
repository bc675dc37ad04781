// The glyph-run stand-in: the built-in font scaled into an 8-bit image, its
// extent, clipping to the image and the box, the stand-in log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frontend/standin_glyphrun.h"
#include "platform/shape.h"
#include "shell/standin_log.h"

namespace glyphrun_test {

using NuvelShape::Shape;

// The built-in font's "A", top row first, leftmost pixel in bit 7.
constexpr uint8_t kA[8] = {0x38, 0x44, 0x44, 0x7C, 0x44, 0x44, 0x44, 0x00};

class GlyphRun : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = SHAPE_create(40, 20, 8, 32, 0, 1024, 0, 0);
    ASSERT_NE(image_, nullptr);
    std::memset(SHAPE_leveldata(image_), 0, 40 * 20);
  }
  void TearDown() override { SHAPE_free(image_); }
  // The image's rows as text: '#' 255, '.' 0, '?' anything else.
  std::string Rows(int x0, int y0, int width, int height) const {
    std::string s;
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        const uint32_t v = SHAPE_getpixel(image_, x, y, 0);
        s += v == 255 ? '#' : v == 0 ? '.' : '?';
      }
      s += '\n';
    }
    return s;
  }
  static std::string Scaled(const uint8_t* art, int scale, int width) {
    std::string s;
    for (int y = 0; y < 8 * scale; ++y) {
      for (int x = 0; x < width; ++x) s += x < 8 * scale && (art[y / scale] & (0x80 >> (x / scale))) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  Shape* image_ = nullptr;
};

TEST_F(GlyphRun, DrawsTheBuiltInFontAtTheSizeAndReportsTheExtent) {
  STANDIN_reset();
  int tw = -1, th = -1;
  GUI_DrawGlyphRun(0, u"A", 8, 40, 20, image_, &tw, &th, nullptr, 0, 3, 2, 0, 0, 0, 0);
  EXPECT_EQ(tw, 8);
  EXPECT_EQ(th, 8);
  EXPECT_EQ(Rows(3, 2, 9, 8), Scaled(kA, 1, 9));
  EXPECT_EQ(Rows(0, 0, 40, 2), std::string(40, '.') + "\n" + std::string(40, '.') + "\n");
  EXPECT_EQ(STANDIN_log().Count("GUI_DrawGlyphRun"), 1);

  // Twice the size: every pixel of the font becomes 2 x 2.
  std::memset(SHAPE_leveldata(image_), 0, 40 * 20);
  GUI_DrawGlyphRun(0, u"A", 16, 40, 20, image_, &tw, &th, nullptr, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(tw, 16);
  EXPECT_EQ(th, 16);
  EXPECT_EQ(Rows(0, 0, 16, 16), Scaled(kA, 2, 16));
}

TEST_F(GlyphRun, SpacingClippingAndTheBox) {
  struct Case {
    const char16_t* text;
    int size, spacing, x, boxWidth;
    int width, height;  // reported
    int lastLitColumn;  // -1: nothing lit
  };
  const Case cases[] = {
      {u"AA", 8, 3, 0, 0, 19, 8, 11 + 5},  // second A at 11; its right stroke at column 5
      {u"AA", 8, 3, 0, 4, 19, 8, 3},       // the box cuts at column 4
      {u"AAAAAA", 8, 0, 0, 0, 48, 8, 37},  // runs off the image: clipped, full extent
      {u"A", 8, 0, -4, 0, 8, 8, 1},        // starts left of the image
      {u"", 8, 0, 0, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    std::memset(SHAPE_leveldata(image_), 0, 40 * 20);
    int tw = -1, th = -1;
    GUI_DrawGlyphRun(0, c.text, c.size, 40, 20, image_, &tw, &th, nullptr, c.spacing, c.x, 0, 0, c.boxWidth, 0, 0);
    EXPECT_EQ(tw, c.width);
    EXPECT_EQ(th, c.height);
    int last = -1;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        if (SHAPE_getpixel(image_, x, y, 0)) last = std::max(last, x);
    EXPECT_EQ(last, c.lastLitColumn) << "x " << c.x << " box " << c.boxWidth;
  }
}

}  // namespace glyphrun_test
