// Video playback on the recording device: the picture's layout and bars
// for each fit type and aspect, one frame shown when the stop callback
// stops at once, a clip played to its end, and what a null or empty
// player does.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/settings.h"
#include "render/sgr/state.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/video/tests/video_fixture.h"
#include "render/video/video.h"
#include "vorn/av/streamplayer.h"

namespace {

TEST(VideoLayout, FitTypesAtSixFortyByFourEighty) {
  const struct {
    const char* what;
    int fit;
    bool wide;
    int frameW, frameH;
    float x0, y0, kx, ky;
    int left, top, right, bottom;
  } rows[] = {
      // 16:9: side bars 80 wide, the picture from x 80 to 560.
      {"wide, fit 0", 0, true, 640, 480, 80, 0, 0.75f, 1, 80, 0, 560, 480},
      {"wide, fit 1", 1, true, 640, 480, 80, 0, 0.75f, 1, 80, 0, 560, 480},
      // Fit 2 fills the width; the top and bottom 80 lines are cut off.
      {"wide, fit 2", 2, true, 640, 480, 0, -80, 1, 1.3333334f, 0, -80, 640, 560},
      {"wide, fit 9", 9, true, 640, 480, 80, 0, 0.75f, 1, 80, 0, 560, 480},
      // A half-size clip is scaled up to the same place.
      {"wide, fit 0, 320 x 240", 0, true, 320, 240, 80, 0, 1.5f, 2, 80, 0, 560, 480},
      // 4:3: the whole screen, whatever the fit.
      {"4:3, fit 0", 0, false, 640, 480, 0, 0, 1, 1, 0, 0, 640, 480},
      {"4:3, fit 1", 1, false, 640, 480, 0, 0, 1, 1, 0, 0, 640, 480},
      {"4:3, fit 2", 2, false, 640, 480, 0, 0, 1, 1, 0, 0, 640, 480},
      {"4:3, fit 2, 320 x 240", 2, false, 320, 240, 0, 0, 2, 2, 0, 0, 640, 480},
  };
  for (const auto& r : rows) {
    const SGSM::VideoLayout l = SGSM::VIDEO_layout(r.fit, r.wide, 640, 480, r.frameW, r.frameH);
    EXPECT_NEAR(l.x0, r.x0, 1e-4f) << r.what;
    EXPECT_NEAR(l.y0, r.y0, 1e-4f) << r.what;
    EXPECT_NEAR(l.kx, r.kx, 1e-5f) << r.what;
    EXPECT_NEAR(l.ky, r.ky, 1e-5f) << r.what;
    EXPECT_EQ(l.left, r.left) << r.what;
    EXPECT_EQ(l.top, r.top) << r.what;
    EXPECT_EQ(l.right, r.right) << r.what;
    EXPECT_EQ(l.bottom, r.bottom) << r.what;
  }
}

class VideoPlayTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    clock_.Install();
    videotest::g_clock = &clock_;
    path_ = videotest::WriteClip(64, 48, 10, "video_play");
  }
  void TearDown() override {
    std::remove(path_.c_str());
    clock_.Remove();
    videotest::g_clock = nullptr;
    SGSM::VIDEO_setEnabled(0);
    RecordingRendererTest::TearDown();
  }
  int Presented() const { return SGR_state().framesPresented; }

  videotest::FrameClock clock_;
  std::string path_;
};

TEST_F(VideoPlayTest, AStopAtOnceStillShowsOneFrame) {
  SGSM::VIDEO_setEnabled(1);
  AV::StreamPlayer* player = SGSM::VIDEO_load(path_.c_str(), false);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->IsSilent());
  clock_.stopAfter = 1;
  const int before = Presented();
  SGSM::VIDEO_play(player, videotest::StopCallback, 0, 0xFF000000u);
  // One frame of the clip, then the two cleared frames.
  EXPECT_EQ(Presented() - before, 3);
  EXPECT_EQ(SGSM::VIDEO_lastPlay().shown, 1);
  EXPECT_EQ(SGSM::VIDEO_lastPlay().frames, 3);
  EXPECT_EQ(clock_.calls, 1);
  SGSM::VIDEO_free(player);
}

TEST_F(VideoPlayTest, AClipPlaysToItsEndAtItsOwnRate) {
  AV::StreamPlayer* player = SGSM::VIDEO_load(path_.c_str(), false);
  ASSERT_NE(player, nullptr);
  SGSM::VIDEO_play(player, videotest::StopCallback, 1, 0xFF000000u);
  const SGSM::VideoPlayStats& s = SGSM::VIDEO_lastPlay();
  // Ten frames at 30 a second on a 60 Hz loop: each clip frame shows about
  // twice; the first comes with the drawer, the nine others as new frames.
  EXPECT_EQ(s.newFrames, 9);
  EXPECT_GE(s.shown, 17);
  EXPECT_LE(s.shown, 22);
  EXPECT_EQ(s.frames, s.shown + 2);
  EXPECT_EQ(clock_.calls, s.shown - 1);  // the last round ends on the clip's end
  SGSM::VIDEO_free(player);
}

TEST_F(VideoPlayTest, NullOrEmptyPlayersReturnAfterTheClearedFrames) {
  SGSM::VIDEO_free(nullptr);  // nothing
  const int before = Presented();
  SGSM::VIDEO_play(nullptr, videotest::StopCallback, 0, 0xFF000000u);
  EXPECT_EQ(Presented() - before, 2);
  EXPECT_EQ(SGSM::VIDEO_lastPlay().shown, 0);

  AV::StreamPlayer* missing = SGSM::VIDEO_load("no/such/clip.mad", true);
  ASSERT_NE(missing, nullptr);
  SGSM::VIDEO_play(missing, videotest::StopCallback, 0, 0xFF000000u);
  EXPECT_EQ(SGSM::VIDEO_lastPlay().shown, 0);
  EXPECT_EQ(SGSM::VIDEO_lastPlay().frames, 2);
  EXPECT_EQ(clock_.calls, 0);
  SGSM::VIDEO_free(missing);
}

}  // namespace
