// test-label: optimised
// The timer's real clock and thread at their rate. Labelled so the plain
// (optimised) build runs it as well: sanitizer builds run several times slower
// and share the machine with the whole suite, so there only the threads'
// interplay is checked, not the rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "os/clock.h"
#include "os/thread.h"
#include "platform/exit.h"
#include "platform/ticks.h"
#include "platform/timer.h"

namespace {

#if defined(KIVO_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(TimerRealThreadTest, HundredTicksASecond) {
  // The one timed test: the real clock and thread over three seconds. On a
  // busy shared machine a window may be disturbed, so up to three windows
  // are measured and the best counts.
  ASSERT_EQ(TIMER_init(100), 100);
  double best = 0;
  std::string report;
  for (int window = 0; window < 3; ++window) {
    int32_t startTicks = TIMER_getticks();
    uint64_t start = os::MonotonicNanos();
    os::SleepMs(kSanitized ? 500 : 3000);
    int32_t ticks = TIMER_getticks() - startTicks;
    double seconds = static_cast<double>(os::MonotonicNanos() - start) / 1e9;
    double rate = ticks / seconds;
    report += std::to_string(ticks) + " ticks in " + std::to_string(seconds) + " s; ";
    if (std::abs(rate - 100.0) < std::abs(best - 100.0)) best = rate;
    if (kSanitized || std::abs(rate - 100.0) <= 2.0) break;
  }
  TIMER_shutdown();
  removeexithandler(TIMER_shutdown);
  if (kSanitized) {
    EXPECT_GT(best, 0.0) << report;
  } else {
    EXPECT_NEAR(best, 100.0, 2.0) << report;
  }
}

}  // namespace
