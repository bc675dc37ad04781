// Reading the HUD's layout file, over files that tools/hudmake writes:
// which group each type takes, where its elements end, what the reader
// resets, what it refuses, its capacities, and where anchors land on other
// screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/relocnode.h"
#include "platform/settings.h"
#include "render/indicator/indicator.h"
#include "render/indicator/layout.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/textrecord.h"
#include "tools/hudmake/hudmake.h"

namespace {

// Static, so that the fixed-up file lies below 2 GiB as loaded data does.
alignas(16) uint8_t g_file[1 << 18];
std::vector<std::string> g_messages;
void Keep(const char* m) { g_messages.push_back(m); }

hudmake::Element Quad(int id, const char* image = "blok") {
  hudmake::Element e;
  e.id = id;
  e.image = image;
  e.width = 10;
  e.height = 8;
  return e;
}
hudmake::Element Text(int id) {
  hudmake::Element e = Quad(id);
  e.fontSize = 20;
  return e;
}
hudmake::Layout Group(const std::string& name, std::vector<hudmake::Element> elements, float x = 0, float y = 0) {
  hudmake::Layout l;
  l.name = name;
  l.anchor[0] = x;
  l.anchor[1] = y;
  l.elements = std::move(elements);
  return l;
}

size_t Place(const std::vector<uint8_t>& bytes) {
  EXPECT_LE(bytes.size(), sizeof g_file);
  std::memset(g_file, 0, sizeof g_file);
  std::memcpy(g_file, bytes.data(), bytes.size());
  return bytes.size();
}

// Writes the layouts and reads them on 640 x 480 with text size 13.
bool Load(const std::vector<hudmake::Layout>& layouts, float textSize = 13.0f) {
  const size_t size = Place(reloctree::Write(hudmake::Tree(layouts)));
  g_messages.clear();
  RMINDICATOR_resetTextRecords();
  return RMINDICATOR_buildLayouts(g_file, size, RMIndicatorScreen{}, textSize, Keep);
}

// The data of the first item with the id in the written file (before the
// fix-up): found by its record.
uint8_t* ItemRecord(size_t size, uint32_t id) {
  for (size_t at = 0; at + 16 <= size; at += 16) {
    uint32_t word;
    std::memcpy(&word, g_file + at, 4);
    if (word == id) return g_file + at;
  }
  return nullptr;
}

TEST(IndicatorLayoutFile, GroupsAreFoundByNameWithoutCaseAndWithInstanceNumbers) {
  hudmake::Layout clock = Group("HD_CLOCK", {Quad(1), Text(4)}, -200, 200);
  hudmake::Layout pc = Group("hd_pc1", {Quad(3), Quad(1)});
  pc.instance = 7;
  ASSERT_TRUE(Load({clock, pc}));
  EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 2);
  EXPECT_EQ(RMINDICATOR_getLayout(11)->elements[1]->id, 4);
  // Types 25 and 28 to 31 are all "hd_PC1", each its own layout.
  for (int t : {25, 28, 29, 30, 31}) EXPECT_EQ(RMINDICATOR_getLayout(t)->count, 2) << t;
  // A type whose group is missing is empty.
  EXPECT_EQ(RMINDICATOR_getLayout(12)->count, 0);
  EXPECT_EQ(RMINDICATOR_getLayout(12)->group, nullptr);
  // The string-shape layouts.
  for (int t = 0; t < RMINDICATOR_TYPES; ++t)
    EXPECT_EQ(RMINDICATOR_getLayout(t)->stringShape, (t >= 2 && t <= 6) || t == 11) << t;
  // Anchors go to the screen: (-200, 200) is (120, 40).
  EXPECT_FLOAT_EQ(RMINDICATOR_getLayout(11)->anchorX, 120.0f);
  EXPECT_FLOAT_EQ(RMINDICATOR_getLayout(11)->anchorY, 40.0f);
  EXPECT_TRUE(g_messages.empty());
}

TEST(IndicatorLayoutFile, ElementsEndAtTheFirstMissingIndexAndTheirRuntimeFieldsReset) {
  hudmake::Layout radar = Group("hd_radar", {Quad(1, "dott"), Quad(2, "ptch"), Text(3), Quad(4, "dott")});
  const size_t size = Place(reloctree::Write(hudmake::Tree({radar})));
  // Index 2 goes missing ("PR" 2 becomes "PQ" 2): elements 0 and 1 remain.
  uint8_t* pr2 = ItemRecord(size, 0x50520002u);
  ASSERT_NE(pr2, nullptr);
  const uint32_t other = 0x50510002u;
  std::memcpy(pr2, &other, 4);
  // Runtime words full of rubbish in element 0.
  uint8_t* pr0 = ItemRecord(size, 0x50520000u);
  uint32_t offset;
  std::memcpy(&offset, pr0 + 12, 4);
  uint8_t* e0 = pr0 + offset;
  std::memset(e0 + 16, 0x7F, 16);  // scales and extents
  std::memset(e0 + 52, 0x55, 4);
  std::memset(e0 + 60, 0x55, 4);
  std::memset(e0 + 68, 0x55, 4);
  std::memset(e0 + 92, 0x55, 4);
  RMINDICATOR_resetTextRecords();
  ASSERT_TRUE(RMINDICATOR_buildLayouts(g_file, size, RMIndicatorScreen{}, 15.0f, Keep));
  const IndicatorLayout* l = RMINDICATOR_getLayout(12);
  ASSERT_EQ(l->count, 2);
  const IndicatorElement* e = l->elements[0];
  EXPECT_EQ(static_cast<const void*>(e), static_cast<const void*>(e0)) << "read in place";
  EXPECT_FLOAT_EQ(e->hscale, 1.0f);
  EXPECT_FLOAT_EQ(e->vextent, 1.0f);
  EXPECT_EQ(e->runtime60, 0);
  EXPECT_FALSE(e->record);
  EXPECT_FALSE(e->state);
  // Names registered once each, in order.
  EXPECT_EQ(RMINDICATOR_nameCount(), 2);
  EXPECT_EQ(e->nameIndex, 0);
  EXPECT_EQ(RMINDICATOR_names()[1], 0x70746368u);  // "ptch"
}

TEST(IndicatorLayoutFile, TextElementsTakeARecordAndTheTextSize) {
  ASSERT_TRUE(Load({Group("hd_clock", {Quad(1), Text(3), Text(4)})}, 17.0f));
  const IndicatorLayout* l = RMINDICATOR_getLayout(11);
  ASSERT_TRUE(l->elements[1]->record);
  EXPECT_FLOAT_EQ(l->elements[1]->fontSize, 17.0f);
  EXPECT_FLOAT_EQ(l->elements[0]->fontSize, 0.0f);
  EXPECT_EQ(RMINDICATOR_textRecordsTaken(), 2);
  // A new record: the marker, no prefix or text id, drawn as a shape.
  const IndicatorTextRecord* r = l->elements[2]->record.get();
  uint32_t marker;
  std::memcpy(&marker, r->text, 4);
  EXPECT_EQ(marker, RMINDICATOR_RECORDMARKER);
  EXPECT_EQ(r->textId, 0);
  EXPECT_EQ(r->renderAsShape, 1);
}

TEST(IndicatorLayoutFile, MalformedGroupsAreEmptyWithOneMessage) {
  struct Case {
    const char* what;
    uint32_t item;       // the item spoilt
    int field;           // 8: its size word, 12: its data link
    int32_t delta;
    int messages;
  } cases[] = {
      {"element one byte short", 0x50520001u, 8, -1, 1},
      {"element past the file's end", 0x50520001u, 12, 40000, -1},
      {"element misaligned", 0x50520001u, 12, 2, 1},
      {"anchor short", 0x5452414Eu, 8, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t size =
        Place(reloctree::Write(hudmake::Tree({Group("hd_radar", {Quad(1), Quad(2)}), Group("hd_clock", {Quad(1)})})));
    uint8_t* record = ItemRecord(size, c.item);
    ASSERT_NE(record, nullptr);
    int32_t word;
    std::memcpy(&word, record + c.field, 4);
    word += c.delta;
    std::memcpy(record + c.field, &word, 4);
    g_messages.clear();
    RMINDICATOR_resetTextRecords();
    const bool read = RMINDICATOR_buildLayouts(g_file, size, RMIndicatorScreen{}, 13.0f, Keep);
    EXPECT_EQ(RMINDICATOR_getLayout(12)->count, 0);
    if (c.messages < 0) {
      // The tree's own check refuses a link out of the file: nothing is read.
      EXPECT_FALSE(read);
      EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 0);
    } else {
      EXPECT_TRUE(read);
      EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 1) << "the other layouts stand";
      EXPECT_EQ(static_cast<int>(g_messages.size()), c.messages);
    }
  }

  // An element lying across part of its neighbour in the same layout: the
  // neighbour's record word would take the other's runtime fields.
  {
    const size_t size = Place(reloctree::Write(hudmake::Tree({Group("hd_radar", {Text(1), Text(2)}),
                                                              Group("hd_clock", {Quad(1)})})));
    uint8_t* first = ItemRecord(size, 0x50520000u);
    uint8_t* second = ItemRecord(size, 0x50520001u);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    uint32_t link;
    std::memcpy(&link, first + 12, 4);
    link += 16;
    std::memcpy(second + 12, &link, 4);
    g_messages.clear();
    RMINDICATOR_resetTextRecords();
    EXPECT_TRUE(RMINDICATOR_buildLayouts(g_file, size, RMIndicatorScreen{}, 13.0f, Keep));
    EXPECT_EQ(RMINDICATOR_getLayout(12)->count, 0);
    EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 1) << "the other layouts stand";
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("overlaps"), std::string::npos) << g_messages[0];
  }

  // A name without its zero at the file's very end: the last group has
  // neither anchor nor elements, so its name is the file's last data.
  hudmake::Layout last = Group("hd_radar", {});
  last.hasAnchor = false;
  std::vector<uint8_t> bytes = reloctree::Write(hudmake::Tree({Group("hd_clock", {Quad(1)}), last}));
  const std::string name = "hd_radar";
  const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) - bytes.begin();
  bytes.resize(at + name.size());
  const size_t size = Place(bytes);
  g_messages.clear();
  EXPECT_TRUE(RMINDICATOR_buildLayouts(g_file, size, RMIndicatorScreen{}, 13.0f, Keep));
  EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 1);
  EXPECT_EQ(g_messages.size(), 1u);

  // Too short for a tree, or none at all.
  EXPECT_FALSE(RMINDICATOR_buildLayouts(g_file, 15, RMIndicatorScreen{}, 13.0f, Keep));
  EXPECT_FALSE(RMINDICATOR_buildLayouts(nullptr, 0, RMIndicatorScreen{}, 13.0f, nullptr));
}

TEST(IndicatorLayoutFile, CapacitiesDropTheExtraWithOneMessageALayout) {
  std::vector<hudmake::Element> many;
  for (int i = 0; i < 125; ++i) many.push_back(Quad(i, i < 3 ? "blok" : "dott"));
  std::vector<hudmake::Element> names;
  for (int i = 0; i < 90; ++i) {
    char n[5];
    std::snprintf(n, sizeof n, "n%03d", i);
    names.push_back(Quad(i, n));
  }
  std::vector<hudmake::Element> texts;
  for (int i = 0; i < 120; ++i) texts.push_back(Text(i));
  // Read in type order: clock (11), radar (12), then 32, 33 and 34.
  ASSERT_TRUE(Load({Group("hd_radar", many), Group("hd_bigoverlay", names), Group("hd_clock", texts),
                    Group("hd_smoverlay", texts), Group("hd_smoverlay1", texts)}));
  EXPECT_EQ(RMINDICATOR_getLayout(12)->count, RMINDICATOR_MAXELEMENTS);
  EXPECT_EQ(RMINDICATOR_nameCount(), RMINDICATOR_MAXNAMES);
  // "blok" and "dott" first, then 78 of the 90: the rest draw nothing.
  EXPECT_EQ(RMINDICATOR_getLayout(34)->elements[77]->nameIndex, 79);
  EXPECT_EQ(RMINDICATOR_getLayout(34)->elements[78]->nameIndex, -1);
  EXPECT_EQ(RMINDICATOR_textRecordsTaken(), RMINDICATOR_TEXTRECORDS);
  // 120 + 120 records taken by types 11 and 32: type 33 gets 16.
  EXPECT_TRUE(RMINDICATOR_getLayout(33)->elements[15]->record);
  EXPECT_FALSE(RMINDICATOR_getLayout(33)->elements[16]->record);
  EXPECT_EQ(g_messages.size(), 3u);
}

TEST(IndicatorLayoutFile, AnchorsKeepTheirPlaceOn640x480AndFollowTheirEdgesElsewhere) {
  struct Case {
    const char* what;
    RMIndicatorScreen screen;
    float x, y;    // layout coordinates
    float px, py;  // screen
  } cases[] = {
      {"640 x 480: centre", {}, 0, 0, 320, 240},
      {"640 x 480: top left", {}, -300, 220, 20, 20},
      {"wide: bottom right follows its corner", {854, 480, 20, 20}, 200, -200, 734, 440},
      {"wide: top left stays", {854, 480, 20, 20}, -300, 220, 20, 20},
      {"wide: centre band below the middle moves to the centre", {854, 480, 20, 20}, 0, -100, 427, 340},
      {"wide: centre band near the top stays left", {854, 480, 20, 20}, 0, 200, 320, 40},
      {"tall: centre band just below the middle", {640, 600, 20, 20}, 0, -20, 320, 320},
      {"tall: centre band low", {640, 600, 20, 20}, 0, -100, 320, 460},
      {"400 lines: below the centre line moves down", {640, 400, 20, 20}, 0, -100, 320, 260},
      {"400 lines: above stays", {640, 400, 20, 20}, 0, 100, 320, 140},
      {"wider margins pull the edges in", {640, 480, 40, 30}, -300, 220, 40, 30},
  };
  for (const Case& c : cases) {
    float px, py;
    RMINDICATOR_placeAnchor(c.x, c.y, c.screen, &px, &py);
    EXPECT_FLOAT_EQ(px, c.px) << c.what;
    EXPECT_FLOAT_EQ(py, c.py) << c.what;
  }
}

}  // namespace

namespace {

class IndicatorLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  }
  void TearDown() override {
    RMINDICATOR_purge(nullptr, nullptr);
    SettingsStore::Instance()->Shutdown();
  }
};

TEST_F(IndicatorLoaderTest, TheTextSizeComesFromTheSettingOr13) {
  struct Case {
    int setting;  // 0: not set
    float size;
  } cases[] = {{0, 13.0f}, {20, 20.0f}};
  for (const Case& c : cases) {
    if (c.setting) Settings_SetInt("HUD_PTSIZE", c.setting);
    const size_t size = Place(reloctree::Write(hudmake::Tree({Group("hd_clock", {Text(4)})})));
    RMINDICATOR_onLayoutsLoaded(g_file, static_cast<uint32_t>(size), 0, 0);
    ASSERT_EQ(RMINDICATOR_getLayout(11)->count, 1);
    EXPECT_FLOAT_EQ(RMINDICATOR_getLayout(11)->elements[0]->fontSize, c.size) << c.setting;
    EXPECT_EQ(RMINDICATOR_layoutData(), g_file);
  }
  // The purge forgets the file and empties the layouts and the records.
  RMINDICATOR_purge(nullptr, nullptr);
  EXPECT_EQ(RMINDICATOR_layoutData(), nullptr);
  EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 0);
  EXPECT_EQ(RMINDICATOR_textRecordsTaken(), 0);
  // No file: only the records exist.
  RMINDICATOR_onLayoutsLoaded(nullptr, 0, 0, 0);
  EXPECT_EQ(RMINDICATOR_getLayout(11)->count, 0);
}

}  // namespace
