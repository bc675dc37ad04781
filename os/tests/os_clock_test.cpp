/*
 * Checks the fake clock's one-shot timers, the system clock's real ones, and the processor queries
 * with their text parsers. The fake clock moves only when a test tells it to, so the firing times
 * it reports can be compared exactly. The system clock's timers are watched through events with
 * time limits instead. Timer callbacks take one pointer, so the fake clock tests share two globals
 * with their callback, and each test sets them before it starts a timer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/cpu.h"
#include "os/sync.h"

namespace {

// Both point at locals of the running test, so they are valid only until that test returns.
std::vector<uint32_t>* g_fired;
os::FakeClock* g_clock;
// Packs the firing time and the argument into one number: argument 2 fired at 1010 gives 101002.
// Arguments must stay below 100 to keep the two apart.
void Record(void* arg) {
  g_fired->push_back(g_clock->NowMs() * 100 + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)));
}

TEST(ClockTimerTest, FakeClockFiresInDueOrderAndOnlyWhenMoved) {
  os::FakeClock clock(1000);
  std::vector<uint32_t> fired;
  g_fired = &fired;
  g_clock = &clock;
  // Started out of order on purpose: the timers are due at 1030, 1010 and 1020, and the last is
  // cancelled before it fires.
  uint32_t a = clock.StartOneShot(30, Record, reinterpret_cast<void*>(1));
  clock.StartOneShot(10, Record, reinterpret_cast<void*>(2));
  uint32_t c = clock.StartOneShot(20, Record, reinterpret_cast<void*>(3));
  EXPECT_NE(a, 0u);
  clock.CancelOneShot(c);
  EXPECT_EQ(clock.PendingCount(), 2);
  EXPECT_TRUE(fired.empty());
  clock.Advance(15);
  // The callback saw 1010, the time the timer was due, although the advance went on to 1015.
  EXPECT_EQ(fired, (std::vector<uint32_t>{1010 * 100 + 2}));
  EXPECT_EQ(clock.NowMs(), 1015u);
  // A stall moves the time without firing; the overdue event then fires at
  // the time it is reached.
  clock.Stall(100);
  EXPECT_EQ(fired.size(), 1u);
  EXPECT_TRUE(clock.FireNext());
  // The timer due at 1030 reports 1115, where the stall left the clock; time does not step back
  // for it.
  EXPECT_EQ(fired.back(), 1115u * 100 + 1);
  EXPECT_FALSE(clock.FireNext());
  clock.SetSchedulingFails(true);
  // An id of 0 means that no timer was started.
  EXPECT_EQ(clock.StartOneShot(1, Record, nullptr), 0u);
}

TEST(ClockTimerTest, FakeClockWrapsAroundTheMillisecondCount) {
  os::FakeClock clock(0xFFFFFFF0u);
  std::vector<uint32_t> fired;
  g_fired = &fired;
  g_clock = &clock;
  // Due at 0xFFFFFFF0 + 0x20, which wraps to 0x10. A plain comparison would call that overdue at
  // once, as 0x10 is less than the current count. The first advance stops at 0 and must fire
  // nothing.
  clock.StartOneShot(0x20, Record, nullptr);
  clock.Advance(0x10);
  EXPECT_TRUE(fired.empty());
  clock.Advance(0x10);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(clock.NowMs(), 0x10u);
}

void SetEvent(void* p) { static_cast<os::Event*>(p)->Set(); }

TEST(ClockTimerTest, SystemClockRunsOneShotsAndCancels) {
  os::Clock& clock = os::SystemClock();
  EXPECT_TRUE(clock.Available());
  os::Event fired, cancelled;
  uint32_t keep = clock.StartOneShot(2, SetEvent, &fired);
  // A minute is far longer than the test needs, so this timer cannot fire before it is cancelled.
  uint32_t drop = clock.StartOneShot(60000, SetEvent, &cancelled);
  EXPECT_NE(keep, 0u);
  EXPECT_NE(drop, keep);
  clock.CancelOneShot(drop);
  // The limit is wide for slow machines; the wait ends as soon as the 2 ms timer fires.
  EXPECT_TRUE(fired.WaitMs(10000));
  EXPECT_FALSE(cancelled.WaitMs(0));
  uint64_t a = os::MonotonicNanos();
  uint64_t b = os::MonotonicNanos();
  EXPECT_LE(a, b);
  EXPECT_EQ(&os::CurrentClock(), &clock);
  os::FakeClock fake;
  // SetClock returns the clock it replaces, and nullptr brings the system clock back. The fake is
  // a local, so it must be taken out before the test returns.
  EXPECT_EQ(os::SetClock(&fake), &clock);
  EXPECT_EQ(&os::CurrentClock(), &fake);
  EXPECT_EQ(os::SetClock(nullptr), &fake);
  EXPECT_EQ(&os::CurrentClock(), &clock);
}

TEST(CpuTest, IdentificationAndCounters) {
  EXPECT_TRUE(os::HasCpuid());
  uint32_t r[4];
  os::Cpuid(0, r);
  EXPECT_GE(r[0], 1u);  // highest leaf
  EXPECT_GE(os::ProcessorCount(), 1);
  uint64_t t0 = os::Rdtsc();
  EXPECT_GT(os::Rdtsc(), t0);
}

TEST(CpuTest, ParsesCpufreqAndCpuinfoAndRejectsMalformedText) {
  struct Case {
    const char* text;
    uint32_t mhz;
  };
  // The text is in kHz and the result is rounded to the nearest MHz, so 3599999 gives 3600. Empty
  // text, stray characters and numbers too large all give 0.
  const Case freq[] = {{"2400000\n", 2400}, {"3599999", 3600}, {" 800000 \n", 800},    {"", 0},
                       {"abc\n", 0},        {"24x00\n", 0},    {"99999999999999\n", 0}};
  for (const Case& c : freq) EXPECT_EQ(os::ParseCpufreqKhz(c.text, strlen(c.text)), c.mhz) << c.text;
  // The first "cpu MHz" line wins, and a last line without a newline still counts. A missing colon
  // or value gives 0.
  const Case info[] = {
      {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2399.998\ncache size\t: 1 KB\n", 2400},
      {"cpu MHz : 1800.000\ncpu MHz : 3000.000\n", 1800},
      {"cpu MHz\t\t: 3000", 3000},
      {"processor\t: 0\n", 0},
      {"cpu MHz\t\t: \n", 0},
      {"cpu MHz 2400\n", 0},
      {"cpu MHz\t\t: 99999999999999999\n", 0},
      {"cpu MH", 0},
  };
  for (const Case& c : info) EXPECT_EQ(os::ParseCpuinfoMhz(c.text, strlen(c.text)), c.mhz) << c.text;
  // A text cut anywhere is read without running past its end.
  std::string whole = info[0].text;
  for (size_t n = 0; n <= whole.size(); ++n) {
    // Each copy is exactly n bytes with no terminator, so the length is the only thing that can
    // stop the parsers. At n = 0 the pointer may even be null.
    std::vector<char> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    os::ParseCpuinfoMhz(cut.data(), cut.size());
    os::ParseCpufreqKhz(cut.data(), cut.size());
  }
  os::SystemProcessorMhz();  // whatever the machine reports, it must not fail
}

}  // namespace
