// The replay's per-tick frames: one frame a match tick (a paused step adds
// none), the last five seconds kept newest first, a new match starting
// afresh, and nothing recorded while no replay is open. The figures' own
// records against their live poses are checked over whole matches by
// matchrun --records.
#include <gtest/gtest.h>

#include "match/core/matchstate.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replayring.h"

namespace {

class ReplayRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock_ = AI_clock;
    REPLAY_init(0, 0);
  }
  void TearDown() override {
    REPLAY_shutdown();
    AI_clock = savedClock_;
  }
  static void Tick(int32_t tick) {
    AI_clock.matchTick = tick;
    REPLAY_update();
  }
  MatchClockState savedClock_;
};

TEST_F(ReplayRingTest, OneFrameATickKeepingTheLastFiveSeconds) {
  EXPECT_EQ(REPLAY_ringBytes(), REPLAY_RINGTICKS * sizeof(ReplayRingFrame));
  EXPECT_EQ(REPLAY_ringFrames(), 0);
  EXPECT_EQ(REPLAY_ringFrame(0), nullptr);
  Tick(1);
  Tick(1);  // a paused step: the same tick
  ASSERT_EQ(REPLAY_ringFrames(), 1);
  EXPECT_EQ(REPLAY_ringFrame(0)->tick, 1);
  struct Case {
    int32_t lastTick;  // ticks 1 to lastTick recorded
    int held;
  };
  for (const Case c : {Case{2, 2}, Case{249, 249}, Case{250, 250}, Case{251, 250}, Case{1000, 250}}) {
    SCOPED_TRACE(c.lastTick);
    for (int32_t t = REPLAY_ringFrame(0)->tick + 1; t <= c.lastTick; ++t) Tick(t);
    ASSERT_EQ(REPLAY_ringFrames(), c.held);
    for (int age = 0; age < c.held; ++age) EXPECT_EQ(REPLAY_ringFrame(age)->tick, c.lastTick - age) << age;
    EXPECT_EQ(REPLAY_ringFrame(c.held), nullptr);
    EXPECT_EQ(REPLAY_ringFrame(-1), nullptr);
  }
  // A tick before the newest frame's is a new match: the old frames go.
  Tick(0);
  ASSERT_EQ(REPLAY_ringFrames(), 1);
  EXPECT_EQ(REPLAY_ringFrame(0)->tick, 0);
}

TEST_F(ReplayRingTest, NothingIsRecordedWithoutAnOpenReplay) {
  REPLAY_shutdown();
  Tick(5);
  EXPECT_EQ(REPLAY_ringFrames(), 0);
  EXPECT_EQ(REPLAY_ringFrame(0), nullptr);
  EXPECT_EQ(REPLAY_ringBytes(), 0u);
  // Opened again at the next match: empty.
  REPLAY_init(0, 0);
  Tick(1);
  Tick(2);
  REPLAY_init(0, 0);
  EXPECT_EQ(REPLAY_ringFrames(), 0);
}

}  // namespace
