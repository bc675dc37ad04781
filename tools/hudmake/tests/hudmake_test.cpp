// hudmake: the layout text's words and its errors, the element's bytes at
// the offsets the game reads, the pages' sub-images, and the shipped
// layouts (tools/data_hud/layouts.txt) against the game's group table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "render/indicator/layoutfile.h"
#include "tools/hudmake/hudmake.h"

namespace {

// Reads a little-endian word. The top byte is cast first because shifting a promoted int such as
// 0xff by 24 would reach the sign bit; the bytes ff 00 00 ff give 0xff0000ff.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Copies the bits instead of converting the number, so the word 0x3f800000 reads as 1.0.
float Float(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t w = Word(b, at);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Gives nearly every word of the text a distinct value, so a field written at the wrong offset
// shows up as a wrong number. The two flag words together give 5 at offset 56, and the element's
// number 4 lands at 64.
TEST(Hudmake, AnElementsWordsLandAtTheirOffsets) {
  std::vector<hudmake::Layout> layouts;
  std::string error;
  ASSERT_TRUE(hudmake::Parse(
      "layout hd_clock instance 3  # a comment\n"
      "  anchor -200 200\n"
      "  element 4\n"
      "    image dot\n"
      "    at 1.5 -2\n"
      "    size 30 20\n"
      "    corners 1 2 3 0xff0000ff\n"
      "    flags mirror alignend\n"
      "    font 13\n"
      "    align centre\n"
      "    text 0.5 0.25 1 0.75\n"
      "  end\n"
      "end\n",
      &layouts, &error))
      << error;
  // An ASSERT, not an EXPECT, because the next lines index the first layout and would run past an
  // empty vector.
  ASSERT_EQ(layouts.size(), 1u);
  EXPECT_EQ(layouts[0].instance, 3);
  const std::vector<uint8_t> b = hudmake::ElementBytes(layouts[0].elements[0]);
  ASSERT_EQ(b.size(), 124u);
  EXPECT_FLOAT_EQ(Float(b, 0), 1.5f);
  EXPECT_FLOAT_EQ(Float(b, 4), -2.0f);
  EXPECT_FLOAT_EQ(Float(b, 8), 30.0f);
  EXPECT_FLOAT_EQ(Float(b, 12), 20.0f);
  EXPECT_FLOAT_EQ(Float(b, 28), 1.0f);
  EXPECT_EQ(Word(b, 32), 1u);
  EXPECT_EQ(Word(b, 44), 0xff0000ffu);
  EXPECT_EQ(std::memcmp(&b[48], "dot\0", 4), 0) << "short names end in zero bytes, as codes do";
  EXPECT_EQ(Word(b, 56), 5u);
  EXPECT_EQ(Word(b, 64), 4u);
  EXPECT_FLOAT_EQ(Float(b, 96), 13.0f);
  EXPECT_EQ(Word(b, 100), 2u);
  EXPECT_FLOAT_EQ(Float(b, 116), 0.75f);
  // This text sets none of these words, so they must come out as zero and not as leftover bytes.
  // The offset is printed on failure because the loop shares one line.
  for (size_t at : {52u, 60u, 68u, 76u, 84u, 88u, 92u}) EXPECT_EQ(Word(b, at), 0u) << at;
}

// Each text has a single mistake, and the message is matched as a substring, so wording around it
// may change. In the "not closed" case the one "end" closes the element and leaves the layout
// open; that case checks no line number.
TEST(Hudmake, BadTextsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"element\n", "line 1"},
      {"layout a\n  anchor 1\nend\n", "line 2: anchor X Y"},
      {"layout a\n  element\n    image toolong\n  end\nend\n", "line 3"},
      {"layout a\n  element\n    flags sideways\n  end\nend\n", "line 3"},
      {"layout a\n  element\n    font 0\n  end\nend\n", "line 3"},
      {"layout a instance 70000\nend\n", "line 1"},
      {"layout a\n  element\n  end\n", "not closed"},
      {"layout a\n  anchor 1 nan\nend\n", "line 2"},
  };
  for (const Case& c : cases) {
    std::vector<hudmake::Layout> layouts;
    std::string error;
    EXPECT_FALSE(hudmake::Parse(c.text, &layouts, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The name set lives outside the page loop, so a name repeated on two different pages fails as
// well. That matters because PageHasImage takes a name without a page.
TEST(Hudmake, PagesHoldEveryImageOnceInsideThePage) {
  std::set<std::string> names;
  for (const hudmake::Page& p : hudmake::Pages()) {
    for (const hudmake::SubImage& m : p.members) {
      EXPECT_TRUE(names.insert(m.name).second) << m.name;
      EXPECT_LE(m.x + m.width, p.image.width) << m.name;
      EXPECT_LE(m.y + m.height, p.image.height) << m.name;
      // Something is drawn in every sub-image.
      uint32_t most = 0;
      // Pixels are stored row by row, so x 5, y 2 on a page 256 wide is index 517. The top byte of
      // a pixel is its alpha, and the strongest one in the rectangle must exceed 128; a blank or
      // very faint sub-image fails.
      for (int y = m.y; y < m.y + m.height; ++y)
        for (int x = m.x; x < m.x + m.width; ++x) most = std::max(most, p.image.pixels[y * p.image.width + x] >> 24);
      EXPECT_GT(most, 128u) << m.name;
    }
  }
  for (const char* n : {"slow", "thrw", "vert"}) EXPECT_TRUE(names.count(n)) << n;
}

// Needs the source tree, so it is skipped, not failed, when the environment variable is unset.
TEST(Hudmake, TheShippedLayoutsCoverEveryTypeWithImagesThePagesHold) {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  std::ifstream in(std::string(source) + "/tools/data_hud/layouts.txt");
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<hudmake::Layout> layouts;
  std::string error;
  ASSERT_TRUE(hudmake::Parse(text, &layouts, &error)) << error;
  std::set<std::string> groups;
  for (const hudmake::Layout& l : layouts) {
    // A layout name may appear once in the shipped text, whatever its instance, since the instance
    // is not part of the key.
    EXPECT_TRUE(groups.insert(l.name).second) << l.name;
    EXPECT_LE(l.elements.size(), 121u) << l.name;
    for (const hudmake::Element& e : l.elements)
      if (!e.image.empty()) EXPECT_TRUE(hudmake::PageHasImage(e.image)) << l.name << " " << e.image;
  }
  // The check runs one way: every name in the game's table needs a layout, while a layout whose
  // name is not in the table passes.
  for (const char* name : RMINDICATOR_groupNames) EXPECT_TRUE(groups.count(name)) << name;
}

}  // namespace
