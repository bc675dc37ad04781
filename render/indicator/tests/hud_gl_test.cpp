// The HUD drawn on the GL device under a virtual X server (Mesa's software
// rasteriser in CI) at 640x480 from the data set's layouts and hudmake's
// pages, with a fixture state: the clock panel, the radar (a player on the
// centre spot is a red dot on the radar's centre pixel), a name bar with
// its power bar, and a player's arrow. The picture matches its expected
// PNG; with KIVO_TEST_PNG_DIR set it is kept there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "match/core/aiframe.h"
#include "match/core/field.h"
#include "match/core/hudevent.h"
#include "match/core/matchteam.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "presentation/standin_hudtexts.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/indicator.h"
#include "render/indicator/layoutfile.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/safearea.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/immediate.h"
#include "render/sgr/tests/gl_fixture.h"
#include "render/sgr/texpool.h"
#include "tools/hudmake/hudmake.h"
#include "tools/shapetool/shapetool.h"
#include "vorn/gfx/matrix.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace hud_gl {

constexpr int kWidth = 640, kHeight = 480;
alignas(16) uint8_t g_layoutFile[1 << 17];

int Channel(uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }
int SlotOfPlayer(int, int id) { return id; }

class HudGlTest : public sgrtest::SgrGlTest {
 protected:
  HudGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    source_ = std::getenv("KIVO_SOURCE_DIR");
    if (!source_) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_setSafeArea();
    // The data set's layouts.
    std::ifstream in(std::string(source_) + "/tools/data_hud/layouts.txt");
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<hudmake::Layout> layouts;
    std::string error;
    ASSERT_TRUE(hudmake::Parse(text, &layouts, &error)) << error;
    const std::vector<uint8_t> bytes = reloctree::Write(hudmake::Tree(layouts));
    ASSERT_LE(bytes.size(), sizeof g_layoutFile);
    std::memcpy(g_layoutFile, bytes.data(), bytes.size());
    RMINDICATOR_resetTextRecords();
    RMINDICATOR_setTextSource([](int32_t id, char* out, size_t size) { std::snprintf(out, size, "T%d", id); });
    ASSERT_TRUE(RMINDICATOR_buildLayouts(g_layoutFile, bytes.size(), RMIndicatorScreen{}, 13.0f, nullptr));
    // hudmake's page "indc" with its members.
    const hudmake::Page page = hudmake::Pages()[0];
    shapetool::BuildOptions options;
    options.tarInfo = true;
    for (const hudmake::SubImage& m : page.members) options.bars.push_back({m.name, m.x, m.y, m.width, m.height});
    std::vector<uint8_t> chain;
    ASSERT_TRUE(shapetool::BuildShape(page.image, options, &chain, &error)) << error;
    image_ = static_cast<NuvelShape::Shape*>(MEM_allocaligned("test indc", chain.size(), 16, 0, 0));
    ASSERT_NE(image_, nullptr);
    std::memcpy(image_, chain.data(), chain.size());
    page_ = SGRTextureRecord{};
    page_.image = image_;
    page_.code = 0x696E6463;
    RMINDICATOR_resetForTests();
    RMIndicatorState& st = RMINDICATOR_state();
    RMDA_createFromPage(&st.indicators, &page_, RMINDICATOR_TRIANGLES, RMINDICATOR_nameCount(), RMINDICATOR_names());
    ASSERT_NE(st.indicators.drawArray, nullptr);
    Fixture();
  }
  void TearDown() override {
    if (source_ && image_) {
      RMINDICATOR_purge(nullptr, nullptr);
      SGRDA_freeAll();
      SGR_flushShapeTextures();
      MEM_free(image_);
      HUDEVENT_resetAll();
      AI_setHooks(nullptr, nullptr, nullptr);
      RMINDICATOR_setTextSource(nullptr);
      SettingsStore::Instance()->Shutdown();
    }
    SgrGlTest::TearDown();
  }

  // The match the HUD shows: a 100 x 64 m pitch, a home player on the
  // centre spot, the clock at 12:34, home player 4's name bar with a power
  // bar two thirds full, and his arrow (he stands in the camera's view).
  void Fixture() {
    FIELD_pitch.length = 10000.0f;
    FIELD_pitch.width = 6400.0f;
    FIELD_pitch.halfLength = 5000.0f;
    FIELD_pitch.halfWidth = 3200.0f;
    for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
      RM_vars.player[i].bOnField = 0;
      RM_vars.player[i].visible = 0;
    }
    RMPlayerRecord& centre = RM_vars.player[0];
    centre.bOnField = 1;
    centre.team = 0;
    centre.position = MathVec3{0.0f, 0.0f, 0.0f};
    RMPlayerRecord& named = RM_vars.player[4];
    named.visible = 1;
    named.team = 0;
    named.position = MathVec3{300.0f, -140.0f, -3000.0f};
    std::strcpy(named.shirtName, "Weller");
    RM_scene.ballPosition[0] = 2000.0f;
    RM_scene.ballPosition[2] = -3000.0f;
    std::strcpy(RMINDICATOR_teams().name[0], "Harbour");
    std::strcpy(RMINDICATOR_teams().name[1], "Ironvale");
    RMHudState& hud = RM_scene.hud;
    hud = RMHudState{};
    hud.clockShown = hud.radarShown = hud.popupsShown = hud.hudEventsShown = 1;
    hud.clockSeconds = 12 * 60 + 34;
    RM_scene.caption = RMCaption{};
    DIRECTOR_standinHudTexts() = DirectorHudTexts{};
    AI_teams[0].attackDir = 1;  // home on the left bars
    RM_buildPlayerNameShapes(0);
    HUDEVENT_resetAll();
    AI_setHooks(nullptr, nullptr, SlotOfPlayer);
    MatchPlayer p{};
    p.playerId = 4;
    ASSERT_EQ(HUDEVENT_post(&p, 0, 5, 0.8f, 0.0f, 0.0f, 0.1f), 1);
    ASSERT_EQ(HUDEVENT_post(&p, 2, 5, 0.0f), 1);
    PowerBarDisplay* bar = POWERBAR_getDisplay(0);
    bar->direction = 1;
    bar->mode = 1;
    bar->value = 0.66f;
    bar->rangeFade = 0.0f;
    bar->fillAlpha = 1.0f;
    VORN::Matrix44 identity;
    identity.SetIdentity();
    SGR_setViewMatrix(identity);
  }

  gpu::Picture Frame() {
    SGR_setClearColour(0.2f, 0.35f, 0.2f);
    SGR_beginFrame(true);
    RMINDICATOR_render(nullptr, nullptr);
    const gpu::Picture p = Picture();
    SGR_endFrame();
    return p;
  }

  const char* source_ = nullptr;
  NuvelShape::Shape* image_ = nullptr;
  SGRTextureRecord page_{};
};

TEST_F(HudGlTest, ClockRadarNameBarPowerBarAndArrowMatchTheirPicture) {
  const gpu::Picture p = Frame();
  Keep(p, "hud_frame.png");
  POWERBAR_reset();

  // The radar's centre: its layout's anchor (its dot element sits on it).
  const IndicatorLayout* radar = RMINDICATOR_getLayout(12);
  const uint32_t cx = static_cast<uint32_t>(radar->anchorX), cy = static_cast<uint32_t>(radar->anchorY);
  const uint32_t dot = p.Argb(cx, cy);
  EXPECT_GT(Channel(dot, 16), 200) << std::hex << dot;
  EXPECT_LT(Channel(dot, 8), 60) << std::hex << dot;
  EXPECT_LT(Channel(dot, 0), 60) << std::hex << dot;

  const std::string expected = std::string(source_) + "/render/indicator/tests/data/hud_frame.png";
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(expected, &want, &error)) << error;
  ASSERT_EQ(want.width, kWidth);
  ASSERT_EQ(want.height, kHeight);
  // Within 2/255 a channel, and at most 0.5% of the pixels off by more.
  int off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const uint32_t b = want.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
      for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 2) {
          ++off;
          break;
        }
    }
  EXPECT_LE(off, kWidth * kHeight / 200);
}

}  // namespace hud_gl
