// The runtime's input queue as the music uses it: events are recorded in
// order (the newest eight kept) and each post is noted in the stand-in log.
#include <gtest/gtest.h>

#include "jex/standin_jex.h"
#include "shell/standin_log.h"

namespace {

TEST(PostInputEventTest, RecordsTheEventsInOrder) {
  STANDIN_reset();
  JEX_standinResetInputEvents();
  JexRuntime::PostInputEvent(412, 0, 2);  // a song starts
  const JexInputEvents& e = JEX_standinInputEvents();
  ASSERT_EQ(e.posted, 1);
  EXPECT_EQ(e.ring[0].code, 412);
  EXPECT_EQ(e.ring[0].character, 0);
  EXPECT_EQ(e.ring[0].kind, 2);
  // The ring keeps the newest eight: the tenth post sits in slot 1.
  for (int i = 1; i < 10; ++i) JexRuntime::PostInputEvent(i, i, 1);
  EXPECT_EQ(e.posted, 10);
  EXPECT_EQ(e.ring[(e.posted - 1) % JEX_INPUTEVENTS].code, 9);
  EXPECT_EQ(e.ring[1].code, 9);
  EXPECT_EQ(STANDIN_log().Count("JexRuntime::PostInputEvent"), 10);
}

}  // namespace
