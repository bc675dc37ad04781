// The texture pool: building pages from shape files, sharing, mip-maps,
// freeing with compaction, lookups, font pages and the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "platform/shape_dxt.h"
#include "render/sgr/debug.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"

namespace texpooltest {

using NuvelShape::Shape;

// Packs four characters with the first in the top byte, so "ball" gives 0x62616C6C and comparing
// two codes as numbers orders them like their texts. The member order checked in the sharing test
// rests on this. The text must have at least four characters; shorter codes are padded with
// spaces, as in "red ".
uint32_t Code(const char* c) {
  return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 | static_cast<uint32_t>(c[2]) << 8 |
         static_cast<uint32_t>(c[3]);
}

// Stores v low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11. It
// writes into existing bytes and does not grow the vector, so the caller has to size it first.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a block at the next 16-byte boundary, linked from `previous`.
size_t Append(std::vector<uint8_t>* chain, size_t previous, const std::vector<uint8_t>& block) {
  // Rounds the end of the chain up to a multiple of 16: a size of 40 puts the block at 48, a size
  // of 48 leaves it at 48.
  const size_t at = (chain->size() + 15) & ~size_t{15};
  // Growing may move the vector's storage, so the addresses of the old and the new block are
  // worked out only after this. The gap left by the rounding is filled with zeros.
  chain->resize(at + block.size());
  std::memcpy(chain->data() + at, block.data(), block.size());
  // The link is the distance from the previous block, not from the start of the chain. That keeps
  // it valid when File copies the whole chain to another place.
  reinterpret_cast<Shape*>(chain->data() + previous)->SetNext(static_cast<int32_t>(at - previous));
  // The caller passes this offset as `previous` for the block that follows.
  return at;
}

// A named rectangle inside an atlas image, which SGR_getPageRect later finds by its code.
struct BarEntry {
  const char* code;
  int x, y, w, h;
};

// A shape chain: the image block of `image`, a layout text ("o" block) when
// not empty and a bar block when entries are given.
std::vector<uint8_t> Chain(const Shape* image, const std::string& layout, const std::vector<BarEntry>& bars = {}) {
  // Only the image block itself is copied; blocks linked behind the source shape stay out.
  const size_t size = SHAPE_blocksize(image);
  std::vector<uint8_t> chain(reinterpret_cast<const uint8_t*>(image), reinterpret_cast<const uint8_t*>(image) + size);
  // A link copied along with the source header would lead to something that is not in this copy,
  // so it is cleared before Append sets new ones.
  reinterpret_cast<Shape*>(chain.data())->SetNext(0);
  // Offset of the block the next one is linked from. It starts at the image block and moves to the
  // layout block if there is one, so a bar block hangs behind whichever came last.
  size_t last = 0;
  if (!layout.empty()) {
    // Eight bytes of header, then the text without a terminating NUL. A reader therefore has to go
    // by the length stored at offset 4.
    std::vector<uint8_t> o(8 + layout.size(), 0);
    o[0] = SHAPEBLOCK_OPAQUE;
    Put32(&o, 4, static_cast<uint32_t>(layout.size()));
    std::memcpy(o.data() + 8, layout.data(), layout.size());
    last = Append(&chain, last, o);
  }
  if (!bars.empty()) {
    // An entry takes 24 bytes: the code at 0, four bytes left zero, then x, y, w and h at 8, 12,
    // 16 and 20. Two entries make a block of 8 + 48 = 56 bytes.
    std::vector<uint8_t> b(8 + 24 * bars.size(), 0);
    b[0] = SHAPEBLOCK_BAR;
    // The count word holds three per entry, not one, so a block with one entry stores 3.
    Put32(&b, 4, static_cast<uint32_t>(3 * bars.size()));
    for (size_t i = 0; i < bars.size(); ++i) {
      const size_t at = 8 + 24 * i;
      Put32(&b, at, Code(bars[i].code));
      Put32(&b, at + 8, static_cast<uint32_t>(bars[i].x));
      Put32(&b, at + 12, static_cast<uint32_t>(bars[i].y));
      Put32(&b, at + 16, static_cast<uint32_t>(bars[i].w));
      Put32(&b, at + 20, static_cast<uint32_t>(bars[i].h));
    }
    Append(&chain, last, b);
  }
  return chain;
}

// A shape of `format` filled with `value` (raw pixels), at position (x, y).
std::vector<uint8_t> Solid(int format, int w, int h, uint32_t value, const std::string& layout, int x = 0,
                           int y = 0) {
  // The shape is only a scratch copy: Chain copies its bytes, which is why it can be freed before
  // returning.
  Shape* s = SHAPE_create(w, h, format, 0, 0, 0, 0, 0);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) SHAPE_setpixel(s, i, j, 0, value);
  // The position goes into two 12-bit fields, x in bits 0 to 11 and y in bits 16 to 27, while the
  // top four bits of each half are kept. A negative value is cut to its low 12 bits, so x = -4 is
  // stored as 0xFFC. This has to happen before Chain copies the header.
  s->SetFlags((s->Flags() & 0xF000F000u) | (static_cast<uint32_t>(x) & 0xFFF) |
              (static_cast<uint32_t>(y) & 0xFFF) << 16);
  std::vector<uint8_t> chain = Chain(s, layout);
  SHAPE_free(s);
  return chain;
}

// One directory entry to be. Exactly four bytes of the name are copied, so it needs at least four
// characters, and the memory it points to must live until File has run.
struct Named {
  const char* name;
  std::vector<uint8_t> chain;
};

// Lays out a shape file: a 16-byte header with the magic, the total size at 4 and the shape count
// at 8, then eight bytes of name and offset per shape, then the chains. With one shape the
// directory ends at 24 and the chain starts at 32; with two it ends at 32 and the first chain
// starts right there.
std::vector<uint8_t> File(const std::vector<Named>& shapes) {
  std::vector<uint8_t> f(16 + 8 * shapes.size(), 0);
  std::memcpy(f.data(), "SHPI", 4);
  Put32(&f, 8, static_cast<uint32_t>(shapes.size()));
  for (size_t i = 0; i < shapes.size(); ++i) {
    // Offsets count from the start of the file, and each chain starts on a multiple of 16 within
    // it.
    const size_t at = (f.size() + 15) & ~size_t{15};
    f.resize(at + shapes[i].chain.size());
    std::memcpy(f.data() + at, shapes[i].chain.data(), shapes[i].chain.size());
    std::memcpy(f.data() + 16 + 8 * i, shapes[i].name, 4);
    Put32(&f, 16 + 8 * i + 4, static_cast<uint32_t>(at));
  }
  // Written last because the size is known only once the final chain has been added.
  Put32(&f, 4, static_cast<uint32_t>(f.size()));
  return f;
}

// Copies the lines into strings of its own, so what a test holds does not change when more is
// logged. Tests that index the result directly rely on at least one line being there.
std::vector<std::string> Log() {
  std::vector<std::string> lines;
  for (int i = 0; i < SGR_getLogLineCount(); ++i) lines.push_back(SGR_getLogLine(i));
  return lines;
}

bool Logged(const std::string& text) {
  for (const std::string& line : Log())
    if (line == text) return true;
  return false;
}

// The hooks take no argument through which a test could pass its own counters, so these are
// globals; SetUp puts them back to zero.
int g_unbinds = 0, g_rebinds = 0;
void CountUnbind() { ++g_unbinds; }
void CountRebind() { ++g_rebinds; }

// Gives a test an empty pool and default settings, and frees the pool afterwards. A failed
// assertion in SetUp skips the test body, but TearDown still runs.
class TexturePool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    ASSERT_TRUE(SGR_createTexturePool(0));
    // These settings outlive a test, and some tests change them, so each test starts by putting
    // them back.
    SGR_setTextureConversions(0, 0);
    SGR_setHalfSizeTextures(0);
    SGR_clearLog();
    g_unbinds = g_rebinds = 0;
  }
  void TearDown() override {
    // Runs after each test, including those that did not add the hooks, so removing hooks that are
    // not registered has to be harmless.
    SGR_removeTextureBindHooks(CountUnbind, CountRebind);
    SGR_freeTexturePool();
    SGR_setTextureConversions(0, 0);
  }
  // Hands over pointers into the callers' vectors, not copies. A mode 2 page keeps using the shape
  // inside the file, so the vectors must stay alive and unresized as long as such a set is used.
  // The order of `files` gives the file numbers that appear in log lines.
  SGRPageSet* Set(const char* name, const std::vector<std::vector<uint8_t>*>& files) {
    std::vector<SGRPageFile> list;
    for (auto* f : files) list.push_back({f->data(), f->size()});
    return SGR_createPageSet(name, nullptr, static_cast<int>(list.size()), list.data());
  }
  const SGRTexturePool& Pool() { return *SGR_getTexturePool(); }
};

// A page is shared when code, mode, members and their words agree, even if the sets were built
// from different buffers. Changing one word from 0x10 to 0x11 is enough to part them, although the
// pixels are the same.
TEST_F(TexturePool, TwoSetsWithTheSameMembersShareOnePage) {
  std::vector<uint8_t> a = File({{"ball", Solid(32, 8, 8, 0xFF112233, "TXLY,atls,0,0,16,16,0x10,0", 0, 0)},
                                 {"shoe", Solid(32, 8, 8, 0xFF445566, "TXLY,atls,0,0,16,16,0x20,0", 8, 0)}});
  // The same bytes at another address, so sharing cannot come from comparing pointers.
  std::vector<uint8_t> b = a;
  // The same members with another word make a page of their own.
  std::vector<uint8_t> c = File({{"ball", Solid(32, 8, 8, 0xFF112233, "TXLY,atls,0,0,16,16,0x11,0", 0, 0)},
                                 {"shoe", Solid(32, 8, 8, 0xFF445566, "TXLY,atls,0,0,16,16,0x20,0", 8, 0)}});
  SGRPageSet* one = Set("one", {&a});
  SGRPageSet* two = Set("two", {&b});
  SGRPageSet* three = Set("thr", {&c});
  ASSERT_EQ(one->count, 1);
  ASSERT_EQ(two->count, 1);
  EXPECT_EQ(one->pages[0], two->pages[0]);
  EXPECT_EQ(one->pages[0]->references, 2);
  EXPECT_NE(three->pages[0], one->pages[0]);
  // Two records for three sets: one shared by "one" and "two", one for "thr".
  EXPECT_EQ(SGR_getTextureRecordCount(), 2);
  // Members sorted by code, highest first.
  const SGRTextureRecord* page = one->pages[0];
  ASSERT_EQ(page->memberCount, 2);
  // The file lists "ball" first, but 's' is above 'b', so "shoe" has the higher code and comes
  // first in the page.
  EXPECT_EQ(page->members[0].code, Code("shoe"));
  EXPECT_EQ(page->members[0].word, 0x20u);
  EXPECT_EQ(page->members[1].code, Code("ball"));
  EXPECT_STREQ(one->name, "one");
}

// With word 0 the layout text says nothing about the content, so matching texts are not enough.
// Two sets made from the same buffer share the page; a second file that differs only in its pixels
// gets a page of its own.
TEST_F(TexturePool, WordZeroMembersShareOnlyTheSameImage) {
  std::vector<uint8_t> a = File({{"ball", Solid(32, 4, 4, 0xFF000000, "TXLY,pg01,1,0,4,4,0,0")}});
  std::vector<uint8_t> b = File({{"ball", Solid(32, 4, 4, 0xFFFFFFFF, "TXLY,pg01,1,0,4,4,0,0")}});
  SGRPageSet* one = Set("one", {&a});
  SGRPageSet* again = Set("two", {&a});
  SGRPageSet* other = Set("thr", {&b});
  EXPECT_EQ(one->pages[0], again->pages[0]);
  EXPECT_NE(one->pages[0], other->pages[0]);
}

TEST_F(TexturePool, ComposedMembersLandAtTheirPositionsWithMipMaps) {
  // Three members on a 64 x 32 page, one at a negative x (clipped).
  std::vector<uint8_t> f = File({{"red ", Solid(32, 16, 8, 0xFFFF0000, "TXLY,comp,0,1,64,32,1,0", 4, 2)},
                                 {"grn ", Solid(32, 8, 8, 0xFF00FF00, "TXLY,comp,0,1,64,32,2,0", 40, 20)},
                                 {"blu ", Solid(32, 8, 4, 0xFF0000FF, "TXLY,comp,0,1,64,32,3,0", -4, 28)},
                                 {"othr", Solid(32, 8, 8, 0xFFFFFFFF, "TXLY,else,1,0,8,8,0,0")}});
  SGRPageSet* set = Set("cmp", {&f});
  // Three shapes name "comp" and one names "else", which makes two pages.
  ASSERT_EQ(set->count, 2);
  const SGRTextureRecord* page = SGRTEX_getTexture(set, Code("comp"));
  ASSERT_NE(page, nullptr);
  const Shape* img = page->image;
  EXPECT_TRUE(page->owned);
  EXPECT_EQ(img->Type(), SHAPE_8888);
  EXPECT_EQ(img->Width(), 64);
  EXPECT_EQ(img->Height(), 32);
  // The shorter side decides: 32 can be halved five times before it reaches 1.
  EXPECT_EQ(img->Mips(), 5);
  // The image header takes 16 bytes, so a shape starting 112 bytes past a multiple of 128 has its
  // pixels exactly on the next multiple.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(img) % 128, 112u) << "pixel data on 128 bytes";
  struct Probe {
    int x, y;
    uint32_t pixel;
  };
  // The probes sit on the last texel inside a member and the first one outside. Red covers x 4 to
  // 19 and y 2 to 9, so (19, 9) is red and (20, 2) clear. Blue is 8 wide at x -4, so only x 0 to 3
  // remain on the page.
  const Probe probes[] = {{4, 2, 0xFFFF0000},  {19, 9, 0xFFFF0000}, {20, 2, 0},  {3, 2, 0},
                          {40, 20, 0xFF00FF00}, {47, 27, 0xFF00FF00}, {48, 27, 0}, {0, 28, 0xFF0000FF},
                          {3, 31, 0xFF0000FF}, {4, 31, 0},          {63, 0, 0}};
  for (const Probe& p : probes)
    EXPECT_EQ(SHAPE_getpixel(img, p.x, p.y, 0), p.pixel) << p.x << "," << p.y;
  // Level 1 from 2 x 2 blocks: inside the red member, red.
  EXPECT_EQ(SHAPE_getpixel(img, 4, 2, 1), 0xFFFF0000u);
  // Texel (20, 10) of level 1 averages x 40 to 41 and y 20 to 21 of level 0, the top-left corner
  // of the green member.
  EXPECT_EQ(SHAPE_getpixel(img, 20, 10, 1), 0xFF00FF00u);
}

// Members hanging over the left and the right edge keep each texel's place
// (16- and 32-bit pages).
TEST_F(TexturePool, ClippedMembersKeepTheirTexelsInPlace) {
  for (int format : {16, 32}) {
    // Gives each texel a value that tells its row and column, 0x10 to 0x17 in row 0 and 0x110 to
    // 0x117 in row 1. None is 0, so a texel can't be mistaken for clear page, and all of them fit
    // in 16 bits.
    auto gradient = [&](const std::string& layout, int x) {
      Shape* s = SHAPE_create(8, 2, format, 0, 0, 0, 0, 0);
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 8; ++i) SHAPE_setpixel(s, i, j, 0, static_cast<uint32_t>(0x100 * j + 0x10 + i));
      // Sets x only; the mask clears the y field, so the member lies at row 0.
      s->SetFlags((s->Flags() & 0xF000F000u) | (static_cast<uint32_t>(x) & 0xFFF));
      std::vector<uint8_t> chain = Chain(s, layout);
      SHAPE_free(s);
      return chain;
    };
    std::vector<uint8_t> f = File({{"left", gradient("TXLY,edge,0,0,12,2,1,0", -3)},
                                   {"rght", gradient("TXLY,edge,0,0,12,2,2,0", 7)}});
    SGRPageSet* set = Set("edg", {&f});
    const SGRTextureRecord* page = SGRTEX_getTexture(set, Code("edge"));
    ASSERT_NE(page, nullptr);
    for (int j = 0; j < 2; ++j) {
      for (int x = 0; x < 12; ++x) {
        // "left" covers x 0..4 with its texels 3..7, "rght" x 7..11 with
        // its texels 0..4; x 5 and 6 stay clear.
        const uint32_t want = x >= 7 ? 0x100 * j + 0x10 + (x - 7) : x <= 4 ? 0x100 * j + 0x10 + (x + 3) : 0;
        EXPECT_EQ(SHAPE_getpixel(page->image, x, j, 0), want) << format << " bits, " << x << "," << j;
      }
    }
    // The next round uses the same code, members and words, so without this it could be given the
    // 16-bit page instead of building a 32-bit one.
    SGR_freeAllPages();
  }
}

TEST_F(TexturePool, MipCountsAndEmptyPageTypes) {
  struct Case {
    int w, h, mips, levels;
  };
  // The level count is how often the shorter side can be halved, rounding down, before it reaches
  // 1: 100 goes 50, 25, 12, 6, 3, 1 and gives 6, whatever the 300 beside it. A 1 x 1 page has no
  // smaller level, and a zero flag gives none at any size.
  const Case counts[] = {{64, 32, 1, 5}, {64, 32, 0, 0}, {1, 1, 1, 0}, {100, 300, 1, 6}, {2, 512, 1, 1}};
  for (const Case& c : counts) EXPECT_EQ(SGR_pageMipCount(c.w, c.h, c.mips), c.levels) << c.w << "x" << c.h;

  struct Type {
    int type;
    int bits;  // storage bits per pixel of the levels
    bool palette;
  };
  // The entry with 0x80 added checks that the extra bit is kept in the page's type and does not
  // keep the type from being recognised.
  const Type types[] = {{126, 16, false}, {120, 16, false}, {109, 16, false}, {0x80 | 126, 16, false},
                        {100, 8, false},  {123, 8, true},   {121, 4, true},   {125, 32, false}};
  for (const Type& t : types) {
    uint32_t bytes = 0;
    Shape* s = SGR_makeEmptyPage(16, 8, t.type, 1, &bytes);
    ASSERT_NE(s, nullptr) << t.type;
    EXPECT_EQ(s->Type(), t.type);
    EXPECT_EQ(s->Mips(), 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 128, 112u);
    // Sizes in whole units of 128 bytes let a page slide down by a freed page's bytes without
    // losing its alignment.
    EXPECT_EQ(bytes % 128, 0u);
    // A lower bound only: the header and level 0, which for 16 bits is 16 + 256 = 272 bytes.
    // Smaller levels, a palette and the rounding come on top.
    EXPECT_GE(bytes, 16 + 16 * 8 * t.bits / 8);
    EXPECT_EQ(SHAPE_findpalette(s) != nullptr, t.palette) << t.type;
  }
  // An unknown type gives null, and the log shows it in decimal: 0x66 is 102. The byte count may
  // be left out by passing null.
  EXPECT_EQ(SGR_makeEmptyPage(16, 8, 0x66, 0, nullptr), nullptr);
  EXPECT_EQ(Log()[0], "error: unknown shape type '102'");
}

TEST_F(TexturePool, AveragingRulesOnKnownBlocks) {
  struct Case {
    const char* what;
    int type;
    uint32_t px[4];  // (0,0) (1,0) (0,1) (1,1)
    uint32_t expected;
  };
  // Each channel is summed over the four texels and divided by 4, rounding down: 5-6-5 red is (31
  // + 31) / 4 = 15, and the 8-bit case is 101 / 4 = 25. The single alpha bit is not averaged but
  // survives only if all four texels have it. Type 123 holds palette indices, whose mean would
  // name an unrelated colour, so the top-left one is taken.
  const Case cases[] = {
      {"1-5-5-5: channels, alpha only when all four", 126, {0x801F, 0x8000, 0x83E0, 0x0000}, 0x0007 | 0x00E0},
      {"1-5-5-5: four alpha bits keep it", 126, {0xFC00, 0xFC00, 0x8000, 0x8000}, 0xBC00},
      {"5-6-5", 120, {0xF800, 0x07E0, 0x001F, 0xFFFF}, (15u << 11) | (31u << 5) | 15u},
      {"4-4-4-4", 109, {0xF000, 0x0F00, 0x00F0, 0x000F}, 0x3333},
      {"8-8-8-8", 125, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, 0x3F3F3F3F},
      {"8-bit", 100, {10, 20, 30, 41}, 25},
      {"4-bit pairs", 121, {1, 2, 3, 15}, 5},
      {"paletted keeps the top-left", 123, {7, 200, 200, 200}, 7},
  };
  for (const Case& c : cases) {
    SGR_clearLog();
    // A 2 x 2 page has exactly one smaller level of one texel, so the result can be read as a
    // single value.
    Shape* s = SGR_makeEmptyPage(2, 2, c.type, 1, nullptr);
    ASSERT_NE(s, nullptr) << c.what;
    SHAPE_setpixel(s, 0, 0, 0, c.px[0]);
    SHAPE_setpixel(s, 1, 0, 0, c.px[1]);
    SHAPE_setpixel(s, 0, 1, 0, c.px[2]);
    SHAPE_setpixel(s, 1, 1, 0, c.px[3]);
    SGR_buildMipMaps(s);
    EXPECT_EQ(SHAPE_getpixel(s, 0, 0, 1), c.expected) << c.what;
    // Compares in both directions: type 123 must log this one line, and the other types must not.
    // The count is tested first so that an empty log is not indexed.
    EXPECT_EQ(SGR_getLogLineCount() == 1 &&
                  Log()[0] == "warning: mipmapping paletted shape, results probably wont be very good",
              c.type == 123)
        << c.what;
  }
}

TEST_F(TexturePool, MissingCodeIsLoggedAndGivesNull) {
  std::vector<uint8_t> f = File({{"ball", Solid(32, 4, 4, 1, "TXLY,pg01,1,0,4,4,0,0")}});
  SGRPageSet* set = Set("set", {&f});
  // A lookup that succeeds logs nothing, so the line checked below comes from the failing one.
  EXPECT_NE(SGRTEX_getTexture(set, Code("pg01")), nullptr);
  EXPECT_EQ(SGRTEX_getTexture(set, Code("kit2")), nullptr);
  EXPECT_EQ(Log()[0], "couldn't SGRTEX_getTexture on 'kit2'");
}

TEST_F(TexturePool, FreeingTheTopPageMovesNothingAndALowerPageCompacts) {
  ASSERT_TRUE(SGR_addTextureBindHooks(CountUnbind, CountRebind));
  std::vector<uint8_t> f = File({{"aaaa", Solid(32, 16, 16, 0xFF0000AA, "TXLY,pg_a,1,0,16,16,0,0")},
                                 {"bbbb", Solid(32, 8, 8, 0xFF0000BB, "TXLY,pg_b,1,0,8,8,0,0")},
                                 {"cccc", Solid(16, 4, 4, 0x1234, "TXLY,pg_c,1,0,4,4,0,0")}});
  SGRPageSet* set = Set("set", {&f});
  ASSERT_EQ(set->count, 3);
  SGRTextureRecord* a = set->pages[0];
  SGRTextureRecord* b = set->pages[1];
  SGRTextureRecord* c = set->pages[2];
  // Pages lie in the pool in the order they were made. The rest of the test needs a at the bottom
  // and c on top.
  ASSERT_LT(reinterpret_cast<uint8_t*>(a->image), reinterpret_cast<uint8_t*>(b->image));
  ASSERT_LT(reinterpret_cast<uint8_t*>(b->image), reinterpret_cast<uint8_t*>(c->image));

  // Top page: the pool shrinks by its bytes, nothing moves, nothing rebinds.
  const Shape* bImage = b->image;
  // The numbers are saved before freeing, since a freed page's record can't be relied on to keep
  // them.
  const int32_t used = Pool().used;
  const uint32_t cBytes = c->poolBytes;
  SGR_freePage(c);
  EXPECT_EQ(Pool().used, used - static_cast<int32_t>(cBytes));
  EXPECT_EQ(b->image, bImage);
  EXPECT_EQ(g_unbinds + g_rebinds, 0);
  // Freeing a page also takes it out of the set that held it.
  EXPECT_EQ(set->count, 2);

  // Lower page: b moves down by a's bytes, keeps its pixels and alignment.
  const uint8_t* aImage = reinterpret_cast<uint8_t*>(a->image);
  const uint32_t aBytes = a->poolBytes;
  SGR_freePage(a);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->image), reinterpret_cast<const uint8_t*>(bImage) - aBytes);
  // a was the lowest page, so b ends exactly where a's image was.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->image), aImage);
  EXPECT_EQ(b->image->Width(), 8);
  EXPECT_EQ(SHAPE_getpixel(b->image, 7, 7, 0), 0xFF0000BBu);
  EXPECT_EQ(Pool().used, used - static_cast<int32_t>(cBytes + aBytes));
  // One unbind and one rebind for the one compaction. The move changes image addresses, so
  // textures made from the old ones have to be let go and made again.
  EXPECT_EQ(g_unbinds, 1);
  EXPECT_EQ(g_rebinds, 1);
  EXPECT_EQ(SGR_getTextureRecordCount(), 1);
  // The record stays the same while its image pointer changes. Code that holds on to a page must
  // therefore keep the record and read the image from it each time.
  EXPECT_EQ(SGRTEX_getTexture(set, Code("pg_b")), b);
}

TEST_F(TexturePool, ModesOneAndTwo) {
  Shape* atlas = SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0);
  std::vector<uint8_t> f = File({{"atls", Chain(atlas, "TXLY,one ,1,0,8,8,0,0", {{"ball", 1, 2, 3, 4}})},
                                 {"dirt", Solid(32, 4, 4, 9, "TXLY,two ,2,0,4,4,0,0")}});
  SHAPE_free(atlas);
  SGRPageSet* set = Set("set", {&f});
  SGRTextureRecord* one = SGRTEX_getTexture(set, Code("one "));
  SGRTextureRecord* two = SGRTEX_getTexture(set, Code("two "));
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(one->owned);
  EXPECT_FALSE(two->owned);
  // Mode 2 uses the shape inside the file directly, here entry 1 of the directory, and the page
  // does not own it. Mode 1 gives a page that owns its image.
  EXPECT_EQ(two->image, SHAPEFILE_getshape(reinterpret_cast<const NuvelShape::ShapeFile*>(f.data()), 1));
  int x = 0, y = 0, w = 0, h = 0;
  // The rectangle comes from the bar block Chain added behind the layout text. A code it lacks
  // gives false and a log line.
  EXPECT_TRUE(SGR_getPageRect(one, Code("ball"), &x, &y, &w, &h));
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({1, 2, 3, 4}));
  EXPECT_FALSE(SGR_getPageRect(one, Code("shoe"), &x, &y, &w, &h));
  EXPECT_EQ(Log()[0], "warning: couldn't find shape 'shoe' in texture 'one '");
  // This page has no bar block, so the call gives false, and null output pointers are accepted.
  EXPECT_FALSE(SGR_getPageRect(two, Code("ball"), nullptr, nullptr, nullptr, nullptr));
  int pw = 0, ph = 0;
  SGR_getPageSize(one, &pw, &ph);
  // Folds both sides into one comparison: 8 * 100 + 8 = 808.
  EXPECT_EQ(pw * 100 + ph, 808);
}

TEST_F(TexturePool, CardFallbacksUnpackAndConvert) {
  Shape* argb = SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) SHAPE_setpixel(argb, x, y, 0, 0xFF00FF00);
  Shape* dxt = SHAPE_dxtpack(argb, 1, 100);
  ASSERT_NE(dxt, nullptr);
  std::vector<uint8_t> f = File({{"pakd", Chain(dxt, "TXLY,pakd,2,0,8,8,0,0")},
                                 {"argb", Chain(argb, "TXLY,argb,2,0,8,8,0,0")}});
  SHAPE_free(dxt);
  SHAPE_free(argb);
  struct Case {
    int unpack, convert;
    int pakd, argb;  // page image types
  };
  // The two settings work apart from each other: unpacking turns DXT1 into 1-5-5-5 and leaves
  // 32-bit shapes alone, converting turns 32-bit shapes into 4-4-4-4 and leaves DXT1 alone.
  const Case cases[] = {{0, 0, SHAPE_DXT1, SHAPE_8888}, {1, 0, SHAPE_1555, SHAPE_8888}, {0, 1, SHAPE_DXT1, SHAPE_4444}};
  for (const Case& c : cases) {
    // Starts from an empty table, so that a page built under the previous settings is not shared
    // again.
    SGR_freeAllPages();
    SGR_setTextureConversions(c.unpack, c.convert);
    SGRPageSet* set = Set("set", {&f});
    const SGRTextureRecord* p = SGRTEX_getTexture(set, Code("pakd"));
    const SGRTextureRecord* a = SGRTEX_getTexture(set, Code("argb"));
    ASSERT_TRUE(p && a);
    EXPECT_EQ(p->image->Type(), c.pakd) << c.unpack << c.convert;
    EXPECT_EQ(a->image->Type(), c.argb) << c.unpack << c.convert;
    // In 1-5-5-5 the mask 0x83E0 covers the alpha bit and the five green bits, so this asks for
    // opaque full green and leaves red and blue unchecked.
    if (c.unpack) EXPECT_EQ(SHAPE_getpixel(p->image, 3, 3, 0) & 0x83E0, 0x83E0u);
    // A second set finds the cached conversion and shares the page.
    SGRPageSet* again = Set("two", {&f});
    EXPECT_EQ(SGRTEX_getTexture(again, Code("argb")), a);
  }
}

TEST_F(TexturePool, HalfSizeHalvesSharableShapesWithMipMaps) {
  Shape* s = SHAPE_create(16, 16, 32, 0, 2, 0, 0, 0);
  // Both entries hold the same shape, so the different widths can come only from the layout mode:
  // the mode 1 page is halved to 8, the mode 2 page stays at 16.
  std::vector<uint8_t> f =
      File({{"half", Chain(s, "TXLY,half,1,1,16,16,0,0")}, {"keep", Chain(s, "TXLY,keep,2,1,16,16,0,0")}});
  SHAPE_free(s);
  // Has to be set before the set is built, because the halving happens while pages are made.
  SGR_setHalfSizeTextures(1);
  SGRPageSet* set = Set("set", {&f});
  EXPECT_EQ(SGRTEX_getTexture(set, Code("half"))->image->Width(), 8);
  EXPECT_EQ(SGRTEX_getTexture(set, Code("keep"))->image->Width(), 16);
  SGR_setHalfSizeTextures(0);
}

TEST_F(TexturePool, LimitsAreRefusedWithOneLine) {
  // 33 members of one page: the 33rd is left out.
  std::vector<Named> many;
  // Named keeps only a pointer, so the names need storage that stays in place. Five bytes hold
  // four characters and the NUL that snprintf adds.
  static char names[40][5];
  for (int i = 0; i < 33; ++i) {
    std::snprintf(names[i], 5, "m%03d", i);
    many.push_back({names[i], Solid(32, 2, 2, 1, "TXLY,many,0,0,8,8," + std::to_string(i + 1) + ",0")});
  }
  std::vector<uint8_t> f = File(many);
  SGRPageSet* set = Set("set", {&f});
  ASSERT_EQ(set->count, 1);
  // Numbering starts at 0, so the 32 members kept are m000 to m031 and the refused 33rd is 'm032'.
  EXPECT_EQ(set->pages[0]->memberCount, 32);
  EXPECT_EQ(Log()[0], "SGR: page 'many' has more than 32 members, 'm032' left out");

  // 65 pages in one set: the 65th is refused and its record goes again.
  SGR_freeAllPages();
  std::vector<Named> pages;
  static char codes[70][5];
  for (int i = 0; i < 65; ++i) {
    std::snprintf(codes[i], 5, "p%03d", i);
    pages.push_back({codes[i], Solid(32, 2, 2, 1, std::string("TXLY,") + codes[i] + ",1,0,2,2,0,0")});
  }
  std::vector<uint8_t> g = File(pages);
  set = Set("big", {&g});
  EXPECT_EQ(set->count, 64);
  // Had the refused page kept its record, this would be 65.
  EXPECT_EQ(SGR_getTextureRecordCount(), 64);
  EXPECT_EQ(Log()[0], "SGR: page set 'big' is full, page 'p064' left out");

  // The 257th record.
  SGR_freeAllPages();
  // Asking for a record does not look for an existing one: the same code each time still fills the
  // table.
  for (int i = 0; i < SGR_MAXTEXTURERECORDS; ++i) ASSERT_NE(SGR_newTextureRecord(Code("face"), nullptr), nullptr);
  SGR_clearLog();
  EXPECT_EQ(SGR_newTextureRecord(Code("face"), nullptr), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>({"SGR: all 256 texture records in use, page 'face' refused"}));

  // A page larger than the pool gets the default shape.
  SGR_freeAllPages();
  // The shape is only 2 x 2; the layout asks for 1024 x 1024. At four bytes a pixel that is 4 MiB,
  // while the pool has 0x100000 bytes, 1 MiB.
  std::vector<uint8_t> h = File({{"huge", Solid(32, 2, 2, 1, "TXLY,huge,0,0,1024,1024,0,0")}});
  SGR_clearLog();
  set = Set("hug", {&h});
  ASSERT_EQ(set->count, 1);
  // The page still exists and has an image to show, so a lookup does not come back empty. It is
  // marked as not owned because the default shape does not lie in the pool.
  EXPECT_EQ(set->pages[0]->image, VORN::DefaultShape());
  EXPECT_FALSE(set->pages[0]->owned);
  EXPECT_EQ(Log(), std::vector<std::string>({"SGR: no room in the texture pool for page 'huge'"}));
}

TEST_F(TexturePool, RecordsAndPoolMemory) {
  // Only its address matters: the record hands back the source pointer it was given.
  int tag = 0;
  SGRTextureRecord* r = SGR_newTextureRecord(Code("face"), &tag);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->code, Code("face"));
  EXPECT_EQ(r->source, &tag);
  EXPECT_EQ(r->references, 1);
  EXPECT_TRUE(r->owned && r->inUse);
  // A new record has no image until someone fills it in.
  EXPECT_EQ(r->image, nullptr);

  struct Case {
    size_t size;
    int alignment, offset;
  };
  // The alignment applies to the address `offset` bytes into the block, not to its start. With
  // {100, 128, 16} the block starts 112 past a multiple of 128, which puts what follows a 16-byte
  // header on 128.
  const Case cases[] = {{3, 1, 0}, {100, 128, 16}, {5, 64, 0}, {7, 32, 4}};
  for (const Case& c : cases) {
    auto* p = static_cast<uint8_t*>(SGR_allocTextureMemory(c.size, c.alignment, c.offset));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p + c.offset) % c.alignment, 0u);
    // The size is not rounded up, so after the 3-byte block the next one has to skip bytes to
    // reach its alignment.
    EXPECT_EQ(Pool().next, p + c.size);
  }
  // This is the pool's whole size, and the blocks above already took part of it, so it can't fit.
  EXPECT_EQ(SGR_allocTextureMemory(0x100000, 1, 0), nullptr);
  EXPECT_EQ(Pool().size, 0x100000);
}

TEST_F(TexturePool, FontPagesHaveTheirPalettes) {
  std::vector<uint8_t> f = File({{"ball", Solid(32, 4, 4, 1, "TXLY,pg01,1,0,4,4,0,0")}});
  SGRPageSet* set = Set("set", {&f});
  SGRTextureRecord* font = SGR_createFontPage(set, 32, 16, 0x00123456, SHAPE_P8, 0, nullptr);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(SGRTEX_getTexture(set, Code("font")), font);
  EXPECT_EQ(font->image->Type(), SHAPE_P8);
  uint32_t palette[256];
  // The result is read through the returned pointer rather than from the buffer passed in.
  const uint32_t* p = SHAPE_getpalette(font->image, palette);
  ASSERT_NE(p, nullptr);
  const int indices[] = {0, 1, 2, 77, 254, 255};
  // An entry has the page's colour and its own index as alpha, with the lowest bit cleared: 77
  // gives 0x4C123456, 255 gives alpha 0xFE, and 0 and 1 are both fully transparent.
  for (int i : indices) EXPECT_EQ(p[i], static_cast<uint32_t>(i & ~1) << 24 | 0x123456u) << i;
  SGRTextureRecord* font16 = SGR_createFontPage16(set, 16, 16, 0xFFFFFFFF, 1, nullptr);
  ASSERT_NE(font16, nullptr);
  EXPECT_EQ(font16->image->Type(), SHAPE_4444);
  // 16 x 16 with mip-maps asked for gives 8, 4, 2 and 1, so four levels.
  EXPECT_EQ(font16->image->Mips(), 4);
  // The page from the file and the two font pages, each of which was appended to the set.
  EXPECT_EQ(set->count, 3);
}

TEST_F(TexturePool, FreeAllPagesEmptiesTheTableAndThePool) {
  std::vector<uint8_t> f = File({{"ball", Solid(32, 4, 4, 1, "TXLY,pg01,1,0,4,4,0,0")}});
  Set("set", {&f});
  ASSERT_GT(Pool().used, 0);
  SGR_freeAllPages();
  EXPECT_EQ(Pool().used, 0);
  // Freeing everything puts the next free address back at the start, so no gap is left behind.
  EXPECT_EQ(Pool().next, Pool().base);
  EXPECT_EQ(SGR_getTextureRecordCount(), 0);
  // The table starts again from the first set.
  SGR_clearLog();
  std::vector<uint8_t> empty = File({{"none", Solid(32, 4, 4, 1, "")}});
  SGRPageSet* set = Set("emp", {&empty});
  // A set without pages is still returned and can be used; the count of 0 and the log line tell
  // that nothing was made.
  EXPECT_EQ(set->count, 0);
  EXPECT_EQ(Log()[0], "ERROR: no texture pages created in 'emp'");
}

// The parser gives 1 for a layout it read, 0 for a text that is not a layout at all, and -1 for
// one that starts like a layout but is malformed. It needs no pool, so this test does without the
// fixture.
TEST(TextureLayout, LayoutTextsAreReadWithinTheirLength) {
  struct Case {
    const char* text;
    size_t length;  // 0: the whole text
    int result;
    SGRLayout layout;
  };
  // Lengths are given where the text's own end would not do: 14 stops right after
  // "TXLY,kit1,0,1,", so the valid rest must not be read, and 22 reaches past the NUL at offset
  // 15, where strlen would have stopped. 0x1FFFFFFFF is refused because it needs more than 32
  // bits.
  const Case cases[] = {
      {"TXLY,kit1,0,1,256,128,0x40,x", 0, 1, {Code("kit1"), 0, 1, 256, 128, 0x40}},
      {"TXLY,kit1,2,0,4,4,7", 0, 1, {Code("kit1"), 2, 0, 4, 4, 7}},
      {"TXLY,kit1,1,0,4,4,7,x,ignored,too", 0, 1, {Code("kit1"), 1, 0, 4, 4, 7}},
      {"TXLY,kit1,0,1,256,128,0x40,x", 14, -1, {}},  // cut short by its length
      {"TXLY,kit1,0,1,2\0xx,4,7", 22, -1, {}},       // a NUL ends it
      {"TXLY,kit,0,1,4,4,0", 0, -1, {}},              // three-character code
      {"TXLY,kit1,3,1,4,4,0", 0, -1, {}},             // no mode 3
      {"TXLY,kit1,0,1,0,4,0", 0, -1, {}},             // empty page
      {"TXLY,kit1,0,1,-4,4,0", 0, -1, {}},
      {"TXLY,kit1,0,1,4,4,0x1FFFFFFFF", 0, -1, {}},
      {"TXLY,kit1,0,1,4,4z,0", 0, -1, {}},
      {"TXLY,kit1,0,1,4,,0", 0, -1, {}},
      {"TXLY", 0, -1, {}},
      {"TXL", 0, 0, {}},
      {"tint,1,2", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SGRLayout out{};
    const size_t length = c.length ? c.length : std::strlen(c.text);
    EXPECT_EQ(SGR_parseLayout(c.text, length, &out), c.result) << c.text;
    // The output is compared only after a success; on other results nothing is asked of it.
    if (c.result != 1) continue;
    EXPECT_EQ(out.code, c.layout.code) << c.text;
    EXPECT_EQ(out.mode, c.layout.mode) << c.text;
    EXPECT_EQ(out.mipmaps, c.layout.mipmaps) << c.text;
    EXPECT_EQ(out.width, c.layout.width) << c.text;
    EXPECT_EQ(out.height, c.layout.height) << c.text;
    EXPECT_EQ(out.word, c.layout.word) << c.text;
  }
}

TEST_F(TexturePool, MalformedFilesAndLayoutsAreSkippedWithOneLine) {
  std::vector<uint8_t> good = File({{"ball", Solid(32, 4, 4, 1, "TXLY,pg01,1,0,4,4,0,0")},
                                    {"bad ", Solid(32, 4, 4, 1, "TXLY,pg02,1,0,4,x,0,0")}});
  // The size in the header still states the uncut length, so the file claims more bytes than it is
  // handed over with.
  std::vector<uint8_t> cut(good.begin(), good.end() - 40);  // its last shape runs past the end
  SGRPageSet* set = Set("set", {&good, &cut});
  // The bad layout costs only its own shape, and 'pg01' from the same file is still made. The cut
  // file is dropped as a whole, although its first shape is intact.
  EXPECT_EQ(set->count, 1);
  EXPECT_NE(SGRTEX_getTexture(set, Code("pg01")), nullptr);
  int malformedLayouts = 0, skippedFiles = 0;
  for (const std::string& line : Log()) {
    malformedLayouts += line == "SGR: shape 'bad ' of 'set' has a malformed layout text, skipped";
    // Tests only the start of the line, so the reason after the colon is free to vary. Files are
    // counted from 0, which makes the cut one number 1.
    skippedFiles += line.rfind("SGR: shape file 1 of 'set' skipped: ", 0) == 0;
  }
  EXPECT_EQ(malformedLayouts, 1);
  EXPECT_EQ(skippedFiles, 1);
}

// Reloading some of a set's files: a page only that set uses is rebuilt
// where it lies, keeping the members of files not reloaded; a shared page
// is left to its other sets; an identical page elsewhere is taken; a page
// that no longer fits its place is made anew.
TEST_F(TexturePool, RebuildingASetAfterAReload) {
  ASSERT_TRUE(SGR_addTextureBindHooks(CountUnbind, CountRebind));
  // Passes just the reloaded file; the pages' members from the set's other files have to be kept
  // without being handed over again.
  auto rebuild = [](SGRPageSet* set, std::vector<uint8_t>* file) {
    const SGRPageFile f{file->data(), file->size()};
    SGR_rebuildPageSet(set, 1, &f, nullptr);
  };
  // A composed page from two files, a direct page, a page shared with
  // another set.
  std::vector<uint8_t> left = File({{"left", Solid(32, 8, 8, 0xFF0000AA, "TXLY,comp,0,0,16,8,0,0", 0, 0)}});
  std::vector<uint8_t> right = File({{"rght", Solid(32, 8, 8, 0xFF0000BB, "TXLY,comp,0,0,16,8,0,0", 8, 0)},
                                     {"dirc", Solid(32, 8, 8, 0xFF0000CC, "TXLY,dirc,1,0,8,8,0,0")}});
  std::vector<uint8_t> shared = File({{"shrd", Solid(32, 4, 4, 0xFF0000DD, "TXLY,shrd,1,0,4,4,7,0")}});
  SGRPageSet* set = Set("set", {&left, &right, &shared});
  SGRPageSet* other = Set("oth", {&shared});
  ASSERT_EQ(set->count, 3);
  SGRTextureRecord* comp = SGRTEX_getTexture(set, Code("comp"));
  SGRTextureRecord* dirc = SGRTEX_getTexture(set, Code("dirc"));
  SGRTextureRecord* shrd = SGRTEX_getTexture(set, Code("shrd"));
  // The same file went into both sets, so the page is shared and a rebuild of one set must not
  // touch it.
  ASSERT_EQ(shrd->references, 2);
  const Shape* compImage = comp->image;
  const Shape* dircImage = dirc->image;

  // The right file again with new pixels: both pages rebuilt in place, the
  // left member kept.
  std::vector<uint8_t> right2 = File({{"rght", Solid(32, 8, 8, 0xFF0000EE, "TXLY,comp,0,0,16,8,0,0", 8, 0)},
                                      {"dirc", Solid(32, 8, 8, 0xFF0000FF, "TXLY,dirc,1,0,8,8,0,0")}});
  rebuild(set, &right2);
  EXPECT_EQ(SGRTEX_getTexture(set, Code("comp")), comp);
  EXPECT_EQ(comp->image, compImage);
  EXPECT_EQ(comp->memberCount, 2);
  EXPECT_EQ(SHAPE_getpixel(comp->image, 2, 2, 0), 0xFF0000AAu);
  // x 12 is texel 4 of the right member, which starts at 8, and shows the new pixels; x 2 above
  // still shows the left member's old ones.
  EXPECT_EQ(SHAPE_getpixel(comp->image, 12, 2, 0), 0xFF0000EEu);
  EXPECT_EQ(SGRTEX_getTexture(set, Code("dirc")), dirc);
  EXPECT_EQ(dirc->image, dircImage);
  EXPECT_EQ(SHAPE_getpixel(dirc->image, 7, 7, 0), 0xFF0000FFu);
  // The hooks ran although no image moved: twice, as many times as there were pages rebuilt.
  EXPECT_EQ(g_unbinds, 2);
  EXPECT_EQ(g_rebinds, 2);
  EXPECT_EQ(SGR_getTextureRecordCount(), 3);

  // The shared page reloaded in one set: that set gets a page of its own,
  // the other keeps the old one.
  std::vector<uint8_t> shared2 = File({{"shrd", Solid(32, 4, 4, 0xFF000011, "TXLY,shrd,1,0,4,4,7,0")}});
  rebuild(set, &shared2);
  SGRTextureRecord* mine = SGRTEX_getTexture(set, Code("shrd"));
  ASSERT_NE(mine, shrd);
  EXPECT_EQ(SGRTEX_getTexture(other, Code("shrd")), shrd);
  // The set gave up its reference when it got its own page, leaving the old one to "oth" alone.
  EXPECT_EQ(shrd->references, 1);
  EXPECT_EQ(mine->references, 1);
  EXPECT_EQ(SHAPE_getpixel(mine->image, 0, 0, 0), 0xFF000011u);
  EXPECT_EQ(SHAPE_getpixel(shrd->image, 0, 0, 0), 0xFF0000DDu);

  // Reloading the first version again: the other set's page (same code,
  // mode and words) is taken and the set's own is freed.
  rebuild(set, &shared);
  EXPECT_EQ(SGRTEX_getTexture(set, Code("shrd")), shrd);
  EXPECT_EQ(shrd->references, 2);
  // The record can still be read after its page is freed; inUse is what tells that it no longer
  // stands for a page.
  EXPECT_FALSE(mine->inUse);

  // A direct page whose new image is larger than its place is made anew; a
  // code the set lacked is appended.
  std::vector<uint8_t> grown = File({{"dirc", Solid(32, 16, 16, 0xFF000022, "TXLY,dirc,1,0,16,16,0,0")},
                                     {"newp", Solid(32, 4, 4, 0xFF000033, "TXLY,newp,1,0,4,4,0,0")}});
  rebuild(set, &grown);
  // The page is looked up again, since the earlier pointer need not be the record now in the set.
  // The new image has 256 pixels against 64 and can't go where the old one lay.
  SGRTextureRecord* dirc2 = SGRTEX_getTexture(set, Code("dirc"));
  ASSERT_NE(dirc2, nullptr);
  EXPECT_EQ(dirc2->image->Width(), 16);
  EXPECT_EQ(SHAPE_getpixel(dirc2->image, 15, 15, 0), 0xFF000022u);
  ASSERT_NE(SGRTEX_getTexture(set, Code("newp")), nullptr);
  // comp, dirc and shrd keep their entries and newp is added; replacing a page does not leave a
  // second entry for its code.
  EXPECT_EQ(set->count, 4);
  EXPECT_EQ(SGR_getTextureRecordCount(), 4);  // comp, shrd, the new dirc, newp
}

}  // namespace texpooltest
