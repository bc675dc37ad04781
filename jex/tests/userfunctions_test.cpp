// The UI runtime's stand-in text renderer and image service: the image's
// size against the box and the text, the colour of covered pixels, and the
// requests that give no image.
#include <gtest/gtest.h>

#include "jex/standin_userfunctions.h"

namespace {

TEST(JexUserFunctions, TextImagesTakeTheTextsWidthWithinTheBox) {
  struct Case {
    const char* text;
    float boxWidth, boxHeight, size;
    int width, height;  // of the image
    float measured;
  } cases[] = {
      {"ABC", 200, 20, 16, 30, 20, 30},  // 10 pixels a character at size 16
      {"ABCDEFGHIJ", 40, 10.5f, 8, 40, 11, 50},  // cut to the box, measured whole
      {"", 40, 8, 8, 1, 8, 0},
      {"A", -5, 8, 8, 1, 8, 5},  // a box of no width still measures
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JexTextRequest r;
    r.box[2] = c.boxWidth;
    r.box[3] = c.boxHeight;
    r.fontSize = c.size;
    r.text = c.text;
    r.colour = 0x80FF0000u;
    float measured = -1;
    NuvelShape::Shape* image = JexUserFunctions::RenderText(r, &measured);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    EXPECT_FLOAT_EQ(measured, c.measured);
    // Lit pixels carry the colour's red at up to its alpha.
    uint32_t brightest = 0;
    for (int y = 0; y < image->Height(); ++y)
      for (int x = 0; x < image->Width(); ++x) brightest = std::max(brightest, SHAPE_getpixel(image, x, y, 0));
    if (c.text[0] && c.boxWidth > 0) EXPECT_EQ(brightest, 0x80FF0000u);
    else EXPECT_EQ(brightest & 0xFF000000u, 0u);
    JexUserFunctions::ReleaseShape(image);
  }
  JexTextRequest none;
  none.text = nullptr;
  float measured = -1;
  EXPECT_EQ(JexUserFunctions::RenderText(none, &measured), nullptr);
  EXPECT_EQ(measured, 0.0f);
}

TEST(JexUserFunctions, BlankImagesAreClearAndBounded) {
  NuvelShape::Shape* image = JexUserFunctions::CreateBlankImage(256, 300);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(SHAPE_bpp(image), 32);
  EXPECT_EQ(SHAPE_getpixel(image, 255, 299, 0), 0u);
  EXPECT_NE(SHAPE_findinfo(image), nullptr) << "room for a texture's record";
  JexUserFunctions::ReleaseShape(image);
  for (int side : {0, -1, 4097}) EXPECT_EQ(JexUserFunctions::CreateBlankImage(side, 8), nullptr) << side;
}

}  // namespace
