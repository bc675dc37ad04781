#include "platform/shape_stretch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/shape.h"
#include "platform/shape_blit.h"
#include "platform/tests/shape_test_util.h"

namespace {

using NuvelShape::Shape;
using shapetest::Owned;

class ShapeStretch : public ::testing::Test {
 protected:
  void TearDown() override {
    SHAPE_resettarget();
    std::memset(SHAPE_defaultpalette(), 0, 256 * 4);
  }
};

Shape* Blank(int w, int h, int format, uint8_t fill = 0) {
  Shape* s = SHAPE_create(w, h, format, 0, 0, 0, 0, 0);
  std::memset(SHAPE_leveldata(s), fill, SHAPE_blocksize(s) - 16);
  return s;
}

Shape* Filled(int w, int h, uint32_t colour) {
  Shape* s = SHAPE_create(w, h, 32, 0, 0, 0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SHAPE_setpixel(s, x, y, 0, colour);
  return s;
}

uint32_t Pixel(const Shape* s, int x, int y) { return SHAPE_getpixel(s, x, y, 0); }

int Drawn(const Shape* s) {
  int n = 0;
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) n += Pixel(s, x, y) != 0;
  return n;
}

TEST_F(ShapeStretch, KernelTable) {
  for (int i = 0; i < 64; ++i) {
    const uint8_t* w = SHAPE_kernelweights(i);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 8) << i;
  }
  const uint8_t* k = SHAPE_kernelweights(63);
  EXPECT_EQ(std::vector<int>(k, k + 4), (std::vector<int>{0, 1, 1, 6}));
  k = SHAPE_kernelweights(33);
  EXPECT_EQ(std::vector<int>(k, k + 4), (std::vector<int>{4, 0, 4, 0}));
  k = SHAPE_kernelweights(19);
  EXPECT_EQ(std::vector<int>(k, k + 4), (std::vector<int>{4, 2, 1, 1}));
  // Index from the top three bits of each fraction.
  EXPECT_EQ(SHAPE_kernelindex(4 << 13, 1 << 13), 12);
  EXPECT_EQ(SHAPE_kernelindex((5 << 16) + 0xFFFF, (2 << 16) + 0x2000), 15);
  // Weights applied with shifts.
  const uint32_t expect[9] = {0, 31, 63, 94, 127, 158, 190, 224, 255};
  for (int w = 0; w <= 8; ++w) EXPECT_EQ(SHAPE_weightbyte(w, 255), expect[w]) << w;
  // Fractions (u 4, v 1): the average of p00 and p10, the lower row unused.
  EXPECT_EQ(SHAPE_bilinear32(0x80402010, 0x40C0F0FE, 0xFFFFFFFF, 0xFFFFFFFF, 12), 0x60808887u);
  uint32_t palette[256] = {};
  palette[3] = 0x80402010;
  palette[9] = 0x40C0F0FE;
  EXPECT_EQ(SHAPE_bilinear8(3, 9, 0, 0, palette, 12), 0x60808887u);
  EXPECT_EQ(SHAPE_bilinear32(0x10, 0x20, 0x30, 0x40, 36), 0x28u);  // 2/2/2/2: a quarter of each
}

TEST_F(ShapeStretch, StretchSamplesAndSizes) {
  Owned src(SHAPE_create(2, 2, 32, 0, 0, 0, 0, 0));
  const uint32_t px[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  for (int i = 0; i < 4; ++i) SHAPE_setpixel(src.get(), i % 2, i / 2, 0, px[i]);
  // 2 x 2 to 2 x 2: exactly the four source pixels.
  Owned target(Blank(4, 4, 32));
  SHAPE_settarget(target.get());
  SHAPE_stretchblit(src.get(), 1, 1, 2, 2);
  EXPECT_EQ(Pixel(target.get(), 1, 1), px[0]);
  EXPECT_EQ(Pixel(target.get(), 2, 1), px[1]);
  EXPECT_EQ(Pixel(target.get(), 1, 2), px[2]);
  EXPECT_EQ(Pixel(target.get(), 2, 2), px[3]);
  EXPECT_EQ(Drawn(target.get()), 4);
  // A width of 1 draws 2 pixels (and a height of 1 two rows).
  Owned one(Blank(4, 4, 32));
  SHAPE_settarget(one.get());
  SHAPE_stretchblit(src.get(), 0, 0, 1, 1);
  EXPECT_EQ(Drawn(one.get()), 4);
  // A negative width mirrors both axes.
  Owned mirror(Blank(2, 2, 32));
  SHAPE_settarget(mirror.get());
  SHAPE_stretchblit(src.get(), 0, 0, -2, 2);
  EXPECT_EQ(Pixel(mirror.get(), 0, 0), px[3]);
  EXPECT_EQ(Pixel(mirror.get(), 1, 1), px[0]);
  // A factor of 1 percent or less draws nothing.
  Owned wide(Filled(200, 2, 0xFFFFFFFF));
  Owned none(Blank(4, 4, 32));
  SHAPE_settarget(none.get());
  SHAPE_stretchblit(wide.get(), 0, 0, 1, 1);
  SHAPE_stretchblit(wide.get(), 0, 0, 2, 1);  // 655 / 65536: still nothing
  EXPECT_EQ(Drawn(none.get()), 0);
  SHAPE_stretchblit(wide.get(), 0, 0, 3, 1);
  EXPECT_EQ(Drawn(none.get()), 6);
}

TEST_F(ShapeStretch, ClippedStretchMatchesTheWholeOne) {
  Owned src(SHAPE_create(5, 4, 32, 0, 0, 0, 0, 0));
  shapetest::Pattern(src.get(), 0, 21);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) SHAPE_setpixel(src.get(), x, y, 0, Pixel(src.get(), x, y) | 0xFF000000u);
  Owned whole(Blank(13, 11, 32));
  SHAPE_settarget(whole.get());
  SHAPE_stretchblit(src.get(), 0, 0, 13, 11);
  Owned clipped(Blank(8, 6, 32));
  SHAPE_settarget(clipped.get());
  SHAPE_stretchblit(src.get(), -3, -4, 13, 11);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(clipped.get(), x, y), Pixel(whole.get(), x + 3, y + 4));
}

TEST_F(ShapeStretch, UnevenStretchesStayInsideTheSource) {
  // A wide short source to a narrow tall rectangle and back: each axis
  // samples within its own side (channels that are multiples of 8 come
  // through the shifts unchanged).
  Owned flat(Filled(64, 4, 0xF8804020));
  Owned tall(Blank(16, 64, 32));
  SHAPE_settarget(tall.get());
  SHAPE_stretchblit(flat.get(), 0, 0, 16, 64);
  Owned squat(Blank(64, 4, 32));
  SHAPE_settarget(squat.get());
  SHAPE_stretchblit(tall.get(), 0, 0, 64, 4);
  for (const Shape* s : {tall.get(), squat.get()})
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) ASSERT_EQ(Pixel(s, x, y), 0xF8804020u) << x << "," << y;
  // A source without width is refused by every scaling operation.
  uint8_t empty[32] = {};
  auto* zero = reinterpret_cast<Shape*>(empty);
  zero->SetType(SHAPE_8888);
  zero->SetHeight(4);
  Owned none(Blank(4, 4, 32));
  SHAPE_settarget(none.get());
  SHAPE_stretchblit(zero, 0, 0, 4, 4);
  SHAPE_scaleblit(zero, 0, 0, 4, 4);
  SHAPE_scaleblitathotspot(zero, 0, 0, 4, 4);
  const int32_t corners[8] = {0, 0, 4, 0, 4, 4, 0, 4};
  SHAPE_texturequad(zero, corners, corners);
  SHAPE_blit(zero, 0, 0);
  EXPECT_EQ(Drawn(none.get()), 0);
  // Sources taller than the 8192-row table are not stretched.
  Owned towering(Filled(1, 8193, 0xFFFFFFFF));
  Owned out(Blank(4, 4, 32));
  SHAPE_settarget(out.get());
  SHAPE_stretchblit(towering.get(), 0, 0, 4, 4);
  EXPECT_EQ(Drawn(out.get()), 0);
}

TEST_F(ShapeStretch, Blending) {
  // 16-bit targets (5:6:5 through SHAPE_blendpixel, 1:5:5:5 as the
  // stretch blends it): (C a + D (255 - a) + 128) >> 8, the larger alpha.
  struct Case {
    int format;
    uint16_t d;
    uint32_t c;
    uint16_t expect;
  };
  const Case cases[] = {
      {565, 0x001F, 0x80FF0000, 0x800F},   // half red over opaque blue
      {1555, 0x801F, 0x80FF0000, 0xC00F},  // the same in 1:5:5:5
      {565, 0x001F, 0x00FF0000, 0x001F},   // alpha 0: unchanged
      {565, 0x001F, 0xFFFF0000, 0xF800},   // alpha 255: overwritten
      {1555, 0x001F, 0x40000000, 0x8017},  // transparent destination: blue x 191/256, alpha 64
  };
  for (const Case& c : cases) {
    Owned t(Blank(1, 1, c.format));
    SHAPE_setpixel(t.get(), 0, 0, 0, c.d);
    SHAPE_settarget(t.get());
    if (c.format == 565)
      SHAPE_blendpixel(0, 0, c.c);
    else
      SHAPE_blend1555(0, 0, c.c);
    SHAPE_stretchspan(nullptr, 0, 0, 0, 0, 0, 0, 1);  // no source: nothing
    EXPECT_EQ(Pixel(t.get(), 0, 0), c.expect) << c.format << " " << std::hex << c.c;
  }
  // Other targets: channels (C a + D f) / g with f = Da (255 - a) >> 8 and
  // alpha g = 255 - (255 - Da)(255 - a) / 255; a transparent destination
  // takes the colour as it is.
  struct Case32 {
    uint32_t d, c, expect;
  };
  const Case32 cases32[] = {
      {0xFF0000FF, 0x80FF0000, 0xFF80007E}, {0x800000FF, 0x80FF0000, 0xC0AA0053},
      {0x00123456, 0x80FF0000, 0x80FF0000}, {0x80123456, 0x00FF0000, 0x80123456},
      {0x80123456, 0xFFFF0000, 0xFFFF0000},
  };
  for (const Case32& c : cases32) {
    Owned t(Blank(2, 1, 32));
    SHAPE_setpixel(t.get(), 0, 0, 0, c.d);
    SHAPE_settarget(t.get());
    SHAPE_blendpixel(0, 0, c.c);
    SHAPE_blendpixel(2, 0, c.c);  // outside: nothing
    EXPECT_EQ(Pixel(t.get(), 0, 0), c.expect) << std::hex << c.d << " " << c.c;
    EXPECT_EQ(Pixel(t.get(), 1, 0), 0u);
  }
  // 8-bit targets: palette matches of the colour, or of the colour blended
  // with the destination entry's colour.
  uint32_t* palette = SHAPE_defaultpalette();
  palette[0] = 0xFF000000;
  palette[1] = 0xFFFF0000;
  palette[2] = 0xFF800000;
  Owned t8(Blank(3, 1, 8));
  SHAPE_settarget(t8.get());
  SHAPE_blendindex(0, 0, 0xFFFF0000);
  SHAPE_blendindex(1, 0, 0x80FF0000);
  SHAPE_blendindex(2, 0, 0x00FF0000);
  EXPECT_EQ(Pixel(t8.get(), 0, 0), 1u);
  EXPECT_EQ(Pixel(t8.get(), 1, 0), 2u);
  EXPECT_EQ(Pixel(t8.get(), 2, 0), 0u);
}

TEST_F(ShapeStretch, TexturedQuads) {
  Owned src(SHAPE_create(4, 3, 32, 0, 0, 0, 0, 0));
  shapetest::Pattern(src.get(), 0, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) SHAPE_setpixel(src.get(), x, y, 0, Pixel(src.get(), x, y) | 0xFF000000u);
  const int32_t texture[8] = {0, 0, 4 << 16, 0, 4 << 16, 3 << 16, 0, 3 << 16};
  // An axis-aligned quad of the texture's own size copies it exactly.
  const int32_t screen[8] = {2, 1, 6, 1, 6, 4, 2, 4};
  Owned target(Blank(8, 8, 32));
  SHAPE_settarget(target.get());
  SHAPE_texturequad(src.get(), texture, screen);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      EXPECT_EQ(Pixel(target.get(), x, y), inside ? Pixel(src.get(), x - 2, y - 1) : 0u) << x << "," << y;
    }
  // The same corners in another order around the quad, and clipped.
  const int32_t rotated[8] = {6, 4, 2, 4, 2, 1, 6, 1};
  const int32_t texrotated[8] = {4 << 16, 3 << 16, 0, 3 << 16, 0, 0, 4 << 16, 0};
  Owned again(Blank(5, 8, 32));
  SHAPE_settarget(again.get());
  SHAPE_texturequad(src.get(), texrotated, rotated);
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 5; ++x) EXPECT_EQ(Pixel(again.get(), x, y), Pixel(src.get(), x - 2, y - 1));

  // An 8-bit source is sampled through its palette.
  Owned p8(SHAPE_create(4, 3, 8, 32, 0, 0, 0, 0));
  for (int i = 0; i < 12; ++i) SHAPE_setpixel(p8.get(), i % 4, i / 4, 0, static_cast<uint32_t>(16 * i));
  Owned grey(Blank(8, 8, 32));
  SHAPE_settarget(grey.get());
  SHAPE_texturequad(p8.get(), texture, screen);
  EXPECT_EQ(Pixel(grey.get(), 3, 2), 0xFF505050u);  // index 16 x 5

  // Flat and outside quads draw nothing.
  const int32_t flat[8] = {0, 3, 4, 3, 6, 3, 1, 3};
  const int32_t outside[8] = {10, 10, 14, 10, 14, 14, 10, 14};
  Owned empty(Blank(8, 8, 32));
  SHAPE_settarget(empty.get());
  SHAPE_texturequad(src.get(), texture, flat);
  SHAPE_texturequad(src.get(), texture, outside);
  EXPECT_EQ(Drawn(empty.get()), 0);
}

TEST_F(ShapeStretch, TallQuadsAreDrawnInBands) {
  // 3000 lines: more than the 1200-line tables hold at once.
  Owned src(Filled(2, 2, 0xF8804020));
  Owned target(Blank(4, 3000, 32));
  SHAPE_settarget(target.get());
  const int32_t texture[8] = {0, 0, 1 << 16, 0, 1 << 16, 1 << 16, 0, 1 << 16};
  const int32_t screen[8] = {0, -50, 4, -50, 4, 3100, 0, 3100};
  SHAPE_texturequad(src.get(), texture, screen);
  EXPECT_EQ(Drawn(target.get()), 4 * 3000);
  // A diamond: lines narrow towards the top and bottom corners.
  Owned diamond(Blank(9, 9, 32));
  SHAPE_settarget(diamond.get());
  const int32_t corners[8] = {4, 0, 8, 4, 4, 8, 0, 4};
  SHAPE_texturequad(src.get(), texture, corners);
  EXPECT_EQ(Pixel(diamond.get(), 4, 4), 0xF8804020u);
  EXPECT_EQ(Pixel(diamond.get(), 0, 0), 0u);
  EXPECT_EQ(Pixel(diamond.get(), 8, 8), 0u);
  EXPECT_GT(Drawn(diamond.get()), 20);
  EXPECT_LT(Drawn(diamond.get()), 50);
}

}  // namespace
