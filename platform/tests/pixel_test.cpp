/*
 * Checks the pixel format converters with hand-worked values, exhaustive round trips and edge
 * counts. Route walks the step table, where a step names a converter and the type it leaves, until
 * the wanted type is reached; Convert runs a single converter over vectors. The palette tests
 * depend on shared state: asking for a row converter fills a palette table that the converter
 * reads later, so the request has to come before the conversion. The inverse table test edits the
 * default palette in place and has to put it back for later tests.
 */
#include "platform/pixel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/shape.h"
#include "platform/tests/shape_test_util.h"

namespace {

using shapetest::Owned;
using shapetest::Raw;

// T is the destination element and is named by the caller, while S follows from src. count is in
// pixels and dstcount in elements of T, so one 5:6:5 pixel going to 888 bytes needs count 1 and
// dstcount 3. The destination starts out as fill, which lets a test see what the converter left
// alone.
template <typename T, typename S>
std::vector<T> Convert(PixelConverter fn, const std::vector<S>& src, int count, size_t dstcount, T fill = 0) {
  std::vector<T> dst(dstcount, fill);
  fn(dst.data(), src.data(), count);
  return dst;
}

// Follows the step table from one type towards another.
std::vector<int> Route(int from, int to, int table = 1) {
  // The route includes its starting type, so equal types give one entry without a table lookup. A
  // missing step ends the walk early and the cap of ten steps stops a table that loops; the caller
  // sees either failure as a last entry other than the target.
  std::vector<int> route = {from};
  for (int i = 0; i < 10 && from != to; ++i) {
    const PixelStep* s = PIXEL_step(from, to, table);
    if (!s) break;
    from = s->result;
    route.push_back(from);
    if (route.size() > 1 && s->result == route[route.size() - 2] && s->result == to) break;
  }
  return route;
}

TEST(PixelTables, IndexAndRoutes) {
  // The array order is the expected converter index: 0x7A is 0 and 0x65 is 11.
  const int types[] = {0x7A, 0x79, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x66, 0x6A, 0x68, 0x65};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(SHAPE_converterindex(types[i]), i);
  // This code and the next share an index with a listed type: 0x64 with 0x7B, and 0x2A with 0x7D.
  EXPECT_EQ(SHAPE_converterindex(0x64), 2);
  EXPECT_EQ(SHAPE_converterindex(0x2A), 6);
  EXPECT_EQ(SHAPE_converterindex(0x60), -1);
  EXPECT_EQ(PIXEL_step(0x60, 0x7D, 1), nullptr);

  // Every type reaches every other within the step limit.
  for (int from : types)
    for (int to : types) {
      const std::vector<int> r = Route(from, to);
      EXPECT_EQ(r.back(), to) << from << "->" << to;
      // Six entries mean at most five conversions, since the first entry is the start.
      EXPECT_LE(r.size(), 6u);
    }
  EXPECT_EQ(PIXEL_step(0x7A, 0x7A, 1)->convert, PIXEL_copy4);
  EXPECT_EQ(PIXEL_step(0x7A, 0x7A, 1)->result, 0x7A);
  EXPECT_EQ(Route(0x7A, 0x7B), (std::vector<int>{0x7A, 0x79, 0x7B}));
  EXPECT_EQ(Route(0x7E, 0x7B), (std::vector<int>{0x7E, 0x78, 0x7B}));
  EXPECT_EQ(Route(0x7D, 0x7E), (std::vector<int>{0x7D, 0x7E}));
  // The tables differ in the 5:6:5 to 1:5:5:5 cell only.
  int differing = 0;
  for (int from : types)
    for (int to : types) differing += PIXEL_step(from, to, 1)->convert != PIXEL_step(from, to, 0)->convert;
  EXPECT_EQ(differing, 1);
  EXPECT_EQ(PIXEL_step(0x78, 0x7E, 0)->convert, PIXEL_565to1555clear);
  EXPECT_EQ(PIXEL_step(0x78, 0x68, 0)->convert, PIXEL_565to8888);
}

TEST(PixelConverters, WorkedValues) {
  // Each field holds 1: red and blue move up three bits to 8, green moves up two bits to 4, and
  // alpha is filled with 255.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_565to8888, std::vector<uint16_t>{0x0821}, 1, 1)[0], 0xFF080408u);
  // Each nibble n becomes n * 17, so 8 turns into 0x88 and A into 0xAA.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_4444to8888, std::vector<uint16_t>{0x8F0A}, 1, 1)[0], 0x88FF00AAu);
  // Two-bit alpha scales by 0x55, which spreads 0 to 3 evenly over 0 to 255.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_2101010to8888,
                              std::vector<uint32_t>{0x00000000, 0x40000000, 0x80000000, 0xC0000000}, 4, 4),
            (std::vector<uint32_t>{0x00000000, 0x55000000, 0xAA000000, 0xFF000000}));
  // 3 pixels into 4 bits: the second byte keeps its high nibble.
  EXPECT_EQ(Convert<uint8_t>(PIXEL_8to4, std::vector<uint8_t>{0x11, 0x22, 0x33}, 3, 2, 0xF0),
            (std::vector<uint8_t>{0x21, 0xF3}));
  // The first pixel sits in the low nibble: 0x21 gives 1, then 2.
  EXPECT_EQ(Convert<uint8_t>(PIXEL_4to8, std::vector<uint8_t>{0x21, 0x03}, 3, 3),
            (std::vector<uint8_t>{1, 2, 3}));
  // An odd count still swaps the whole last byte: 0x43 becomes 0x34 although its high nibble lies
  // past the third pixel.
  EXPECT_EQ(Convert<uint8_t>(PIXEL_swapnibbles, std::vector<uint8_t>{0x21, 0x43}, 3, 2),
            (std::vector<uint8_t>{0x12, 0x34}));
  // 8888 to 1:5:5:5 keeps only the top alpha bit.
  EXPECT_EQ(Convert<uint16_t>(PIXEL_8888to1555, std::vector<uint32_t>{0x80FF0000, 0x7F0000FF}, 2, 2),
            (std::vector<uint16_t>{0xFC00, 0x001F}));
  // 5:6:5 packing of a colour with alpha 0 is 0.
  EXPECT_EQ(PIXEL_pack565(0x00FFFFFF), 0);
  // Alpha 1 is already enough to keep the colour.
  EXPECT_EQ(PIXEL_pack565(0x01FFFFFF), 0xFFFF);
  EXPECT_EQ(Convert<uint16_t>(PIXEL_565to1555, std::vector<uint16_t>{0xFFFF, 0x0000}, 2, 2),
            (std::vector<uint16_t>{0xFFFF, 0x8000}));
  EXPECT_EQ(Convert<uint16_t>(PIXEL_565to1555clear, std::vector<uint16_t>{0xFFFF}, 1, 1)[0], 0x7FFF);
  // Green widens from five bits to six by repeating its top bit at the bottom: 16 is 10000 and
  // becomes 100001, which is 33.
  EXPECT_EQ(Convert<uint16_t>(PIXEL_1555to565, std::vector<uint16_t>{0x7C00 | (16 << 5) | 1}, 1, 1)[0],
            0xF800 | (33 << 5) | 1);
  EXPECT_EQ(Convert<uint16_t>(PIXEL_1555to4444, std::vector<uint16_t>{0xFFFF, 0x7FFF}, 2, 2),
            (std::vector<uint16_t>{0xFFFF, 0x0FFF}));
  EXPECT_EQ(Convert<uint16_t>(PIXEL_565to4444, std::vector<uint16_t>{0xFFFF}, 1, 1)[0], 0xFFFF);
  EXPECT_EQ(Convert<uint8_t>(PIXEL_565to888, std::vector<uint16_t>{0x0821}, 1, 3),
            (std::vector<uint8_t>{8, 4, 8}));
  EXPECT_EQ(Convert<uint32_t>(PIXEL_1555to8888, std::vector<uint16_t>{0x8421, 0x0000}, 2, 2),
            (std::vector<uint32_t>{0xFF080808, 0}));
  // The high byte is alpha and the low byte is copied into red, green and blue.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_al88to8888, std::vector<uint16_t>{0x8040}, 1, 1)[0], 0x80404040u);
  EXPECT_EQ(Convert<uint32_t>(PIXEL_888to8888, std::vector<uint8_t>{1, 2, 3}, 1, 1)[0], 0xFF030201u);
  // The three bytes form the little-endian value 0xFC003F. Its lowest six bits are blue and its
  // highest six are alpha, both 63 and widened to 255; green and red between them are 0.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_6666to8888, std::vector<uint8_t>{0x3F, 0x00, 0xFC}, 1, 1)[0],
            0xFF0000FFu);
  EXPECT_EQ(Convert<uint8_t>(PIXEL_8888to6666, std::vector<uint32_t>{0xFF0000FF}, 1, 3),
            (std::vector<uint8_t>{0x3F, 0x00, 0xFC}));
  // Alpha keeps its top two bits, so 0xC0 gives 3. The 8-bit channels land in the upper eight of
  // their ten bits, which is why the shifts are 22, 12 and 2 rather than 20, 10 and 0.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_8888to2101010, std::vector<uint32_t>{0xC0FF8001}, 1, 1)[0],
            (3u << 30) | (255u << 22) | (128u << 12) | (1u << 2));
  // The low byte comes from red alone: 0x40, with green 0x60 and blue 0x80 ignored.
  EXPECT_EQ(Convert<uint16_t>(PIXEL_8888toal88, std::vector<uint32_t>{0x80406080}, 1, 1)[0], 0x8040);
  EXPECT_EQ(Convert<uint16_t>(PIXEL_8888to4444, std::vector<uint32_t>{0x80406080}, 1, 1)[0], 0x8468);

  // A count of 0 or less writes nothing.
  const PixelConverter all[] = {PIXEL_copy4,     PIXEL_copy32,       PIXEL_swapnibbles, PIXEL_4to8,
                                PIXEL_8to4,      PIXEL_8to32pal,     PIXEL_565to8,      PIXEL_565to8888,
                                PIXEL_yuvto8888, PIXEL_8888toyuv,    PIXEL_8888to565,   PIXEL_6666to8888,
                                PIXEL_4to16pal,  PIXEL_2101010to8888};
  // Both pointers start four bytes into their buffers, so a stray write just before or after the
  // destination pointer would also show in the comparison.
  for (PixelConverter fn : all) {
    std::vector<uint8_t> dst(16, 0xAB), src(16, 0x5A);
    fn(dst.data() + 4, src.data() + 4, 0);
    fn(dst.data() + 4, src.data() + 4, -3);
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 0xAB));
  }
}

TEST(PixelConverters, RoundTripsThroughWiderTypes) {
  // Every 16-bit value survives a trip through 8888 where the type keeps all
  // its bits there.
  std::vector<uint16_t> all(65536);
  for (int i = 0; i < 65536; ++i) all[i] = static_cast<uint16_t>(i);
  std::vector<uint32_t> wide(65536);
  std::vector<uint16_t> back(65536);
  struct Pair {
    PixelConverter up, down;
  } pairs[] = {{PIXEL_4444to8888, PIXEL_8888to4444}, {PIXEL_1555to8888, PIXEL_8888to1555}};
  // Narrowing has to undo widening exactly: nibble 8 becomes 0x88, whose top four bits are 8
  // again, and an alpha bit becomes 0 or 255, whose top bit is the same.
  for (const Pair& p : pairs) {
    p.up(wide.data(), all.data(), 65536);
    p.down(back.data(), wide.data(), 65536);
    EXPECT_EQ(back, all);
  }
  // 5:6:5 loses only what alpha 0 cannot carry: nothing, as it widens to 255.
  PIXEL_565to8888(wide.data(), all.data(), 65536);
  PIXEL_8888to565(back.data(), wide.data(), 65536);
  EXPECT_EQ(back, all);
  // 24-bit ARGB6666 and 2:10:10:10 with 8-bit channels.
  std::vector<uint8_t> b24(3 * 4096);
  // Multiplying by 37 repeats after 256 bytes, so i >> 8 shifts each later run by one more and
  // keeps the runs different.
  for (size_t i = 0; i < b24.size(); ++i) b24[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  std::vector<uint8_t> b24back(b24.size());
  PIXEL_6666to8888(wide.data(), b24.data(), 4096);
  PIXEL_8888to6666(b24back.data(), wide.data(), 4096);
  EXPECT_EQ(b24back, b24);
}

TEST(PixelConverters, Yuv) {
  // Grey: U = V = 128, Y stored as Y * 224 / 255 + 16.
  std::vector<uint8_t> yuv =
      Convert<uint8_t>(PIXEL_8888toyuv, std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF}, 2, 4);
  // Two pixels share four bytes in the order Y0, U, Y1, V. Black gives 0 + 16 = 16 and white gives
  // 224 + 16 = 240; decoded, they become 16 * 1.0625 = 17 and 240 * 1.0625 = 255.
  EXPECT_EQ(yuv, (std::vector<uint8_t>{16, 128, 240, 128}));
  // Decoding scales Y by 1.0625 without taking off the 16.
  EXPECT_EQ(Convert<uint32_t>(PIXEL_yuvto8888, yuv, 2, 2), (std::vector<uint32_t>{0xFF111111, 0xFFFFFFFF}));
  // Pure red: V above 128, U below.
  const std::vector<uint8_t> red =
      Convert<uint8_t>(PIXEL_8888toyuv, std::vector<uint32_t>{0xFFFF0000}, 1, 4, 0xEE);
  // Red has a brightness of 76, so the stored Y is 66 + 16 = 82 with integer division.
  EXPECT_EQ(red[0], 76 * 224 / 255 + 16);
  EXPECT_EQ(red[2], 0xEE);  // an odd last pixel leaves Y1 alone
  EXPECT_EQ(red[3], 255);   // clamped
  EXPECT_EQ(red[1], 90);

  // A row starting on the second pixel of a pair: decoded with its pair's
  // U and V, and encoded into bytes 1-3 of that pair.
  alignas(4) uint8_t pair[8] = {50, 100, 60, 200, 70, 128, 80, 128};
  uint32_t out[3];
  // The converter gets just pointers and a count, so the address alone can tell it that the row
  // starts mid-pair. The array is therefore aligned to 4, and the U needed for the first pixel
  // lies one byte before the pointer.
  PIXEL_yuvto8888(out, pair + 2, 3);
  uint32_t expect[4];
  PIXEL_yuvto8888(expect, pair, 4);
  EXPECT_EQ(out[0], expect[1]);
  EXPECT_EQ(out[1], expect[2]);
  EXPECT_EQ(out[2], expect[3]);
  alignas(4) uint8_t enc[4] = {0xAA, 0, 0, 0};
  const uint32_t white = 0xFFFFFFFF;
  // The U written for this pixel lands in enc[1], before the pointer passed, so a buffer has to
  // begin at a pair boundary.
  PIXEL_8888toyuv(enc + 2, &white, 1);
  EXPECT_EQ(enc[0], 0xAA);
  EXPECT_EQ(enc[1], 128);
  EXPECT_EQ(enc[2], 240);
  EXPECT_EQ(enc[3], 128);
}

TEST(PixelPalettes, PreparedFromTheShapePalette) {
  Owned s(SHAPE_create(4, 1, 8, 32, 0, 0, 0, 0));
  ASSERT_TRUE(s.get());
  // The palette's colours start 16 bytes into its block.
  uint8_t* entries = Raw(SHAPE_findpalette(s.get())) + 16;
  const uint32_t colours[3] = {0xFFFF0000, 0x00FFFFFF, 0x8000FF00};
  std::memcpy(entries, colours, sizeof(colours));
  // This call also fills the 16-bit palette in the target format. The later calls for 4444 and
  // 1555 refill the same table, so a returned converter has to run before the next request.
  PixelConverter fn = SHAPE_rowconverter(s.get(), SHAPE_565, 1);
  ASSERT_EQ(fn, PIXEL_8to16pal);
  EXPECT_EQ(PIXEL_palette16()[0], 0xF800);
  EXPECT_EQ(PIXEL_palette16()[1], 0x0000);  // alpha 0 packs to 0
  EXPECT_EQ(PIXEL_palette16()[2], 0x07E0);
  std::vector<uint16_t> out = Convert<uint16_t>(fn, std::vector<uint8_t>{2, 0, 1}, 3, 3);
  EXPECT_EQ(out, (std::vector<uint16_t>{0x07E0, 0xF800, 0x0000}));

  fn = SHAPE_rowconverter(s.get(), SHAPE_4444, 1);
  EXPECT_EQ(fn, PIXEL_8to16pal);
  // 0x8000FF00 keeps the top nibble of each channel: 8, 0, F, 0.
  EXPECT_EQ(PIXEL_palette16()[2], 0x80F0);
  EXPECT_EQ(SHAPE_rowconverter(s.get(), SHAPE_1555, 1), PIXEL_8to16pal);
  EXPECT_EQ(PIXEL_palette16()[2], 0x83E0);  // the alpha bit is bit 31 of the entry
  EXPECT_EQ(SHAPE_rowconverter(s.get(), SHAPE_8888, 1), PIXEL_8to32pal);
  EXPECT_EQ(PIXEL_palette32()[2], 0x8000FF00u);
  // More than one step: no converter.
  EXPECT_EQ(SHAPE_rowconverter(s.get(), SHAPE_6666, 1), nullptr);
  // 0x60 has no converter index at all, so no step can be looked up.
  EXPECT_EQ(SHAPE_rowconverter(s.get(), 0x60, 1), nullptr);
}

TEST(PixelPalettes, InverseTableFollowsTheDefaultPalette) {
  uint32_t* palette = SHAPE_defaultpalette();
  // The palette is shared by the whole program, so its 256 entries are saved here and copied back
  // at the end.
  const std::vector<uint32_t> saved(palette, palette + 256);
  std::fill(palette, palette + 256, 0xFF000000u);
  palette[3] = 0xFFFF0000;
  palette[9] = 0xFF0000FF;
  palette[255] = 0xFFFFFFFF;  // entries 254 and 255 are never chosen
  const std::vector<uint16_t> src = {0xF800, 0x001F, 0xFFFF, 0x0000, 0xC000};
  // White exists just at entry 255, which is barred, so it falls to entry 0. Black also gives 0,
  // the first of many equal entries, and the darker red 0xC000 still finds entry 3.
  EXPECT_EQ(Convert<uint8_t>(PIXEL_565to8, src, 5, 5), (std::vector<uint8_t>{3, 9, 0, 0, 3}));
  // A changed palette is seen at the next use.
  palette[5] = 0xFFFFFFFF;
  EXPECT_EQ(Convert<uint8_t>(PIXEL_565to8, src, 5, 5), (std::vector<uint8_t>{3, 9, 5, 0, 3}));
  std::copy(saved.begin(), saved.end(), palette);
}

}  // namespace
