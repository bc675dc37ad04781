// What audio hears of the bus: match posts and presentation posts alike,
// each marked, so an audio test can tell the match's events from the
// camera's, the replay's or the crowd renderer's.
#include <gtest/gtest.h>

#include "audio/testing/eventtap.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"

namespace {

TEST(EventTapTest, HearsMatchAndPresentationPostsApart) {
  EVENT_clearAll();
  EventTap tap;
  tap.Clear();
  ASSERT_TRUE(tap.Listen({86, 138}, 4));
  AI_clock.matchTick = 120;
  const int32_t kickOff = 0, cheer = 0, idle = 1;
  EVENT_post(86, &kickOff, sizeof kickOff);
  {
    const EventPresentationScope crowd;
    AI_clock.matchTick = 121;
    EVENT_post(138, &cheer, sizeof cheer);
    EVENT_post(138, &idle, sizeof idle);
  }
  EVENT_post(85);  // not listened to
  ASSERT_EQ(tap.Heard().size(), 3u);
  EXPECT_EQ(tap.Heard()[0].id, 86);
  EXPECT_FALSE(tap.Heard()[0].presentation);
  EXPECT_EQ(tap.Heard()[0].tick, 120);
  EXPECT_TRUE(tap.Heard()[1].presentation);
  EXPECT_EQ(tap.Heard()[2].firstWord, 1);
  EXPECT_EQ(tap.Heard()[2].tick, 121);
  EVENT_clearAll();
  AI_clock = MatchClockState{};
}

}  // namespace
