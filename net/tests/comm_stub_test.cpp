/*
 * Drives the platform timer from a fake clock to show that COMM_timerpoll, once added as a
 * handler, runs once for every tick.
 */
#include <gtest/gtest.h>

#include "net/comm.h"
#include "os/clock.h"
#include "platform/exit.h"
#include "platform/ticks.h"
#include "platform/timer.h"

namespace {

TEST(CommTimerTest, PollRunsOnEveryPlatformTick) {
  os::FakeClock clock(1000);
  clock.SetAfterFire(TIMER_settle);
  os::SetClock(&clock);
  ASSERT_EQ(TIMER_init(100), 100);
  TIMER_addhandler(COMM_timerpoll);
  int64_t before = COMM_timerpollcount();
  int32_t ticks = TIMER_getticks();
  clock.Advance(250);
  // At 100 ticks a second, 250 ms make 25 ticks.
  EXPECT_EQ(TIMER_getticks() - ticks, 25);
  EXPECT_EQ(COMM_timerpollcount() - before, 25);
  TIMER_removehandler(COMM_timerpoll);
  TIMER_shutdown();
  os::SetClock(nullptr);
  removeexithandler(TIMER_shutdown);
}

}  // namespace
