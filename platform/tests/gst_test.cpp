// GST texture shapes and the GST encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gst_encode.h"
#include "platform/print.h"
#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "platform/shape_gst.h"

namespace {

using NuvelShape::Shape;

// Lets unique_ptr release shapes through SHAPE_free. A null result from a refused call needs no
// care, because unique_ptr does not call the deleter for null.
struct ShapeDeleter {
  void operator()(Shape* s) const { SHAPE_free(s); }
};
using ShapePtr = std::unique_ptr<Shape, ShapeDeleter>;

// Gives the block's bytes for copying. The const is dropped, so the caller must not write through
// the result when the shape really is constant.
uint8_t* Raw(const Shape* s) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(s)); }

// The top byte is widened to unsigned before the shift, because a value of 128 or more shifted by
// 24 does not fit a signed int.
uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Collects the lines printed on the alert channel while it lives.
class AlertRecorder {
 public:
  // Redirects the console device to Capture for the object's lifetime; the destructor puts
  // PRINT_console back. The lines sit in a static because Capture has no object to write to, so
  // two recorders alive together would share and clear the same list.
  AlertRecorder() {
    Lines().clear();
    PRINT_setdevice(PRINTDEV_CONSOLE, "console", Capture);
  }
  ~AlertRecorder() { PRINT_setdevice(PRINTDEV_CONSOLE, "console", PRINT_console); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Looks for the text inside single lines, so a message split over two prints would not be found.
  bool Saw(const char* text) const {
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static void Capture(int, const char* text) { Lines().push_back(text); }
};

// A test picture: gradients, a disc, stripes and a little noise, opaque or
// with an alpha ramp.
ShapePtr Picture(int w, int h, bool alpha) {
  ShapePtr s(SHAPE_create(w, h, 32, 0, 0, 0, 0, 0));
  // The fixed seed gives the same noise for the same size on every call, so results can be
  // compared between runs. The generator relies on the wrap-around of unsigned arithmetic; its
  // bits 16 to 19 give noise from -8 to 7.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 214013 + 2531011;
      const int noise = static_cast<int>((seed >> 16) & 15) - 8;
      // Red rises from 0 at the left edge to 255 at the right one. The max keeps a picture one
      // pixel wide from dividing by zero.
      int r = x * 255 / std::max(1, w - 1);
      int g = y * 255 / std::max(1, h - 1);
      // Blue alternates between 40 and 200 in 4 x 4 squares.
      int b = ((x / 4 + y / 4) & 1) ? 200 : 40;
      const int dx = x - w / 2, dy = y - h / 2;
      // The disc has radius w / 4 around the centre: in a 64-pixel wide picture, squared distances
      // below 256 are inside.
      if (dx * dx + dy * dy < (w * w) / 16) {
        r = 250;
        g = 220;
        b = 30;
      }
      // Without the clamp, a value below 0 or above 255 would spill into the neighbouring channels
      // when the pixel is packed. Blue gets no noise and needs none.
      r = std::clamp(r + noise, 0, 255);
      g = std::clamp(g + noise, 0, 255);
      const uint32_t a = alpha ? static_cast<uint32_t>((x * 255) / std::max(1, w - 1)) : 255u;
      SHAPE_setpixel(s.get(), x, y, 0, (a << 24) | (r << 16) | (g << 8) | static_cast<uint32_t>(b));
    }
  }
  return s;
}

ShapePtr Solid(int w, int h, uint32_t colour) {
  ShapePtr s(SHAPE_create(w, h, 32, 0, 0, 0, 0, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SHAPE_setpixel(s.get(), x, y, 0, colour);
  return s;
}

// Signal-to-noise ratio in decibels over level 0, with alpha counted like a colour channel. The
// size comes from a, so b must be at least as large.
double Psnr(const Shape* a, const Shape* b) {
  double sum = 0;
  const int w = a->Width(), h = a->Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = SHAPE_getpixel(a, x, y, 0), q = SHAPE_getpixel(b, x, y, 0);
      for (int k = 0; k < 4; ++k) {
        const double d =
            static_cast<double>((p >> (8 * k)) & 255) - static_cast<double>((q >> (8 * k)) & 255);
        sum += d * d;
      }
    }
  // Equal pictures have error 0, and the formula would divide by it. 99 stands in as a finite
  // value above the limits tested here.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / (4.0 * w * h)));
}

// A copy of a shape's chain with a name block put between the image and
// its first attached block.
std::vector<uint8_t> WithName(const Shape* shape, const char* name) {
  const uint8_t* raw = Raw(shape);
  std::vector<uint8_t> bytes(raw, raw + SHAPE_chainsize(shape));
  // The block is 16 bytes: type, offset to the next block, then the name from byte 4. At most 11
  // characters are copied, so byte 15 stays 0 and ends the string.
  std::vector<uint8_t> block(16, 0);
  block[0] = SHAPEBLOCK_NAME;
  block[1] = 16;  // next block 16 bytes on
  std::strncpy(reinterpret_cast<char*>(block.data()) + 4, name, 11);
  // The image's own next offset needs no change: it now leads to the name, whose offset 16 leads
  // on to the old first block. The shape must have an attached block, since a next offset of 0
  // would put the name in front of the image.
  bytes.insert(bytes.begin() + shape->Next(), block.begin(), block.end());
  return bytes;
}

// Encodes level 0 of an ARGB shape straight through the encoder into a new
// GST shape (raster or swizzled order).
ShapePtr Encode(const Shape* argb, int type, int quality, bool swizzle, GstEncodeStats* stats = nullptr) {
  // Makes the GST shape with its palette block behind it; GST_encode then fills both. A type or
  // size that is refused comes back as null.
  ShapePtr gst(SHAPE_gstcreate(type, argb, SHAPEPAL_8888, 0));
  if (!gst) return gst;
  GST_useallocator();
  // The second value is the row pitch in bytes, 4 per pixel, so the source has to be a 32-bit
  // shape.
  const GstImage image{SHAPE_leveldata(argb), 4 * argb->Width(), argb->Width(), argb->Height(), 32, 0};
  int count = 256;
  if (!GST_encode(&image, type, SHAPE_leveldata(SHAPE_nextblock(gst.get())), &count,
                  SHAPE_leveldata(gst.get()), quality, swizzle, stats))
    return nullptr;
  // Records the order in which the encoder stored the level. The decoder goes by this flag, so a
  // wrong value would scramble the picture.
  gst->SetSwizzled(swizzle);
  return gst;
}

TEST(GstLayout, LevelOf64x64Type14) {
  // 512 block bytes (16 a row, 32 rows), no padding, 1024 index bytes.
  EXPECT_EQ(SHAPE_gstlevelsize(14, 64, 64), 1536u);
  ShapePtr src = Solid(64, 64, 0xFF102030);
  ShapePtr gst(SHAPE_gstcreate(14, src.get(), SHAPEPAL_8888, 0));
  ASSERT_TRUE(gst);
  EXPECT_EQ(gst->Type(), 14);
  EXPECT_EQ(gst->Mips(), 0);
  // The offset to the palette is the 16-byte shape header plus the level's 1536 bytes.
  EXPECT_EQ(gst->Next(), 16 + 1536);
  const Shape* palette = SHAPE_nextblock(gst.get());
  EXPECT_EQ(palette->Type(), SHAPEPAL_8888);
  EXPECT_EQ(palette->Width(), 256);
  EXPECT_EQ(palette->Height(), 1);
  EXPECT_EQ(palette->Next(), 0);
  // Header and level, then the palette's header and 256 entries of 4 bytes. With 1555 entries of 2
  // bytes the palette shrinks to 512.
  EXPECT_EQ(SHAPE_gstcreatesize(14, src.get(), SHAPEPAL_8888), 16u + 1536 + 16 + 1024);
  EXPECT_EQ(SHAPE_gstcreatesize(14, src.get(), SHAPEPAL_1555), 16u + 1536 + 16 + 512);
  EXPECT_TRUE(SHAPE_checkchain(gst.get(), SHAPE_gstcreatesize(14, src.get(), SHAPEPAL_8888)));
}

TEST(GstDecode, BlockByteAndIndexWrapAt256) {
  // 4 x 2, type 14: one block byte, 16 bytes of room, then 2 index bytes.
  ShapePtr src = Solid(4, 2, 0);
  ShapePtr gst(SHAPE_gstcreate(14, src.get(), SHAPEPAL_8888, 0));
  uint8_t* level = SHAPE_leveldata(gst.get());
  // The block byte is the first palette entry of the block's group, and a pixel's two index bits
  // are added to it. The lowest bits belong to the leftmost pixel.
  level[0] = 254;
  level[16] = 0b11100100;  // pixels 0..3: indices 0, 1, 2, 3
  level[17] = 0b00000011;  // pixel 4: index 3
  uint8_t* pal = SHAPE_leveldata(SHAPE_nextblock(gst.get()));
  // Entry i has blue value i, so the decoded colour tells which entry was chosen.
  for (int i = 0; i < 256; ++i) Put32(pal + 4 * i, 0xFF000000u | static_cast<uint32_t>(i));
  ShapePtr out(SHAPE_gstdecode(gst.get()));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Type(), SHAPE_8888);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 0, 0, 0), 0xFF0000FEu);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 1, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 2, 0, 0), 0xFF000000u);  // 254 + 2 wraps to entry 0
  EXPECT_EQ(SHAPE_getpixel(out.get(), 3, 0, 0), 0xFF000001u);  // 254 + 3 selects entry 1
  EXPECT_EQ(SHAPE_getpixel(out.get(), 0, 1, 0), 0xFF000001u);
  EXPECT_EQ(SHAPE_getpixel(out.get(), 1, 1, 0), 0xFF0000FEu);
}

TEST(GstDecode, KeepsTheAttachedChain) {
  // A source with a name and an info block: the GST shape carries them
  // behind its palette, the decoded shape carries palette, name and info.
  ShapePtr base(SHAPE_create(16, 8, 32, 0, 0, 0, 0, 64));
  std::vector<uint8_t> chained = WithName(base.get(), "kit");
  // The shape lies inside the vector, which owns it. It must not go into a ShapePtr, whose deleter
  // would free memory that did not come from SHAPE_create.
  const Shape* src = reinterpret_cast<const Shape*>(chained.data());
  ASSERT_TRUE(SHAPE_checkchain(src, chained.size()));

  ShapePtr gst(SHAPE_gstencode(src, 13, 0, 0));
  ASSERT_TRUE(gst);
  ASSERT_STREQ(SHAPE_getname(gst.get()), "kit");
  EXPECT_NE(SHAPE_findinfo(gst.get()), nullptr);
  ShapePtr out(SHAPE_gstdecode(gst.get()));
  ASSERT_TRUE(out);
  std::vector<int> types;
  // Walks the result block by block, because the order matters: the new palette comes directly
  // behind the image, and the copied blocks keep their sequence after it.
  for (const Shape* b = out.get(); b; b = SHAPE_nextblock(b)) types.push_back(b->Type());
  EXPECT_EQ(types, (std::vector<int>{SHAPE_8888, SHAPEPAL_8888, SHAPEBLOCK_NAME, SHAPEBLOCK_INFO}));
  EXPECT_STREQ(SHAPE_getname(out.get()), "kit");
}

TEST(GstCreate, TailWithAPaletteBehindItIsSizedWhole) {
  // image -> name -> palette: the copied tail holds the palette too, and
  // the allocation must hold it.
  ShapePtr p8(SHAPE_create(16, 4, 8, 32, 0, 0, 0, 0));
  std::vector<uint8_t> chained = WithName(p8.get(), "nm");
  const Shape* src = reinterpret_cast<const Shape*>(chained.data());
  ASSERT_TRUE(SHAPE_checkchain(src, chained.size()));
  const size_t gstsize = SHAPE_gstcreatesize(9, src, SHAPEPAL_8888);
  // Image 16 + 32, palette 16 + 1024, name 16, then the P8 palette.
  EXPECT_EQ(gstsize, 48u + 16 + 1024 + 16 + 16 + 1024);
  ShapePtr gst(SHAPE_gstcreate(9, src, SHAPEPAL_8888, 0));
  ASSERT_TRUE(gst);
  // The chain is checked against the computed size, so a size that left out the trailing palette
  // would fail here.
  EXPECT_TRUE(SHAPE_checkchain(gst.get(), gstsize));
  EXPECT_STREQ(SHAPE_getname(gst.get()), "nm");
}

TEST(GstSwizzle, PositionsArePermutationsOfTheLevel) {
  for (int type = 8; type <= 15; ++type) {
    int bw = 0, bh = 0, bits = 0;
    // Fills in the block's width and height for the type; the loops below use them to find block
    // corners and the number of blocks.
    GST_modegeometry(type, &bw, &bh, &bits);
    for (int w : {32, 64, 96, 128}) {
      for (int h : {8, 16, 40}) {
        std::set<int64_t> slots, blocks;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // Slots in range and as many different ones as pixels mean that no two pixels share a
            // slot and none is left over. For 32 x 8 that is 256 slots.
            const int64_t s = GST_swizzledslot(x, y, w);
            ASSERT_GE(s, 0);
            ASSERT_LT(s, int64_t{w} * h) << x << "," << y << " in " << w << "x" << h;
            slots.insert(s);
            // Blocks are tested once each, at their top left pixel. Their positions must fill 0 to
            // (w / bw) * (h / bh) - 1 in the same way.
            if (x % bw == 0 && y % bh == 0) {
              const int64_t b = GST_swizzledblock(x, y, w, bw, bh);
              ASSERT_GE(b, 0);
              ASSERT_LT(b, int64_t{w / bw} * (h / bh)) << "type " << type << " block " << x << "," << y;
              blocks.insert(b);
            }
          }
        EXPECT_EQ(slots.size(), static_cast<size_t>(w) * h) << w << "x" << h;
        EXPECT_EQ(blocks.size(), static_cast<size_t>(w / bw) * (h / bh))
            << "type " << type << " " << w << "x" << h;
      }
    }
  }
}

TEST(GstEncode, SwizzledAndLinearDecodeAlike) {
  ShapePtr opaque = Picture(64, 32, false);
  ShapePtr alpha = Picture(64, 32, true);
  for (const Shape* src : {opaque.get(), alpha.get()}) {
    for (int type = 8; type <= 15; ++type) {
      for (int quality : {0, 50, 100}) {
        SCOPED_TRACE("type " + std::to_string(type) + " quality " + std::to_string(quality));
        GstEncodeStats stats{};
        ShapePtr linear = Encode(src, type, quality, false, &stats);
        ShapePtr swizzled = Encode(src, type, quality, true);
        ASSERT_TRUE(linear && swizzled);
        // The statistic must be set for the picture with the alpha ramp and clear for the opaque
        // one.
        EXPECT_EQ(stats.alphavaries, src == alpha.get());
        ShapePtr a(SHAPE_gstdecode(linear.get()));
        ShapePtr b(SHAPE_gstdecode(swizzled.get()));
        ASSERT_TRUE(a && b);
        // Swizzling changes where bytes are stored, not which entries are chosen, so both decoded
        // pictures must agree in all 8192 bytes.
        EXPECT_EQ(0, std::memcmp(SHAPE_leveldata(a.get()), SHAPE_leveldata(b.get()), 64 * 32 * 4));
        EXPECT_GT(Psnr(src, a.get()), 25.0);
        // Palette count written back: G x clusters, within the cluster target.
        const int G = (type & 4) ? 4 : 2;
        EXPECT_GE(stats.clusters, 1);
        // The palette has 256 entries, which makes 128 groups of two or 64 groups of four.
        EXPECT_LE(stats.clusters, G == 2 ? 128 : 64);
      }
    }
  }
}

TEST(GstEncode, QualityHundredIsNeverWorseThanZero) {
  // 128 x 64 gives every cluster several blocks.
  for (bool withalpha : {false, true}) {
    ShapePtr src = Picture(128, 64, withalpha);
    for (int type = 8; type <= 15; ++type) {
      ShapePtr g0(SHAPE_gstencode(src.get(), type, 0, 0));
      ShapePtr g100(SHAPE_gstencode(src.get(), type, 100, 0));
      ASSERT_TRUE(g0 && g100);
      ShapePtr d0(SHAPE_gstdecode(g0.get())), d100(SHAPE_gstdecode(g100.get()));
      // Equal results are allowed: higher quality must not lose, but it need not gain.
      EXPECT_GE(Psnr(src.get(), d100.get()), Psnr(src.get(), d0.get())) << "type " << type;
    }
  }
}

TEST(GstEncode, IsDeterministic) {
  ShapePtr src = Picture(64, 64, true);
  for (int quality : {0, 30, 80, 100}) {
    ShapePtr a(SHAPE_gstencode(src.get(), 14, quality, 0));
    ShapePtr b(SHAPE_gstencode(src.get(), 14, quality, 0));
    ASSERT_TRUE(a && b);
    // Sizes are compared first so that memcmp stays inside both chains. It covers headers, level
    // and palette, so bytes that decoding does not use must repeat as well.
    const size_t size = SHAPE_chainsize(a.get());
    ASSERT_EQ(size, SHAPE_chainsize(b.get()));
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), size)) << quality;
  }
}

TEST(GstEncode, OneColourMakesOneGroup) {
  struct Case {
    int type;
    uint32_t colour;
    // Both visible colours use index 0. The transparent cases use the last index of the group: 3
    // with four entries, 1 with two.
    int index;  // every pixel's index
  };
  // 64 x 16 gives 64 or more blocks in every mode.
  for (const Case& c :
       {Case{14, 0xFF336699u, 0}, Case{8, 0x80C0FFEEu, 0}, Case{15, 0u, 3}, Case{11, 0u, 1}}) {
    SCOPED_TRACE(c.type);
    ShapePtr src = Solid(64, 16, c.colour);
    GstEncodeStats stats{};
    ShapePtr gst = Encode(src.get(), c.type, 0, false, &stats);
    ASSERT_TRUE(gst);
    EXPECT_EQ(stats.clusters, 1);
    const uint8_t* pal = SHAPE_leveldata(SHAPE_nextblock(gst.get()));
    EXPECT_EQ(Get32(pal), c.colour);
    // One group of one colour needs one entry; the rest of the first four must stay zero.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Get32(pal + 4 * i), 0u);
    // Takes the index bytes off the level size: 64 * 16 pixels at 2 bits are 256 bytes, at 1 bit
    // 128. What remains in front is block bytes and padding, all zero when every block uses the
    // first group.
    const size_t blocks = SHAPE_gstlevelsize(c.type, 64, 16) - 64 * 16 * ((c.type & 4) ? 2 : 1) / 8;
    const uint8_t* level = SHAPE_leveldata(gst.get());
    for (size_t i = 0; i < blocks; ++i) ASSERT_EQ(level[i], 0) << i;
    ShapePtr out(SHAPE_gstdecode(gst.get()));
    std::vector<uint8_t> indices(64 * 16);
    // GST_decode gives palette positions, block byte plus pixel index. The block bytes are 0 here,
    // so the values are the pixel indices themselves.
    ASSERT_TRUE(GST_decode(indices.data(), level, c.type, 64, 16, false));
    for (uint8_t v : indices) ASSERT_EQ(v, c.index);
    EXPECT_EQ(SHAPE_getpixel(out.get(), 63, 15, 0), c.colour);
  }
}

TEST(GstEncode, SmallImagesAtQualityZeroKeepTheirColours) {
  // 16 x 16 in type 14 has 32 blocks: fewer than the quality-0 sample
  // would take. The groups must still be made from the image's pixels.
  ShapePtr src = Picture(16, 16, false);
  for (int type : {14, 12, 15, 8}) {
    ShapePtr gst(SHAPE_gstencode(src.get(), type, 0, 0));
    ASSERT_TRUE(gst);
    ShapePtr out(SHAPE_gstdecode(gst.get()));
    ASSERT_TRUE(out);
    // The source is opaque, so each of the 256 decoded pixels must be too. Groups made from
    // anything but image pixels could bring in other alpha values.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += (SHAPE_getpixel(out.get(), x, y, 0) >> 24) == 255;
    EXPECT_EQ(opaque, 256) << type;
    EXPECT_GT(Psnr(src.get(), out.get()), 20.0) << type;
  }
}

TEST(GstEncode, PaletteCountLimitsTheClusters) {
  ShapePtr src = Picture(64, 64, true);
  GST_useallocator();
  const GstImage image{SHAPE_leveldata(src.get()), 4 * 64, 64, 64, 32, 0};
  std::vector<uint8_t> palette(1024, 0), level(SHAPE_gstlevelsize(13, 64, 64));
  GstEncodeStats stats{};
  // Without a count the encoder may use the full palette, which is 64 groups of four in type 13.
  ASSERT_TRUE(GST_encode(&image, 13, palette.data(), nullptr, level.data(), 100, false, &stats));
  EXPECT_LE(stats.clusters, 64);
  EXPECT_GT(stats.clusters, 8);
  // The count is read as a limit and written back as the number of entries used, so 40 allows 10
  // groups and the result is 4 * clusters.
  int count = 40;  // 10 groups of 4
  ASSERT_TRUE(GST_encode(&image, 13, palette.data(), &count, level.data(), 100, false, &stats));
  EXPECT_LE(stats.clusters, 10);
  EXPECT_EQ(count, 4 * stats.clusters);
  // The previous call has overwritten count, so the limit is set again. Type 9 has groups of two
  // and may make 128 of them.
  count = 256;
  ASSERT_TRUE(GST_encode(&image, 9, palette.data(), &count, level.data(), 0, false, &stats));
  EXPECT_EQ(count, 2 * stats.clusters);
  EXPECT_LE(stats.clusters, 128);
}

TEST(GstRefuse, SizesTheLayoutCannotHold) {
  AlertRecorder alerts;
  ShapePtr odd = Solid(6, 2, 0xFFFFFFFF);
  EXPECT_EQ(SHAPE_gstencode(odd.get(), 14, 0, 0), nullptr);  // 6 is no multiple of 4
  EXPECT_TRUE(alerts.Saw("SHAPE_gstencode - A 6x2 IMAGE CANNOT BE STORED IN GST TYPE 14"));
  ShapePtr tall = Solid(8, 3, 0xFFFFFFFF);
  EXPECT_EQ(SHAPE_gstencode(tall.get(), 8, 0, 0), nullptr);  // odd height
  ShapePtr fine = Solid(8, 2, 0xFFFFFFFF);
  // Type 7 lies just below the GST types 8 to 15.
  EXPECT_EQ(SHAPE_gstencode(fine.get(), 7, 0, 0), nullptr);  // no GST type

  // A swizzled level of 16 x 16 lies outside the swizzled layout: the chain
  // check refuses it, and so does the decoder.
  ShapePtr src = Picture(16, 16, false);
  ShapePtr gst(SHAPE_gstencode(src.get(), 14, 0, 0));
  ASSERT_TRUE(gst);
  // Changes the flag alone; the stored bytes remain in raster order. The refusal must therefore
  // come from the size, before the level is read as swizzled.
  gst->SetSwizzled(true);
  EXPECT_FALSE(SHAPE_checkchain(gst.get(), SHAPE_chainsize(gst.get())));
  EXPECT_EQ(SHAPE_gstdecode(gst.get()), nullptr);
  EXPECT_TRUE(alerts.Saw("SHAPE_gstdecode - GST TYPE 14 CANNOT HOLD A 16x16 SWIZZLED LEVEL"));
  std::vector<uint8_t> indices(256);
  EXPECT_FALSE(GST_decode(indices.data(), SHAPE_leveldata(gst.get()), 14, 16, 16, true));
  EXPECT_EQ(SHAPE_gstdecode(nullptr), nullptr);
}

TEST(GstConvert, ConvertTypeEncodesAndDecodes) {
  ShapePtr src = Picture(32, 16, false);
  ShapePtr gst(SHAPE_converttype(src.get(), 12, 1, 0, 0));
  ASSERT_TRUE(gst);
  EXPECT_EQ(gst->Type(), 12);
  // The way back starts from a GST source, so the conversion has to decode it before it can make
  // 565 pixels.
  ShapePtr back(SHAPE_converttype(gst.get(), SHAPE_565, 1, 0, 0));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Type(), SHAPE_565);
}

TEST(GstMipmap, LevelsAndTypesWithoutAHalfSizeStep) {
  ShapePtr wide = Solid(256, 64, 0xFF808080);
  // Ten levels are asked for, but the picture allows six: the height 64 reaches 1 after six
  // halvings, when the width is 256 / 64 = 4.
  ShapePtr mipped(SHAPE_mipmap(wide.get(), 10));
  ASSERT_TRUE(mipped);
  EXPECT_EQ(mipped->Mips(), 6);  // down to 4 x 1
  EXPECT_EQ(SHAPE_getpixel(mipped.get(), 3, 0, 6), 0xFF808080u);

  AlertRecorder alerts;
  ShapePtr gst(SHAPE_gstencode(wide.get(), 14, 0, 0));
  ASSERT_TRUE(gst);
  // A GST source is refused with null and an alert. The message gives the type in hexadecimal, so
  // 14 appears as $0e.
  EXPECT_EQ(SHAPE_mipmapfull(gst.get()), nullptr);
  EXPECT_TRUE(alerts.Saw("SHAPE_mipmap - NO HALF-SIZE STEP FOR SHAPE TYPE $0e"));
}

}  // namespace
