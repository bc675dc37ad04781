// The particle effects drawn on the GL device under a virtual X server
// (Mesa's software rasteriser in CI) at 320x240 over a grey clear: a
// particle lands at its projected pixel in its colour, the atmosphere pool
// adding over the grey and the flares pool blending; and a cluster of
// floodlight flares through the sprite page matches its expected picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "match/core/eventbus.h"
#include "os/gpu/readback.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "render/rm/particlefx.h"
#include "render/rm/varblock.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/quirks.h"
#include "render/sgr/tests/gl_fixture.h"
#include "tools/fxmake/fxmake.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/shapetool/png_io.h"
#include "tools/shapetool/shapetool.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/particles.h"

// (The test program's leak suppressions for SDL's X11 video are net_gl_test.cpp's.)
namespace particlefx_gl {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kGrey = 0x80;

// One particle that stays where it was made: spawned once, at a single
// point, not moving, living long; a square of one colour (on a white
// page).
fxmake::Effect Still(const std::string& name, const float at[3], const fxmake::Key& colour, float size) {
  fxmake::Effect e;
  e.name = name;
  e.position[0] = at[0] / 100.0f, e.position[1] = at[1] / 100.0f, e.position[2] = at[2] / 100.0f;
  fxmake::Layer& l = e.layer;
  l.flags = 0x80;
  l.emitterLife = 1.0f;
  l.particleLife = 100.0f;
  l.speed = 0.0f;
  l.accel[1] = 0.0f;
  l.startSize = l.endSize = size;
  l.keys = {colour, colour};
  l.angleVar = 0.0f;
  l.spawnChance = 1.0f;
  l.alphaFactor = 1.0f;
  return e;
}

class ParticleFxGlTest : public sgrtest::SgrGlTest {
 protected:
  ParticleFxGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Settings_SetInt("PARTICLES", 1);
    EVENT_clearAll();
    PRESENTATION_standinReset();
    PRESENTATION_standin().cameraShot = 1;
    CAMERA_viewStandinReset();
    CAMERA_viewStandin().present = true;
    CameraView& v = CAMERA_viewStandin().view;
    v.eye[0] = 0, v.eye[1] = 0, v.eye[2] = kEyeDistance;
    v.target[0] = v.target[1] = v.target[2] = 0;
    v.fov = 1.0f;  // no zoom on the atmosphere's sizes
    RM_vars.stadium.nWhichStadium = 5;
  }
  void TearDown() override {
    RMPARTICLEFX_purge();
    EVENT_clearAll();
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }

  // The archive of the effects with a sprite page: fxmake's sprites, or
  // one opaque white image.
  static void Load(const std::vector<fxmake::Effect>& effects, bool sprites) {
    std::vector<kvbig::Member> members;
    for (const fxmake::Effect& e : effects) members.push_back({e.name, fxmake::EffectFile(e), false});
    {
      shapetool::Image page;
      page.width = page.height = sprites ? 128 : 16;
      page.pixels = sprites ? fxmake::Sprites(128) : std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu);
      shapetool::BuildOptions o;
      std::vector<uint8_t> chain;
      std::string error;
      ASSERT_TRUE(shapetool::BuildShape(page, o, &chain, &error)) << error;
      members.push_back({"tpage00.fsh", shapetool::WriteShapeFile({{"tpag", chain}}), false});
    }
    kvbig::Bytes image;
    std::string error;
    ASSERT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &image, &error)) << error;
    void* block = MEM_alloc("test archive", image.size(), 0);
    std::memcpy(block, image.data(), image.size());
    RMPARTICLEFX_useArchive(block, static_cast<uint32_t>(image.size()));
  }

  // The camera at (0, 0, kEyeDistance) looking along -z (the view space is
  // right-handed), 60 degrees wide.
  static void View() {
    VORN::Matrix44 view;
    view.SetIdentity();
    view.m[3][2] = -kEyeDistance;
    SGR_setPerspective(60.0f, 10.0f, 20000.0f);
    SGR_setViewMatrix(view);
  }

  // Pass 1 drawn over grey; the picture read back.
  gpu::Picture Frame() {
    SGR_setClearColour(kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f);
    SGR_beginFrame(true);
    View();
    RMPARTICLEFX_renderPass1(nullptr, nullptr);
    const gpu::Picture p = Picture();
    SGR_endFrame();
    return p;
  }
  static void Project(const float at[3], float out[2]) {
    float projected[4];
    SGR_projectToScreen(at, projected, 1);
    out[0] = projected[0], out[1] = projected[1];
  }

  static constexpr float kEyeDistance = 1000.0f;
};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

TEST_F(ParticleFxGlTest, AParticleLandsAtItsPixelAddingOrBlending) {
  // Left an atmosphere particle (alpha halved by its pool), right a glow in
  // the flares pool; both red-orange.
  const float left[3] = {-300.0f, 50.0f, 0.0f}, right[3] = {300.0f, -50.0f, 0.0f};
  const fxmake::Key colour{0.0f, 200, 40, 0, 255};
  Load({Still("fx_AT_one.zlm", left, colour, 120.0f), Still("fx_glow_one.zlm", right, colour, 120.0f)},
       false);
  RMPARTICLEFX_setup();
  ASSERT_TRUE(RMPARTICLEFX_state().setUp);
  const gpu::Picture p = Frame();
  Keep(p, "particlefx_add_blend.png");
  ASSERT_EQ(RMPARTICLEFX_pool(RMFX_ATMOS).particles.system->Extension()->LiveCount(), 1u);

  // The stored colours: each key channel x 255 >> 8, the atmosphere's alpha
  // first halved (127).
  const int r = 200 * 255 >> 8, g = 40 * 255 >> 8;
  const int addAlpha = 127 * 255 >> 8, blendAlpha = 255 * 255 >> 8;
  struct Case {
    const float* at;
    int red, green, blue;
  } cases[] = {
      {left, std::min(255, static_cast<int>(kGrey) + r * addAlpha / 255),
       static_cast<int>(kGrey) + g * addAlpha / 255, static_cast<int>(kGrey)},
      {right, (r * blendAlpha + static_cast<int>(kGrey) * (255 - blendAlpha)) / 255,
       (g * blendAlpha + static_cast<int>(kGrey) * (255 - blendAlpha)) / 255,
       static_cast<int>(kGrey) * (255 - blendAlpha) / 255},
  };
  for (const Case& c : cases) {
    float at[2];
    Project(c.at, at);
    SCOPED_TRACE(testing::Message() << at[0] << ", " << at[1]);
    const uint32_t pixel = p.Argb(static_cast<uint32_t>(at[0]), static_cast<uint32_t>(at[1]));
    EXPECT_NEAR(Channel(pixel, 16), c.red, 2);
    EXPECT_NEAR(Channel(pixel, 8), c.green, 2);
    EXPECT_NEAR(Channel(pixel, 0), c.blue, 2);
  }
  // Away from both the grey stays.
  EXPECT_EQ(p.Argb(kWidth / 2, 10) & 0xFFFFFF, kGrey * 0x010101u);
}

TEST_F(ParticleFxGlTest, AFlareClusterMatchesItsPicture) {
  // Three white banks and a blue one in a square, a red light between
  // them, each a sprite of the page drawn in its colour.
  FlarePositions flares;
  const char text[] = "1 -250 150 -200\n1 250 150 -200\n1 -250 -150 -200\n2 250 -150 -200\n0 0 -20 0\n";
  FLARES_parse(text, sizeof text - 1, &flares);
  auto flare = [](const char* name, const fxmake::Key& colour, int sprite, float size) {
    const float origin[3] = {0, 0, 0};
    fxmake::Effect e = Still(name, origin, colour, size);
    e.layer.frames = {{static_cast<float>(sprite % 4) / 4, static_cast<float>(sprite / 4) / 4, 0.25f}};
    return e;
  };
  Load({flare("fx_flr_wh.zlm", {0, 255, 250, 235, 255}, 1, 480.0f),
        flare("fx_flr_bl.zlm", {0, 215, 230, 255, 255}, 1, 480.0f),
        flare("fx_flr_rd.zlm", {0, 255, 40, 30, 255}, 0, 160.0f)},
       true);
  RMPARTICLEFX_setFlares(flares);
  RMPARTICLEFX_setup();
  ASSERT_EQ(RMPARTICLEFX_pool(RMFX_FLARES).emitterCount, 5);
  const gpu::Picture p = Frame();
  Keep(p, "particlefx_flares.png");

  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const std::string expected = std::string(source) + "/render/rm/tests/data/particlefx_flares.png";
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(expected, &want, &error)) << error;
  ASSERT_EQ(want.width, kWidth);
  ASSERT_EQ(want.height, kHeight);
  // Within 3/255 a channel (the software rasteriser's filtering and
  // rounding), and at most 0.5% of the pixels off by more.
  int off = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const uint32_t b = want.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
      for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 3) {
          ++off;
          break;
        }
    }
  }
  EXPECT_LE(off, kWidth * kHeight / 200);
  // The banks are bright: near white at each white bank's centre.
  float at[2];
  const float bank[3] = {-250, 150, -200};
  Project(bank, at);
  EXPECT_GT(Channel(p.Argb(static_cast<uint32_t>(at[0]), static_cast<uint32_t>(at[1])), 16), 230);
}

}  // namespace particlefx_gl
