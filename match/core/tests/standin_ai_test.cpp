// The event bus and tick of the stand-in frame that the shell's tests lean
// on.
#include "match/core/standin_ai.h"

#include <gtest/gtest.h>

namespace {

// The AI state is global, so it is reset on both sides of a test.
class AiStandinTest : public ::testing::Test {
 protected:
  void SetUp() override { AI_standinReset(); }
  void TearDown() override { AI_standinReset(); }
};

TEST_F(AiStandinTest, EventBusHoldsSixHandlersPerId) {
  static int calls = 0;
  // The lambda captures nothing; the static counter is reachable without a capture and keeps its
  // value between the posts.
  auto handler = [](int, const void*) { ++calls; };
  for (int i = 0; i < EVENT_MAXHANDLERS; ++i) EXPECT_TRUE(EVENT_subscribe(100, 4, handler));
  EXPECT_FALSE(EVENT_subscribe(100, 4, handler));
  EXPECT_FALSE(EVENT_subscribe(EVENT_COUNT, 0, handler));
  // Id 5 is in range, so the refusal here is about payload size alone.
  EXPECT_FALSE(EVENT_subscribe(5, EVENT_MAXPAYLOAD + 1, handler));
  EVENT_post(100, nullptr);
  EXPECT_EQ(calls, 6);
  EVENT_clearAll();
  EVENT_post(100, nullptr);
  EXPECT_EQ(calls, 6);
}

TEST_F(AiStandinTest, TickRateAndSuspendedTicks) {
  const int rates[] = {47, 50, 53, 53, 50};
  for (int mode = 0; mode < 5; ++mode) {
    AI_standin().gameSpeedMode = mode;
    EXPECT_EQ(AI_getTickRate(), rates[mode]);
  }
  AICMD_reset();
  AI_tick(0x10000, 0x13333);
  AI_flags = MATCHF_SUSPENDED;
  AI_tick(0x10000, 0x13333);
  AI_flags |= MATCHF_RUN_WHILE_SUSPENDED;
  AI_tick(0x10000, 0x13333);  // not in practice: still suspended
  AI_standin().practiceMode = 1;
  AI_tick(0x10000, 0x13333);
  AI_tick(0xFF, 0x13333);  // below 1/256 of a tick
  // All five calls are counted, but just the first and the fourth run: the second and third are
  // suspended, the last is too short.
  EXPECT_EQ(AI_standin().ticksCalled, 5);
  EXPECT_EQ(AI_standin().ticksRun, 2);
}

}  // namespace
