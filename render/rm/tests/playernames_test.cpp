// The figures' names and numbers: which of the six decal codes show the
// name, back-number and shorts-number pages by the placement flags (blank
// otherwise, and always for officials), the name as drawn (upper-cased,
// font 0 for -1, shrunk to fit), the upper-casing's settings, and the
// digits of the row's own kit where a figure holds several kits' digits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/standin_glyphrun.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "render/rm/dirt.h"
#include "render/rm/jerseynumbers.h"
#include "render/rm/playernames.h"
#include "render/sgr/frame.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/feloop.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace {

struct Glyphs {
  int font, size;
  std::u16string text;
};
std::vector<Glyphs> g_runs;

// The glyph run's fake: a glyph is `size` wide and high.
void FakeRun(int font, const char16_t* text, int size, int, int, NuvelShape::Shape*, int* tw, int* th, void*, int,
             int, int, int, int, int, int) {
  std::u16string t(text);
  g_runs.push_back({font, size, t});
  *tw = size * static_cast<int>(t.size());
  *th = size;
}

class PlayerNames : public ::testing::Test {
 protected:
  void SetUp() override {
    FE_setRunning(false);
    SettingsStore* settings = SettingsStore::Instance();
    settings->Shutdown();
    settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    std::memset(&RM_vars, 0, sizeof RM_vars);
    ASSERT_TRUE(SGR_createTexturePool(0));
    std::string error;
    ASSERT_TRUE(rmart::DirtPageFile(&dirt_, &error)) << error;
    g_runs.clear();
    GUI_setGlyphRunFake(FakeRun);
  }
  void TearDown() override {
    GUI_setGlyphRunFake(nullptr);
    RM::PlayerJerseyNumberCreator::Destroy();
    RMPLAYER_forgetNameTextures();
    SGR_freeAllPages();
    std::memset(&RM_vars, 0, sizeof RM_vars);
  }
  // A figure object with its "plr" set (blank and dirt pages).
  SGRObject* Figure() {
    SGRObject* o = SGR_createObject("p00");
    const SGRPageFile file{dirt_.data(), dirt_.size()};
    SGRPageSet* set = SGR_createPageSet("plr", dirt_.data(), 1, &file);
    EXPECT_NE(set, nullptr);
    SGR_addPageSet(o, set);
    return o;
  }
  static const SGRTextureRecord* Shown(const SGRObject* o, uint32_t code) {
    for (int i = 0; i < o->overrideCount; ++i)
      if (o->overrides[i].code == code) return o->overrides[i].texture;
    return nullptr;
  }
  std::vector<uint8_t> dirt_;
};

TEST_F(PlayerNames, EachCodeShowsItsPageByItsFlagAndOfficialsShowBlank) {
  // Flags: back, front, shorts 1, shorts 2, name 1, name 2. Codes: Tnme,
  // Lnme, bnmb, fnmb, rnmb, lnmb. 'n' name, 'b' back number, 's' shorts
  // number, '-' blank.
  struct Case {
    int team;
    int32_t flags[6];
    const char* shown;
  } cases[] = {
      {0, {1, 1, 1, 1, 1, 1}, "nnbbss"},
      {1, {0, 0, 0, 0, 0, 0}, "------"},
      {0, {1, 0, 0, 0, 0, 0}, "--b---"},
      {0, {0, 1, 0, 0, 0, 0}, "---b--"},
      {1, {0, 0, 1, 0, 0, 0}, "-----s"},
      {0, {0, 0, 0, 1, 0, 0}, "----s-"},
      {0, {0, 0, 0, 0, 1, 0}, "n-----"},
      {1, {0, 0, 0, 0, 0, 1}, "-n----"},
      {2, {1, 1, 1, 1, 1, 1}, "------"},  // an official, whatever the flags
  };
  for (const Case& c : cases) {
    RMPLAYER_forgetNameTextures();
    SGR_deleteObjects();
    SGR_freeAllPages();
    SGRObject* o = Figure();
    RMPlayerRecord& r = RM_vars.player[0];
    r.team = c.team;
    r.kitIndex = c.team == 2 ? WV_KIT_REF : 0;
    std::memcpy(r.fontPlacement, c.flags, sizeof r.fontPlacement);
    RMPLAYER_createNameTextures(o, &r);
    RMPLAYER_drawNameAndNumber(o, &r, 0, -1);
    const RMPlayerNamePages& p = RMPLAYER_namePages(0);
    ASSERT_NE(p.blank, nullptr);
    EXPECT_EQ(p.name != nullptr, c.team != 2);
    std::string got;
    for (uint32_t code : RMPLAYER_NAME_TEXTURE_CODES) {
      const SGRTextureRecord* t = Shown(o, code);
      got += !t ? '?' : t == p.blank ? '-' : t == p.name ? 'n' : t == p.backNumber ? 'b' : t == p.shortsNumber ? 's' : '!';
    }
    EXPECT_EQ(got, c.shown) << "team " << c.team << " flags " << c.flags[0] << c.flags[1] << c.flags[2] << c.flags[3]
                            << c.flags[4] << c.flags[5];
  }
  SGR_deleteObjects();
}

// With no room left in the texture pool a page stands on the library's
// shared default shape: the figure gets no pages (none is drawn into) and
// shows its blank texture.
TEST_F(PlayerNames, APoolWithoutRoomLeavesTheFigureBlankAndDrawsNothing) {
  std::vector<SGRTextureRecord*> filler;
  for (int side : {256, 64, 16})
    while (SGRTextureRecord* r = SGR_createFontPage16(nullptr, side, side, 0, 0, "test")) {
      filler.push_back(r);
      if (!r->owned) break;
    }
  SGRObject* o = Figure();
  RMPlayerRecord& r = RM_vars.player[1];
  r.team = 0;
  for (int32_t& f : r.fontPlacement) f = 1;
  RMPLAYER_drawNameAndNumber(o, &r, 1, -1);
  const RMPlayerNamePages& p = RMPLAYER_namePages(1);
  EXPECT_EQ(p.name, nullptr);
  EXPECT_EQ(p.backNumber, nullptr);
  EXPECT_EQ(p.shortsNumber, nullptr);
  ASSERT_NE(p.blank, nullptr);
  for (uint32_t code : RMPLAYER_NAME_TEXTURE_CODES) EXPECT_EQ(Shown(o, code), p.blank);
  EXPECT_TRUE(g_runs.empty());
  for (SGRTextureRecord* page : filler) SGR_freePage(page);
  SGR_deleteObjects();
}

TEST_F(PlayerNames, TheNameIsDrawnUpperCasedInFontZeroAndShrinksToFitThePage) {
  SettingsStore::Instance()->SetInt("TOUPPER/00FC", 0xDC);
  SGRObject* o = Figure();
  RMPlayerRecord& r = RM_vars.player[3];
  r.team = 0;
  std::snprintf(r.shirtName, sizeof r.shirtName, "%s", "M\xC3\xBCller-Schwarzenbeck");  // UTF-8
  RMPLAYER_drawNameAndNumber(o, &r, 3, -1);
  ASSERT_FALSE(g_runs.empty());
  EXPECT_EQ(g_runs.back().text, u"M\u00DCLLER-SCHWARZENBECK");
  EXPECT_EQ(g_runs.front().size, 25);
  for (const Glyphs& g : g_runs) EXPECT_EQ(g.font, 0);
  // 20 glyphs of the fake's width: the size that first fits 128 - 8.
  EXPECT_EQ(g_runs.back().size, 5);
  // A given font index is used.
  g_runs.clear();
  RMPLAYER_drawNameAndNumber(o, &r, 3, 2);
  ASSERT_FALSE(g_runs.empty());
  EXPECT_EQ(g_runs.back().font, 2);
  SGR_deleteObjects();
}

TEST_F(PlayerNames, UpperCasingTakesTheSettingElseTheLibraryBelow256) {
  SettingsStore::Instance()->SetInt("TOUPPER/00E9", 0xC9);
  SettingsStore::Instance()->SetInt("TOUPPER/0061", 0x2C6F);  // a setting beats the library
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"abc", u"\u2C6FBC"},
      {u"z\u00E9", u"Z\u00C9"},
      {u"\u0161\u0416", u"\u0161\u0416"},  // 256 and above without a setting stay
      {u"", u""},
  };
  for (const auto& c : cases) {
    char16_t out[16];
    RMPLAYER_toUpper(c.in.c_str(), out, 16);
    EXPECT_EQ(std::u16string(out), c.out);
  }
  // The output keeps within its room.
  char16_t small[3] = {1, 1, 1};
  RMPLAYER_toUpper(u"abcdef", small, 3);
  EXPECT_EQ(std::u16string(small), u"\u2C6FB");
}

TEST_F(PlayerNames, AFigureWearingTwoKitsTakesTheDigitsOfItsRowsKit) {
  // The home players' object holds the home kit's set (kt0) and the
  // goalkeeper's (kt1), each with its number colour's digits.
  std::vector<uint8_t> j[2], s[2];
  const uint32_t colours[2] = {0xFF20C020, 0xFFE0E020};
  std::string error;
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(rmart::NumberPageShapes(10 + k, colours[k], &j[k], &s[k], &error)) << error;
  SGRObject* o = Figure();
  const SGRPageFile home{j[0].data(), j[0].size()}, keeper{j[1].data(), j[1].size()};
  SGR_addPageSet(o, SGR_createPageSet("kt0", j[0].data(), 1, &home));
  SGR_addPageSet(o, SGR_createPageSet("kt1", j[1].data(), 1, &keeper));
  RM::PlayerJerseyNumberCreator::Create();
  RM::PlayerJerseyNumberCreator* creator = RM::PlayerJerseyNumberCreator::Inst();
  for (int kit = 0; kit < 2; ++kit) {
    RM_vars.kit[kit].jerseyNumberColorID = 10 + kit;
    RMPlayerRecord& r = RM_vars.player[kit];
    r.kitIndex = kit;
    r.nJerseyNumber = 8;
    creator->CreateNumbers(kit);
    NuvelShape::Shape* target = SHAPE_create(64, 64, 4444, 0, 0, 0, 0, 0);
    creator->LoadDigits(o, kit, 0, 'J');
    creator->DrawNumber(target, 0, kit);
    creator->ReleaseDigits(kit, 0);
    // The digit's strokes in its kit's colour (4 bits a channel).
    int strokes = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint32_t p = SHAPE_getpixel(target, x, y, 0);
        if ((p >> 12) != 0xF) continue;
        ++strokes;
        EXPECT_EQ(p & 0xFFF, ((colours[kit] >> 12) & 0xF00) | ((colours[kit] >> 8) & 0xF0) | ((colours[kit] >> 4) & 0xF))
            << "kit " << kit << " at " << x << "," << y;
      }
    EXPECT_GT(strokes, 100) << "kit " << kit;
    SHAPE_free(target);
  }
  SGR_deleteObjects();
}

}  // namespace

