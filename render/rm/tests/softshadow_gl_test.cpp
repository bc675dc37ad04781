// The soft shadows drawn on the GL device under a virtual X server (Mesa's
// software rasteriser in CI) at 320x240, looking straight down on grey
// ground: a figure's soft quad darkens the ground on its far side from the
// light and leaves the light's side as it was; with the switches off
// nothing is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/softshadow.h"
#include "render/rm/varblock.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/tests/gl_fixture.h"
#include "render/sgr/texpool.h"
#include "tools/rmart/rmart.h"
#include "vorn/gfx/matrix.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

class SoftShadowGlTest : public sgrtest::SgrGlTest {
 protected:
  SoftShadowGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    const char* root = std::getenv("KIVO_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : "") + "/tools/data_render/shadows.txt", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (table.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
    rmart::Outputs out;
    std::string error;
    ASSERT_TRUE(rmart::Run(*rmart::FindCommand("shadows"), table, "shadows.txt", &out, &error)) << error;
    page_ = out.shapes["soft.fsh"];
    ASSERT_TRUE(SGR_createTexturePool(0));
    const SGRPageFile file{page_.data(), page_.size()};
    SGRPageSet* set = SGR_createPageSet("soft", page_.data(), 1, &file);
    ASSERT_NE(set, nullptr);
    SGRTextureRecord* soft = SGRTEX_getTexture(set, static_cast<uint32_t>(RM_fourCC('s', 'o', 'f', 't')));
    ASSERT_NE(soft, nullptr);

    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_vars = RMVariableBlock{};
    RM_scene = RMSceneState{};
    RMPLAYER_reset();
    RMSOFTSHADOW_reset();
    RMSOFTSHADOW_initWithPage(soft);
    // One soft light 1000 up and 1000 towards -x; the figure at the origin.
    RM::ShadowSettings& shadow = RMSOFTSHADOW_settings();
    shadow.softMinDistAlpha = shadow.softMaxDistAlpha = 255.0f;
    shadow.softMult[0][0] = shadow.softMult[0][1] = shadow.softMult[0][2] = 1.0f;
    shadow.softPosition[0][0] = -1000.0f;
    shadow.softPosition[0][1] = 1000.0f;
    RMPlayerRecord& r = RM_vars.player[0];
    r.visible = r.bOnField = 1;
    r.height = 180;
    // The ball far above every light: no soft quad, a blob of alpha 0.
    RM_scene.ballPosition[1] = 1e6f;
  }
  void TearDown() override {
    RMSOFTSHADOW_purge(nullptr, nullptr);
    RMSOFTSHADOW_reset();
    RM_vars = RMVariableBlock{};
    RM_scene = RMSceneState{};
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }

  static void Switches(int enabled) {
    SettingsStore* s = SettingsStore::Instance();
    s->SetInt("RMCONFIG_DATA/PLAYERSHADOW_ENABLED", enabled);
    s->SetInt("RMCONFIG_DATA/PLAYERSHADOW_USELOWENDSOFTSHADOWS", 1);
    RMSOFTSHADOW_applyConfig();
  }

  // Straight down from 600 above the origin, +x to the right.
  static void TopView() {
    VORN::Matrix44 view;
    view.SetIdentity();
    view.m[1][1] = 0.0f;
    view.m[2][1] = -1.0f;
    view.m[1][2] = 1.0f;
    view.m[2][2] = 0.0f;
    view.m[3][2] = -600.0f;
    SGR_setPerspective(60.0f, 10.0f, 5000.0f);
    SGR_setViewMatrix(view);
  }

  gpu::Picture Frame(const float ground[][3], float screen[][4], int points) {
    SGR_setClearColour(0.5f, 0.5f, 0.5f);
    SGR_beginFrame(true);
    TopView();
    RMSOFTSHADOW_render(nullptr, nullptr);
    for (int i = 0; i < points; ++i) SGR_projectToScreen(ground[i], screen[i], 1);
    const gpu::Picture p = Picture();
    SGR_endFrame();
    static int n = 0;
    Keep(p, "soft_shadow_" + std::to_string(n++) + ".png");
    return p;
  }
  static int Green(const gpu::Picture& p, const float s[4]) {
    return static_cast<int>(p.Argb(static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[1])) >> 8 & 0xFF);
  }

  std::vector<uint8_t> page_;
};

TEST_F(SoftShadowGlTest, AQuadDarkensTheGroundAwayFromItsLight) {
  Switches(1);
  // The figure's top (94.5 up) lands about 104 along +x: the shadow's middle
  // lies near x = 50; the same distance towards the light is open ground.
  const float ground[3][3] = {{50.0f, 0.0f, 0.0f}, {-50.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 150.0f}};
  float screen[3][4];
  const gpu::Picture p = Frame(ground, screen, 3);
  ASSERT_GT(screen[0][0], screen[1][0]);  // +x to the right
  const int grey = 0x80;
  EXPECT_LT(Green(p, screen[0]), grey - 40);
  EXPECT_NEAR(Green(p, screen[1]), grey, 2);
  EXPECT_NEAR(Green(p, screen[2]), grey, 2);

  Switches(0);
  const gpu::Picture off = Frame(ground, screen, 3);
  EXPECT_NEAR(Green(off, screen[0]), grey, 2);
}

}  // namespace
