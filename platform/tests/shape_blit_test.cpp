#include "platform/shape_blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/lzpack.h"
#include "platform/pixel.h"
#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "platform/shape_dxt.h"
#include "platform/tests/shape_test_util.h"

namespace {

using NuvelShape::Shape;
using shapetest::Owned;
using shapetest::Raw;

class ShapeBlit : public ::testing::Test {
 protected:
  void TearDown() override {
    *SHAPE_defaulttarget() = ShapeTarget{};
    *SHAPE_secondtarget() = ShapeTarget{};
    SHAPE_resettarget();
    std::memset(SHAPE_defaultpalette(), 0, 256 * 4);
  }
  // A bare buffer of w x h pixels of `type` as the target, through the
  // default record.
  std::vector<uint8_t>& Buffer(int w, int h, int type, uint8_t fill = 0xEE) {
    const int bits = SHAPE_typebpp(type), storage = bits == 15 ? 16 : bits;
    const int pitch = (w * storage + 7) / 8;
    buffer_.assign(static_cast<size_t>(pitch) * h, fill);
    ShapeTarget* t = SHAPE_defaulttarget();
    *t = ShapeTarget{};
    t->width = w;
    t->height = h;
    t->type = static_cast<uint8_t>(type);
    t->bits = static_cast<uint8_t>(bits);
    t->storagebits = static_cast<uint8_t>(storage);
    t->clipright = w;
    t->clipbottom = h;
    t->pitch = pitch;
    t->pixels = buffer_.data();
    SHAPE_usedefaulttarget();
    return buffer_;
  }
  std::vector<uint8_t> buffer_;
};

uint32_t Pixel(const Shape* s, int x, int y) { return SHAPE_getpixel(s, x, y, 0); }

// A shape's image with its levels LZ-packed.
std::vector<uint8_t> Packed(const Shape* s) {
  const std::vector<uint8_t> stream = LZ_pack(SHAPE_leveldata(s), SHAPE_blocksize(s) - 16);
  std::vector<uint8_t> out(s->bytes, s->bytes + 16);
  out.insert(out.end(), stream.begin(), stream.end());
  reinterpret_cast<Shape*>(out.data())->SetType(s->Type() | SHAPE_PACKED);
  return out;
}

// A created shape with its levels cleared.
Shape* Blank(int w, int h, int format, uint8_t fill = 0) {
  Shape* s = SHAPE_create(w, h, format, 0, 0, 0, 0, 0);
  std::memset(SHAPE_leveldata(s), fill, SHAPE_blocksize(s) - 16);
  return s;
}

TEST_F(ShapeBlit, TargetRecords) {
  Owned s(SHAPE_create(10, 6, 1555, 0, 0, 0, 0, 0));
  EXPECT_TRUE(SHAPE_settarget(s.get()));
  const ShapeTarget* t = SHAPE_target();
  uint8_t tag[4];
  std::memcpy(tag, &t->tag, 4);
  EXPECT_EQ(tag[0], 0x44);
  EXPECT_EQ(tag[3], 0x57);
  EXPECT_EQ(t->width, 10);
  EXPECT_EQ(t->height, 6);
  EXPECT_EQ(t->type, SHAPE_1555);
  EXPECT_EQ(t->bits, 15);
  EXPECT_EQ(t->storagebits, 16);
  EXPECT_EQ(t->log2bytes, 1);
  EXPECT_EQ(t->clipleft, 0);
  EXPECT_EQ(t->clipright, 10);
  EXPECT_EQ(t->clipbottom, 6);
  EXPECT_EQ(t->pitch, 20);
  EXPECT_EQ(t->shape, s.get());
  EXPECT_EQ(t->pixels, SHAPE_leveldata(s.get()));

  // No target: zeros, with the default record's type and bits.
  SHAPE_defaulttarget()->type = SHAPE_565;
  SHAPE_defaulttarget()->bits = 16;
  SHAPE_defaulttarget()->width = 99;
  SHAPE_settarget(nullptr);
  EXPECT_EQ(t->type, SHAPE_565);
  EXPECT_EQ(t->bits, 16);
  EXPECT_EQ(t->width, 0);
  EXPECT_EQ(t->pixels, nullptr);
  SHAPE_usedefaulttarget();
  EXPECT_EQ(t->width, 99);
  SHAPE_secondtarget()->height = 7;
  SHAPE_usesecondtarget();
  EXPECT_EQ(t->height, 7);
  EXPECT_EQ(t->width, 0);
  SHAPE_resettarget();
  EXPECT_EQ(t->height, 0);
  EXPECT_EQ(t->type, SHAPE_565);

  // A packed shape cannot be drawn into: its clip rectangle is empty.
  Owned argb(Blank(8, 8, 32));
  std::vector<uint8_t> packed = Packed(argb.get());
  auto* p = reinterpret_cast<Shape*>(packed.data());
  const std::vector<uint8_t> before = packed;
  SHAPE_settarget(p);
  SHAPE_filltarget(0x12345678);
  SHAPE_fillrect(0, 0, 8, 8, 0x12345678);
  SHAPE_settargetpixel(1, 1, 5);
  EXPECT_EQ(packed, before);
}

TEST_F(ShapeBlit, ClippingAtEveryEdge) {
  Owned src(SHAPE_create(6, 5, 8, 0, 0, 0, 0, 0));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) SHAPE_setpixel(src.get(), x, y, 0, static_cast<uint32_t>(1 + x + 10 * y));
  struct Case {
    int dx, dy, sx, sy, w, h;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 6, 5},    // over the top-left corner
      {9, 8, 0, 0, 6, 5},    // over the bottom-right corner
      {-3, 5, 0, 0, 6, 5},   // left edge 5 pixels left of the clip rectangle
      {6, 3, 0, 0, 6, 5},    // ends exactly on the right edge: whole width kept
      {2, -2, 0, 0, 6, 5},   // over the top edge
      {12, 4, 0, 0, 6, 5},   // wholly right of it
      {4, 10, 0, 0, 6, 5},   // wholly below it
      {4, 4, 3, 2, 10, 10},  // a source rectangle larger than the shape: its part inside
      {4, 4, -2, -1, 4, 4},  // a source rectangle starting before the shape
  };
  for (const Case& c : cases) {
    std::vector<uint8_t>& buf = Buffer(16, 12, SHAPE_P8);
    ShapeTarget* t = SHAPE_target();
    t->clipleft = 2, t->cliptop = 3, t->clipright = 12, t->clipbottom = 10;
    SHAPE_blitex(&SHAPE_copyops, src.get(), c.dx, c.dy, c.sx, c.sy, c.w, c.h);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const int u = c.sx + x - c.dx, v = c.sy + y - c.dy;
        const bool drawn = x >= 2 && x < 12 && y >= 3 && y < 10 && x >= c.dx && x < c.dx + c.w && y >= c.dy &&
                           y < c.dy + c.h && u >= 0 && u < 6 && v >= 0 && v < 5;
        EXPECT_EQ(buf[y * 16 + x], drawn ? 1 + u + 10 * v : 0xEE)
            << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
  // The cases the rule spells out.
  std::vector<uint8_t>& buf = Buffer(16, 12, SHAPE_P8);
  SHAPE_target()->clipleft = 2;
  SHAPE_target()->clipright = 12;
  SHAPE_blit(src.get(), -3, 0);
  EXPECT_EQ(buf[2], 1 + 5);  // starts 5 pixels into the source
  EXPECT_EQ(buf[3], 0xEE);
  SHAPE_blit(src.get(), 6, 6);
  EXPECT_EQ(buf[6 * 16 + 11], 1 + 5);  // the last column lands on the right edge
}

TEST_F(ShapeBlit, Fills) {
  struct Case {
    int type;
    uint32_t value, pattern;
    std::vector<uint8_t> pixel;
  };
  const Case cases[] = {
      {SHAPE_P8, 0x1A3, 0xA3A3A3A3, {0xA3}},
      {SHAPE_565, 0x12345, 0x23452345, {0x45, 0x23}},
      {SHAPE_1555, 0xFFFF8001, 0x80018001, {0x01, 0x80}},
      {SHAPE_888, 0xAABBCCDD, 0xAABBCCDD, {0xDD, 0xCC, 0xBB}},
      {SHAPE_8888, 0xAABBCCDD, 0xAABBCCDD, {0xDD, 0xCC, 0xBB, 0xAA}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t>& buf = Buffer(7, 5, c.type);
    const size_t bytes = c.pixel.size(), pitch = 7 * bytes;
    SHAPE_fillrect(-2, 1, 5, 9, c.value);  // clipped on the left and at the bottom
    EXPECT_EQ(SHAPE_fillvalue(), c.pattern) << c.type;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const std::vector<uint8_t> got(buf.begin() + static_cast<long>(y * pitch + x * bytes),
                                       buf.begin() + static_cast<long>(y * pitch + (x + 1) * bytes));
        const bool inside = x < 3 && y >= 1;
        EXPECT_EQ(got, inside ? c.pixel : std::vector<uint8_t>(bytes, 0xEE))
            << c.type << " " << x << "," << y;
      }
  }
  // The whole clip rectangle.
  std::vector<uint8_t>& buf = Buffer(4, 4, SHAPE_P8);
  SHAPE_target()->cliptop = 1;
  SHAPE_filltarget(7);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(buf[4], 7);
  EXPECT_EQ(buf[15], 7);
  // A 4-bit target has no row operation: nothing is drawn.
  std::vector<uint8_t>& nibbles = Buffer(4, 4, SHAPE_P4);
  SHAPE_fillrect(0, 0, 4, 4, 0x1A3);
  EXPECT_EQ(SHAPE_fillvalue(), 0x33u);
  EXPECT_EQ(nibbles, std::vector<uint8_t>(8, 0xEE));
}

// A shape of the given format holding raw pixel values in a row.
Shape* Row(int format, const std::vector<uint32_t>& values, int palettedepth = 0) {
  Shape* s = SHAPE_create(static_cast<int>(values.size()), 1, format, palettedepth, 0, 0, 0, 0);
  for (size_t i = 0; i < values.size(); ++i) SHAPE_setpixel(s, static_cast<int>(i), 0, 0, values[i]);
  return s;
}

TEST_F(ShapeBlit, ConvertsSourcesOnTheFly) {
  const std::vector<uint32_t> expect = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF080408};
  Owned r565(Row(565, {0xF800, 0x07E0, 0x001F, 0x0821}));
  Owned r1555(Row(1555, {0xFC00, 0x83E0, 0x801F, 0x0421}));
  Owned grey(Row(8, {0, 1, 128, 255}, 32));
  Owned nibbles(Row(4, {1, 2, 3, 4}, 32));
  // The same pixels block-compressed (two colours a block).
  Owned argb(Row(32, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}));
  Owned dxt(SHAPE_dxtpack(argb.get(), 1, 100));
  // Custom operations in the staging mode: the converter fills a staging
  // row that the copy operation moves.
  BlitOps staging = SHAPE_copyops;
  staging.mode = 0;

  struct Case {
    const char* what;
    const Shape* source;
    const BlitOps* ops;
    int sx, w;
    std::vector<uint32_t> expect;
  };
  const Case cases[] = {
      {"565", r565.get(), &SHAPE_copyops, 0, 4, expect},
      {"565 staged", r565.get(), &staging, 0, 4, expect},
      {"1555 (alpha bit)",
       r1555.get(),
       &SHAPE_copyops,
       0,
       4,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00080808}},
      {"8-bit palette", grey.get(), &SHAPE_copyops, 0, 4, {0xFF000000, 0xFF010101, 0xFF808080, 0xFFFFFFFF}},
      // A 4-bit source starting at an odd pixel: that pixel first.
      {"4-bit odd start", nibbles.get(), &SHAPE_copyops, 1, 3, {0xFF020202, 0xFF030303, 0xFF040404}},
      {"4-bit odd start staged", nibbles.get(), &staging, 1, 3, {0xFF020202, 0xFF030303, 0xFF040404}},
      {"block-compressed", dxt.get(), &SHAPE_copyops, 0, 4, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}},
  };
  for (const Case& c : cases) {
    Owned target(Blank(4, 1, 32, 0xEE));
    SHAPE_settarget(target.get());
    SHAPE_blitex(c.ops, c.source, 0, 0, c.sx, 0, c.w, 1);
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Pixel(target.get(), x, 0), x < static_cast<int>(c.expect.size()) ? c.expect[x] : 0xEEEEEEEEu)
          << c.what << " " << x;
  }

  // Packed levels are unpacked first.
  std::vector<uint8_t> packed = Packed(r565.get());
  Owned target(SHAPE_create(4, 1, 32, 0, 0, 0, 0, 0));
  SHAPE_settarget(target.get());
  SHAPE_blit(reinterpret_cast<Shape*>(packed.data()), 0, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(target.get(), x, 0), expect[x]);

  // Into a 1:5:5:5 target from 32 bits (one step).
  Owned t1555(SHAPE_create(4, 1, 1555, 0, 0, 0, 0, 0));
  SHAPE_settarget(t1555.get());
  SHAPE_blit(argb.get(), 0, 0);
  EXPECT_EQ(Pixel(t1555.get(), 3, 0), 0xFC00u);
}

TEST_F(ShapeBlit, StagingRowsLongerThanTheirBuffer) {
  // 10000 pixels in one row, converted through the 8192-word staging row.
  constexpr int kWide = 10000;
  Owned src(SHAPE_create(kWide, 2, 565, 0, 0, 0, 0, 0));
  shapetest::Pattern(src.get(), 0, 77);
  Owned target(SHAPE_create(kWide, 2, 32, 0, 0, 0, 0, 0));
  SHAPE_settarget(target.get());
  BlitOps staging = SHAPE_copyops;
  staging.mode = 0;
  SHAPE_blitops(src.get(), 0, 0, &staging);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < kWide; x += 97) {
      const uint16_t in = static_cast<uint16_t>(Pixel(src.get(), x, y));
      uint32_t want = 0;
      PIXEL_565to8888(&want, &in, 1);
      ASSERT_EQ(Pixel(target.get(), x, y), want) << x;
    }
  EXPECT_EQ(Pixel(target.get(), kWide - 1, 1), [&] {
    const uint16_t in = static_cast<uint16_t>(Pixel(src.get(), kWide - 1, 1));
    uint32_t want = 0;
    PIXEL_565to8888(&want, &in, 1);
    return want;
  }());
}

TEST_F(ShapeBlit, SwizzledSourcesAndTargets) {
  Owned linear(SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0));
  shapetest::Pattern(linear.get(), 0, 3);
  Owned swizzled(SHAPE_swizzled(linear.get()));
  ASSERT_TRUE(swizzled->Swizzled());
  // Even start: pixels in pairs; an odd width keeps its last pixel.
  for (int sx : {0, 1}) {
    Owned target(Blank(8, 8, 32));
    SHAPE_settarget(target.get());
    SHAPE_blitex(&SHAPE_copyops, swizzled.get(), 0, 0, sx, 0, 7, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(Pixel(target.get(), x, y), Pixel(linear.get(), sx + x, y)) << sx;
    EXPECT_EQ(Pixel(target.get(), 7, 0), 0u);
  }
  // A swizzled target is written pixel by pixel at its swizzled places.
  Owned plain(Blank(8, 8, 32));
  Owned target(SHAPE_swizzled(plain.get()));
  SHAPE_settarget(target.get());
  SHAPE_blit(linear.get(), 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(target.get(), x, y), Pixel(linear.get(), x, y));
  SHAPE_fillrect(2, 2, 3, 1, 0x01020304);
  EXPECT_EQ(Pixel(target.get(), 4, 2), 0x01020304u);
  EXPECT_EQ(Pixel(target.get(), 5, 2), Pixel(linear.get(), 5, 2));
  SHAPE_scaleblit(linear.get(), 0, 0, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(target.get(), x, y), Pixel(linear.get(), x, y));
}

TEST_F(ShapeBlit, NearestNeighbourScaling) {
  Owned two(SHAPE_create(3, 2, 32, 0, 0, 0, 0, 0));
  for (int i = 0; i < 6; ++i) SHAPE_setpixel(two.get(), i % 3, i / 3, 0, 0xA + static_cast<uint32_t>(i));
  auto run = [&](int x, int y, int w, int h) {
    Owned target(Blank(8, 4, 32));
    SHAPE_settarget(target.get());
    SHAPE_scaleblit(two.get(), x, y, w, h);
    std::vector<uint32_t> out;
    for (int yy = 0; yy < 4; ++yy)
      for (int xx = 0; xx < 8; ++xx) out.push_back(Pixel(target.get(), xx, yy) & 0xFF);
    return out;
  };
  // clang-format off
  EXPECT_EQ(run(0, 0, 6, 4), (std::vector<uint32_t>{
      0xA, 0xA, 0xB, 0xB, 0xC, 0xC, 0, 0,
      0xA, 0xA, 0xB, 0xB, 0xC, 0xC, 0, 0,
      0xD, 0xD, 0xE, 0xE, 0xF, 0xF, 0, 0,
      0xD, 0xD, 0xE, 0xE, 0xF, 0xF, 0, 0}));
  // Negative sizes mirror.
  EXPECT_EQ(run(1, 0, -3, -2), (std::vector<uint32_t>{
      0, 0xF, 0xE, 0xD, 0, 0, 0, 0,
      0, 0xC, 0xB, 0xA, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0}));
  // Clipped on the left and the top: the source steps start further in.
  EXPECT_EQ(run(-2, -1, 6, 4), (std::vector<uint32_t>{
      0xB, 0xB, 0xC, 0xC, 0, 0, 0, 0,
      0xE, 0xE, 0xF, 0xF, 0, 0, 0, 0,
      0xE, 0xE, 0xF, 0xF, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0}));
  // clang-format on
  EXPECT_EQ(run(8, 0, 4, 4), std::vector<uint32_t>(32, 0));  // wholly outside
  EXPECT_EQ(run(0, 0, 0, 4), std::vector<uint32_t>(32, 0));
  // Steps that round to nothing stay inside the source (mirrored: its last
  // column; one row samples the middle of two, row 1).
  const std::vector<uint32_t> huge = run(0, 0, -(1 << 20), 1);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(huge[x], 0xFu);

  // Hot spot (1, 1) scaled by 2 lands on (5, 3): the image starts at (3, 1).
  two->SetHotSpot(1, 1);
  const std::vector<uint32_t> hot = [&] {
    Owned target(Blank(8, 4, 32));
    SHAPE_settarget(target.get());
    SHAPE_scaleblitathotspot(two.get(), 5, 3, 6, 4);
    std::vector<uint32_t> out;
    for (int xx = 0; xx < 8; ++xx) out.push_back(Pixel(target.get(), xx, 1) & 0xFF);
    return out;
  }();
  EXPECT_EQ(hot, (std::vector<uint32_t>{0, 0, 0, 0xA, 0xA, 0xB, 0xB, 0xC}));

  // A 5:6:5 source is converted to the target's type first.
  Owned r565(Row(565, {0xF800}));
  Owned target(SHAPE_create(2, 1, 32, 0, 0, 0, 0, 0));
  SHAPE_settarget(target.get());
  SHAPE_scaleblit(r565.get(), 0, 0, 2, 1);
  EXPECT_EQ(Pixel(target.get(), 1, 0), 0xFFFF0000u);
}

TEST_F(ShapeBlit, PackingAndUnpackingTargetColours) {
  struct Case {
    int type;
    uint32_t colour, raw, back;
  };
  const Case cases[] = {
      {SHAPE_1555, 0x80FF8040, 0xFE08, 0xFFF88040},
      {SHAPE_1555, 0x00FF8040, 0x0000, 0x00000000},
      {SHAPE_565, 0xFFFF8040, 0xFC08, 0xFFF88040},
      {SHAPE_565, 0x00FF8040, 0x0000, 0x00000000},  // alpha 0 packs to 0, and 0 unpacks with alpha 0
      {SHAPE_4444, 0x80FF8040, 0x8F84, 0x80F08040},
      {SHAPE_AL88, 0x80FF8040, 0x80FF, 0x80FFFFFF},
      {SHAPE_6666, 0x80FF8040, 0x83F810, 0x80FC8040},
      {SHAPE_2101010, 0x80FF8040, 0xBFC80100, 0xAAFF8040},
      {SHAPE_8888, 0x80FF8040, 0x80FF8040, 0x80FF8040},
      {SHAPE_888, 0x80FF8040, 0x80FF8040, 0x80FF8040},
  };
  for (const Case& c : cases) {
    Buffer(1, 1, c.type);
    EXPECT_EQ(SHAPE_packtarget(c.colour), c.raw) << c.type;
    EXPECT_EQ(SHAPE_unpacktarget(c.raw), c.back) << c.type;
  }
  // 8 bits: the nearest of entries 0 to 253 of the default palette.
  uint32_t* palette = SHAPE_defaultpalette();
  Buffer(1, 1, SHAPE_P8);
  EXPECT_EQ(SHAPE_packtarget(0xFFFFFFFF), 0u);  // nothing within 99999
  palette[1] = 0xFF181818;
  palette[5] = palette[7] = 0xFFF0F0F0;
  palette[254] = 0xFFFFFFFF;  // never chosen
  EXPECT_EQ(SHAPE_palettematch(0xFFFFFFFF), 5);
  EXPECT_EQ(SHAPE_packtarget(0xFF101010), 1u);
  EXPECT_EQ(SHAPE_unpacktarget(7), 0xFFF0F0F0u);
}

TEST_F(ShapeBlit, SinglePixels) {
  Owned s(Blank(4, 2, 4));
  SHAPE_settarget(s.get());
  SHAPE_settargetpixel(1, 0, 0xA);
  SHAPE_settargetpixel(2, 0, 0x5);
  EXPECT_EQ(SHAPE_leveldata(s.get())[0], 0xA0);
  EXPECT_EQ(SHAPE_leveldata(s.get())[1], 0x05);
  EXPECT_EQ(SHAPE_gettargetpixel(1, 0), 0xAu);
  EXPECT_EQ(SHAPE_gettargetpixel(2, 0), 0x5u);
  SHAPE_target()->clipright = 2;
  SHAPE_settargetpixel(2, 0, 0xF);
  EXPECT_EQ(SHAPE_leveldata(s.get())[1], 0x05);
  EXPECT_EQ(SHAPE_gettargetpixel(2, 0), 0u);
  EXPECT_EQ(SHAPE_gettargetpixel(-1, 0), 0u);
  EXPECT_EQ(SHAPE_targetaddress(3, 1), SHAPE_leveldata(s.get()) + 3);
  EXPECT_EQ(SHAPE_targetbitoffset(3, 1), 16 + 12);
}

TEST_F(ShapeBlit, Positions) {
  Owned src(Row(8, {9}));
  std::vector<uint8_t>& buf = Buffer(4, 4, SHAPE_P8, 0);
  src->SetFlags((2u << 16) | 1u);
  SHAPE_blitatposition(src.get());
  EXPECT_EQ(buf[2 * 4 + 1], 9);
  src->SetHotSpot(1, 2);
  SHAPE_blitathotspot(src.get(), 3, 3);
  EXPECT_EQ(buf[1 * 4 + 2], 9);
  // A negative position (signed 12-bit): -3 puts the pixel off the left.
  src->SetFlags(0xFFDu);
  SHAPE_blitatposition(src.get());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0);
  // Scaled at the shape's own position.
  src->SetFlags(0);
  SHAPE_blitatorigin(src.get(), 2, 1);
  EXPECT_EQ(buf[0], 9);
  EXPECT_EQ(buf[1], 9);
}

TEST_F(ShapeBlit, HueSaturationValue) {
  Owned s(SHAPE_create(4, 1, 32, 0, 0, 0, 0, 0));
  const uint32_t px[4] = {0x00000000, 0x40808080, 0xFFFFFFFF, 0x80FF0000};
  for (int i = 0; i < 4; ++i) SHAPE_setpixel(s.get(), i, 0, 0, px[i]);
  SHAPE_adjusthsv(s.get(), 0, 0, 0);
  EXPECT_EQ(SHAPE_target()->shape, s.get());  // left as the target
  for (int i = 0; i < 3; ++i) {
    const uint32_t c = Pixel(s.get(), i, 0);
    EXPECT_EQ(c >> 24, px[i] >> 24);
    EXPECT_EQ((c >> 16) & 255, c & 255);  // grey stays grey
    EXPECT_EQ((c >> 8) & 255, c & 255);
  }
  SHAPE_adjusthsv(s.get(), 120, 0, 0);
  EXPECT_EQ(Pixel(s.get(), 3, 0), 0x8000FF00u);  // red turned to green, alpha kept
  SHAPE_adjusthsv(s.get(), 0, -255, 0);
  EXPECT_EQ(Pixel(s.get(), 3, 0), 0x80FFFFFFu);  // no saturation
  SHAPE_adjusthsv(s.get(), 0, 0, -255);
  EXPECT_EQ(Pixel(s.get(), 3, 0), 0x80000000u);

  float h, sat, v, r, g, b;
  SHAPE_rgbtohsv(0, 0, 1, &h, &sat, &v);
  EXPECT_FLOAT_EQ(h, 240.0f / 360.0f);
  EXPECT_FLOAT_EQ(sat, 1.0f);
  SHAPE_rgbtohsv(0.5f, 0.25f, 0.5f, &h, nullptr, nullptr);
  EXPECT_FLOAT_EQ(h, 300.0f / 360.0f);
  SHAPE_hsvtorgb(0.5f, 1.0f, 1.0f, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(g, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  SHAPE_hsvtorgb(1.0f, 1.0f, 0.5f, &r, &g, &b);  // 360 degrees is 0
  EXPECT_FLOAT_EQ(r, 0.5f);
  EXPECT_FLOAT_EQ(g, 0.0f);
}

}  // namespace
