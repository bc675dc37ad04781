// The grass drawn on the GL device under a virtual X server (Mesa's
// software rasteriser in CI) at 320x240: from a camera 12 units over a
// plain brown ground, the shells darken and green the near ground, leave
// the far ground and the sky as they were, and match a picture a person
// has looked at. With KIVO_TEST_PNG_DIR set, the picture is kept there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "platform/settings.h"
#include "render/atmos/grass.h"
#include "render/atmos/tests/look_along.h"
#include "render/rm/worldview.h"
#include "render/rmrand.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/tests/gl_fixture.h"
#include "tools/shapetool/png_io.h"
#include "vorn/gfx/matrix.h"

// The program's leak suppressions (SDL's session bus) are rain_gl_test's.

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kGround = 0xFF806040u;
constexpr uint32_t kSky = 0xFF8098C0u;

int Channel(uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

class GrassGlTest : public sgrtest::SgrGlTest {
 protected:
  GrassGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    WV_state.pitchDims[0] = 6800.0f;
    WV_state.pitchDims[1] = 10500.0f;
    RMGRASS_state().enabled = 1;
    RMRAND_seed(126);
    RMGRASS_init(nullptr, nullptr);
  }
  void TearDown() override {
    RMGRASS_purge(nullptr, nullptr);
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }
  // A frame: sky above the horizon, brown ground below (a quad at y = 0
  // out to 3000 units), then the grass; the camera 12 units up looking
  // along +z and 12 degrees down.
  gpu::Picture Frame() {
    const float r = Channel(kSky, 16) / 255.0f, g = Channel(kSky, 8) / 255.0f, b = Channel(kSky, 0) / 255.0f;
    SGR_setClearColour(r, g, b);
    SGR_beginFrame(true);
    SGR_setPerspective(70.0f, 5.0f, 17500.0f);
    const float down = 12.0f * 3.14159265f / 180.0f;
    // Looking along +z, turned down by `down`.
    const float eye[3] = {100.0f, 12.0f, -300.0f}, forward[3] = {0.0f, -std::sin(down), std::cos(down)};
    const VORN::Matrix44 view = LookAlong(eye, forward);
    SGR_setViewMatrix(view);
    SGR_setBlendMode(3);
    SGR_setCullEnable(0);
    SGR_setDepthTest(1);
    SGR_setDepthWrite(1);
    SGR_setVertexColour(kGround);
    SGR_beginPrimitives(2);  // a strip
    const float quad[4][2] = {{-3000, -3000}, {3000, -3000}, {-3000, 3000}, {3000, 3000}};
    for (const auto& q : quad) SGR_addVertex(q[0], 0.0f, q[1], 1.0f);
    SGR_endPrimitives();
    RMGRASS_render(nullptr, nullptr);
    const gpu::Picture p = Picture();
    SGR_endFrame();
    return p;
  }
};

TEST_F(GrassGlTest, ShellsGreenTheNearGroundAndMatchThePictureLookedAt) {
  ASSERT_EQ(RMGRASS_state().ready, 1);
  const gpu::Picture p = Frame();
  Keep(p, "grass_shells.png");
  // The bottom row is the nearest ground: the shells green it.
  int greened = 0;
  for (uint32_t x = 0; x < kWidth; ++x) {
    const uint32_t c = p.Argb(x, kHeight - 1);
    greened += Channel(c, 8) > Channel(kGround, 8) + 8 || Channel(c, 16) < Channel(kGround, 16) - 8;
  }
  EXPECT_GT(greened, kWidth * 3 / 4);
  // The sky stays the clear colour.
  for (uint32_t x = 0; x < kWidth; x += 5) EXPECT_TRUE(Near(p.Argb(x, 2), kSky, 2)) << x;

  const char* source = std::getenv("KIVO_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const std::string expected = std::string(source) + "/render/atmos/tests/data/grass_shells.png";
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(expected, &want, &error)) << error;
  ASSERT_EQ(want.width, kWidth);
  ASSERT_EQ(want.height, kHeight);
  // Within 2/255 a channel; at most 0.5% of the pixels (edge and texel
  // rounding of the software rasteriser) off by more.
  int off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      off += !Near(p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y)),
                   want.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)], 2);
  EXPECT_LE(off, kWidth * kHeight / 200);
}

}  // namespace
