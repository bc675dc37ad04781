// The transitions drawn on the GL device under a virtual X server (Mesa's
// software rasteriser in CI) at 320 x 240: the fade to black half-way over
// white, the cross-fade's first frame against the grabbed picture, and the
// logo sweep's middle frame against its expected picture. With
// KIVO_TEST_PNG_DIR set, the pictures are kept there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "match/core/eventbus.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/tests/gl_fixture.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "render/transition/transitions.h"
#include "render/transition/tvtextures.h"
#include "tools/shapetool/png_io.h"
#include "tools/shapetool/shapetool.h"
#include "tools/tvbmake/tvbmake.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 320, kHeight = 240;

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

class TransitionsGlTest : public sgrtest::SgrGlTest {
 protected:
  TransitionsGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    EVENT_clearAll();
    PRESENTATION_standinReset();
    TICKS_setfrequency(60);
    TICKS_setcounts(100, 100);
    source_ = std::getenv("KIVO_SOURCE_DIR");
  }
  void TearDown() override {
    RMTransitions_leave();
    for (void* b : blocks_) MEM_free(b);
    SGR_releaseScreenGrab();
    TICKS_setfrequency(0);
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }

  // The data set's transition text, compiled into the cell.
  bool Give(int type, const char* text, const std::string& logo = "") {
    if (!source_) return false;
    std::ifstream in(std::string(source_) + "/tools/data_tvb/" + text);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tvbmake::Options o;
    if (!logo.empty()) o.defines["LOGO"] = logo;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(tvbmake::Compile(body, ".", o, &bytes, &error)) << error;
    void* block = MEM_alloc("test transition", bytes.size(), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    blocks_.push_back(block);
    RMTransitions_setCellData(type, 0, block, static_cast<uint32_t>(bytes.size()));
    return true;
  }
  // A frame cleared to the colour, `scene` drawn, then the transition's
  // update at `tick` ticks after its start; the picture read back.
  gpu::Picture Frame(uint32_t clear, int32_t tick, void (*scene)() = nullptr) {
    SGR_setClearColour(Channel(clear, 16) / 255.0f, Channel(clear, 8) / 255.0f, Channel(clear, 0) / 255.0f);
    TICKS_setcounts(100 + tick, 100 + tick);
    SGR_beginFrame(true);
    if (scene) scene();
    RMTransitions_update();
    const gpu::Picture p = Picture();
    SGR_endFrame();
    return p;
  }

  const char* source_ = nullptr;
  std::vector<void*> blocks_;
};

// A red band over the top third of the screen (2-D, in pixels).
void RedBand() {
  SGR_setViewMode(true);
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SGR_setImmediateMatrix(kIdentity);
  SGR_setShapeTexture(nullptr);
  SGR_setCullEnable(0);
  SGR_setDepthTest(0);
  SGR_setBlendMode(3);
  SGR_beginPrimitives(1);
  SGR_setVertexColour(0xFFFF0000u);
  const float x1 = kWidth, y1 = kHeight / 3.0f;
  const float corners[6][2] = {{0, 0}, {x1, 0}, {x1, y1}, {0, 0}, {x1, y1}, {0, y1}};
  for (const auto& c : corners) SGR_addVertex(c[0], c[1], 0.5f, 1.0f);
  SGR_endPrimitives();
  SGR_setViewMode(false);
}

// Half-way (frame 15 of 0 to 30) black at alpha 0.5 over white: 128.
TEST_F(TransitionsGlTest, FadeToBlackHalfWayOverWhiteIsMidGrey) {
  if (!Give(2, "fade_to_black.txt")) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  RMTransitions_play(2, 0.5f, 0);
  ASSERT_EQ(RMTransitions_getState(), 31);
  const gpu::Picture p = Frame(0xFFFFFF, 15);
  Keep(p, "transition_fade_half.png");
  EXPECT_EQ(RMTransitions_lastFrameDrawn(), 15);
  for (uint32_t y : {2u, 120u, 237u})
    for (uint32_t x : {2u, 160u, 317u})
      for (int shift : {16, 8, 0}) EXPECT_NEAR(Channel(p.Argb(x, y), shift), 128, 2) << x << "," << y;
  const gpu::Picture end = Frame(0xFFFFFF, 30);
  EXPECT_LE(Channel(end.Argb(160, 120), 16), 2);
}

// The cross-fade's first frame is the grabbed picture itself: the red band
// stays on top, the blue below, though the frame now draws plain green.
TEST_F(TransitionsGlTest, CrossFadeStartsOnTheGrab) {
  if (!Give(4, "crossfade.txt")) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const gpu::Picture before = Frame(0x0000FF, 0, RedBand);
  SGR_beginFrame(true);  // the band's frame presented
  SGR_endFrame();
  SGR_beginFrame(true);
  RedBand();
  SGR_endFrame();
  RMTransitions_play(4, 0.0f, 0);
  ASSERT_EQ(RMTransitions_getState(), 31);
  const gpu::Picture first = Frame(0x00FF00, 0);
  Keep(before, "transition_crossfade_before.png");
  Keep(first, "transition_crossfade_first.png");
  for (uint32_t y : {20u, 60u, 140u, 220u})
    for (uint32_t x : {20u, 160u, 300u})
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(first.Argb(x, y), shift), Channel(before.Argb(x, y), shift), 2) << x << "," << y;
  // Half-way the green shows through.
  const gpu::Picture half = Frame(0x00FF00, 15);
  EXPECT_NEAR(Channel(half.Argb(160, 200), 8), 128, 3);
}

// The logo sweep's middle frame against its expected picture (looked at
// when it was made): the bar with the logo in the middle of the screen.
TEST_F(TransitionsGlTest, TheLogoSweepsMiddleFrameMatchesItsPicture) {
  if (!Give(11, "logo_sweep.txt", "KIVO 2005")) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  RMTransitions_play(11, 1.0f, 0);
  ASSERT_EQ(RMTransitions_getState(), 60);
  const gpu::Picture p = Frame(0x305030, 30);
  Keep(p, "transition_logo_sweep.png");
  // Above the bar the frame's own colour shows.
  EXPECT_EQ(p.Argb(160, 10) & 0xFFFFFF, 0x305030u);
  const std::string expected = std::string(source_) + "/render/transition/tests/data/logo_sweep_mid.png";
  shapetool::Image want;
  std::string error;
  ASSERT_TRUE(shapetool::ReadPng(expected, &want, &error)) << error;
  ASSERT_EQ(want.width, kWidth);
  ASSERT_EQ(want.height, kHeight);
  // Within 3/255 a channel (the rasteriser's filtering and rounding), and
  // at most 0.5% of the pixels off by more.
  int off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t a = p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      const uint32_t b = want.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
      for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 3) {
          ++off;
          break;
        }
    }
  EXPECT_LE(off, kWidth * kHeight / 200);
}

// The sweep's band names the TV set's "tvbd" (a TN item): with the set the
// scene hands over, the band's top rim shows the page's dark rows under the
// band's gold; without it the band is plain gold.
TEST_F(TransitionsGlTest, TheLogoSweepsBandWearsTheTvPageItNames) {
  if (!Give(11, "logo_sweep.txt", "KIVO 2005")) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  std::ifstream in(std::string(source_) + "/tools/data_tvb/tv_pages.txt");
  const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<shapetool::NamedShape> shapes;
  std::string error;
  ASSERT_TRUE(shapetool::BuildPageFile(description, ".", &shapes, &error)) << error;
  const std::vector<uint8_t> file = shapetool::WriteShapeFile(shapes);
  ASSERT_TRUE(SGR_createTexturePool(0));
  const SGRPageFile page{file.data(), file.size()};
  SGRObject tvObject{};
  tvObject.pageSets[0] = SGR_createPageSet("tv", file.data(), 1, &page);
  ASSERT_NE(tvObject.pageSets[0], nullptr);
  tvObject.pageSetCount = 1;
  // The band spans y -0.34..0.34 at a distance of 1 (54 pixels either side
  // of the middle at 320 x 240), the logo -0.25..0.25 over the whole width:
  // row 70 is the band's rim, the page's top rows (0x60 of 0xFF).
  const struct {
    bool tvSet;
    int red, green, blue;
  } cases[] = {{false, 0xD8, 0xA0, 0x20}, {true, 0xD8 * 0x60 / 255, 0xA0 * 0x60 / 255, 0x20 * 0x60 / 255}};
  for (const auto& c : cases) {
    RMTV_Init_Textures(c.tvSet ? &tvObject : nullptr, nullptr);
    TICKS_setcounts(100, 100);
    RMTransitions_play(11, 1.0f, 0);
    const gpu::Picture p = Frame(0x305030, 30);
    if (c.tvSet) Keep(p, "transition_logo_sweep_tv.png");
    const uint32_t rim = p.Argb(160, 70);
    EXPECT_NEAR(Channel(rim, 16), c.red, 4) << c.tvSet;
    EXPECT_NEAR(Channel(rim, 8), c.green, 4) << c.tvSet;
    EXPECT_NEAR(Channel(rim, 0), c.blue, 4) << c.tvSet;
  }
  RMTransitions_leave();
  SGR_freeTexturePool();
}

}  // namespace
