// The screen effects drawn on the GL device under a virtual X server
// (Mesa's software rasteriser in CI) at 320x240: the sky's gradient from
// its top colour to its bottom one, the tint added to the picture, the
// grain's texture shifted by each frame's two numbers, and a rectangle
// without a texture rectangle sampling its image's first texel everywhere.
// With KIVO_TEST_PNG_DIR set, the pictures are kept there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "platform/window.h"
#include "render/rmrand.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/quirks.h"
#include "render/sgr/tests/gl_fixture.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 320, kHeight = 240;

int Channel(uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }

class ScreenFxGlTest : public sgrtest::SgrGlTest {
 protected:
  ScreenFxGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    RMSCREENFX_reset();
  }
  void TearDown() override {
    RMSCREENFX_reset();
    SGR_flushShapeTextures();
    SgrGlTest::TearDown();
  }
  // Clears to the colour, runs the drawing, reads the picture back.
  template <typename Draw>
  gpu::Picture Frame(float r, float g, float b, Draw draw, const char* name) {
    SGR_setClearColour(r, g, b);
    SGR_beginFrame(true);
    draw();
    const gpu::Picture p = Picture();
    SGR_endFrame();
    Keep(p, std::string(name) + ".png");
    return p;
  }
};

TEST_F(ScreenFxGlTest, SkyRunsFromColourOneAtTheTopToColourTwoAtTheBottom) {
  ScreenFxSky& sky = RMSCREENFX_state().settings.sky;
  sky = {1, {255, 40, 90, 200}, {255, 230, 160, 20}, 0};
  const gpu::Picture p = Frame(0, 0, 0, [] { RMSCREENFX_renderSkyFog(nullptr, nullptr); }, "screenfx_sky");
  for (uint32_t x : {0u, 160u, 319u}) {
    const uint32_t top = p.Argb(x, 0), bottom = p.Argb(x, kHeight - 1), middle = p.Argb(x, kHeight / 2);
    for (int k = 0; k < 3; ++k) {
      const int shift = 16 - 8 * k;
      EXPECT_NEAR(Channel(top, shift), sky.colour1[1 + k], 2) << x;
      EXPECT_NEAR(Channel(bottom, shift), sky.colour2[1 + k], 2) << x;
      EXPECT_NEAR(Channel(middle, shift), (sky.colour1[1 + k] + sky.colour2[1 + k]) / 2, 3) << x;
    }
  }
}

TEST_F(ScreenFxGlTest, TheTintAddsItsColour) {
  RMSCREENFX_setTintColour(255, 100, 0, 30);
  RMSCREENFX_setTintEnabled(1);
  const gpu::Picture p = Frame(0.0f, 50.0f / 255.0f, 64.0f / 255.0f, [] { RMSCREENFX_render(nullptr, nullptr); },
                               "screenfx_tint");
  for (uint32_t y : {0u, 120u, 239u}) {
    const uint32_t c = p.Argb(200, y);
    EXPECT_NEAR(Channel(c, 16), 100, 2);
    EXPECT_NEAR(Channel(c, 8), 50, 2);
    EXPECT_NEAR(Channel(c, 0), 94, 2);
  }
}

TEST_F(ScreenFxGlTest, TheGrainMovesByEachFramesShift) {
  // A 64 x 64 grain: red rises with u, green with v; drawn opaque in white
  // over the screen once (scale 1), so a pixel shows the texel at its place
  // plus the frame's shift.
  NuvelShape::Shape* noise = SHAPE_create(64, 64, 8888, 0, 0, 1024, 0, 0);
  ASSERT_NE(noise, nullptr);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      SHAPE_setpixel(noise, x, y, 0, 0xFF000000u | static_cast<uint32_t>(4 * x) << 16 | static_cast<uint32_t>(4 * y) << 8);
  SGRTextureRecord page{};
  page.image = noise;
  ScreenFxState& fx = RMSCREENFX_state();
  fx.grain = &page;
  fx.settings.grain = {1, 255, 255, 255, 255, 0, 1.0f, 1.0f};
  RMRAND_seed(5);
  float shifts[2][2];
  int checked = 0;
  for (int frame = 0; frame < 2; ++frame) {
    const gpu::Picture p = Frame(0, 0, 0, [] { RMSCREENFX_render(nullptr, nullptr); },
                                 frame ? "screenfx_grain_1" : "screenfx_grain_0");
    shifts[frame][0] = fx.grainShift[0];
    shifts[frame][1] = fx.grainShift[1];
    for (int x = 8; x < kWidth; x += 37) {
      for (int y = 8; y < kHeight; y += 29) {
        const float u = std::fmod(shifts[frame][0] + (x + 0.5f) / kWidth, 1.0f);
        const float v = std::fmod(shifts[frame][1] + (y + 0.5f) / kHeight, 1.0f);
        // Away from the wrap, where the filter mixes both ends.
        if (u < 0.05f || u > 0.95f || v < 0.05f || v > 0.95f) continue;
        const uint32_t c = p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        EXPECT_NEAR(Channel(c, 16), 256.0f * u - 2.0f, 6.0f) << x << ", " << y << " frame " << frame;
        EXPECT_NEAR(Channel(c, 8), 256.0f * v - 2.0f, 6.0f) << x << ", " << y << " frame " << frame;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 20);
  EXPECT_GT(std::fabs(shifts[0][0] - shifts[1][0]) + std::fabs(shifts[0][1] - shifts[1][1]), 0.05f);
  fx.grain = nullptr;
  SGR_flushShapeTextures();
  SHAPE_free(noise);
}

TEST_F(ScreenFxGlTest, ARectangleWithoutTextureCoordinatesShowsTheFirstTexel) {
  NuvelShape::Shape* image = SHAPE_create(2, 2, 8888, 0, 0, 1024, 0, 0);
  ASSERT_NE(image, nullptr);
  SHAPE_setpixel(image, 0, 0, 0, 0xFFFF0000u);
  SHAPE_setpixel(image, 1, 0, 0, 0xFF00FF00u);
  SHAPE_setpixel(image, 0, 1, 0, 0xFF0000FFu);
  SHAPE_setpixel(image, 1, 1, 0, 0xFFFFFFFFu);
  const RMScreenFxUV whole = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
  const gpu::Picture p = Frame(0, 0, 0,
                               [&] {
                                 RMSCREENFX_begin2D();
                                 RMSCREENFX_drawRect(20, 20, 100, 100, 0.5f, 0xFFFFFFFFu, nullptr, image);
                                 RMSCREENFX_drawRect(180, 20, 100, 100, 0.5f, 0xFFFFFFFFu, &whole, image);
                                 RMSCREENFX_end2D();
                               },
                               "screenfx_rect");
  for (uint32_t at : {25u, 70u, 115u}) {
    EXPECT_EQ(p.Argb(at, 25), 0xFFFF0000u);
    EXPECT_EQ(p.Argb(at, 115), 0xFFFF0000u);
  }
  EXPECT_EQ(p.Argb(200, 40), 0xFFFF0000u);
  EXPECT_EQ(p.Argb(260, 40), 0xFF00FF00u);
  EXPECT_EQ(p.Argb(200, 100), 0xFF0000FFu);
  EXPECT_EQ(p.Argb(260, 100), 0xFFFFFFFFu);
  EXPECT_EQ(p.Argb(150, 70), 0xFF000000u);
  SGR_flushShapeTextures();
  SHAPE_free(image);
}

}  // namespace
