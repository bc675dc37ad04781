// The default scene font drawn on the GL device under a virtual X server at
// 320x240: a text lights pixels in the text colour only within the width
// the font measures for it, and a queued text shows only once the buffer
// is drawn. With KIVO_TEST_PNG_DIR set, the picture is kept there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "platform/window.h"
#include "render/font/scenefont.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "render/sgr/tests/gl_fixture.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 320, kHeight = 240;

class SceneFontGlTest : public sgrtest::SgrGlTest {
 protected:
  SceneFontGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    RMFONT_init();
  }
  void TearDown() override {
    RMFONT_shutdown();
    SgrGlTest::TearDown();
  }
};

TEST_F(SceneFontGlTest, TextsLightTheirMeasuredBoxInTheirColour) {
  const char* text = "KIVO 2005 Onscreen";
  const int width = RMFONT_measureText(4, text);
  ASSERT_GT(width, 40);
  SGR_setClearColour(0, 0, 0);
  SGR_beginFrame(true);
  RMFONT_select(4);
  RMFONT_drawText(20, 60, 0xFFFFFF00u, text);
  // Slot 0 with the buffer on: queued, drawn by the buffer's render.
  RMFONT_load(nullptr, 0);
  RMFONT_allowQueue();
  EXPECT_NE(RMFONT_drawText(20, 140, 0xFF00FFFFu, text), 0);
  const gpu::Picture before = Picture();
  RMFONTBUFFER_render(nullptr, nullptr);
  const gpu::Picture p = Picture();
  SGR_endFrame();
  Keep(p, "scenefont_text.png");
  struct Band {
    int top, bottom;
    uint32_t colour;
  };
  for (const Band& b : {Band{40, 100, 0xFFFFFF00u}, Band{120, 180, 0xFF00FFFFu}}) {
    int inside = 0, outside = 0, queuedBefore = 0;
    for (int y = b.top; y < b.bottom; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t c = p.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (before.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != 0xFF000000u && b.top > 100)
          ++queuedBefore;
        if (c == 0xFF000000u) continue;
        // Lit pixels are the text colour at some coverage.
        EXPECT_EQ(c & ~b.colour & 0x00FFFFFFu, 0u) << x << ", " << y;
        (x >= 18 && x <= 20 + width + 2 ? inside : outside) += 1;
      }
    }
    EXPECT_GT(inside, 100) << b.top;
    EXPECT_EQ(outside, 0) << b.top;
    EXPECT_EQ(queuedBefore, 0) << b.top;
  }
}

}  // namespace
