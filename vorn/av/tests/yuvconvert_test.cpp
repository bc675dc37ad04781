// The YUV tables and the three conversions: grey stays grey, sums saturate,
// and the ordered dither of the 16-bit outputs gives the hand-computed words.
#include "vorn/av/yuvconvert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Planes {
  Planes(int w, int h, uint8_t y, uint8_t u, uint8_t v)
      : width(w), height(h), ys(static_cast<size_t>(w) * h, y), us(static_cast<size_t>(w / 2) * (h / 2), u),
        vs(us.size(), v) {}
  int width, height;
  std::vector<uint8_t> ys, us, vs;
};

// The first 2 x 2 pixels of a flat frame in a 16-bit kind.
std::vector<uint16_t> Quad16(int kind, uint8_t y, uint8_t u, uint8_t v) {
  Planes p(4, 4, y, u, v);
  std::vector<uint16_t> out(16, 0);
  AV::YuvConvert(kind, p.ys.data(), p.us.data(), p.vs.data(), 4, 4, reinterpret_cast<uint8_t*>(out.data()), 8);
  return {out[0], out[1], out[4], out[5]};
}

uint32_t Argb(uint8_t y, uint8_t u, uint8_t v, int kind = AV::OUTPUT_ARGB) {
  Planes p(2, 2, y, u, v);
  std::vector<uint32_t> out(4, 0);
  AV::YuvConvert(kind, p.ys.data(), p.us.data(), p.vs.data(), 2, 2, reinterpret_cast<uint8_t*>(out.data()), 8);
  return out[0];
}

TEST(YuvConvert, TablesFollowTheColourMatrixAndTheSixteenBitCopySwapsBlueAndGreen) {
  const AV::YuvTables& t = AV::YuvTablesFor(false);
  const AV::YuvTables& s = AV::YuvTablesFor(true);
  struct Row {
    int i;
    int16_t y[4], u[4], v[4];
  } rows[] = {
      {128, {128, 128, 128, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {0, {0, 0, 0, 255}, {-227, 44, 0, 0}, {0, 91, -179, 0}},        // 1.772 x -128 = -226.8
      {255, {255, 255, 255, 255}, {225, -44, 0, 0}, {0, -91, 178, 0}},  // -0.3441 x 127 = -43.7
      {100, {100, 100, 100, 255}, {-50, 10, 0, 0}, {0, 20, -39, 0}},    // 1.402 x -28 = -39.3
  };
  for (const Row& r : rows) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(t.y[r.i][lane], r.y[lane]) << r.i << " lane " << lane;
      EXPECT_EQ(t.u[r.i][lane], r.u[lane]) << r.i << " lane " << lane;
      EXPECT_EQ(t.v[r.i][lane], r.v[lane]) << r.i << " lane " << lane;
      const int other = lane < 2 ? 1 - lane : lane;
      EXPECT_EQ(s.u[r.i][lane], r.u[other]);
      EXPECT_EQ(s.v[r.i][lane], r.v[other]);
    }
  }
}

TEST(YuvConvert, ThirtyTwoBitPixelsAreBgrWithOpaqueAlphaAndSaturate) {
  EXPECT_EQ(Argb(128, 128, 128), 0xFF808080u);
  EXPECT_EQ(Argb(0, 128, 128), 0xFF000000u);
  EXPECT_EQ(Argb(255, 128, 128), 0xFFFFFFFFu);
  // Red 255 + 178 saturates; green 255 - 91.
  EXPECT_EQ(Argb(255, 128, 255), 0xFFFFA4FFu);
  // Blue 0 - 227 saturates at 0; green 0 + 44.
  EXPECT_EQ(Argb(0, 0, 128), 0xFF002C00u);
  // Blue 225; green -44 + 91; red -179 saturates at 0.
  EXPECT_EQ(Argb(0, 255, 0), 0xFF002FE1u);
  // The packed kind and unknown kinds convert as the 32-bit kind.
  EXPECT_EQ(Argb(128, 128, 128, AV::OUTPUT_PACKED), 0xFF808080u);
  EXPECT_EQ(AV::YuvBytesPerPixel(AV::OUTPUT_PACKED), 4);
  EXPECT_EQ(AV::YuvBytesPerPixel(AV::OUTPUT_1555), 2);
}

TEST(YuvConvert, SixteenBitKindsDitherAFlatFrameInTheTwoByTwoPattern) {
  struct Case {
    int kind;
    uint8_t grey;
    uint16_t words[4];  // even row: even, odd pixel; odd row: even, odd pixel
  } cases[] = {
      // 125 + (4, 0, 2, 6) >> 3 = 16, 15, 15, 16 per channel.
      {AV::OUTPUT_1555, 125, {0xC210, 0xBDEF, 0xBDEF, 0xC210}},
      // Red and blue as above; green (125 + (2, 0, 1, 3)) >> 2 = 31, 31, 31, 32.
      {AV::OUTPUT_565, 125, {0x83F0, 0x7BEF, 0x7BEF, 0x8410}},
      // 254 + 4 or + 6 saturates at 255 instead of carrying into the next field.
      {AV::OUTPUT_1555, 254, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {AV::OUTPUT_565, 254, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
      {AV::OUTPUT_1555, 0, {0x8000, 0x8000, 0x8000, 0x8000}},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> got = Quad16(c.kind, c.grey, 128, 128);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i], c.words[i]) << "kind " << c.kind << " grey " << int{c.grey} << " pixel " << i << std::hex
                                    << " got 0x" << got[i];
    }
  }
}

TEST(YuvConvert, ChromaIsSharedByTwoByTwoPixels) {
  // A 4 x 4 frame: the right chroma column strongly red, the left neutral.
  Planes p(4, 4, 128, 128, 128);
  p.vs[1] = p.vs[3] = 255;
  std::vector<uint32_t> out(16, 0);
  AV::YuvConvert(AV::OUTPUT_ARGB, p.ys.data(), p.us.data(), p.vs.data(), 4, 4,
                 reinterpret_cast<uint8_t*>(out.data()), 16);
  for (int row = 0; row < 4; ++row) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(out[row * 4 + x], x < 2 ? 0xFF808080u : 0xFFFF2580u) << row << "," << x;
    }
  }
}

}  // namespace
