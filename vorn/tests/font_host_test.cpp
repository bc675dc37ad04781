// The software font host: registration fields, blending, scaling, clipping.
#include <gtest/gtest.h>

#include "platform/font.h"
#include "platform/font_target.h"
#include "platform/shape.h"
#include "vorn/font.h"

namespace {

using NuvelFont::Font;

TEST(FontHost, RegisterSetsTheRunTimeFieldsOnce) {
  Font* font = FONT_builtin();
  font->SetScale(3.0f, 3.0f);
  font->SetTexel(0.5f, 0.5f);
  const int before = VORN::Font::RegisteredFonts();
  VORN::Font::Register(font);
  const uint32_t texture = font->HostWord(1);
  EXPECT_NE(texture, 0u);
  EXPECT_FLOAT_EQ(font->HostFloat(3), 1.0f / 91);
  EXPECT_FLOAT_EQ(font->HostFloat(4), 1.0f / 128);
  EXPECT_EQ(font->ScaleX(), 1.0f);
  EXPECT_EQ(font->TexelX(), 0.0f);
  EXPECT_EQ(font->Rhw(), 1.0f);
  VORN::Font::Register(font);  // the same picture keeps its texture
  EXPECT_EQ(font->HostWord(1), texture);
  EXPECT_EQ(VORN::Font::RegisteredFonts(), before + 2);
  VORN::Font::Unregister(font);
  VORN::Font::Unregister(font);
  EXPECT_EQ(font->HostWord(1), 0u);
  EXPECT_EQ(VORN::Font::RegisteredFonts(), before);
}

TEST(FontHost, GlyphsBlendScaleAndClip) {
  Font* font = FONT_builtin();
  VORN::Font::Register(font);
  NuvelShape::Shape* target = SHAPE_create(12, 10, 32, 0, 0, 0, 0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) SHAPE_setpixel(target, x, y, 0, 0xFF000000u);
  FONT_settarget(target);
  const NuvelFont::Glyph* bar = FONT_findglyph(font, '|');  // column 3, rows 0 to 6
  // Half-transparent red text at scale 2: the bar becomes columns 6 and 7
  // (from x = 0), rows 2 to 15 (from y = 2), clipped at the bottom.
  font->SetColour(0x80FF0000u);
  font->SetScale(2.0f, 2.0f);
  VORN::Font::BeginDraw(font);
  VORN::Font::DrawGlyph(font, bar, 0.0f, 2.0f);
  EXPECT_EQ(VORN::Font::EndDraw(), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool ink = (x == 6 || x == 7) && y >= 2;
      EXPECT_EQ(SHAPE_getpixel(target, x, y, 0), ink ? 0xFF800000u : 0xFF000000u) << x << "," << y;
    }
  // Other target types are not drawn into.
  NuvelShape::Shape* other = SHAPE_create(12, 10, 16, 0, 0, 0, 0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) SHAPE_setpixel(other, x, y, 0, 0);
  FONT_settarget(other);
  VORN::Font::BeginDraw(font);
  VORN::Font::DrawGlyph(font, bar, 0.0f, 0.0f);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(SHAPE_getpixel(other, x, 3, 0), 0u);
  FONT_cleartarget();
  VORN::Font::DrawGlyph(font, bar, 0.0f, 0.0f);  // no target: nothing
  font->SetColour(0xFFFFFFFFu);
  VORN::Font::Unregister(font);
  SHAPE_free(other);
  SHAPE_free(target);
}

}  // namespace
