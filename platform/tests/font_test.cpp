// Bitmap fonts: glyph lookup, kerning, printing through the host, measuring,
// the built-in font and the checks of font images from outside.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/font_target.h"
#include "platform/shape.h"

namespace {

using NuvelFont::Font;
using NuvelFont::Glyph;

// Stores the low 16 bits of v, low byte first. A negative v keeps its two's complement bits, so -1
// becomes FF FF. Nothing checks the range: at + 1 must lie inside b.
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Takes the float's bits through memcpy, because reading them through a cast pointer would break
// the aliasing rules, and stores them low byte first.
void PutFloat(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

// The kerning fields default to 0, so a glyph without pairs is written with its first eight
// values. kernindex reaches the image for 16-byte records alone; MakeFont ignores it for 12-byte
// ones.
struct GlyphSpec {
  int code, w, h, x, y, advance, xoff, yoff;
  int kerncount = 0, kernindex = 0;
};
// first is the code of the glyph printed before and adjust the shift in pixels. {49, -1, 44} moves
// a comma one pixel to the left when it follows a "1".
struct KernSpec {
  int first, adjust, second;  // second: the glyph's code (12-byte) or unused
};

// Writes a font image: header, glyph table, kerning table, a 64 x 32 32-bit
// picture. Glyphs must come sorted by code.
std::vector<uint8_t> MakeFont(const std::vector<GlyphSpec>& glyphs, const std::vector<KernSpec>& kerns,
                              bool wide, int line1 = 13, int line2 = 3) {
  const size_t record = wide ? 16 : 12;
  const size_t table = 128;
  // Offset 0 stands for "no kerning table"; otherwise the offset is rounded up to a multiple of 4.
  // In SmallFont five 12-byte records end at 128 + 60 = 188, which needs no rounding. With one
  // pair the table ends at 188 + 4 + 4 = 196, and the picture starts at the next multiple of 16,
  // 208.
  const size_t kerning = kerns.empty() ? 0 : ((table + glyphs.size() * record + 3) & ~size_t{3});
  const size_t kernend = kerning ? kerning + 4 + 4 * kerns.size() : table + glyphs.size() * record;
  const size_t picture = (kernend + 15) & ~size_t{15};
  NuvelShape::Shape* shape = SHAPE_create(64, 32, 32, 0, 0, 0, 0, 0);
  const size_t shapesize = SHAPE_chainsize(shape);
  // The zero fill gives the fields not written below a fixed value. The picture's whole chain is
  // copied in, so the shape can be freed at once and the vector alone owns the image.
  std::vector<uint8_t> b(picture + shapesize, 0);
  std::memcpy(b.data() + picture, shape, shapesize);
  SHAPE_free(shape);
  std::memcpy(b.data(), "FntF", 4);
  // The size field holds the length of the complete image, picture included. FONT_check refuses a
  // value larger than the data it is given.
  Put32(b, 4, static_cast<uint32_t>(b.size()));
  Put16(b, 10, static_cast<int>(glyphs.size()));
  Put32(b, 12, wide ? Font::kWideGlyphs : 0);
  // The two bytes add up to the line height: the defaults 13 + 3 give the 16 pixels that the line
  // feed and measuring tests expect.
  b[18] = static_cast<uint8_t>(line1);
  b[19] = static_cast<uint8_t>(line2);
  Put32(b, 20, static_cast<uint32_t>(table));
  Put32(b, 24, static_cast<uint32_t>(kerning));
  Put32(b, 28, static_cast<uint32_t>(picture));
  Put32(b, 32, 0xFFFFFFFFu);
  PutFloat(b, 56, 1.0f);
  PutFloat(b, 60, 1.0f);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphSpec& g = glyphs[i];
    const size_t at = table + i * record;
    Put16(b, at, g.code);
    b[at + 2] = static_cast<uint8_t>(g.w);
    b[at + 3] = static_cast<uint8_t>(g.h);
    Put16(b, at + 4, g.x);
    Put16(b, at + 6, g.y);
    b[at + 8] = static_cast<uint8_t>(g.advance);
    b[at + 9] = static_cast<uint8_t>(g.xoff);
    b[at + 10] = static_cast<uint8_t>(g.yoff);
    b[at + 11] = static_cast<uint8_t>(g.kerncount);
    // Wide records carry four more bytes: the index where the glyph's own kerning list starts, and
    // the advance once more as 16 bits. Narrow records have no such index, so their pairs are
    // found by the second code in the shared table.
    if (wide) {
      Put16(b, at + 12, g.kernindex);
      Put16(b, at + 14, g.advance);
    }
  }
  if (kerning) {
    // The table opens with its 32-bit pair count, and the 4-byte pairs follow it. This is why
    // kernend adds 4 + 4 * kerns.size().
    Put32(b, kerning, static_cast<uint32_t>(kerns.size()));
    for (size_t i = 0; i < kerns.size(); ++i) {
      const size_t at = kerning + 4 + 4 * i;
      Put16(b, at, kerns[i].first);
      // The shift is kept in one byte: -1 is stored as 0xFF and FONT_kerning gives -1 back. A
      // value outside -128..127 would come back changed.
      b[at + 2] = static_cast<uint8_t>(kerns[i].adjust);
      b[at + 3] = static_cast<uint8_t>(kerns[i].second);
    }
  }
  return b;
}

// A view of the vector's bytes, not a copy: SetScale and SetSpacing change b itself. The pointer
// ends with the vector and with any reallocation of it.
Font* AsFont(std::vector<uint8_t>& b) { return reinterpret_cast<Font*>(b.data()); }

// A host that records every call.
struct Call {
  std::string what;
  int code;
  float x, y;
};
// The callbacks are plain functions without a context argument, so the record has to be a static
// shared by the tests. SetUp empties it, and a test that prints several times clears it in
// between.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
void RecDraw(Font*, const Glyph* g, float x, float y) { Calls().push_back({"draw", g->Code(), x, y}); }
void RecBegin(Font*) { Calls().push_back({"begin", 0, 0, 0}); }
// The value 77 shows that FONT_print and FONT_printf hand the end callback's result to their
// caller. RecRelease's 5 does the same for FONT_hostunregister.
int RecEnd(Font*) {
  Calls().push_back({"end", 0, 0, 0});
  return 77;
}
void RecPrepare(Font*) { Calls().push_back({"prepare", 0, 0, 0}); }
int RecRelease(Font*) {
  Calls().push_back({"release", 0, 0, 0});
  return 5;
}
const FontHostCallbacks kRecorder = {RecDraw, RecBegin, RecEnd, RecPrepare, RecRelease};

// The host callbacks are global state, so the recorder goes in before each test body and comes out
// after it. Tests that do not use this fixture therefore do not inherit it.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    FONT_sethostcallbacks(&kRecorder);
  }
  void TearDown() override { FONT_sethostcallbacks(nullptr); }
  std::vector<Call> Draws() const {
    std::vector<Call> d;
    for (const Call& c : Calls())
      if (c.what == "draw") d.push_back(c);
    return d;
  }
};

// "1", ",", "A", "B" and the replacement glyph, 12-byte records.
std::vector<uint8_t> SmallFont(std::vector<KernSpec> kerns = {}) {
  std::vector<GlyphSpec> g = {
      {44, 2, 3, 0, 0, 3, 0, 8},  // ,
      {49, 4, 8, 4, 0, 6, 1, 2},  // 1
      {65, 6, 8, 8, 0, 7, 0, 2},  // A
      {66, 6, 8, 16, 0, 7, 0, 2}, {127, 5, 8, 24, 0, 6, 0, 2},
  };
  // In a narrow font kerncount is the number of pairs whose second code is this glyph. With {49,
  // -1, 44} the comma gets 1 and the other four glyphs get 0.
  for (GlyphSpec& s : g) {
    int count = 0;
    for (const KernSpec& k : kerns) count += k.second == s.code;
    s.kerncount = count;
  }
  return MakeFont(g, kerns, false);
}

TEST_F(FontTest, EmptyTextBeginsAndEndsOnly) {
  std::vector<uint8_t> b = SmallFont();
  EXPECT_EQ(FONT_print(AsFont(b), 5, 5, ""), 77);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].what, "begin");
  EXPECT_EQ(Calls()[1].what, "end");
  // The values start at 1, so the zeros below prove that FONT_measure writes its results for empty
  // text too instead of leaving them untouched.
  float l = 1, t = 1, w = 1, h = 1;
  FONT_measure(AsFont(b), "", &l, &t, &w, &h);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  FONT_measure(AsFont(b), "A", nullptr, nullptr, nullptr, nullptr);  // every out may be null
}

TEST_F(FontTest, CaseSwapReplacementAndSkipping) {
  std::vector<uint8_t> b = SmallFont();
  FONT_print(AsFont(b), 10, 20, "aZ\xC9");
  // "a" takes "A"; "Z" (no "z" either) and 0xC9 (no 0xE9) take 127.
  const std::vector<Call> d = Draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].code, 65);
  EXPECT_EQ(d[1].code, 127);
  EXPECT_EQ(d[2].code, 127);
  EXPECT_EQ(d[1].x, 17);  // 10 + advance 7
  // The pen moves by the advance of the glyph really drawn: 17 plus the 6 of the replacement
  // glyph.
  EXPECT_EQ(d[2].x, 23);

  // Without a replacement glyph a character is skipped and leaves the
  // kerning context: "1", "q", "," still kerns the comma after "1".
  std::vector<uint8_t> k =
      MakeFont({{44, 2, 3, 0, 0, 3, 0, 8, 1}, {49, 4, 8, 4, 0, 6, 1, 2}}, {{49, -1, 44}}, false);
  Calls().clear();
  FONT_print(AsFont(k), 0, 0, "1q,");
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[1].x, 5);  // 0 + 6 - 1
}

TEST_F(FontTest, LineFeedMovesByTruncatedLineHeight) {
  struct Case {
    float scaley;
    float down;
  };
  for (const Case& c : {Case{1.5f, 24.0f}, Case{0.1f, 1.0f}, Case{1.0f, 16.0f}}) {
    std::vector<uint8_t> b = SmallFont();
    AsFont(b)->SetScale(1.0f, c.scaley);
    Calls().clear();
    FONT_print(AsFont(b), 3, 4, "A\nB");
    const std::vector<Call> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].x, 3);
    EXPECT_EQ(d[1].y, 4 + c.down) << c.scaley;
  }
}

TEST_F(FontTest, CodesBelow32AndALineFeedGlyph) {
  // A glyph for code 10 is drawn, not taken as a line break; code 7 is found
  // by the binary search though it is not at index 7 - 32.
  std::vector<uint8_t> b =
      MakeFont({{7, 1, 1, 0, 0, 2, 0, 0}, {10, 1, 1, 0, 0, 3, 0, 0}, {65, 6, 8, 8, 0, 7, 0, 2}}, {}, false);
  // The advances 2 and 3 put the "A" at x = 5, and y stays 0 because code 10 has a glyph here.
  FONT_print(AsFont(b), 0, 0, "\a\nA");
  const std::vector<Call> d = Draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1].code, 10);
  EXPECT_EQ(d[2].x, 5);
  EXPECT_EQ(d[2].y, 0);
  for (int code : {7, 10, 65}) EXPECT_EQ(FONT_findglyph(AsFont(b), code)->Code(), code);
  // This font has no glyph 127, so codes without a glyph give null. 70000 does not even fit the
  // 16-bit code field of a record.
  for (int code : {0, 8, 33, 66, 127, 70000}) EXPECT_EQ(FONT_findglyph(AsFont(b), code), nullptr);
}

TEST_F(FontTest, KerningOfSharedTable) {
  std::vector<uint8_t> b = SmallFont({{49, -1, 44}});
  AsFont(b)->SetScale(2.0f, 1.0f);
  // Scale x doubles advances and kerning alike. The second line draws its comma at 0, the "1" at 3
  // * 2 = 6 and the last comma at 6 + 12 - 2 = 16.
  FONT_print(AsFont(b), 0, 0, "1,\n,1,");
  const std::vector<Call> d = Draws();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[1].x, 12 - 2);  // comma moved one pixel times scale x toward the "1"
  EXPECT_EQ(d[2].x, 0);       // after the line break: no kerning
  EXPECT_EQ(d[4].x, 6 + 12 - 2);
  // FONT_kerning takes the current glyph and the code before it. Its result is in unscaled pixels,
  // -1 although scale x is 2; printing applies the scale.
  EXPECT_EQ(FONT_kerning(AsFont(b), FONT_findglyph(AsFont(b), 44), 49), -1);
  EXPECT_EQ(FONT_kerning(AsFont(b), FONT_findglyph(AsFont(b), 44), 65), 0);
}

TEST_F(FontTest, KerningListsOfWideRecordsAndSpacing) {
  // 16-byte records: "B" has the list {A: -2, B: +1} at index 1.
  std::vector<uint8_t> b = MakeFont({{65, 6, 8, 8, 0, 7, 0, 2, 1, 0}, {66, 6, 8, 16, 0, 9, 0, 2, 2, 1}},
                                    {{66, -3, 0}, {65, -2, 0}, {66, 1, 0}}, true);
  EXPECT_EQ(FONT_advance(AsFont(b), FONT_findglyph(AsFont(b), 66)), 9);
  AsFont(b)->SetSpacing(0.5f);
  // Each step adds advance, spacing and the pair's shift, which gives x = 0, 5.5, 16 and 22.5. The
  // last step uses the list of "A", where a "B" before it means -3.
  FONT_print(AsFont(b), 0, 0, "ABBA");
  const std::vector<Call> d = Draws();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_FLOAT_EQ(d[1].x, 7 + 0.5f - 2);
  EXPECT_FLOAT_EQ(d[2].x, d[1].x + 9 + 0.5f + 1);
  EXPECT_FLOAT_EQ(d[3].x, d[2].x + 9 + 0.5f - 3);
}

TEST_F(FontTest, MeasureBox) {
  std::vector<uint8_t> b = SmallFont();
  float l, t, w, h;
  // "1" covers x 1 to 5 and "A", starting at 6, covers 6 to 12, so the box is 12 - 1 = 11 wide.
  // Both glyphs span y 2 to 10.
  FONT_measure(AsFont(b), "1A", &l, &t, &w, &h);
  EXPECT_EQ(l, 1);          // x offset of "1"
  EXPECT_EQ(t, 2);          // y offsets
  EXPECT_EQ(w, 6 + 6 - 1);  // "A" ends at 6 + 6
  EXPECT_EQ(h, 8);
  // The second "A" lies one line height lower and ends at 16 + 2 + 8 = 26. Less the top at 2, this
  // makes 24.
  FONT_measure(AsFont(b), "A\nA", &l, &t, &w, &h);
  EXPECT_EQ(h, 16 + 8);
  const std::u16string wide = u"A\u0100";
  FONT_measurew(AsFont(b), wide.c_str(), &l, &t, &w, &h);
  EXPECT_EQ(w, 7 + 5);  // "A", then the replacement glyph (5 wide) at 7
}

TEST_F(FontTest, PrintfCutsAt8191Characters) {
  std::vector<uint8_t> b = SmallFont();
  // The text is longer than the limit on purpose of the count below: 9000 characters go in, 8191
  // are drawn, and the end callback's 77 still comes back.
  const std::string text(9000, 'A');
  EXPECT_EQ(FONT_printf(AsFont(b), 0, 0, "%s", text.c_str()), 77);
  EXPECT_EQ(Draws().size(), 8191u);
}

TEST_F(FontTest, StartTableAndNullCallbacks) {
  // SetUp has already installed the recorder, so it must come out first. Without callbacks,
  // printing and unregistering give 0, registering gives the font itself, and nothing is recorded.
  FONT_sethostcallbacks(nullptr);
  std::vector<uint8_t> b = SmallFont();
  EXPECT_EQ(FONT_print(AsFont(b), 0, 0, "AB"), 0);
  EXPECT_EQ(FONT_hostregister(AsFont(b)), AsFont(b));
  EXPECT_EQ(FONT_hostunregister(AsFont(b)), 0);
  EXPECT_TRUE(Calls().empty());
  FONT_sethostcallbacks(&kRecorder);
  EXPECT_EQ(FONT_hostunregister(AsFont(b)), 5);
}

TEST_F(FontTest, BuiltinFontRegistersOnce) {
  Font* builtin = FONT_builtin();
  // An ASSERT, because the rest of the test walks glyph records and picture through offsets stored
  // in the font.
  ASSERT_TRUE(FONT_check(builtin, builtin->TotalSize()));
  EXPECT_EQ(std::memcmp(builtin->Bytes(), "FNTF", 4), 0);
  EXPECT_EQ(builtin->GlyphCount(), 111);
  EXPECT_EQ(builtin->LineHeight(), 10);
  const NuvelShape::Shape* picture = builtin->Image();
  EXPECT_EQ(picture->Width(), 128);
  EXPECT_EQ(picture->Height(), 91);
  EXPECT_EQ(picture->Type(), SHAPE_P4);
  EXPECT_NE(SHAPE_findinfo(picture), nullptr);
  uint32_t palette[256] = {};
  const uint32_t* p = SHAPE_getpalette(picture, palette);
  // The 16 entries are white with a rising alpha in steps of 17: entry 1 is 0x11FFFFFF and entry
  // 15 is 0xFFFFFFFF.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(p[i], ((i * 0x11) << 24) | 0xFFFFFFu);
  for (int code = 32; code <= 142; ++code) {
    const Glyph* g = FONT_findglyph(builtin, code);
    ASSERT_NE(g, nullptr) << code;
    EXPECT_EQ(g->Advance12(), 8);
    EXPECT_EQ(g->Width(), code == 32 ? 0 : 8);
    EXPECT_EQ(g->YOffset(), code == 32 ? 9 : 0);
    // Every glyph but the space has ink.
    int ink = 0;
    // The space has width 0, so its inner loop does not run and ink stays 0.
    for (int y = 0; y < g->Height(); ++y)
      for (int x = 0; x < g->Width(); ++x) ink += SHAPE_getpixel(picture, g->X() + x, g->Y() + y, 0) != 0;
    EXPECT_EQ(ink > 0, code != 32) << code;
  }
  // Code 200 finds neither itself nor 232 and is drawn with 127.
  FONT_print(builtin, 0, 0, "\xC8");
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].code, 127);

  // Drops the calls of the print above, so that the count below covers registration alone. Two
  // registrations and two unregistrations must lead to one prepare and one release.
  Calls().clear();
  FONT_registertype();
  FONT_registertype();
  EXPECT_EQ(FONT_registeredbuiltin(), builtin);
  FONT_unregistertype();
  FONT_unregistertype();
  EXPECT_EQ(FONT_registeredbuiltin(), nullptr);
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].what, "prepare");
  EXPECT_EQ(Calls()[1].what, "release");
}

TEST(FontTarget, SetClearAndRestore) {
  NuvelShape::Shape* shape = SHAPE_create(20, 10, 32, 0, 0, 0, 0, 0);
  // The default target gets a type and depth unlike the 32-bit shape's. After FONT_cleartarget the
  // current target must show these values, with no shape and width 0.
  FONT_defaulttarget()->type = SHAPE_565;
  FONT_defaulttarget()->bits = 16;
  EXPECT_TRUE(FONT_settarget(shape));
  // A copy, since FONT_cleartarget changes the current target and FONT_restoretarget needs the old
  // state. The pitch is 20 pixels * 4 bytes = 80, and 4 bytes per pixel give log2bytes 2.
  const ShapeTarget saved = *FONT_currenttarget();
  EXPECT_EQ(saved.tag, 0x57494E44u);
  EXPECT_EQ(saved.clipright, 20);
  EXPECT_EQ(saved.clipbottom, 10);
  EXPECT_EQ(saved.pitch, 80);
  EXPECT_EQ(saved.log2bytes, 2);
  EXPECT_EQ(saved.pixels, SHAPE_leveldata(shape));
  EXPECT_TRUE(FONT_cleartarget());
  EXPECT_EQ(FONT_currenttarget()->shape, nullptr);
  EXPECT_EQ(FONT_currenttarget()->width, 0);
  EXPECT_EQ(FONT_currenttarget()->type, SHAPE_565);
  EXPECT_EQ(FONT_currenttarget()->bits, 16);
  EXPECT_TRUE(FONT_restoretarget(&saved));
  EXPECT_EQ(FONT_currenttarget()->shape, shape);
  // The target holds pointers to the shape and its pixels, so it is cleared before the shape is
  // freed. The default target is reset as well, because it is global and would carry its 565 type
  // into later tests.
  FONT_cleartarget();
  *FONT_defaulttarget() = ShapeTarget{};
  SHAPE_free(shape);
}

TEST(FontCheck, RefusesImagesThatPointOutside) {
  const std::vector<uint8_t> narrow = SmallFont({{49, -1, 44}});
  const std::vector<uint8_t> wide =
      MakeFont({{65, 6, 8, 8, 0, 7, 0, 2, 1, 0}, {66, 6, 8, 16, 0, 9, 0, 2, 2, 1}},
               {{66, -3, 0}, {65, -2, 0}, {66, 1, 0}}, true);
  ASSERT_TRUE(FONT_check(narrow.data(), narrow.size()));
  ASSERT_TRUE(FONT_check(wide.data(), wide.size()));
  // One damaged field: the low bytes of value are written at offset at, low byte first, into the
  // narrow or the wide font.
  struct Corruption {
    const char* what;
    bool widefont;
    size_t at;
    uint32_t value;
    int bytes;
  };
  // Offset of the first glyph record. For example, x = 63 with the comma's width 2 ends at 65 in a
  // 64-pixel picture. In the wide font g0 + 16 is "B": list index 2 with 2 pairs needs 4 entries,
  // and the table has 3.
  const size_t g0 = 128;
  const Corruption cases[] = {
      {"size field beyond the data", false, 4, 0x7FFFFFFF, 4},
      {"glyph table beyond the end", false, 20, 0x10000, 4},
      {"glyph table inside the header", false, 20, 8, 4},
      {"glyph count too large", false, 10, 4000, 2},
      {"kerning table beyond the end", false, 24, 0xFFFFFFF0u, 4},
      {"kerning count too large", false, 0, 0x1000000, 4},  // at the kerning table (filled below)
      {"picture beyond the end", false, 28, 0x7FFFFFF0u, 4},
      {"picture inside the glyph table", false, 28, 130, 4},
      {"glyph rectangle outside the picture", false, g0 + 4, 63, 2},
      {"glyph taller than the picture", false, g0 + 3, 40, 1},
      {"kerning list beyond the table", true, g0 + 16 + 12, 2, 2},
      {"kerning list count beyond the table", true, g0 + 16 + 11, 9, 1},
  };
  for (const Corruption& c : cases) {
    // A fresh copy for each case, so one field at a time is wrong and a refusal can be traced to
    // it.
    std::vector<uint8_t> b = c.widefont ? wide : narrow;
    size_t at = c.at;
    // MakeFont computes where the kerning table lies, so its offset is read from the font. The
    // pair count is the first field there.
    if (std::string(c.what) == "kerning count too large") at = AsFont(b)->KerningTable();
    for (int i = 0; i < c.bytes; ++i) b[at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    const char* why = nullptr;
    EXPECT_FALSE(FONT_check(b.data(), b.size(), &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
  }
  // A glyph with kerning pairs in a font without a kerning table.
  std::vector<uint8_t> b = MakeFont({{65, 6, 8, 8, 0, 7, 0, 2, 1, 0}}, {}, false);
  EXPECT_FALSE(FONT_check(b.data(), b.size()));
  // Every cut of a sound font is refused.
  for (size_t cut = 0; cut < narrow.size(); cut += 7) EXPECT_FALSE(FONT_check(narrow.data(), cut)) << cut;
  // A null pointer is refused even with a size that would be large enough for a header.
  EXPECT_FALSE(FONT_check(nullptr, 1000));
}

}  // namespace
