// The scene renderer on the GL device under a virtual X server (Mesa's
// software rasteriser in CI): where the projection puts a point, the 2-D
// pixel rule, the black frames of an open, the safe frame and a textured
// draw array whose page the texture pool moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "platform/window.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/quirks.h"
#include "render/sgr/texpool.h"
#include "render/rm/safearea.h"
#include "render/sgr/tests/gl_fixture.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class SceneRendererGlTest : public sgrtest::SgrGlTest {
 protected:
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SGR_resetDebugState();
  }
  void Start(float width, float height) {
    StartRenderer(width, height);
    ASSERT_EQ(SGR_getScreenWidth(), width);
  }
  static void Quad(float x0, float y0, float x1, float y1, float z) {
    SGR_beginPrimitives(1);
    const float v[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x0, y1}, {x1, y0}, {x1, y1}};
    for (const auto& p : v) SGR_addVertex(p[0], p[1], z, 1.0f);
    SGR_endPrimitives();
  }
};

TEST_F(SceneRendererGlTest, APointLandsWhereTheProjectionMatrixPutsIt) {
  Start(320, 240);
  SGR_setPerspective(22.5f, 20.0f, 17500.0f);
  VORN::Matrix44 view;
  view.MakeTranslation(-4.0f, 3.0f, 0.0f);  // the camera moved a little
  SGR_setViewMatrix(view);
  SGR_beginFrame(true);
  SGR_setVertexColour(kWhite);
  SGR_setDepthTest(0);
  // A square of 6 units about P at 500 units in front of the camera.
  const float P[3] = {30.0f, -20.0f, -500.0f};
  Quad(P[0] - 3, P[1] - 3, P[0] + 3, P[1] + 3, P[2]);
  VORN::Matrix44 projection;
  SGR_getProjectionMatrix(&projection);
  SGR_endFrame();
  // P x view x projection, to the screen.
  float v[4] = {P[0], P[1], P[2], 1.0f}, c[4] = {0, 0, 0, 0};
  float e[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) e[j] += v[i] * view.m[i][j];
  }
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) c[j] += e[i] * projection.m[i][j];
  }
  const float sx = (c[0] / c[3] + 1.0f) * 160.0f, sy = (1.0f - c[1] / c[3]) * 120.0f;
  const gpu::Picture p = Picture();
  double cx = 0, cy = 0;
  int lit = 0;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      if (p.Argb(x, y) == kWhite) {
        cx += x;
        cy += y;
        ++lit;
      }
    }
  }
  ASSERT_GT(lit, 20);
  EXPECT_NEAR(cx / lit, sx, 0.5) << "lit " << lit;
  EXPECT_NEAR(cy / lit, sy, 0.5);
}

TEST_F(SceneRendererGlTest, InTwoDAUnitQuadLightsExactlyItsPixel) {
  Start(320, 240);
  SGR_beginFrame(true);
  SGR_setViewMode(true);
  SGR_setVertexColour(kWhite);
  Quad(10, 10, 11, 11, 0.0f);
  SGR_endFrame();
  SGR_setViewMode(false);
  const gpu::Picture p = Picture();
  ASSERT_EQ(p.width, 320u);
  int lit = 0;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) lit += p.Argb(x, y) != kBlack;
  }
  EXPECT_EQ(p.Argb(10, 10), kWhite);
  EXPECT_EQ(lit, 1);
}

TEST_F(SceneRendererGlTest, OpeningTheTargetLeavesItBlack) {
  Start(320, 240);
  SGR_beginFrame(true);
  SGR_setViewMode(true);
  SGR_setVertexColour(kWhite);
  Quad(0, 0, 320, 240, 0.0f);
  SGR_endFrame();
  ASSERT_EQ(Picture().Argb(100, 100), kWhite);
  SGR_openTarget();
  const gpu::Picture p = Picture();
  int other = 0;
  for (uint32_t y = 0; y < p.height; y += 3) {
    for (uint32_t x = 0; x < p.width; x += 3) other += p.Argb(x, y) != kBlack;
  }
  EXPECT_EQ(other, 0);
}

TEST_F(SceneRendererGlTest, TheSafeFrameOutlinesTheSafeAreaInMagenta) {
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  Settings_SetInt("DRAW_SAFE_FRAME", 1);
  Start(640, 480);
  RM_setSafeArea();
  SGR_beginFrame(true);
  SGR_endFrame();
  EXPECT_EQ(SGR_state().viewMode, 1);  // the outline leaves the view in 2-D
  const gpu::Picture p = Picture();
  auto magenta = [&](int x, int y) { return p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == SGR_SAFEFRAMECOLOUR; };
  int onOutline = 0, offOutline = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool edge = ((y == 20 || y == 460) && x >= 20 && x <= 620) || ((x == 20 || x == 620) && y >= 20 && y <= 460);
      if (magenta(x, y)) (edge ? onOutline : offOutline) += 1;
    }
  }
  EXPECT_EQ(offOutline, 0);
  // Every pixel of the four sides (2080) but perhaps a corner that ends a
  // line.
  EXPECT_GE(onOutline, 2080 - 2);
  for (int i : {20, 320, 619}) {
    EXPECT_TRUE(magenta(i, 20)) << i;
    EXPECT_TRUE(magenta(i + 1, 460)) << i;
  }
  for (int i : {21, 240, 459}) {
    EXPECT_TRUE(magenta(620, i)) << i;
    EXPECT_TRUE(magenta(20, i)) << i;
  }
  Settings_SetInt("DRAW_SAFE_FRAME", 0);
  SGR_setViewMode(false);
  SGR_beginFrame(true);
  SGR_endFrame();
  const gpu::Picture q = Picture();
  EXPECT_EQ(q.Argb(320, 20), kBlack);
  SettingsStore::Instance()->Shutdown();
}

// A draw array made from a page draws the page's image after the pool moved
// it down, also once the place it left holds another page.
TEST_F(SceneRendererGlTest, ADrawArrayFromAMovedPageDrawsItsNewImage) {
  Start(320, 240);
  ASSERT_TRUE(SGR_createTexturePool(0));
  auto page = [](uint32_t code, uint32_t argb) {
    SGRTextureRecord* r = SGR_newTextureRecord(code, nullptr);
    uint32_t bytes = 0;
    r->image = SGR_makeEmptyPage(8, 8, SHAPE_8888, 0, &bytes);
    r->poolBytes = bytes;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) SHAPE_setpixel(r->image, x, y, 0, argb);
    return r;
  };
  SGRTextureRecord* low = page(0x6C6F7720, 0xFF0000FFu);
  SGRTextureRecord* high = page(0x68696768, 0xFFFF0000u);

  // A quad over x 100..220, y 60..180 as two triangles, the texture's
  // corners at its corners.
  const float corners[6][2] = {{100, 60}, {220, 60}, {100, 180}, {100, 180}, {220, 60}, {220, 180}};
  auto* positions = static_cast<float*>(VORN::Alloc(6 * 16, "draw array test"));
  auto* uvs = static_cast<float*>(VORN::Alloc(6 * 16, "draw array test"));
  auto* colours = static_cast<uint32_t*>(VORN::Alloc(6 * 4, "draw array test"));
  for (int i = 0; i < 6; ++i) {
    const float p[4] = {corners[i][0], corners[i][1], 0.0f, 1.0f};
    const float t[4] = {(corners[i][0] - 100) / 120, (corners[i][1] - 60) / 120, 0.0f, 0.0f};
    std::memcpy(positions + 4 * i, p, sizeof p);
    std::memcpy(uvs + 4 * i, t, sizeof t);
    colours[i] = kWhite;
  }
  SGRDrawArray* array = SGRDA_createTextured(high, uvs, positions, colours);
  ASSERT_NE(array, nullptr);
  auto drawn = [&] {
    SGR_beginFrame(true);
    SGR_setViewMode(true);
    SGRDA_draw(array, 2);
    SGR_endFrame();
    SGR_setViewMode(false);
    const gpu::Picture p = Picture();
    EXPECT_EQ(p.Argb(20, 20), kBlack);
    return p.Argb(160, 120);
  };
  EXPECT_EQ(drawn(), 0xFFFF0000u);

  const NuvelShape::Shape* before = high->image;
  SGR_freePage(low);
  ASSERT_LT(high->image, before);
  EXPECT_EQ(drawn(), 0xFFFF0000u);
  // A new page takes the place the moved one left; binding again keeps the
  // array on the moved image.
  SGRTextureRecord* other = page(0x6F746872, 0xFF00FF00u);
  ASSERT_EQ(other->image, before);
  SGR_unbindAllTextures();
  SGR_rebindAllTextures();
  EXPECT_EQ(drawn(), 0xFFFF0000u);

  SGRDA_freeAll();
  SGR_freeTexturePool();
  VORN::Free(positions, 6 * 16);
  VORN::Free(uvs, 6 * 16);
  VORN::Free(colours, 6 * 4);
}

// A 2 x 2 texture of red, green / blue, white drawn by point sampling:
// once as a triangle list, once as a strip with the picture mirrored, and
// text drawn into an 8-bit shape's 32-bit copy scaled up four times.
TEST_F(SceneRendererGlTest, TexturedQuadStripAndTextThroughTheShapeCache) {
  Start(320, 240);
  NuvelShape::Shape* tex = SHAPE_create(2, 2, 8888, 0, 0, 1024, 0, 0);
  NuvelShape::Shape* text = SHAPE_create(64, 16, 8888, 0, 0, 1024, 0, 0);
  ASSERT_TRUE(tex && text);
  const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, yellow = 0xFFFFFF00u;
  SHAPE_setpixel(tex, 0, 0, 0, red);
  SHAPE_setpixel(tex, 1, 0, 0, green);
  SHAPE_setpixel(tex, 0, 1, 0, blue);
  SHAPE_setpixel(tex, 1, 1, 0, kWhite);
  SGR_drawTextIntoShape(&text, 0, 16, -1, -1, 0, 0, 0, u"KIVO", 0xFFFF00, 1);

  SGR_beginFrame(true);
  SGR_setViewMode(true);
  SGR_setDepthTest(0);
  SGR_setTextureFilter(0);
  SGR_setTextureClamp(0);
  SGR_setVertexColour(kWhite);
  SGR_setShapeTexture(tex);
  struct Corner {
    float x, y, u, v;
  };
  auto draw = [](int type, std::initializer_list<Corner> corners) {
    SGR_beginPrimitives(type);
    for (const Corner& c : corners) {
      SGR_setVertexTexCoord(c.u, c.v, 1.0f, 0.0f);
      SGR_addVertex(c.x, c.y, 0.0f, 1.0f);
    }
    SGR_endPrimitives();
  };
  draw(1, {{20, 20, 0, 0}, {100, 20, 1, 0}, {20, 100, 0, 1}, {20, 100, 0, 1}, {100, 20, 1, 0}, {100, 100, 1, 1}});
  draw(2, {{120, 20, 1, 0}, {120, 100, 1, 1}, {200, 20, 0, 0}, {200, 100, 0, 1}});
  SGR_setShapeTexture(text);
  draw(2, {{20, 120, 0, 0}, {20, 184, 0, 1}, {276, 120, 1, 0}, {276, 184, 1, 1}});
  SGR_setShapeTexture(nullptr);
  SGR_endFrame();
  SGR_setViewMode(false);
  SGR_flushShapeTextures();
  SHAPE_free(tex);
  SHAPE_free(text);

  const gpu::Picture p = Picture();
  Keep(p, "sgr_textured.png");
  struct Probe {
    uint32_t x, y, colour;
  };
  for (const Probe& q : {Probe{40, 40, red}, Probe{80, 40, green}, Probe{40, 80, blue}, Probe{80, 80, kWhite},
                         Probe{140, 40, green}, Probe{180, 40, red}, Probe{140, 80, kWhite}, Probe{180, 80, blue},
                         Probe{110, 60, kBlack}, Probe{60, 110, kBlack}}) {
    EXPECT_EQ(p.Argb(q.x, q.y), q.colour) << q.x << ", " << q.y;
  }
  // Every pixel of the quads' edges belongs to its own quadrant's colour.
  EXPECT_EQ(p.Argb(20, 20), red);
  EXPECT_EQ(p.Argb(99, 99), kWhite);
  EXPECT_EQ(p.Argb(199, 20), red);
  // The text: yellow glyph pixels on black (alpha 0 around them), all
  // inside the text quad.
  int inside = 0, outside = 0;
  for (uint32_t y = 110; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t c = p.Argb(x, y);
      if (c == kBlack) continue;
      const bool in = x >= 20 && x < 276 && y >= 120 && y < 184;
      (in && c == yellow ? inside : outside) += 1;
    }
  }
  EXPECT_GT(inside, 1500);
  EXPECT_EQ(outside, 0);
}

// Alpha method 5 (greater or equal) with compare value 8: alpha 7 is
// rejected, 8 and 9 pass.
TEST_F(SceneRendererGlTest, AlphaTestGreaterOrEqualEightPassesEightAndUp) {
  Start(320, 240);
  SGR_beginFrame(true);
  SGR_setViewMode(true);
  SGR_setDepthTest(0);
  SGR_setBlendMode(3);
  SGR_setAlphaTest(1);
  SGR_setAlphaTestMethod(5);
  SGR_setAlphaCompareValue(8);
  for (uint32_t alpha : {7u, 8u, 9u}) {
    SGR_setVertexColour(alpha << 24 | 0xFFFFFFu);
    const float x = 20.0f + 40.0f * static_cast<float>(alpha - 7);
    Quad(x, 20, x + 30, 50, 0.0f);
  }
  SGR_setAlphaTest(0);
  SGR_setBlendMode(0);
  SGR_endFrame();
  SGR_setViewMode(false);
  const gpu::Picture p = Picture();
  EXPECT_EQ(p.Argb(35, 35), kBlack);
  EXPECT_EQ(p.Argb(75, 35), kWhite);
  EXPECT_EQ(p.Argb(115, 35), kWhite);
}

}  // namespace
