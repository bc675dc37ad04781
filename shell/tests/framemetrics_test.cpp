/*
 * Drives the frame metrics through their public calls. The metrics lie in groups of three by
 * averaging window, 0, 1 and 60, and take samples either from FRAMEMETRICS_update, which reads the
 * draw statistics and the clock, or straight from FRAMEMETRICS_add. The fixture makes the game
 * clock read g_now, which the tests step by hand, so frame rates come out exact. Clock source,
 * draw statistics, debug text queue and layout are global, so SetUp must put them in a known state
 * before each test.
 */
#include "shell/framemetrics.h"

#include <gtest/gtest.h>

#include <string>

#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "shell/loop.h"
#include "vorn/gfx/statecache.h"

namespace {

uint64_t g_now = 0;
uint64_t ReadNow() { return g_now; }

class FrameMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameClock::SetSource(ReadNow);
    g_now = 1000000;
    SGR_state() = SGRState{};
    SGR_resetDebugState();
    VORN::ResetDrawStatistics();
    FRAMEMETRICS_reset();
  }
  void TearDown() override {
    GameClock::SetSource(nullptr);
    // DrawPrintsTheLayout ends on layout 2, so the layout goes back to 1 here.
    FRAMEMETRICS_setLayout(1);
    VORN::ResetDrawStatistics();
  }
};

TEST_F(FrameMetricsTest, ResetGivesWindowsByPosition) {
  const int windows[3] = {0, 1, 60};
  for (int i = 0; i < FM_COUNT; ++i) {
    const FrameMetric* m = FRAMEMETRICS_get(i);
    EXPECT_EQ(m->window, windows[i % 3]) << FRAMEMETRICS_name(i);
    EXPECT_EQ(m->count, 0);
    EXPECT_EQ(FRAMEMETRICS_value(i), 0.0f);
  }
  EXPECT_STREQ(FRAMEMETRICS_name(FM_STRM60), "STRM60");
  EXPECT_STREQ(FRAMEMETRICS_name(FM_AVERT), "aVERT");
}

TEST_F(FrameMetricsTest, FirstFrameAfterResetAddsNoFrameRate) {
  VORN::gDrawStatistics = {300, 100, 10, 2, 3, 4};
  FRAMEMETRICS_update();
  EXPECT_EQ(FRAMEMETRICS_get(FM_AFPS)->count, 0);
  EXPECT_EQ(FRAMEMETRICS_value(FM_POLY), 100.0f);
  EXPECT_EQ(FRAMEMETRICS_value(FM_AVERT), 300.0f);
  // The clock counts microseconds: 1000000 / 20000 = 50 frames per second. Only now is there an
  // earlier reading to subtract, so AFPS holds a single sample.
  g_now += 20000;
  VORN::gDrawStatistics = {500, 200, 12, 2, 3, 4};
  FRAMEMETRICS_update();
  EXPECT_FLOAT_EQ(FRAMEMETRICS_value(FM_FPS), 50.0f);
  EXPECT_FLOAT_EQ(FRAMEMETRICS_value(FM_AFPS), 50.0f);
  EXPECT_EQ(FRAMEMETRICS_value(FM_FPS60), 0.0f);
  // (300 + 500) / 2: the first frame counts here although it gave no frame rate.
  EXPECT_EQ(FRAMEMETRICS_value(FM_AVERT), 400.0f);  // running average
  EXPECT_EQ(FRAMEMETRICS_value(FM_VERT), 500.0f);   // last frame
  EXPECT_EQ(FRAMEMETRICS_value(FM_PRIM), 12.0f);
  EXPECT_EQ(FRAMEMETRICS_value(FM_STRM), 4.0f);
  // A reset forgets the previous reading too.
  FRAMEMETRICS_reset();
  g_now += 20000;
  FRAMEMETRICS_update();
  EXPECT_EQ(FRAMEMETRICS_get(FM_AFPS)->count, 0);
}

TEST_F(FrameMetricsTest, SixtyFrameAverageChangesEverySixtyFrames) {
  for (int i = 1; i <= 59; ++i) FRAMEMETRICS_add(FM_POLY60, static_cast<float>(i));
  EXPECT_EQ(FRAMEMETRICS_value(FM_POLY60), 0.0f);
  FRAMEMETRICS_add(FM_POLY60, 60.0f);
  // The sum of 1 to 60 is 1830, and 1830 / 60 = 30.5. The value then holds until sixty more
  // samples are in.
  EXPECT_FLOAT_EQ(FRAMEMETRICS_value(FM_POLY60), 30.5f);
  for (int i = 0; i < 59; ++i) FRAMEMETRICS_add(FM_POLY60, 1000.0f);
  EXPECT_FLOAT_EQ(FRAMEMETRICS_value(FM_POLY60), 30.5f);
  FRAMEMETRICS_add(FM_POLY60, 1000.0f);
  EXPECT_FLOAT_EQ(FRAMEMETRICS_value(FM_POLY60), 1000.0f);
  FRAMEMETRICS_add(-1, 1.0f);  // out of range: ignored
  FRAMEMETRICS_add(FM_COUNT, 1.0f);
}

TEST_F(FrameMetricsTest, DrawPrintsTheLayout) {
  SGR_state().screenWidth = 800.0f;
  FRAMEMETRICS_add(FM_FPS, 59.5f);
  const struct {
    int layout;
    int lines;
    const char* last;
  } cases[] = {{0, 2, "FPS60 0.00"}, {1, 4, "POLY60 0.00"}, {2, 21, "STRM60 0.00"}};
  for (const auto& c : cases) {
    SGR_drawDebugTexts();  // the queue empty
    FRAMEMETRICS_setLayout(c.layout);
    FRAMEMETRICS_draw();
    ASSERT_EQ(SGR_getDebugTextCount(), c.lines);
    EXPECT_STREQ(SGR_getDebugText(c.lines - 1)->text, c.last);
    EXPECT_EQ(SGR_getDebugText(0)->x, 645.0f);
    EXPECT_EQ(SGR_getDebugText(0)->y, 50.0f);
    EXPECT_EQ(SGR_getDebugText(1)->y, 70.0f);
  }
  // The queue still holds the lines of layout 2, the last case.
  EXPECT_STREQ(SGR_getDebugText(1)->text, "FPS 59.50");
  SGR_drawDebugTexts();
  SGR_state() = SGRState{};
}

}  // namespace
