#include "platform/shape_dxt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "platform/tests/shape_test_util.h"

namespace {

using NuvelShape::Shape;
using shapetest::HookRecorder;
using shapetest::Owned;
using shapetest::Raw;

std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, uint8_t r0, uint8_t r1, uint8_t r2, uint8_t r3) {
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          r0,
          r1,
          r2,
          r3};
}

// Row of four 2-bit indices, pixel k in bits 2k.
uint8_t Row(int a, int b, int c, int d) { return static_cast<uint8_t>(a | b << 2 | c << 4 | d << 6); }

TEST(ShapeDxt, ColourBlockWeightsAndLayout) {
  struct Case {
    const char* what;
    uint16_t c0, c1;
    uint32_t expect[4];  // indices 0, 1, 2, 3
  };
  const Case cases[] = {
      // Four colours: 5/8 and 3/8, not thirds (159 and 95, not 170 and 85).
      {"white over black", 0xFFFF, 0x0000, {0xFFFFFFFF, 0xFF000000, 0xFF9F9F9F, 0xFF5F5F5F}},
      // Channels widened by repeating their top bits.
      {"0x0821 over 0", 0x0821, 0x0000, {0xFF080408, 0xFF000000, 0xFF050205, 0xFF030103}},
      // c0 <= c1: three colours, the mean and transparent black.
      {"black under red", 0x0000, 0xF800, {0xFF000000, 0xFFFF0000, 0xFF7F0000, 0x00000000}},
      {"equal ends", 0x07E0, 0x07E0, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x00000000}},
  };
  for (const Case& c : cases) {
    const auto block =
        ColourBlock(c.c0, c.c1, Row(0, 1, 2, 3), Row(3, 2, 1, 0), Row(1, 1, 1, 1), Row(2, 0, 3, 0));
    uint32_t out[16];
    SHAPE_decodecolourblock(block.data(), out);
    const int order[16] = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1, 2, 0, 3, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], c.expect[order[i]]) << c.what << " pixel " << i;
  }
}

TEST(ShapeDxt, AlphaHalves) {
  // Explicit: the low nibble is the even pixel, alpha = nibble x 17.
  const uint8_t explicit_[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  uint32_t out[16];
  for (uint32_t& p : out) p = 0x00123456;
  SHAPE_decodealphablock(explicit_, 3, out);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], (i * 17) << 24 | 0x123456) << i;

  // Interpolated: codes 0-7 in order over the first eight pixels, then in
  // reverse; two 24-bit groups, first code in the lowest bits.
  auto block = [](uint8_t a0, uint8_t a1) {
    std::vector<uint8_t> b = {a0, a1};
    uint64_t codes = 0;
    for (int i = 0; i < 16; ++i) codes |= static_cast<uint64_t>(i < 8 ? i : 15 - i) << (3 * i);
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(codes >> (8 * i)));
    return b;
  };
  const uint32_t seven[8] = {200, 10, 173, 146, 119, 91, 64, 37};  // (6 a0 + a1 + 3) / 7 ...
  const uint32_t five[8] = {10, 200, 48, 86, 124, 162, 0, 255};    // (4 a0 + a1 + 2) / 5 ..., 0, 255
  for (int form = 0; form < 2; ++form) {
    const auto b = form == 0 ? block(200, 10) : block(10, 200);
    const uint32_t* expect = form == 0 ? seven : five;
    for (uint32_t& p : out) p = 0;
    SHAPE_decodealphablock(b.data(), 5, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i] >> 24, expect[i < 8 ? i : 15 - i]) << form << " " << i;
  }
}

TEST(ShapeDxt, OpaqueLevelsAreFound) {
  std::vector<uint8_t> blocks(32, 255);
  EXPECT_FALSE(SHAPE_blockshavealpha(2, blocks.data(), 3));
  blocks[16 + 5] = 0xEF;
  EXPECT_TRUE(SHAPE_blockshavealpha(2, blocks.data(), 3));
  blocks.assign(32, 0);
  blocks[0] = blocks[1] = blocks[16] = blocks[17] = 255;
  EXPECT_FALSE(SHAPE_blockshavealpha(2, blocks.data(), 5));
  blocks[16 + 2] = 6;  // code 6 of pixel 0 stands for alpha 0 even between two 255s
  EXPECT_TRUE(SHAPE_blockshavealpha(2, blocks.data(), 5));
  blocks[16 + 2] = 0;
  blocks[17] = 254;
  EXPECT_TRUE(SHAPE_blockshavealpha(2, blocks.data(), 5));
}

// A block-compressed shape whose blocks all hold the given bytes.
Shape* BlockShape(int type, int w, int h, int mips, const std::vector<uint8_t>& block) {
  Shape header;
  std::memset(header.bytes, 0, 16);
  header.SetType(type);
  header.SetWidth(w);
  header.SetHeight(h);
  header.SetMips(mips);
  const size_t size = SHAPE_blocksize(&header);
  Shape* s = static_cast<Shape*>(SHAPE_hostallocaligned("test", size, 0, 16, 0));
  std::memcpy(s->bytes, header.bytes, 16);
  for (size_t at = 16; at + block.size() <= size; at += block.size())
    std::memcpy(Raw(s) + at, block.data(), block.size());
  return s;
}

TEST(ShapeDxt, DecodedShapesAreRoundedAndSmallLevelsStayInside) {
  HookRecorder hooks;
  // A 6 x 6 DXT1 shape becomes an 8 x 8 ARGB shape.
  const auto red =
      ColourBlock(0xF800, 0x001F, Row(0, 1, 2, 3), Row(0, 0, 0, 0), Row(1, 1, 1, 1), Row(3, 3, 3, 3));
  Owned six(BlockShape(SHAPE_DXT1, 6, 6, 0, red));
  Owned decoded(SHAPE_unpack(six.get()));
  ASSERT_TRUE(decoded.get());
  EXPECT_EQ(decoded->Type(), SHAPE_8888);
  EXPECT_EQ(decoded->Width(), 8);
  EXPECT_EQ(decoded->Height(), 8);
  EXPECT_EQ(SHAPE_getpixel(decoded.get(), 6, 0, 0), 0xFF9F005Fu);  // 5/8 red + 3/8 blue
  EXPECT_EQ(SHAPE_getpixel(decoded.get(), 5, 6, 0), 0xFF0000FFu);
  EXPECT_EQ(SHAPE_getpixel(decoded.get(), 7, 7, 0), 0xFF5F009Fu);  // rounded-up pixels are decoded too
  ASSERT_FALSE(HookRecorder::Allocs().empty());
  const auto& a = HookRecorder::Allocs().back();
  EXPECT_EQ(a.name, "undxt");
  EXPECT_EQ(a.alignment, 128);
  EXPECT_EQ(a.offset, 16);
  EXPECT_EQ(a.flags, 1024);

  // 8 x 8 with three mips: the 2 x 2 and 1 x 1 levels take whole blocks
  // in the source but only their own pixels in the decoded shape (the
  // sanitizer run catches a whole block written there).
  for (int type : {SHAPE_DXT1, SHAPE_DXT3, SHAPE_DXT5}) {
    std::vector<uint8_t> block = red;
    if (type != SHAPE_DXT1) block.insert(block.begin(), 8, 0xFF);
    Owned mipped(BlockShape(type, 8, 8, 3, block));
    Owned out(SHAPE_unpack(mipped.get()));
    ASSERT_TRUE(out.get());
    EXPECT_EQ(out->Mips(), 3);
    for (int level = 0; level <= 3; ++level) {
      const int side = 8 >> level;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          uint32_t expect[16];
          SHAPE_decodecolourblock(red.data(), expect);
          if (type != SHAPE_DXT1) expect[4 * (y % 4) + x % 4] |= 0xFF000000u;
          EXPECT_EQ(SHAPE_getpixel(out.get(), x, y, level), expect[4 * (y % 4) + x % 4])
              << type << " " << level;
        }
    }
  }
}

TEST(ShapeDxt, OpaqueExplicitAlphaDecodesFromColourHalves) {
  // Alpha all 255: only the colour halves are read; the three-colour
  // form's black stays opaque, as the alpha half says.
  std::vector<uint8_t> block(8, 0xFF);
  const auto colour = ColourBlock(0x0000, 0xFFFF, Row(0, 1, 2, 3), 0, 0, 0);
  block.insert(block.end(), colour.begin(), colour.end());
  Owned s(BlockShape(SHAPE_DXT3, 4, 4, 0, block));
  Owned out(SHAPE_unpack(s.get()));
  EXPECT_EQ(SHAPE_getpixel(out.get(), 0, 0, 0), 0xFF000000u);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 2, 0, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 3, 0, 0), 0xFF000000u);
  // One nibble below 15: the level's alpha halves are decoded.
  block[0] = 0xF7;
  Owned t(BlockShape(SHAPE_DXT3, 4, 4, 0, block));
  Owned out2(SHAPE_unpack(t.get()));
  EXPECT_EQ(SHAPE_getpixel(out2.get(), 0, 0, 0), 0x77000000u);
  EXPECT_EQ(SHAPE_getpixel(out2.get(), 3, 0, 0), 0xFF000000u);
}

// ---------------------------------------------------------------------------
// Encoder.

// Encodes a 4 x 4 block of ARGB pixels.
std::vector<uint8_t> Encode(const std::vector<uint32_t>& pixels, int mode, int quality = 100, int w = 4,
                            int h = 4) {
  std::vector<uint8_t> src(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int k = 0; k < 4; ++k) src[4 * i + k] = static_cast<uint8_t>(pixels[i] >> (8 * k));
  std::vector<uint8_t> out(mode == 1 ? 8 : 16, 0xCD);
  SHAPE_dxtencodeblock(src.data(), out.data(), w, w, h, mode, SHAPE_dxtthresholds(quality));
  return out;
}

TEST(ShapeDxt, EncoderEndColours) {
  const uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kMid = 0xFF787C78;  // mid = 5:6:5 (15, 31, 15)
  // One opaque colour: c0 = c1 = the colour, all indices 0.
  EXPECT_EQ(Encode(std::vector<uint32_t>(16, 0xFF123456), 1),
            (std::vector<uint8_t>{0xAA, 0x11, 0xAA, 0x11, 0, 0, 0, 0}));
  // All transparent: c0 = 0, c1 = 0x0821, all indices 3.
  EXPECT_EQ(Encode(std::vector<uint32_t>(16, 0x5FFFFFFF), 1),
            (std::vector<uint8_t>{0, 0, 0x21, 0x08, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Two opaque colours: the larger 5:6:5 value first, indices 0 and 1.
  std::vector<uint32_t> two(16, kBlack);
  two[1] = two[6] = kWhite;
  EXPECT_EQ(Encode(two, 1), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, Row(1, 0, 1, 1), Row(1, 1, 0, 1),
                                                  Row(1, 1, 1, 1), Row(1, 1, 1, 1)}));
  // Alpha 95 is transparent, 96 opaque (mode 1).
  std::vector<uint32_t> edge(16, 0x60FF0000);
  edge[0] = 0x5FFF0000;
  EXPECT_EQ(Encode(edge, 1), (std::vector<uint8_t>{0, 0, 0x00, 0xF8, Row(3, 1, 1, 1), Row(1, 1, 1, 1),
                                                   Row(1, 1, 1, 1), Row(1, 1, 1, 1)}));
  // Three colours: the pair search keeps black and white, the mid grey
  // takes the third nearer black ((max + 2 min) / 3 = (10, 21, 10)).
  std::vector<uint32_t> three;
  for (int r = 0; r < 4; ++r) three.insert(three.end(), {kBlack, kMid, kWhite, kWhite});
  EXPECT_EQ(Encode(three, 1), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, Row(1, 3, 0, 0), Row(1, 3, 0, 0),
                                                    Row(1, 3, 0, 0), Row(1, 3, 0, 0)}));
  // With a transparent pixel the three-colour form: c0 = min, c1 = max,
  // the mean of the pair as index 2 and transparent as 3.
  three[0] = 0;
  EXPECT_EQ(Encode(three, 1), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, Row(3, 2, 1, 1), Row(0, 2, 1, 1),
                                                    Row(0, 2, 1, 1), Row(0, 2, 1, 1)}));
  // Explicit alpha: the top nibble of each pixel's alpha, then the colour
  // block (alpha does not make pixels transparent in this mode).
  std::vector<uint32_t> alpha(16, 0x00FF0000);
  for (int i = 0; i < 16; ++i) alpha[i] |= static_cast<uint32_t>(i * 17) << 24;
  EXPECT_EQ(Encode(alpha, 3), (std::vector<uint8_t>{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x00,
                                                    0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
}

TEST(ShapeDxt, PartialBlocksRepeatTheirEdgePixels) {
  // A 2 x 1 block: the positions outside take the nearest pixel's index
  // and alpha; only the two pixels count in the search.
  const std::vector<uint8_t> out = Encode({0x80FFFFFF, 0x30000000}, 3, 100, 2, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x38, 0x33, 0x38, 0x33, 0x38, 0x33, 0x38, 0x33, 0xFF, 0xFF, 0, 0,
                                       Row(0, 1, 1, 1), Row(0, 1, 1, 1), Row(0, 1, 1, 1), Row(0, 1, 1, 1)}));
}

TEST(ShapeDxt, QualityThresholds) {
  const DxtThresholds q0 = SHAPE_dxtthresholds(0), q100 = SHAPE_dxtthresholds(100),
                      q50 = SHAPE_dxtthresholds(50);
  EXPECT_EQ(q0.spread, 0);
  EXPECT_EQ(q0.entries, 8);
  EXPECT_EQ(q0.error, 20000u);
  EXPECT_EQ(q100.spread, 10485700);
  EXPECT_EQ(q100.entries, 16);
  EXPECT_EQ(q100.error, 0u);  // no early stop at quality 100
  EXPECT_EQ(q50.entries, 12);
  EXPECT_EQ(q50.error, 10000u);
  EXPECT_EQ(SHAPE_dxtthresholds(250).error, 0u);  // clamped to 100
}

TEST(ShapeDxt, Nearest) {
  const Dxt565 a{0, 0, 0}, b{31, 63, 31}, c{15, 31, 15}, d{10, 21, 10};
  EXPECT_EQ(SHAPE_nearest4(b, a, c, d, Dxt565{31, 60, 31}), 0);
  EXPECT_EQ(SHAPE_nearest4(b, a, c, d, Dxt565{14, 30, 14}), 2);
  EXPECT_EQ(SHAPE_nearest4(b, a, c, d, Dxt565{0, 0, 1}), 1);
  EXPECT_EQ(SHAPE_nearest4(b, a, c, d, Dxt565{9, 20, 9}), 3);
  EXPECT_EQ(SHAPE_nearest3(a, b, c, Dxt565{15, 30, 15}), 2);
  EXPECT_EQ(SHAPE_nearest3(a, b, c, Dxt565{30, 63, 31}), 1);
  EXPECT_EQ(SHAPE_nearest3(a, b, c, Dxt565{0, 0, 0}), 0);
}

// A smooth test picture with some noise and an alpha ramp.
Shape* Picture(int w, int h, bool alpha) {
  Shape* s = SHAPE_create(w, h, 32, 0, 0, 0, 0, 0);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 214013 + 2531011;
      const int n = static_cast<int>((seed >> 16) & 7);
      const uint32_t r = static_cast<uint32_t>(255 * x / w), g = static_cast<uint32_t>(255 * y / h);
      const uint32_t b =
          static_cast<uint32_t>(128 + 100 * std::sin((x + 2 * y) * 0.07)) ^ static_cast<uint32_t>(n);
      const uint32_t a = alpha ? static_cast<uint32_t>(255 * (x + y) / (w + h)) : 255;
      SHAPE_setpixel(s, x, y, 0, a << 24 | r << 16 | g << 8 | (b & 255));
    }
  return s;
}

double Psnr(const Shape* a, const Shape* b, uint32_t mask) {
  double sum = 0;
  int channels = 0;
  for (int k = 0; k < 4; ++k) channels += (mask >> (8 * k)) & 1;
  for (int y = 0; y < a->Height(); ++y)
    for (int x = 0; x < a->Width(); ++x) {
      const uint32_t p = SHAPE_getpixel(a, x, y, 0), q = SHAPE_getpixel(b, x, y, 0);
      for (int k = 0; k < 4; ++k) {
        if (!((mask >> (8 * k)) & 1)) continue;
        const int d = static_cast<int>((p >> (8 * k)) & 255) - static_cast<int>((q >> (8 * k)) & 255);
        sum += d * d;
      }
    }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * channels * a->Width() * a->Height() / sum);
}

TEST(ShapeDxt, RoundTripPsnrPerQuality) {
  Owned opaque(Picture(64, 48, false)), translucent(Picture(64, 48, true));
  std::printf("  quality   DXT1 RGB   DXT3 RGB   DXT3 alpha\n");
  double previous = 0;
  for (int quality : {0, 25, 50, 75, 100}) {
    Owned d1(SHAPE_dxtpack(opaque.get(), 1, quality)), d3(SHAPE_dxtpack(translucent.get(), 3, quality));
    ASSERT_TRUE(d1.get() && d3.get());
    EXPECT_EQ(d1->Type(), SHAPE_DXT1);
    EXPECT_EQ(d3->Type(), SHAPE_DXT3);
    EXPECT_EQ(SHAPE_blocksize(d1.get()), 16u + 16 * 12 * 8);
    Owned u1(SHAPE_unpack(d1.get())), u3(SHAPE_unpack(d3.get()));
    const double p1 = Psnr(opaque.get(), u1.get(), 0x00010101),
                 p3 = Psnr(translucent.get(), u3.get(), 0x00010101);
    const double pa = Psnr(translucent.get(), u3.get(), 0x01000000);
    std::printf("  %7d   %5.2f dB   %5.2f dB   %5.2f dB\n", quality, p1, p3, pa);
    EXPECT_GT(p1, quality == 100 ? 34.0 : 29.5);
    EXPECT_GT(p3, quality == 100 ? 34.0 : 29.5);
    EXPECT_GT(pa, 32.0);      // alpha kept to its top 4 bits
    EXPECT_GE(p1, previous);  // a higher quality searches more pairs
    previous = p1;
  }
}

TEST(ShapeDxt, EarlyStopOnlyBelowFullQuality) {
  // Blocks of many colours: quality 100 searches every pair, quality 0 may
  // stop early. The early stop does happen, and over all blocks the full
  // search decodes closer to the source.
  uint32_t seed = 99;
  int differ = 0;
  int64_t full = 0, quick = 0;
  for (int n = 0; n < 300; ++n) {
    std::vector<uint32_t> px(16);
    const uint32_t base = seed;
    for (uint32_t& p : px) {
      seed = seed * 214013 + 2531011;
      p = 0xFF000000u | ((base + ((seed >> 16) & 0x1F1F1F)) & 0xFFFFFF);
    }
    auto error = [&](const std::vector<uint8_t>& block) {
      uint32_t out[16];
      SHAPE_decodecolourblock(block.data(), out);
      int64_t e = 0;
      for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) {
          const int d =
              static_cast<int>((out[i] >> (8 * k)) & 255) - static_cast<int>((px[i] >> (8 * k)) & 255);
          e += d * d;
        }
      return e;
    };
    const auto a = Encode(px, 1, 100), b = Encode(px, 1, 0);
    differ += a != b;
    full += error(a);
    quick += error(b);
  }
  EXPECT_GT(differ, 0);
  EXPECT_LT(full, quick);
}

TEST(ShapeDxt, ConversionsToBlockTypes) {
  HookRecorder hooks;
  Owned src(SHAPE_create(8, 8, 565, 0, 0, 0, 0, 0));
  shapetest::Pattern(src.get(), 0, 5);
  // 5:6:5 to DXT1: through 32 bits, packed with mode 1 at quality 100.
  Owned d1(SHAPE_converttype(src.get(), SHAPE_DXT1, 1, 0, 0));
  ASSERT_TRUE(d1.get());
  EXPECT_EQ(d1->Type(), SHAPE_DXT1);
  EXPECT_EQ(HookRecorder::Names(), (std::vector<std::string>{"SHP8x8x565", "16to32", "dxtpacked"}));
  // To DXT5: 0x62 blocks; one alpha is both end alphas, every code 0.
  Owned argb(SHAPE_create(4, 4, 32, 0, 0, 0, 0, 0));
  for (int i = 0; i < 16; ++i) SHAPE_setpixel(argb.get(), i % 4, i / 4, 0, 0x80FF8040u);
  Owned d5(SHAPE_converttype(argb.get(), SHAPE_DXT5, 1, 0, 0));
  ASSERT_TRUE(d5.get());
  EXPECT_EQ(d5->Type(), SHAPE_DXT5);
  const uint8_t alphahalf[8] = {0x80, 0x80, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(SHAPE_leveldata(d5.get()), alphahalf, 8), 0);
  Owned back(SHAPE_unpack(d5.get()));
  EXPECT_EQ(SHAPE_getpixel(back.get(), 2, 2, 0) >> 24, 0x80u);
}

TEST(ShapeDxt, PackingKeepsTheChainAndEveryLevel) {
  // A palettized 8 x 2 shape with a name: packed through 32 bits, with
  // levels down to 1 x 1 (the height reaches 1 first).
  Owned p8(SHAPE_create(8, 2, 8, 32, 3, 0, 0, 0));
  for (int level = 0; level <= 3; ++level) shapetest::Pattern(p8.get(), level, 3u + level);
  Owned packed(SHAPE_dxtpack(p8.get(), 3, 100));
  ASSERT_TRUE(packed.get());
  EXPECT_EQ(packed->Width(), 8);
  EXPECT_EQ(packed->Height(), 2);
  EXPECT_EQ(packed->Mips(), 3);
  ASSERT_TRUE(SHAPE_findpalette(packed.get()));
  EXPECT_EQ(SHAPE_findpalette(packed.get())->Width(), 256);
  EXPECT_TRUE(SHAPE_checkchain(packed.get(), SHAPE_chainsize(packed.get())));
  // The last level (1 x 1) holds the grey of its palette index.
  Owned argb(SHAPE_converttype(p8.get(), SHAPE_8888, 1, 0, -1));
  Owned back(SHAPE_unpack(packed.get()));
  const uint32_t want = SHAPE_getpixel(argb.get(), 0, 0, 3), got = SHAPE_getpixel(back.get(), 0, 0, 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(static_cast<int>((got >> (8 * k)) & 255), static_cast<int>((want >> (8 * k)) & 255), 8);
  EXPECT_EQ(SHAPE_dxtpack(nullptr, 1, 100), nullptr);
  EXPECT_EQ(SHAPE_unpackblocks(nullptr), nullptr);
  EXPECT_EQ(SHAPE_unpackblocks(argb.get()), nullptr);
}

}  // namespace
