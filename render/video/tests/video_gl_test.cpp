// Video playback drawn on the GL device under a virtual X server (Mesa's
// software rasteriser in CI) at 640x480: under widescreen fit 0 shows the
// picture between side bars of the bar colour, fit 2 fills the width with
// the top and bottom cut, and a 4:3 setting fills the screen. The frame
// shown is saved by the renderer's screenshot of frame 1 (KIVO_FRAME_PNG)
// and read back; with KIVO_TEST_PNG_DIR set it is kept there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "render/sgr/tests/gl_fixture.h"
#include "render/video/tests/video_fixture.h"
#include "render/video/video.h"
#include "tools/madenc/synth.h"
#include "tools/shapetool/png_io.h"
#include "tools/shapetool/shapetool.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kBarColour = 0xFF2040C0u;

int Channel(uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  return true;
}

class VideoGlTest : public sgrtest::SgrGlTest {
 protected:
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SettingsStore* settings = SettingsStore::Instance();
    settings->Shutdown();
    settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    shot_ = ::testing::TempDir() + "video_gl_" + std::to_string(getpid()) + ".png";
    // The screenshot of the first frame the renderer ends: the clip's.
    setenv("KIVO_FRAME_PNG", ("1:" + shot_).c_str(), 1);
    StartRenderer(kWidth, kHeight);
    unsetenv("KIVO_FRAME_PNG");
    clock_.Install();
    videotest::g_clock = &clock_;
    clock_.stopAfter = 1;
    clip_ = videotest::WriteClip(kWidth, kHeight, 2, "video_gl");
    SGSM::VIDEO_setEnabled(1);
  }
  void TearDown() override {
    if (!clip_.empty()) std::remove(clip_.c_str());
    if (!shot_.empty()) std::remove(shot_.c_str());
    if (videotest::g_clock) clock_.Remove();
    videotest::g_clock = nullptr;
    SGSM::VIDEO_setEnabled(0);
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }
  // Plays the clip's first frame and reads the picture shown back.
  shapetool::Image Play(int fit, bool widescreen, const char* name) {
    Settings_SetInt("OPTIONS/WIDESCREEN", widescreen ? 1 : 0);
    AV::StreamPlayer* player = SGSM::VIDEO_load(clip_.c_str(), false);
    EXPECT_NE(player, nullptr);
    SGSM::VIDEO_play(player, videotest::StopCallback, fit, kBarColour);
    SGSM::VIDEO_free(player);
    shapetool::Image image;
    std::string error;
    EXPECT_TRUE(shapetool::ReadPng(shot_, &image, &error)) << error;
    if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) shapetool::WritePng(std::string(dir) + "/" + name, image, &error);
    return image;
  }
  static uint32_t At(const shapetool::Image& p, int x, int y) {
    return p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
  }
  // The clip's own colour at its pixel (x, y).
  static uint32_t Source(int x, int y) {
    static const std::vector<uint32_t> frame = madenc::SynthFrame(kWidth, kHeight, 0, 2);
    return frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  }

  videotest::FrameClock clock_;
  std::string clip_, shot_;
};

TEST_F(VideoGlTest, WidescreenFitZeroShowsSideBars) {
  const shapetool::Image p = Play(0, true, "video_wide_fit0.png");
  ASSERT_EQ(p.width, kWidth);
  for (int y : {10, 240, 470}) {
    EXPECT_TRUE(Near(At(p, 40, y), kBarColour, 1)) << y;
    EXPECT_TRUE(Near(At(p, 79, y), kBarColour, 1)) << y;
    EXPECT_TRUE(Near(At(p, 600, y), kBarColour, 1)) << y;
    EXPECT_TRUE(Near(At(p, 560, y), kBarColour, 1)) << y;
  }
  // The colour bars a third of the way down, squeezed into x 80 to 560.
  for (int bar = 0; bar < 7; ++bar) {
    const int sx = (2 * bar + 1) * kWidth / 14, y = kHeight / 3;
    const int x = 80 + sx * 3 / 4;
    EXPECT_TRUE(Near(At(p, x, y), Source(sx, y), 6)) << "bar " << bar << std::hex << " " << At(p, x, y);
  }
}

TEST_F(VideoGlTest, WidescreenFitTwoFillsTheWidthAndCutsTopAndBottom) {
  const shapetool::Image p = Play(2, true, "video_wide_fit2.png");
  ASSERT_EQ(p.width, kWidth);
  // Screen row y shows the clip's row 60 + y x 0.75: the top 60 clip rows
  // (80 screen rows) are off the screen.
  for (int bar = 0; bar < 7; ++bar) {
    const int x = (2 * bar + 1) * kWidth / 14;
    for (int y : {20, 200}) {
      const int sy = 60 + y * 3 / 4;
      EXPECT_TRUE(Near(At(p, x, y), Source(x, sy), 6)) << "bar " << bar << " row " << y;
    }
  }
  EXPECT_FALSE(Near(At(p, 4, 240), kBarColour, 8));
}

TEST_F(VideoGlTest, FourThreeFillsTheScreenWithoutBars) {
  const shapetool::Image p = Play(0, false, "video_43_fit0.png");
  ASSERT_EQ(p.width, kWidth);
  for (int bar = 0; bar < 7; ++bar) {
    const int x = (2 * bar + 1) * kWidth / 14, y = kHeight / 3;
    EXPECT_TRUE(Near(At(p, x, y), Source(x, y), 6)) << "bar " << bar;
  }
  EXPECT_FALSE(Near(At(p, 2, 240), kBarColour, 8));
  EXPECT_FALSE(Near(At(p, 637, 240), kBarColour, 8));
}

}  // namespace
