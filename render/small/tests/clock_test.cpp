/*
 * The two formatters are checked alone with tables of cases, then the render is driven through
 * shown and hidden frames by writing RM_scene.hud directly. The clock's cache is static and
 * outlives a test, so the render test begins with RMCLOCK_init.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/rm/sceneupdate.h"
#include "render/small/clock.h"

namespace {

// The cases sit on both sides of each change of length: 599 to 600 seconds is where the minutes
// gain a digit, and 5999 to 6000 where they gain a third. The negative case must clamp to zero.
TEST(ClockText, MinutesWithoutLeadingZeros) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {600, "10:00"}, {3599, "59:59"},
               {5999, "99:59"}, {6000, "100:00"}, {-5, "0:00"}};
  for (const Case& c : cases) {
    char out[7];
    RMCLOCK_formatClock(c.seconds, out);
    EXPECT_STREQ(out, c.text) << c.seconds;
  }
}

// Covers a one-digit and a two-digit score on either side; 100 and 105 show that only the last two
// digits count and that a zero tens digit becomes a blank.
TEST(ScoreText, SevenPlacesWithTheHyphenStill) {
  struct Case {
    int home, away;
    const char* text;
  } cases[] = {{0, 0, " 0 - 0 "}, {2, 1, " 2 - 1 "}, {12, 10, "12 - 10"},
               {3, 11, " 3 - 11"}, {10, 0, "10 - 0 "}, {100, 105, " 0 - 5 "}};
  for (const Case& c : cases) {
    char out[8];
    RMCLOCK_formatScore(c.home, c.away, out);
    EXPECT_STREQ(out, c.text) << c.home << "-" << c.away;
    EXPECT_EQ(std::string(out).size(), 7u);
  }
}

// The changed flag marks the one frame that finds a new score; a hidden
// clock rebuilds nothing, and the first frame shown after the init rebuilds
// both texts.
TEST(ClockRender, ScoreChangedOnceAndNothingWhileHidden) {
  RMHudState& hud = RM_scene.hud;
  hud = RMHudState{};
  hud.clockShown = 1;
  hud.clockSeconds = 59;
  RMCLOCK_init(nullptr, nullptr);
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_STREQ(RMCLOCK_getClockText(), "0:59");
  EXPECT_STREQ(RMCLOCK_getScoreText(), " 0 - 0 ");
  // The init left -1 in the cache, so even a score of 0 - 0 counts as changed in the first shown
  // frame.
  EXPECT_EQ(RMCLOCK_scoreChanged(), 1);
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_EQ(RMCLOCK_scoreChanged(), 0);

  hud.homeScore = 2;
  hud.awayScore = 1;
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_STREQ(RMCLOCK_getScoreText(), " 2 - 1 ");
  EXPECT_EQ(RMCLOCK_scoreChanged(), 1);
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_EQ(RMCLOCK_scoreChanged(), 0);

  // Both values change while the clock is hidden, so the old texts prove that the render returned
  // before it compared anything.
  hud.clockShown = 0;
  hud.clockSeconds = 600;
  hud.homeScore = 3;
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_STREQ(RMCLOCK_getClockText(), "0:59");
  EXPECT_STREQ(RMCLOCK_getScoreText(), " 2 - 1 ");

  // The cache still holds 59 seconds and 2 - 1, so the first shown frame catches up with both
  // changes and raises the flag.
  hud.clockShown = 1;
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_STREQ(RMCLOCK_getClockText(), "10:00");
  EXPECT_STREQ(RMCLOCK_getScoreText(), " 3 - 1 ");
  EXPECT_EQ(RMCLOCK_scoreChanged(), 1);
  // The HUD state is shared by the whole program, so it is cleared for the tests that follow.
  hud = RMHudState{};
}

}  // namespace
