// The scene fonts on a counting font host: which font a slot draws with,
// the name hash that keeps a slot's file, the text buffer's queues (their
// room, the cut, the colours kept) and measuring, and a refused font file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/font.h"
#include "render/font/scenefont.h"
#include "shell/datafile.h"

namespace {

namespace fs = std::filesystem;
using NuvelFont::Font;

// What the counting host saw: the fonts prepared and released, the glyphs
// drawn, with the font and its colour at each text's start.
struct Seen {
  int prepared = 0, released = 0, glyphs = 0, texts = 0;
  std::vector<const Font*> fonts;
  std::vector<uint32_t> colours;
  std::vector<float> scales;
};
Seen g_seen;

void DrawGlyph(Font*, const NuvelFont::Glyph*, float, float) { ++g_seen.glyphs; }
void BeginText(Font* f) {
  ++g_seen.texts;
  g_seen.fonts.push_back(f);
  g_seen.colours.push_back(f->Colour());
  g_seen.scales.push_back(f->ScaleX());
}
// As the renderer's host does, preparing puts the scales back to 1.
void Prepare(Font* f) {
  ++g_seen.prepared;
  f->SetScale(1.0f, 1.0f);
}
int ReleaseFont(Font*) { return ++g_seen.released; }
const FontHostCallbacks kCounting = {DrawGlyph, BeginText, nullptr, Prepare, ReleaseFont};

class SceneFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kivo_scenefont_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "fonts");
    DATAFILE_setFolders(root_.string().c_str(), root_.string().c_str(), root_.string().c_str());
    FONT_sethostcallbacks(&kCounting);
    g_seen = Seen{};
    RMFONT_init();
  }
  void TearDown() override {
    RMFONT_shutdown();
    FONT_sethostcallbacks(nullptr);
    DATAFILE_setFolders("", "", "");
    fs::remove_all(root_);
  }
  // A font file: the built-in font's image (a checked, well-formed font).
  void WriteFont(const char* name) {
    const Font* f = FONT_builtin();
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f->Bytes()), static_cast<std::streamsize>(f->TotalSize()));
  }
  static const Font* Default() { return RMFONT_slot(RMFONT_DEFAULTSLOT).font; }

  fs::path root_;
};

TEST_F(SceneFontTest, SlotsSelectionAndTheNameThatKeepsItsFile) {
  ASSERT_NE(Default(), nullptr);
  EXPECT_EQ(RMFONT_selected(), RMFONT_DEFAULTSLOT);
  // Empty slots and indexes past the default select the default.
  for (int slot : {0, 3, 5, -1, 100}) {
    RMFONT_select(slot);
    EXPECT_EQ(RMFONT_selected(), RMFONT_DEFAULTSLOT) << slot;
  }
  RMFONT_select(5);
  RMFONT_drawText(1, 2, 0xFF112233u, "A");
  ASSERT_EQ(g_seen.fonts.size(), 1u);
  EXPECT_EQ(g_seen.fonts[0], Default());

  // A name loads its file once; the second load keeps it but still sets
  // the scales, the in-use flag and the selection.
  WriteFont("data/fonts/hud1.fnt");
  RMFONT_load("data/fonts/hud1.fnt", 1);
  const RMFontSlot first = RMFONT_slot(1);
  ASSERT_NE(first.file, nullptr);
  EXPECT_EQ(first.hash, RMFONT_nameHash("data/fonts/hud1.fnt"));
  EXPECT_EQ(first.font->ScaleX(), 0.5f);
  first.font->SetScale(2.0f, 2.0f);
  RMFONT_resetSlots();
  RMFONT_select(4);
  fs::remove(root_ / "data/fonts/hud1.fnt");  // a second read would fail
  RMFONT_load("data/fonts/hud1.fnt", 1);
  EXPECT_EQ(RMFONT_slot(1).file, first.file);
  EXPECT_EQ(RMFONT_slot(1).font->ScaleX(), 0.5f);
  EXPECT_EQ(RMFONT_slot(1).inUse, 1);
  EXPECT_EQ(RMFONT_selected(), 1);
  g_seen.fonts.clear();
  RMFONT_drawText(0, 0, 0xFFFFFFFFu, "B");
  EXPECT_EQ(g_seen.fonts.back(), first.font);
  // Prepared with the host at its first draw, it still draws at the
  // slot's half scale.
  EXPECT_EQ(g_seen.prepared, 2);  // the default's earlier, this one's now
  EXPECT_EQ(g_seen.scales.back(), 0.5f);

  // No name: the slot shares the default font; a slot not in use goes at
  // the free, one in use stays.
  RMFONT_load(nullptr, 0);
  EXPECT_EQ(RMFONT_slot(0).font, Default());
  EXPECT_EQ(Default()->ScaleX(), 0.5f);
  RMFONT_resetSlots();
  RMFONT_load(nullptr, 0);
  RMFONT_freeUnlocked();
  EXPECT_EQ(RMFONT_slot(1).file, nullptr);
  EXPECT_EQ(RMFONT_slot(1).hash, 0u);
  EXPECT_EQ(RMFONT_slot(0).font, Default());
  RMFONT_select(1);
  EXPECT_EQ(RMFONT_selected(), RMFONT_DEFAULTSLOT);
  RMFONT_freeAll();
  EXPECT_EQ(RMFONT_slot(0).font, nullptr);
  EXPECT_EQ(RMFONT_selected(), RMFONT_DEFAULTSLOT);
  // The loaded font was prepared with the host and released with it; the
  // default stays prepared until the shutdown.
  EXPECT_EQ(g_seen.released, 1);
}

TEST_F(SceneFontTest, FilesThatDoNotCheckOutLeaveTheDefault) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file
  };
  std::vector<uint8_t> cut(FONT_builtin()->Bytes(), FONT_builtin()->Bytes() + 200);
  const Case cases[] = {{"data/fonts/none.fnt", {}}, {"data/fonts/cut.fnt", cut}, {"data/fonts/text.fnt", {'F', 'N'}}};
  for (const Case& c : cases) {
    if (!c.bytes.empty())
      std::ofstream(root_ / c.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    RMFONT_load(c.name, 2);
    EXPECT_EQ(RMFONT_slot(2).file, nullptr) << c.name;
    EXPECT_EQ(RMFONT_selected(), 2) << c.name;
    g_seen.fonts.clear();
    RMFONT_drawText(0, 0, 0xFFFFFFFFu, "C");
    ASSERT_EQ(g_seen.fonts.size(), 1u) << c.name;
    EXPECT_EQ(g_seen.fonts[0], Default()) << c.name;
    EXPECT_EQ(RMFONT_measureText(2, "CCC"), RMFONT_measureText(4, "CCC")) << c.name;
  }
}

TEST_F(SceneFontTest, TheBufferQueuesSlotZerosTextsWithTheirColours) {
  RMFONT_load(nullptr, 0);
  // Buffering off: drawn at once.
  RMFONT_drawText(5, 5, 0xFF000001u, "now");
  EXPECT_EQ(g_seen.texts, 1);
  EXPECT_EQ(RMFONT_queued8(), 0);

  RMFONT_allowQueue();
  EXPECT_EQ(RMFONT_drawText(0, 0, 0xFFFFFFFFu, nullptr), 0);
  EXPECT_EQ(RMFONT_drawTextW(0, 0, 0xFFFFFFFFu, nullptr), 0);
  for (int i = 0; i < RMFONT_QUEUE; ++i) {
    EXPECT_NE(RMFONT_drawText(static_cast<float>(i), 0, 0xFF000000u + static_cast<uint32_t>(i), "8"), 0);
  }
  EXPECT_EQ(RMFONT_queued8(), RMFONT_QUEUE);
  EXPECT_EQ(g_seen.texts, 1);
  // The 41st is drawn at once; the 16-bit queue has room of its own.
  RMFONT_drawText(99, 0, 0xFFABCDEFu, "late");
  EXPECT_EQ(g_seen.texts, 2);
  EXPECT_EQ(g_seen.colours.back(), 0xFFABCDEFu);
  const std::u16string sixty(60, u'W');
  EXPECT_NE(RMFONT_drawTextW(7, 8, 0xFF00FF00u, sixty.c_str()), 0);
  EXPECT_EQ(RMFONT_queued16(), 1);

  // Another slot selected: drawn at once.
  RMFONT_select(4);
  RMFONT_drawText(0, 0, 0xFFFFFFFFu, "x");
  EXPECT_EQ(g_seen.texts, 3);
  RMFONT_select(0);

  // The drain: 16-bit texts first, each in the colour it was queued with,
  // the long one cut to 50 characters.
  g_seen = Seen{};
  RMFONTBUFFER_render(nullptr, nullptr);
  ASSERT_EQ(g_seen.texts, 1 + RMFONT_QUEUE);
  EXPECT_EQ(g_seen.colours[0], 0xFF00FF00u);
  for (int i = 0; i < RMFONT_QUEUE; ++i) EXPECT_EQ(g_seen.colours[1 + i], 0xFF000000u + static_cast<uint32_t>(i));
  EXPECT_EQ(g_seen.glyphs, RMFONT_QUEUECHARS + RMFONT_QUEUE);
  EXPECT_EQ(RMFONT_queued8() + RMFONT_queued16(), 0);
  EXPECT_FALSE(RMFONT_buffering());
}

TEST_F(SceneFontTest, MeasuringTakesTheSlotsFont) {
  EXPECT_EQ(RMFONT_measureText(0, nullptr), 0);
  EXPECT_EQ(RMFONT_measureTextW(0, nullptr), 0);
  const int one = RMFONT_measureText(4, "M");
  const int three = RMFONT_measureText(4, "MMM");
  EXPECT_GT(one, 0);
  EXPECT_GT(three, 2 * one);
  EXPECT_EQ(RMFONT_measureTextW(4, u"MMM"), three);
  // An empty slot and an index past the default measure with the default.
  EXPECT_EQ(RMFONT_measureText(2, "MMM"), three);
  EXPECT_EQ(RMFONT_measureText(9, "MMM"), three);
}

}  // namespace
