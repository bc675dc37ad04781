/*
 * Exercises the shape layer: size arithmetic, creation, cloning, pixel access, swizzling, palettes
 * and the checks on whole shape files. A shape is a 16-byte header followed by its levels, with
 * palette, name and info blocks chained behind it by offsets stored in the headers. Many tests
 * therefore compare exact byte positions and sums rather than just results. Inputs come either
 * from SHAPE_create or from raw bytes put together with Header and AppendBlock, which also allows
 * chains SHAPE_create would not make. SampleFile builds one well-formed file that the directory
 * test reads and the malformed-file test damages one case at a time.
 */
#include "platform/shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/lz.h"
#include "platform/memory.h"
#include "platform/lzpack.h"
#include "platform/tests/shape_test_util.h"

namespace {

using NuvelShape::Shape;
using NuvelShape::ShapeFile;
using shapetest::FatalRecorder;
using shapetest::HookRecorder;
using shapetest::Owned;
using shapetest::Raw;

// Yields the 16 header bytes alone, so a caller must append the level data itself before any walk
// or copy of the block reads past them. The vector starts zeroed, which leaves the next offset at
// 0 unless AppendBlock links another block.
std::vector<uint8_t> Header(int type, int w, int h, int mips = 0, uint32_t flags = 0) {
  std::vector<uint8_t> b(16, 0);
  Shape* s = reinterpret_cast<Shape*>(b.data());
  s->SetType(type);
  s->SetWidth(w);
  s->SetHeight(h);
  s->SetFlags(flags);
  s->SetMips(mips);
  return b;
}

TEST(ShapeSizes, LevelAndImageRules) {
  // The level loop stops after the 1 x 1 level; the image size counts all.
  EXPECT_EQ(SHAPE_levelbytes(1, 1, 32, 5), 4u);
  // The two functions disagree on purpose: for a 1 x 1 shape with mip count 5, SHAPE_levelbytes
  // gives 4, while the image size is 6 levels x 4 + 16 = 40.
  EXPECT_EQ(SHAPE_imagebytes(SHAPE_8888, 1, 1, 5, 0), 6u * 4 + 16);
  // 16 + 100 pixel bytes = 116, rounded up to 128 so that the palette block starts aligned; its
  // header and 256 x 4 bytes of entries bring the sum to 1168.
  EXPECT_EQ(SHAPE_calcsize(10, 10, 8, 32, 0, 0, 0), 1168u);
  // 216 bytes of header and pixels, 16 for the "o" block (8 of header, 8 of data) and 80 for the
  // info block make 312.
  EXPECT_EQ(SHAPE_calcsize(10, 10, 565, 0, 0, 8, 64), 200u + 16 + 8 + 8 + 64 + 16);
  // 8 x 4 with 3 levels: 8x4, 4x2, 2x1.
  EXPECT_EQ(SHAPE_levelbytes(8, 4, 16, 2), 64u + 16 + 4);
  // Block types count whole 4 x 4 blocks; a 6 x 6 DXT1 level has 4 blocks.
  EXPECT_EQ(SHAPE_imagebytes(SHAPE_DXT1, 6, 6, 0, 0), 4u * 8 + 16);
  // 8 x 8 is four blocks of 16 bytes, the 4 x 4 level one more, and the header adds 16: 96 in all.
  EXPECT_EQ(SHAPE_imagebytes(SHAPE_DXT3, 8, 8, 1, 0), 4u * 16 + 16 + 16);
  // GST levels: 64 x 64 type 14 is 512 block bytes and 1024 index bytes.
  EXPECT_EQ(SHAPE_gstlevelsize(14, 64, 64), 1536u);
  EXPECT_EQ(SHAPE_imagebytes(14, 64, 64, 0, 0), 1536u + 16);
  // Invalid requests.
  EXPECT_EQ(SHAPE_levelbytes(0, 4, 32, 0), 0u);
  EXPECT_EQ(SHAPE_levelbytes(4, 65537, 32, 0), 0u);
  // Each side is below the limit tested above, but 40000 x 40000 x 4 is 6,400,000,000 bytes, more
  // than 32 bits can count, so the product has to be checked as well as the sides.
  EXPECT_EQ(SHAPE_levelbytes(40000, 40000, 32, 0), 0u);
  EXPECT_EQ(SHAPE_levelbytes(4, 4, 7, 0), 0u);
  EXPECT_EQ(SHAPE_levelbytes(4, 4, 32, -1), 0u);
  // Beyond what the header can hold: signed 16-bit sides, 4-bit mip count.
  EXPECT_EQ(SHAPE_calcsize(40000, 2, 8, 0, 0, 0, 0), 0u);
  // Four bits hold mip counts 0 to 15, so 16 is the first one refused.
  EXPECT_EQ(SHAPE_calcsize(64, 64, 8, 0, 16, 0, 0), 0u);
  EXPECT_EQ(SHAPE_calcsize(64, 64, 8, 12, 0, 0, 0), 0u);  // no palette type of depth 12
  // Attached blocks must be reachable through the 24-bit next offset.
  EXPECT_EQ(SHAPE_calcsize(2048, 2048, 32, 0, 0, 0, 64), 0u);
  // The pixels alone take 2^24 bytes. That is allowed while nothing follows them, because no next
  // offset has to span them; the same image with an info block is refused above.
  EXPECT_EQ(SHAPE_calcsize(2048, 2048, 32, 0, 0, 0, 0), 2048u * 2048 * 4 + 16);
  EXPECT_EQ(SHAPE_calcsize(2048, 1024, 8, 32, 0, 0, 0), 2048u * 1024 + 16 + 16 + 1024);
  // An 18-bit palette is stored in 3-byte entries.
  EXPECT_EQ(SHAPE_calcsize(16, 16, 8, 18, 0, 0, 0), 256u + 16 + 16 + 768);
}

TEST(ShapeSizes, TypeTableAndFormats) {
  struct Row {
    int type, bits;
  } rows[] = {{0x79, 4},  {0x7A, 4},  {0x7B, 8},  {0x64, 8},  {0x7E, 15}, {0x78, 16}, {0x6D, 16}, {0x65, 16},
              {0x68, 16}, {0x7F, 24}, {0x66, 24}, {0x7D, 32}, {0x6A, 32}, {0x60, 4},  {0x61, 8},  {0x62, 8},
              {0x0C, 8},  {0x2A, 32}, {0x22, 24}, {0x1C, 12}, {0x69, 0},  {0x70, 0},  {0xFD, 32}};
  // The last row, 0xFD, is 0x7D with its top bit set and must give the same 32 bits. Type 0x7E
  // reports 15 bits although its pixels occupy two bytes, so a pitch cannot be worked out from
  // this number alone.
  for (const Row& r : rows) EXPECT_EQ(SHAPE_typebpp(r.type), r.bits) << r.type;
  EXPECT_EQ(SHAPE_typeofformat(1555), SHAPE_1555);
  EXPECT_EQ(SHAPE_typeofformat(2101010), SHAPE_2101010);
  EXPECT_EQ(SHAPE_typeofformat(484), SHAPE_YUV422);
  // An unknown format has type 0, yet SHAPE_formatbpp answers 32 for it. Only the type lookup can
  // tell whether a format exists.
  EXPECT_EQ(SHAPE_typeofformat(999), 0);
  EXPECT_EQ(SHAPE_formatbpp(999), 32);
  EXPECT_EQ(SHAPE_formatbpp(4444), 16);
  EXPECT_EQ(SHAPE_palettetype(18), SHAPEPAL_666);
  EXPECT_EQ(SHAPE_palettetype(17), 0);
  EXPECT_TRUE(SHAPE_ispalettetype(0x38));
  EXPECT_FALSE(SHAPE_ispalettetype(0x23));
  EXPECT_TRUE(SHAPE_isimageblock(SHAPE_8888));
  EXPECT_FALSE(SHAPE_isimageblock(SHAPEPAL_8888));
  EXPECT_FALSE(SHAPE_isimageblock(SHAPEBLOCK_NAME));
}

TEST(ShapeSizes, TypeCodePassedAsFormatFailsLoudly) {
  FatalRecorder fatal;
  // The message list is shared between tests, so it is emptied before the counts below are taken.
  FatalRecorder::Messages().clear();
  // Formats are decimal numbers such as 32 or 565, while type codes are bytes such as 0x7D. Mixing
  // them up returns the same 0 or null as any bad request, so the message is what sets this
  // mistake apart.
  EXPECT_EQ(SHAPE_calcsize(8, 8, SHAPE_8888, 0, 0, 0, 0), 0u);
  EXPECT_EQ(SHAPE_create(8, 8, SHAPE_565, 0, 0, 0, 0, 0), nullptr);
  ASSERT_EQ(FatalRecorder::Messages().size(), 2u);
  EXPECT_EQ(FatalRecorder::Messages()[0],
            "SHAPE_calcsize - SHAPE TYPE $7d PASSED WHERE A PIXEL FORMAT WAS EXPECTED\n");
  // A format that is neither stays a quiet failure.
  EXPECT_EQ(SHAPE_calcsize(8, 8, 7, 0, 0, 0, 0), 0u);
  EXPECT_EQ(FatalRecorder::Messages().size(), 2u);
}

TEST(ShapeCreate, LayoutOfBlocksAndHooks) {
  // Declared before the shapes, so it is destroyed after them and is still recording when they are
  // released.
  HookRecorder hooks;
  {
    // The inner scope ends this shape's life before the release list is examined further down.
    Owned s(SHAPE_create(10, 10, 8, 32, 0, 0x21, 8, 64));
    ASSERT_TRUE(s.get());
    ASSERT_EQ(HookRecorder::Allocs().size(), 1u);
    const auto& a = HookRecorder::Allocs()[0];
    EXPECT_EQ(a.name, "SHP10x10x8");
    EXPECT_EQ(a.size, SHAPE_calcsize(10, 10, 8, 32, 0, 8, 64));
    EXPECT_EQ(a.alignment, 0);
    EXPECT_EQ(a.offset, 16);
    EXPECT_EQ(a.flags, 0x21);

    EXPECT_EQ(s->Type(), SHAPE_P8);
    EXPECT_EQ(s->Width(), 10);
    EXPECT_EQ(s->Height(), 10);
    EXPECT_EQ(s->Next(), 128);
    EXPECT_EQ(SHAPE_pitch(s.get()), 10);
    Shape* pal = SHAPE_findpalette(s.get());
    ASSERT_EQ(reinterpret_cast<uint8_t*>(pal), Raw(s.get()) + 128);
    EXPECT_EQ(pal->Type(), SHAPEPAL_8888);
    EXPECT_EQ(pal->Width(), 256);
    EXPECT_EQ(pal->Height(), 1);
    uint32_t buffer[256];
    // The buffer is only for palettes that need widening. A 32-bit palette comes back as a pointer
    // into the shape, so callers must read through the returned pointer, not the buffer, and not
    // after the shape is freed.
    const uint32_t* argb = SHAPE_getpalette(s.get(), buffer);
    EXPECT_EQ(argb[0], 0xFF000000u);
    // The initial 32-bit palette is an opaque grey ramp: index 200 is 0xC8 in each colour channel.
    EXPECT_EQ(argb[200], 0xFFC8C8C8u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(argb), Raw(pal) + 16);  // in place, not copied
    // "o" right after the palette, "i" right after the "o".
    uint8_t* o = SHAPE_findoblock(s.get());
    ASSERT_TRUE(o);
    EXPECT_EQ(o - 8, Raw(s.get()) + 128 + 16 + 1024);
    uint8_t* info = SHAPE_findinfo(s.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info - 16, o + 8);
    // The info pointer is 16 bytes past the start of its block, so -10 reaches byte 6 of the
    // header, the byte the chain copy test sets to 0x10 by hand.
    EXPECT_EQ(info[-10], 0x10);
    EXPECT_EQ(SHAPE_findbarblock(s.get()), nullptr);
    EXPECT_EQ(SHAPE_getname(s.get()), nullptr);
    EXPECT_EQ(SHAPE_chainsize(s.get()), 128u + 16 + 1024 + 16 + 80);
  }
  ASSERT_EQ(HookRecorder::Released().size(), 1u);
  EXPECT_EQ(HookRecorder::Released()[0], 0);  // the type byte is cleared first

  // Palettes below 32 bits start as bytes 255; 4-bit shapes have 16 entries.
  Owned p4(SHAPE_create(3, 3, 4, 16, 0, 0, 0, 0));
  ASSERT_TRUE(p4.get());
  Shape* pal = SHAPE_findpalette(p4.get());
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->Type(), SHAPEPAL_565);
  EXPECT_EQ(pal->Width(), 16);
  EXPECT_EQ(Raw(pal)[16], 0xFF);
  // Sixteen 5:6:5 entries take 32 bytes, so 16 + 31 is the last byte of the palette block.
  EXPECT_EQ(Raw(pal)[16 + 31], 0xFF);
  EXPECT_EQ(SHAPE_create(0, 3, 4, 16, 0, 0, 0, 0), nullptr);

  // An info block of other than 64 bytes says so in its size word, so that
  // its block size matches the room it was given.
  Owned i32(SHAPE_create(4, 4, 32, 0, 0, 0, 0, 32));
  ASSERT_TRUE(i32.get());
  const Shape* info = SHAPE_nextblock(i32.get());
  ASSERT_TRUE(info);
  EXPECT_EQ(SHAPE_blocksize(info), 48u);
  EXPECT_EQ(SHAPE_chainsize(i32.get()), SHAPE_calcsize(4, 4, 32, 0, 0, 0, 32));
}

TEST(ShapeCreate, DefaultHooksUseThePlatformHeapsWhileTheyRun) {
  // This program runs with the main heap live: default shapes come from it,
  // tagged with their names; flags of a heap that does not run fall back to
  // the C library, and both kinds go back to their owner.
  const uint32_t before = MEM_totalfree(0);
  // No HookRecorder exists in this test, so the default hooks are in force. Flags 0 select the
  // running main heap.
  Shape* inheap = SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0);
  Shape* outside = SHAPE_create(8, 8, 32, 0, 0, 0x21, 0, 0);
  ASSERT_TRUE(inheap && outside);
  EXPECT_EQ(MEM_addressowner(inheap), MEMOWNER_HEAP);
  EXPECT_EQ(MEM_addressowner(outside), MEMOWNER_CLIBRARY);
  SHAPE_free(inheap);
  SHAPE_free(outside);
  // An equal total shows that the block from the heap went back to it and that the C library block
  // was not counted there.
  EXPECT_EQ(MEM_totalfree(0), before);
}

TEST(ShapeCreate, CloneCopiesTheChainUnderItsName) {
  HookRecorder hooks;
  std::vector<uint8_t> buf;
  auto img = Header(SHAPE_8888, 5, 5);  // 100 bytes of levels
  img.resize(116);
  for (size_t i = 16; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i);
  shapetest::AppendBlock(&buf, 0, img);
  const size_t at = shapetest::AppendBlock(&buf, 0, {SHAPEBLOCK_NAME, 0, 0, 0, 'l', 'o', 'g', 'o', 0});
  EXPECT_EQ(at, 128u);
  // The pointer is taken only after the last append, since a growing vector may move its bytes.
  const Shape* s = reinterpret_cast<const Shape*>(buf.data());
  // 116 rounded to 128, plus the 9-byte name block.
  EXPECT_EQ(SHAPE_chainsize(s), 137u);
  EXPECT_STREQ(SHAPE_getname(s), "logo");
  Owned c(SHAPE_clone(s));
  ASSERT_TRUE(c.get());
  ASSERT_EQ(HookRecorder::Allocs().size(), 1u);
  EXPECT_EQ(HookRecorder::Allocs()[0].name, "logo");
  EXPECT_EQ(HookRecorder::Allocs()[0].alignment, 128);
  EXPECT_EQ(HookRecorder::Allocs()[0].offset, 16);
  EXPECT_EQ(HookRecorder::Allocs()[0].flags, 1024);
  // Alignment 128 with offset 16 places the pixels, not the header, on a 128-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Raw(c.get()) + 16) % 128, 0u);
  EXPECT_EQ(std::memcmp(Raw(c.get()), buf.data(), 116), 0);
  EXPECT_EQ(std::memcmp(Raw(c.get()) + 116, std::vector<uint8_t>(12, 0).data(), 12), 0);  // padding cleared
  EXPECT_EQ(std::memcmp(Raw(c.get()) + 128, buf.data() + 128, 9), 0);
}

TEST(ShapeChain, CopyBoundsTheInfoTextAndStopsAtNegativeOffsets) {
  std::vector<uint8_t> buf;
  shapetest::AppendBlock(&buf, 0, Header(SHAPE_P8, 4, 1));
  // Adds the four pixel bytes of the 4 x 1 level, making the image block 16 + 4 = 20 bytes long.
  buf.resize(20);
  // An info block with 5 bytes of data: "VORN%d" must stop inside them.
  std::vector<uint8_t> info(21, 0);
  info[0] = SHAPEBLOCK_INFO;
  info[4] = 5;
  info[6] = 0x10;
  const size_t at = shapetest::AppendBlock(&buf, 0, info);
  // Filled with 0xAA so that a write past the copied chain shows up.
  std::vector<uint8_t> out(64, 0xAA);
  SHAPE_copychain(out.data(), reinterpret_cast<Shape*>(buf.data()));
  // Five data bytes hold "VORN" and its zero, leaving no room for the number. Reading the result
  // as a string also proves the zero was written, as 0xAA follows it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data() + at + 16)), "VORN");
  EXPECT_EQ(out[at + 21], 0xAA);  // nothing beyond the block

  // A negative next offset ends every walk.
  reinterpret_cast<Shape*>(buf.data() + at)->SetNext(-static_cast<int32_t>(at));
  // The offset set above leads from the info block back to the first block, so a walk that
  // followed it would never end. The chain size still counts the info block itself.
  EXPECT_EQ(SHAPE_findpalette(reinterpret_cast<Shape*>(buf.data())), nullptr);
  EXPECT_EQ(SHAPE_chainsize(reinterpret_cast<Shape*>(buf.data())), at + 21);
}

TEST(ShapePixels, AccessByDepthLevelAndNibble) {
  Owned p4(SHAPE_create(3, 2, 4, 0, 0, 0, 0, 0));
  ASSERT_TRUE(p4.get());
  EXPECT_EQ(SHAPE_pitch(p4.get()), 2);
  // Three 4-bit pixels round up to a pitch of 2 bytes, and two rows make the 4 bytes cleared here.
  std::memset(Raw(p4.get()) + 16, 0, 4);
  SHAPE_setpixel(p4.get(), 1, 0, 0, 0xA);
  // Written after its neighbour in the same byte, so this also checks that a nibble write keeps
  // the other nibble.
  SHAPE_setpixel(p4.get(), 0, 0, 0, 0x3);
  // A value wider than the pixel is cut to its low four bits: 0x1F is stored as 0xF.
  SHAPE_setpixel(p4.get(), 2, 1, 0, 0x1F);
  EXPECT_EQ(Raw(p4.get())[16], 0xA3);  // pixel 1 is the high nibble
  EXPECT_EQ(Raw(p4.get())[18 + 1], 0x0F);
  EXPECT_EQ(SHAPE_getpixel(p4.get(), 1, 0, 0), 0xAu);
  // Type 0x7A keeps its first pixel in the high nibble.
  p4->SetType(SHAPE_P4HIGH);
  EXPECT_EQ(SHAPE_getpixel(p4.get(), 0, 0, 0), 0xAu);
  EXPECT_EQ(SHAPE_getpixel(p4.get(), 1, 0, 0), 0x3u);

  Owned s15(SHAPE_create(10, 1, 1555, 0, 0, 0, 0, 0));
  // 15-bit pixels take two whole bytes, so ten of them need 20 bytes, not 10 x 15 / 8 rounded up,
  // which is 19.
  EXPECT_EQ(SHAPE_pitch(s15.get()), 20);
  EXPECT_EQ(SHAPE_bpp(s15.get()), 15);

  Owned s24(SHAPE_create(2, 2, 24, 0, 0, 0, 0, 0));
  SHAPE_setpixel(s24.get(), 1, 1, 0, 0xAABBCCDD);
  EXPECT_EQ(SHAPE_getpixel(s24.get(), 1, 1, 0), 0xBBCCDDu);
  // Rows are 6 bytes, so pixel (1, 1) starts at 6 + 3. Its lowest channel is stored first, which
  // puts the top one at + 2.
  EXPECT_EQ(Raw(s24.get())[16 + 6 + 3 + 2], 0xBB);

  // Levels: 8 x 4 with mip count 2 (8x4, 4x2, 2x1).
  Owned m(SHAPE_create(8, 4, 32, 0, 2, 0, 0, 0));
  ASSERT_TRUE(m.get());
  // Level 0 takes 8 x 4 x 4 = 128 bytes. Level 1 is 4 pixels wide, so (1, 1) lies one 16-byte row
  // and one 4-byte pixel into it.
  EXPECT_EQ(SHAPE_levelpixels(m.get(), 1, 1, 1), Raw(m.get()) + 16 + 128 + 4 * 4 + 4);
  SHAPE_setpixel(m.get(), 1, 0, 2, 0x12345678);
  EXPECT_EQ(SHAPE_getpixel(m.get(), 1, 0, 2), 0x12345678u);
  // Mip count 2 means levels 0 to 2; reading a level beyond them gives 0.
  EXPECT_EQ(SHAPE_getpixel(m.get(), 0, 0, 3), 0u);
  // Coordinates are checked against the level they address: (2, 0) lies
  // outside level 2 (2 x 1) and must neither read nor write.
  const std::vector<uint8_t> before(Raw(m.get()), Raw(m.get()) + SHAPE_blocksize(m.get()));
  SHAPE_setpixel(m.get(), 2, 0, 2, 0xFFFFFFFF);
  SHAPE_setpixel(m.get(), 0, 0, 3, 0xFFFFFFFF);
  SHAPE_setpixel(m.get(), -1, 0, 0, 0xFFFFFFFF);
  SHAPE_setpixel(m.get(), 0, 1, 2, 0xFFFFFFFF);
  EXPECT_EQ(std::vector<uint8_t>(Raw(m.get()), Raw(m.get()) + before.size()), before);
  // (7, 3) is inside level 0 but outside level 1, which is 4 x 2.
  EXPECT_EQ(SHAPE_getpixel(m.get(), 7, 3, 1), 0u);
}

// The bits of x and y alternate, x first, until the shorter side runs out of bits; the longer
// side's remaining bits follow. In 8 x 2, x = 2 lands on bit 2 and gives 4, and (7, 1) sets all
// four bits and gives 15.
TEST(ShapeSwizzle, OffsetsFollowTheMortonOrder) {
  struct Case {
    int x, y, w, h;
    uint64_t pixel;
  } cases[] = {
      {1, 0, 4, 4, 1}, {0, 1, 4, 4, 2}, {1, 1, 4, 4, 3},  {2, 0, 4, 4, 4}, {3, 3, 4, 4, 15},
      {2, 0, 8, 2, 4}, {0, 1, 8, 2, 2}, {7, 1, 8, 2, 15}, {0, 2, 2, 8, 4}, {1, 7, 2, 8, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SHAPE_swizzleoffset(c.x, c.y, c.w, c.h, 32), c.pixel * 32) << c.x << "," << c.y;
    // Offsets are counted in bits, and a 15-bit pixel advances by its 16 stored bits.
    EXPECT_EQ(SHAPE_swizzleoffset(c.x, c.y, c.w, c.h, 15), c.pixel * 16);
  }
}

TEST(ShapeSwizzle, RoundTripsEveryDepthWithLevels) {
  for (int format : {32, 16, 1555, 8, 4}) {
    for (int flip : {0, 1}) {
      // The second pass differs only in nibble order, so it applies to 4-bit shapes alone.
      if (flip && format != 4) continue;
      Owned s(SHAPE_create(16, 4, format, 0, 2, 0, 0, 0));
      ASSERT_TRUE(s.get());
      if (flip) s->SetType(SHAPE_P4HIGH);
      for (int level = 0; level <= 2; ++level) shapetest::Pattern(s.get(), level, 99 + level);
      Owned z(SHAPE_swizzled(s.get()));
      ASSERT_TRUE(z.get());
      EXPECT_TRUE(z->Swizzled());
      EXPECT_FALSE(s->Swizzled());
      bool moved = false;
      for (int level = 0; level <= 2; ++level) {
        const int w = 16 >> level, h = std::max(1, 4 >> level);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            ASSERT_EQ(SHAPE_getpixel(z.get(), x, y, level), SHAPE_getpixel(s.get(), x, y, level))
                << format << " " << level << " " << x << "," << y;
            // Compares each pixel's position within its own shape. Without this, a swizzle that
            // merely copied the levels and stayed consistent with SHAPE_getpixel would pass.
            moved |= SHAPE_levelpixels(z.get(), x, y, level) !=
                     SHAPE_levelpixels(s.get(), x, y, level) - Raw(s.get()) + Raw(z.get());
          }
      }
      EXPECT_TRUE(moved) << format;
      Owned u(SHAPE_unswizzle(z.get()));
      ASSERT_TRUE(u.get());
      EXPECT_FALSE(u->Swizzled());
      // The compared range includes the header, so unswizzling must restore the flag as well as
      // the pixel order.
      EXPECT_EQ(std::memcmp(Raw(u.get()), Raw(s.get()), SHAPE_blocksize(s.get())), 0) << format;
    }
  }
}

TEST(ShapeSwizzle, DepthsWithoutALoopAndOddSidesStayInRowOrder) {
  Owned s24(SHAPE_create(4, 4, 24, 0, 0, 0, 0, 0));
  // The clone serves as the destination; a refused swizzle must leave its flag clear, or later
  // reads would look up pixels in the wrong order.
  Owned c(SHAPE_clone(s24.get()));
  EXPECT_FALSE(SHAPE_swizzle(c.get(), s24.get()));
  EXPECT_FALSE(c->Swizzled());
  Owned odd(SHAPE_create(6, 4, 32, 0, 0, 0, 0, 0));
  Owned c2(SHAPE_clone(odd.get()));
  EXPECT_FALSE(SHAPE_swizzle(c2.get(), odd.get()));
  EXPECT_FALSE(c2->Swizzled());
  EXPECT_EQ(SHAPE_swizzle32(nullptr, c2.get(), 4, 4), 0);
  EXPECT_EQ(SHAPE_unswizzle8(Raw(c2.get()), Raw(odd.get()), 0, 4), 0);
}

TEST(ShapePalette, FormsWidenedTo256Colours) {
  // Builds a 1 x 1 palettized image, 17 bytes long, with one palette block chained behind it. The
  // entry bytes are given raw, so each case fixes its own channel order and entry size.
  auto palette = [](int type, int entries, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> buf;
    shapetest::AppendBlock(&buf, 0, Header(SHAPE_P8, 1, 1));
    buf.resize(17);
    auto pal = Header(type, entries, 1);
    pal.insert(pal.end(), data.begin(), data.end());
    shapetest::AppendBlock(&buf, 0, pal);
    return buf;
  };
  uint32_t out[256];
  // 0x24: 256 entries, entry 255 gets alpha 0.
  std::vector<uint8_t> rgb(768);
  // Each entry holds its own index in all three bytes, so entry 1 is grey 1 and entry 255 is
  // white.
  for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>(i / 3);
  auto b = palette(SHAPEPAL_888, 256, rgb);
  const uint32_t* p = SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  EXPECT_EQ(p, out);
  EXPECT_EQ(p[1], 0xFF010101u);
  EXPECT_EQ(p[255], 0x00FFFFFFu);
  // 0x24 with fewer entries: entry 255 of the buffer is cleared.
  out[255] = 0x12345678;
  b = palette(SHAPEPAL_888, 2, {1, 2, 3, 4, 5, 6});
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  EXPECT_EQ(out[1], 0xFF040506u);
  EXPECT_EQ(out[255], 0u);
  // 0x22: 6-bit channels widened as (v * 255 + 32) / 63.
  b = palette(SHAPEPAL_666, 1, {63, 32, 1});
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  // 63 gives 255, 32 gives (8160 + 32) / 63 = 130 = 0x82 and 1 gives 287 / 63 = 4, each rounded
  // down after the added 32.
  EXPECT_EQ(out[0], 0xFFFF8204u);
  // 0x29 5:6:5, 0x2D 1:5:5:5, 0x2C and 0x2E with their alpha byte.
  b = palette(SHAPEPAL_565, 1, {0x21, 0x08});
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  EXPECT_EQ(out[0], 0xFF080408u);
  b = palette(SHAPEPAL_1555, 2, {0x1F, 0x80, 0xE0, 0x03});
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  EXPECT_EQ(out[0], 0xFF0000FFu);
  // 0x03E0 is full green with the top bit clear, so the colour survives while alpha becomes 0.
  EXPECT_EQ(out[1], 0x0000FF00u);
  b = palette(SHAPEPAL_565A, 1, {0x00, 0xF8, 0x00, 0x80});
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  // Entries are four bytes: the 16-bit colour 0xF800, then a byte left at 0 here, then alpha in
  // the last byte.
  EXPECT_EQ(out[0], 0x80FF0000u);
  b = palette(SHAPEPAL_555A, 1, {0x00, 0x7C, 0x00, 0x40});
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  EXPECT_EQ(out[0], 0x40FF0000u);
  // A palette block wider than 256 entries fills no more than the buffer.
  std::vector<uint8_t> wide(300 * 3, 7);
  b = palette(SHAPEPAL_888, 300, wide);
  SHAPE_getpalette(reinterpret_cast<Shape*>(b.data()), out);
  // Entry 254 is the last one that shows the block's own colour opaque, because this palette type
  // gives entry 255 alpha 0.
  EXPECT_EQ(out[254], 0xFF070707u);

  // Without a palette block: the alpha palette for 0x64, else the default.
  auto a8 = Header(SHAPE_A8, 1, 1);
  a8.resize(17);
  p = SHAPE_getpalette(reinterpret_cast<Shape*>(a8.data()), out);
  // In the alpha palette the index becomes the alpha of white, so 7 gives 0x07FFFFFF.
  EXPECT_EQ(p[7], 0x07FFFFFFu);
  auto rgb8 = Header(SHAPE_P8, 1, 1);
  rgb8.resize(17);
  EXPECT_EQ(SHAPE_getpalette(reinterpret_cast<Shape*>(rgb8.data()), out), SHAPE_defaultpalette());
}

// ---------------------------------------------------------------------------
// Shape files from outside.

std::vector<uint8_t> SampleFile() {
  // The malformed-file cases depend on this order and content: the first shape's next block is its
  // palette, the second is unpacked with sides that are not powers of two, and the third is
  // packed.
  Owned a(SHAPE_create(8, 8, 8, 24, 3, 0, 0, 64));
  shapetest::Pattern(a.get(), 0, 1);
  Owned b(SHAPE_create(5, 3, 565, 0, 0, 0, 16, 0));
  shapetest::Pattern(b.get(), 0, 2);
  // A packed 16 x 16 8888 shape with a name block.
  Owned c(SHAPE_create(16, 16, 32, 0, 0, 0, 0, 0));
  shapetest::Pattern(c.get(), 0, 3);
  std::vector<uint8_t> packed;
  const std::vector<uint8_t> stream = LZ_pack(Raw(c.get()) + 16, 1024);
  auto hdr = Header(SHAPE_8888 | SHAPE_PACKED, 16, 16);
  hdr.insert(hdr.end(), stream.begin(), stream.end());
  shapetest::AppendBlock(&packed, 0, hdr);
  // The name comes last, so its zero is the final byte of the file, which the "name without end"
  // case overwrites.
  shapetest::AppendBlock(&packed, 0, {SHAPEBLOCK_NAME, 0, 0, 0, 'c', 0});
  return shapetest::MakeShapeFile({a.get(), b.get(), reinterpret_cast<Shape*>(packed.data())});
}

TEST(ShapeFile, DirectoryAndChecks) {
  const std::vector<uint8_t> file = SampleFile();
  const char* why = nullptr;
  ASSERT_TRUE(SHAPEFILE_check(file.data(), file.size(), &why)) << why;
  const ShapeFile* f = reinterpret_cast<const ShapeFile*>(file.data());
  EXPECT_EQ(SHAPEFILE_count(f), 3u);
  EXPECT_EQ(SHAPEFILE_getshape(f, 3), nullptr);
  EXPECT_EQ(SHAPEFILE_getshape(f, -1), nullptr);
  // Preset to a nonzero value so that the 0 expected for index 3 must come from the call.
  uint32_t name = 1;
  EXPECT_EQ(*SHAPEFILE_getname(f, 1, &name), 0x31706873u);  // "shp1"
  EXPECT_EQ(*SHAPEFILE_getname(f, 3, &name), 0u);
  const Shape* packed = SHAPEFILE_getshape(f, 2);
  EXPECT_TRUE(packed->Packed());
  EXPECT_STREQ(SHAPE_getname(packed), "c");
  size_t length = 0;
  // Returns the unpacked size, 16 x 16 x 4 = 1024, and stores the length of the stream. The block
  // size of a packed shape follows from that length, not from its sides.
  EXPECT_EQ(LZ_packedlength(Raw(packed) + 16, 2000, &length), 1024u);
  EXPECT_EQ(SHAPE_blocksize(packed), length + 16);

  // Every truncation is refused.
  for (size_t cut = 0; cut < file.size(); ++cut) ASSERT_FALSE(SHAPEFILE_check(file.data(), cut)) << cut;
}

TEST(ShapeFile, MalformedFilesAreRefused) {
  const std::vector<uint8_t> good = SampleFile();
  const ShapeFile* gf = reinterpret_cast<const ShapeFile*>(good.data());
  // Kept as offsets rather than pointers, because each case damages its own copy of the file.
  const size_t first = SHAPEFILE_getshape(gf, 0)->bytes - good.data();
  const size_t second = SHAPEFILE_getshape(gf, 1)->bytes - good.data();
  const size_t third = SHAPEFILE_getshape(gf, 2)->bytes - good.data();
  const size_t palette = first + reinterpret_cast<const Shape*>(good.data() + first)->Next();

  struct Case {
    const char* what;
    // The arguments are the file copy, then the offsets of the first, second and third shape and
    // of the first shape's palette. A plain function pointer suffices because the lambdas capture
    // nothing.
    void (*mend)(std::vector<uint8_t>&, size_t, size_t, size_t, size_t);
    const char* reason;
  };
  const Case cases[] = {
      {"count too large", [](auto& f, size_t, size_t, size_t, size_t) { f[10] = 1; },
       "directory beyond the end"},
      {"offset past the end", [](auto& f, size_t, size_t, size_t, size_t) { f[16 + 4 + 2] = 0x7F; },
       "shape offset outside the file"},
      {"offset into the directory",
       [](auto& f, size_t, size_t, size_t, size_t) {
         // Directory entries start at 16, with four name bytes before the offset. Setting the
         // offset to 8 points the first shape ahead of the directory's own entries.
         f[16 + 4] = 8;
         f[16 + 5] = 0;
       },
       "shape offset outside the file"},
      {"negative next offset",
       [](auto& f, size_t a, size_t, size_t, size_t) { reinterpret_cast<Shape*>(&f[a])->SetNext(-16); },
       "negative next-block offset"},
      {"next offset past the end",
       [](auto& f, size_t a, size_t, size_t, size_t) { reinterpret_cast<Shape*>(&f[a])->SetNext(0x7FFFF0); },
       "next-block offset beyond the end"},
      {"palette wider than 256",
       [](auto& f, size_t, size_t, size_t, size_t p) { reinterpret_cast<Shape*>(&f[p])->SetWidth(257); },
       "palette of more than 256 entries"},
      {"zero width",
       [](auto& f, size_t, size_t b, size_t, size_t) { reinterpret_cast<Shape*>(&f[b])->SetWidth(0); },
       "width or height below 1"},
      {"levels beyond the end",
       [](auto& f, size_t, size_t b, size_t, size_t) { reinterpret_cast<Shape*>(&f[b])->SetHeight(3000); },
       "levels beyond the end"},
      {"swizzled odd sides",
       [](auto& f, size_t, size_t b, size_t, size_t) { reinterpret_cast<Shape*>(&f[b])->SetSwizzled(true); },
       "swizzled levels whose sides are not powers of two"},
      {"self-relative offset outside",
       [](auto& f, size_t, size_t b, size_t, size_t) {
         // This header bit makes the first data bytes count as an offset to the level. They are
         // then set to 0xFFFF, far past the end of the data.
         f[b + 13] |= 0x10;
         f[b + 16] = 0xFF;
         f[b + 17] = 0xFF;
       },
       "level offset outside the data"},
      {"unknown block type", [](auto& f, size_t a, size_t, size_t, size_t) { f[a] = 0x07; },
       "shape does not begin with an image block"},
      {"corrupt packed stream",
       [](auto& f, size_t, size_t, size_t c, size_t) {
         // The stream starts 16 bytes into the shape, so this changes its bytes 5 and 6 and leaves
         // the header intact.
         f[c + 16 + 5] = 0x7F;
         f[c + 16 + 6] = 0xFF;
       },
       "packed levels are no sound packed stream"},
      {"packed size differs",
       [](auto& f, size_t, size_t, size_t c, size_t) { reinterpret_cast<Shape*>(&f[c])->SetWidth(8); },
       "packed levels do not unpack to the image size"},
      {"name without end", [](auto& f, size_t, size_t, size_t, size_t) { f.back() = 'x'; },
       "name without its terminating zero"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one kind of damage from hiding another.
    std::vector<uint8_t> f = good;
    c.mend(f, first, second, third, palette);
    const char* why = nullptr;
    EXPECT_FALSE(SHAPEFILE_check(f.data(), f.size(), &why)) << c.what;
    // The exact reason is compared, so changing the order of the tests inside SHAPEFILE_check can
    // fail a case even though the file is still refused.
    EXPECT_STREQ(why, c.reason) << c.what;
  }
}

}  // namespace
