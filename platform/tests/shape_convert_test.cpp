/*
 * Runs shapes through the converter, the half-size filter and the mip builder and checks type,
 * pixels, attached blocks and heap traffic. A test builds a source shape, starts a HookRecorder
 * where allocations matter, makes the call, and reads the result back with SHAPE_getpixel, which
 * takes coordinates and so works for row-ordered and swizzled levels alike. The recorded
 * allocation names show which route a conversion took, and the released list shows that
 * intermediates were given back. Failures show as a null result, in places together with a message
 * caught by FatalRecorder. The recorders expose static lists, so the order of creating sources,
 * recorders and results matters.
 */
#include "platform/shape_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/lzpack.h"
#include "platform/pixel.h"
#include "platform/shape.h"
#include "platform/shape_dxt.h"
#include "platform/tests/shape_test_util.h"

namespace {

using NuvelShape::Shape;
using shapetest::FatalRecorder;
using shapetest::HookRecorder;
using shapetest::Owned;
using shapetest::Raw;

using Names = std::vector<std::string>;

// An opaque 32-bit shape with a name block behind it.
Shape* Named8888(int w, int h, int mips, uint32_t seed) {
  Shape* s = SHAPE_create(w, h, 32, 0, mips, 0, 0, 0);
  // The mips argument counts the levels behind level 0, hence the inclusive bound. Each level gets
  // its own seed, so a level read from the wrong place shows up as wrong pixels.
  for (int level = 0; level <= mips; ++level) shapetest::Pattern(s, level, seed + level);
  for (int level = 0; level <= mips; ++level)
    for (int y = 0; y < std::max(1, h >> level); ++y)
      for (int x = 0; x < std::max(1, w >> level); ++x)
        SHAPE_setpixel(s, x, y, level, SHAPE_getpixel(s, x, y, level) | 0xFF000000u);
  // Room for a name block at the next 16-byte boundary.
  const size_t image = (SHAPE_blocksize(s) + 15) & ~size_t{15};
  // The extra 8 bytes hold the name block: four header bytes, then "tex" with its terminating
  // zero. For 6 x 5 pixels the image takes 16 + 120 = 136 bytes, so the name starts at 144.
  Shape* out = static_cast<Shape*>(SHAPE_hostallocaligned("test", image + 8, 128, 16, 0));
  std::memcpy(out, s, SHAPE_blocksize(s));
  std::memcpy(Raw(out) + image, "\x70\0\0\0tex", 8);
  // The link is a byte offset from the start of the shape, and it must be set after the header
  // copy, which would overwrite it.
  out->SetNext(static_cast<int32_t>(image));
  SHAPE_free(s);
  return out;
}

// Expects a palette image to reach 5:6:5 through a single allocation, with no 32-bit shape in
// between.
TEST(ShapeConvert, PaletteSourceTakesOneStep) {
  Owned s(SHAPE_create(4, 2, 8, 32, 0, 0, 0, 0));
  // The colour entries start 16 bytes into the palette block, behind its header.
  uint8_t* entries = Raw(SHAPE_findpalette(s.get())) + 16;
  const uint32_t colours[2] = {0xFFFF0000, 0xFF0000FF};
  std::memcpy(entries, colours, sizeof(colours));
  // Indices alternate 0, 1 along each row, so pixel (0, 0) is red and pixel (3, 1), where i is 7,
  // is blue. The two pixel checks below rely on this.
  for (int i = 0; i < 8; ++i) SHAPE_setpixel(s.get(), i % 4, i / 4, 0, i & 1);
  // Created after the source, so the list holds only what the conversion allocates.
  HookRecorder hooks;
  Owned c(SHAPE_converttype(s.get(), SHAPE_565, 1, 0, 0));
  ASSERT_TRUE(c.get());
  EXPECT_EQ(HookRecorder::Names(), (Names{"8to16"}));
  EXPECT_EQ(HookRecorder::Allocs()[0].alignment, 128);
  EXPECT_EQ(HookRecorder::Allocs()[0].flags, 1024);
  EXPECT_EQ(c->Type(), SHAPE_565);
  EXPECT_EQ(SHAPE_getpixel(c.get(), 0, 0, 0), 0xF800u);
  EXPECT_EQ(SHAPE_getpixel(c.get(), 3, 1, 0), 0x001Fu);
  // The palette block travels along behind the new image.
  Shape* pal = SHAPE_findpalette(c.get());
  ASSERT_TRUE(pal);
  // Sixteen header bytes plus 4 x 2 pixels of two bytes each: the palette follows directly, as 32
  // is already a multiple of 16.
  EXPECT_EQ(c->Next(), 16 + 16);
  EXPECT_EQ(std::memcmp(Raw(pal) + 16, entries, 1024), 0);
}

TEST(ShapeConvert, StepsAndCopies) {
  Owned s(SHAPE_create(3, 3, 1555, 0, 0, 0, 0, 0));
  shapetest::Pattern(s.get(), 0, 5);
  {
    HookRecorder hooks;
    Owned c(SHAPE_converttype(s.get(), SHAPE_P8, 1, 0, 0));
    ASSERT_TRUE(c.get());
    // There is no direct step from 1:5:5:5 to 8 bits, so the route passes through 5:6:5 and leaves
    // one temporary shape to free.
    EXPECT_EQ(HookRecorder::Names(), (Names{"15to16", "16to8"}));
    EXPECT_EQ(HookRecorder::Released().size(), 1u);  // the intermediate
    EXPECT_EQ(c->Type(), SHAPE_P8);
  }
  {
    // To its own type: a new copy by the copy converter.
    HookRecorder hooks;
    Owned c(SHAPE_convert(s.get(), SHAPE_1555));
    ASSERT_TRUE(c.get());
    // The caller frees both shapes, so handing back the source itself would free it twice.
    EXPECT_NE(c.get(), s.get());
    EXPECT_EQ(HookRecorder::Names(), (Names{"15to15"}));
    EXPECT_EQ(std::memcmp(Raw(c.get()), Raw(s.get()), SHAPE_blocksize(s.get())), 0);
  }
  // The first table sets the alpha bit from 5:6:5, the second clears it.
  Owned p565(SHAPE_create(1, 1, 565, 0, 0, 0, 0, 0));
  SHAPE_setpixel(p565.get(), 0, 0, 0, 0xFFFF);
  // The third argument chooses the table. White, 0xFFFF, becomes 0x7FFF in the fifteen colour
  // bits, and table 1 adds 0x8000 for alpha.
  Owned a(SHAPE_converttype(p565.get(), SHAPE_1555, 1, 0, 0));
  Owned b(SHAPE_converttype(p565.get(), SHAPE_1555, 0, 0, 0));
  EXPECT_EQ(SHAPE_getpixel(a.get(), 0, 0, 0), 0xFFFFu);
  EXPECT_EQ(SHAPE_getpixel(b.get(), 0, 0, 0), 0x7FFFu);
  // Format descriptors.
  Owned d(SHAPE_convertbpp(s.get(), 8888));
  EXPECT_EQ(d->Type(), SHAPE_8888);
}

TEST(ShapeConvert, EveryTypeRoundTripsTheAttachedChain) {
  // The opaque source matters for the exact comparison below, since a type without alpha can only
  // come back as opaque.
  Owned s(Named8888(6, 5, 0, 77));
  const int types[] = {0x7A, 0x79, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x66, 0x6A, 0x68, 0x65};
  for (int t : types) {
    Owned c(SHAPE_converttype(s.get(), t, 1, 0, 0));
    ASSERT_TRUE(c.get()) << t;
    EXPECT_EQ(c->Type(), t);
    EXPECT_STREQ(SHAPE_getname(c.get()), "tex") << t;
    Owned back(SHAPE_converttype(c.get(), SHAPE_8888, 1, 0, 0));
    ASSERT_TRUE(back.get());
    EXPECT_EQ(back->Width(), 6);
    EXPECT_STREQ(SHAPE_getname(back.get()), "tex");
    // Only these types hold at least eight bits for each colour, so only they must return the
    // pixels unchanged; the others are checked for type, name and width.
    if (t == SHAPE_8888 || t == SHAPE_888 || t == SHAPE_2101010) {
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
          ASSERT_EQ(SHAPE_getpixel(back.get(), x, y, 0), SHAPE_getpixel(s.get(), x, y, 0)) << t;
    }
  }
}

// The last two arguments are the swizzle and mip options. For both, -1 keeps what the source has
// and 0 gives the plain form; 1 asks for swizzling or for a full chain.
TEST(ShapeConvert, MipAndSwizzleOptions) {
  Owned s(Named8888(8, 8, 2, 3));
  Owned keep(SHAPE_converttype(s.get(), SHAPE_565, 1, 0, -1));
  EXPECT_EQ(keep->Mips(), 2);
  // Level 2 of an 8 x 8 image is 2 x 2, so this is the last pixel of the smallest level.
  EXPECT_EQ(SHAPE_getpixel(keep.get(), 1, 1, 2), PIXEL_pack565(SHAPE_getpixel(s.get(), 1, 1, 2)));
  Owned drop(SHAPE_converttype(s.get(), SHAPE_565, 1, 0, 0));
  EXPECT_EQ(drop->Mips(), 0);
  // One level of 8 x 8 pixels at two bytes each is 128 bytes, which proves the smaller levels are
  // gone from the data and not just from the count.
  EXPECT_EQ(SHAPE_blocksize(drop.get()), 16u + 128);

  Owned flat(Named8888(8, 4, 0, 4));
  Owned full(SHAPE_converttype(flat.get(), SHAPE_8888, 1, 0, 1));
  EXPECT_EQ(full->Mips(), 2);  // down to 2 x 1
  EXPECT_STREQ(SHAPE_getname(full.get()), "tex");

  Owned z(SHAPE_converttype(flat.get(), SHAPE_565, 1, 1, 0));
  EXPECT_TRUE(z->Swizzled());
  Owned kept(SHAPE_converttype(z.get(), SHAPE_8888, 1, -1, 0));
  EXPECT_TRUE(kept->Swizzled());
  Owned rows(SHAPE_converttype(z.get(), SHAPE_8888, 1, 0, 0));
  EXPECT_FALSE(rows->Swizzled());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // The two results store their pixels in different orders, but the same coordinates must give
      // the same colour.
      EXPECT_EQ(SHAPE_getpixel(kept.get(), x, y, 0), SHAPE_getpixel(rows.get(), x, y, 0));
      // The trip through 5:6:5 loses low bits, so both sides are packed again before comparing.
      EXPECT_EQ(PIXEL_pack565(SHAPE_getpixel(rows.get(), x, y, 0)),
                PIXEL_pack565(SHAPE_getpixel(flat.get(), x, y, 0)));
    }
  // YUV results are never swizzled.
  Owned yuv(SHAPE_converttype(flat.get(), SHAPE_YUV422, 1, 1, 0));
  EXPECT_FALSE(yuv->Swizzled());
}

TEST(ShapeConvert, PackedShapes) {
  Owned s(Named8888(16, 8, 0, 11));
  // Pack its levels: header with bit 7, the LZ stream, the name block.
  const std::vector<uint8_t> stream = LZ_pack(Raw(s.get()) + 16, 16 * 8 * 4);
  std::vector<uint8_t> buf(16);
  std::memcpy(buf.data(), s.get(), 16);
  buf[0] |= 0x80;
  buf.insert(buf.end(), stream.begin(), stream.end());
  shapetest::AppendBlock(&buf, 0, {SHAPEBLOCK_NAME, 0, 0, 0, 'p', 'k', 0});
  // The offset rounds the end of the stream up to 16 bytes. It is written through buf.data() only
  // after the last append, because growing the vector can move its storage.
  reinterpret_cast<Shape*>(buf.data())
      ->SetNext(static_cast<int32_t>((16 + stream.size() + 15) & ~size_t{15}));
  ASSERT_TRUE(SHAPE_checkchain(buf.data(), buf.size()));
  // Points into buf, so buf must neither grow nor go away while this is in use.
  const Shape* packed = reinterpret_cast<const Shape*>(buf.data());
  {
    // Already the target once unpacked: returned by the unpacking step.
    HookRecorder hooks;
    Owned u(SHAPE_converttype(packed, SHAPE_8888, 1, 0, 0));
    ASSERT_TRUE(u.get());
    EXPECT_EQ(HookRecorder::Names(), (Names{"unShp"}));
    EXPECT_EQ(std::memcmp(Raw(u.get()) + 16, Raw(s.get()) + 16, 512), 0);
    EXPECT_STREQ(SHAPE_getname(u.get()), "pk");
  }
  Owned c(SHAPE_converttype(packed, SHAPE_565, 1, 0, 0));
  EXPECT_EQ(c->Type(), SHAPE_565);
  // The half-size filter accepts a packed shape directly: 16 pixels across become 8.
  Owned h(SHAPE_halfsize(packed));
  EXPECT_EQ(h->Width(), 8);

  // A stream that unpacks short of the image is refused.
  std::vector<uint8_t> bad = buf;
  bad[16 + 4] -= 1;  // size field one short
  EXPECT_EQ(SHAPE_unpack(reinterpret_cast<const Shape*>(bad.data())), nullptr);
  EXPECT_EQ(SHAPE_converttype(reinterpret_cast<const Shape*>(bad.data()), SHAPE_565, 1, 0, 0), nullptr);
}

// Every image type, plain and packed, as source and as target: the result has
// the asked type, or the call fails with the conversion's message.
TEST(ShapeConvert, EverySourceToEveryTargetReachesItOrFails) {
  std::vector<int> types;
  for (int t = 0; t < 0x80; ++t)
    if (SHAPE_isimageblock(t)) types.push_back(t);
  std::vector<int> targets = types;
  // Loops over types and not targets, since appending to a vector while iterating over it
  // invalidates the iterators.
  for (int t : types) targets.push_back(t | SHAPE_PACKED);
  Owned argb(Named8888(32, 8, 0, 21));
  std::deque<Owned> sources;  // Owned cannot move: a deque never moves its elements
  for (int t : types) {
    FatalRecorder fatal;
    Shape* plain = SHAPE_converttype(argb.get(), t, 1, 0, 0);
    // A type that cannot be made from 8888 provides no source here, though it stays in the list of
    // targets.
    if (!plain) continue;
    sources.emplace_back(plain);
    sources.emplace_back(SHAPE_pack(plain));
  }
  int reached = 0;
  for (const Owned& source : sources) {
    for (int target : targets) {
      FatalRecorder fatal;
      // The message list is static; emptying it ties the count below to this one conversion.
      FatalRecorder::Messages().clear();
      Owned out(SHAPE_converttype(source.get(), target, 1, 0, 0));
      if (out.get()) {
        ++reached;
        EXPECT_EQ(out->Type(), target) << std::hex << source->Type() << " to " << target;
        EXPECT_TRUE(SHAPE_checkchain(out.get(), SHAPE_chainsize(out.get()))) << std::hex << target;
        EXPECT_TRUE(FatalRecorder::Messages().empty());
      } else {
        // Stops the test on a wrong count, because the next check reads element 0.
        ASSERT_EQ(FatalRecorder::Messages().size(), 1u) << std::hex << source->Type() << " to " << target;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the message varies with the types.
        EXPECT_EQ(FatalRecorder::Messages()[0].rfind("SHAPE_converttype - UNABLE TO CONVERT", 0), 0u);
      }
    }
  }
  // The targets that used to come back as other types: packed ones, DXT5,
  // alpha-only.
  for (int target : {0xFD, 0xE0, 0xFB, 0x62, 0xE2}) {
    // The loop above accepts a refusal, so these targets are asked for separately, where null is a
    // failure.
    Owned out(SHAPE_converttype(argb.get(), target, 1, 0, 0));
    ASSERT_TRUE(out.get()) << std::hex << target;
    EXPECT_EQ(out->Type(), target);
  }
  // Without this the test would pass even if every conversion were refused.
  EXPECT_GT(reached, 0);
}

TEST(ShapeConvert, PackedTargetsUnpackToTheConvertedImage) {
  Owned s(Named8888(16, 8, 0, 12));
  Owned packed(SHAPE_converttype(s.get(), SHAPE_565 | SHAPE_PACKED, 1, 0, 0));
  ASSERT_TRUE(packed.get());
  EXPECT_TRUE(packed->Packed());
  EXPECT_TRUE(SHAPE_checkchain(packed.get(), SHAPE_chainsize(packed.get())));
  EXPECT_STREQ(SHAPE_getname(packed.get()), "tex");
  Owned plain(SHAPE_converttype(s.get(), SHAPE_565, 1, 0, 0));
  Owned unpacked(SHAPE_unpack(packed.get()));
  ASSERT_TRUE(unpacked.get());
  EXPECT_EQ(unpacked->Type(), SHAPE_565);
  // Packing must not alter the image: the unpacked pixels equal those of a direct conversion, 256
  // bytes in all.
  EXPECT_EQ(std::memcmp(Raw(unpacked.get()) + 16, Raw(plain.get()) + 16, 16 * 8 * 2), 0);
}

TEST(ShapeConvert, Dxt5KeepsSmoothAlpha) {
  // An alpha ramp across each block: DXT5 follows it within a step of its
  // eight-value ramp, where DXT3's four bits would lose the low bits.
  Owned s(SHAPE_create(8, 4, 32, 0, 0, 0, 0, 0));
  // The largest alpha is 7 * 30 + 3 * 3 = 219, so it fits its byte. The left block spans 0 to 99
  // and the right block 120 to 219.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) SHAPE_setpixel(s.get(), x, y, 0, (static_cast<uint32_t>(x * 30 + y * 3) << 24) | 0x336699);
  Owned dxt5(SHAPE_converttype(s.get(), SHAPE_DXT5, 1, 0, 0));
  ASSERT_TRUE(dxt5.get());
  EXPECT_EQ(dxt5->Type(), SHAPE_DXT5);
  Owned back(SHAPE_unpack(dxt5.get()));
  ASSERT_TRUE(back.get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const int want = x * 30 + y * 3, got = static_cast<int>(SHAPE_getpixel(back.get(), x, y, 0) >> 24);
      // Seven steps over a span of 99 are about 14 apart. With ends 0 and 99, alpha 36 falls
      // between the entries 28 and 42 and is 6 away from the nearer one.
      EXPECT_NEAR(got, want, 6) << x << "," << y;
    }
  // One alpha in a block: stored exactly.
  uint32_t pixels[16];
  // Four-bit alpha widens to multiples of 17, so it could give only 119 or 136 near this value of
  // 128.
  for (uint32_t& p : pixels) p = 0x80FFFFFFu;
  uint8_t block[16];
  SHAPE_dxtencodeblock(reinterpret_cast<const uint8_t*>(pixels), block, 4, 4, 4, 5, SHAPE_dxtthresholds(100));
  uint32_t out[16] = {};
  SHAPE_decodealphablock(block, 5, out);
  for (uint32_t p : out) EXPECT_EQ(p >> 24, 0x80u);
}

TEST(ShapeConvert, ImpossibleStepsAndStandIns) {
  FatalRecorder fatal;
  FatalRecorder::Messages().clear();
  Owned s(Named8888(4, 4, 0, 1));
  EXPECT_EQ(SHAPE_converttype(s.get(), 0x30, 1, 0, 0), nullptr);
  ASSERT_EQ(FatalRecorder::Messages().size(), 1u);
  // The whole text is compared, including both types in lower-case hex and the final newline.
  EXPECT_EQ(
      FatalRecorder::Messages()[0],
      "SHAPE_converttype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type ($7d). Target shape "
      "type ($30)\n");
  // Block-compressed targets go through 8888 to the block packer.
  Owned p565(SHAPE_create(4, 4, 565, 0, 0, 0, 0, 0));
  HookRecorder hooks;
  Owned dxt(SHAPE_converttype(p565.get(), SHAPE_DXT1, 1, 0, 0));
  ASSERT_TRUE(dxt.get());
  EXPECT_EQ(dxt->Type(), SHAPE_DXT1);
  EXPECT_EQ(HookRecorder::Names(), (Names{"16to32", "dxtpacked"}));
  // Still the one message from the refused conversion above: the DXT1 route adds none.
  EXPECT_EQ(FatalRecorder::Messages().size(), 1u);
  // The 8888 shape between the two steps is the one released.
  EXPECT_EQ(HookRecorder::Released().size(), 1u);
}

TEST(ShapeHalfsize, FiltersAndLevels) {
  // 5 x 3 halves to 2 x 1 with the average of each 2 x 2 square.
  Owned s(SHAPE_create(5, 3, 32, 0, 0, 0, 0, 0));
  // The largest byte is 4 * (4 + 4 * 2) = 48, and the sums of four used below stay under 256, so
  // no byte carries into its neighbour and whole words can be compared. Column 4 and row 2 have no
  // partner and do not contribute.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SHAPE_setpixel(s.get(), x, y, 0, 0x04040404u * (x + 4 * y));
  HookRecorder hooks;
  Owned h(SHAPE_halfsize(s.get()));
  ASSERT_TRUE(h.get());
  EXPECT_EQ(HookRecorder::Names(), (Names{"halfsized"}));
  EXPECT_EQ(h->Width(), 2);
  EXPECT_EQ(h->Height(), 1);
  EXPECT_EQ(SHAPE_getpixel(h.get(), 0, 0, 0), 0x04040404u * 10 / 4);  // (0 + 1 + 4 + 5) / 4 per byte
  EXPECT_EQ(SHAPE_getpixel(h.get(), 1, 0, 0), 0x04040404u * 18 / 4);

  // With levels: the levels behind level 0, unfiltered.
  Owned m(SHAPE_create(8, 8, 565, 0, 3, 0, 0, 0));
  for (int level = 0; level <= 3; ++level) shapetest::Pattern(m.get(), level, 40 + level);
  Owned hm(SHAPE_halfsize(m.get()));
  EXPECT_EQ(hm->Mips(), 2);
  EXPECT_EQ(hm->Width(), 4);
  for (int level = 0; level <= 2; ++level)
    EXPECT_EQ(SHAPE_getpixel(hm.get(), 0, 0, level), SHAPE_getpixel(m.get(), 0, 0, level + 1));
  // Levels of 4 x 4, 2 x 2 and 1 x 1 pixels at two bytes each, stored one after another, so a
  // single compare covers the whole chain.
  EXPECT_EQ(
      std::memcmp(SHAPE_levelpixels(hm.get(), 0, 0, 0), SHAPE_levelpixels(m.get(), 0, 0, 1), 32 + 8 + 2), 0);

  // 1:5:5:5: alpha bits 1, 1, 1, 0 give 0; all 1 give 1.
  Owned a(SHAPE_create(4, 2, 1555, 0, 0, 0, 0, 0));
  // The left square is entries 0, 1, 4 and 5: blue averages (31 + 1 + 0 + 0) / 4 = 8, and the one
  // clear alpha bit clears the result's. The right square is entries 2, 3, 6 and 7.
  const uint32_t px[8] = {0x8000 | 31, 0x8000 | 1, 0x8000, 0x8000, 0x8000, 0, 0x8000, 0x8000};
  for (int i = 0; i < 8; ++i) SHAPE_setpixel(a.get(), i % 4, i / 4, 0, px[i]);
  Owned ha(SHAPE_halfsize(a.get()));
  EXPECT_EQ(SHAPE_getpixel(ha.get(), 0, 0, 0), 8u);
  EXPECT_EQ(SHAPE_getpixel(ha.get(), 1, 0, 0), 0x8000u);

  // 4-bit point sampling keeps pixel (2x, 2y); a single column stays 1 wide.
  Owned p4(SHAPE_create(1, 4, 4, 0, 0, 0, 0, 0));
  for (int y = 0; y < 4; ++y) SHAPE_setpixel(p4.get(), 0, y, 0, y + 1);
  Owned h4(SHAPE_halfsize(p4.get()));
  EXPECT_EQ(h4->Width(), 1);
  // Row 1 of the result comes from row 2 of the source, which holds 2 + 1 = 3.
  EXPECT_EQ(SHAPE_getpixel(h4.get(), 0, 1, 0), 3u);

  // Types without a filter and without levels.
  Owned yuv(SHAPE_create(4, 4, 484, 0, 0, 0, 0, 0));
  // With neither a filter for the type nor a smaller level to take over, the result is null, as it
  // is for a null shape.
  EXPECT_EQ(SHAPE_halfsize(yuv.get()), nullptr);
  EXPECT_EQ(SHAPE_halfsize(nullptr), nullptr);
}

TEST(ShapeHalfsize, SwizzledAndMipChains) {
  Owned s(Named8888(16, 8, 0, 9));
  Owned z(SHAPE_swizzled(s.get()));
  Owned hz(SHAPE_halfsize(z.get()));
  Owned hs(SHAPE_halfsize(s.get()));
  EXPECT_TRUE(hz->Swizzled());
  // Halving a swizzled shape must give the same picture as halving the row-ordered one.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(SHAPE_getpixel(hz.get(), x, y, 0), SHAPE_getpixel(hs.get(), x, y, 0));

  HookRecorder hooks;
  // Ten levels are more than the size allows, so the chain ends at 2 x 1 with three.
  Owned m(SHAPE_mipmap(s.get(), 10));
  ASSERT_TRUE(m.get());
  EXPECT_EQ(m->Mips(), 3);  // 16x8, 8x4, 4x2, 2x1
  EXPECT_STREQ(SHAPE_getname(m.get()), "tex");
  // Every half-size intermediate was released.
  EXPECT_EQ(HookRecorder::Names(), (Names{"mipped", "halfsized", "halfsized", "halfsized"}));
  EXPECT_EQ(HookRecorder::Released().size(), 3u);
  EXPECT_EQ(SHAPE_getpixel(m.get(), 3, 1, 1), SHAPE_getpixel(hs.get(), 3, 1, 0));
  Owned q(SHAPE_halfsize(hs.get()));
  // Level 2 equals halving the already halved image, so each level is filtered from the one before
  // it and not from level 0.
  EXPECT_EQ(SHAPE_getpixel(m.get(), 1, 1, 2), SHAPE_getpixel(q.get(), 1, 1, 0));
  Owned mz(SHAPE_mipmapfull(z.get()));
  EXPECT_TRUE(mz->Swizzled());
  EXPECT_EQ(mz->Mips(), 3);
  EXPECT_EQ(SHAPE_getpixel(mz.get(), 1, 0, 3), SHAPE_getpixel(m.get(), 1, 0, 3));
}

TEST(ShapeConvert, OddYuvLevelsStayInside) {
  // Levels with odd pixel counts (runs under AddressSanitizer in CI).
  for (int w : {1, 3, 5}) {
    // 4:2:2 shares colour between two neighbouring pixels, so an odd width or count leaves a pixel
    // without a partner at the end of the data.
    Owned s(Named8888(w, 3, 0, 21));
    Owned y(SHAPE_converttype(s.get(), SHAPE_YUV422, 1, 0, 1));
    ASSERT_TRUE(y.get());
    // Keeping the levels with -1 makes the way back read the small ones too, not just level 0.
    Owned back(SHAPE_converttype(y.get(), SHAPE_8888, 1, 0, -1));
    ASSERT_TRUE(back.get());
    EXPECT_EQ(back->Mips(), y->Mips());
  }
}

}  // namespace
