#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/thread.h"
#include "platform/exit.h"
#include "platform/print.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

std::vector<std::string> g_errors;
int CaptureError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_errors.push_back(text);
  return 0;
}

// The timer on a fake clock: events fire only when the test moves the time,
// and after each one the test waits until the timer thread has counted it.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    oldHook_ = ERROR_sethook(CaptureError);
    clock.SetAfterFire(TIMER_settle);
    os::SetClock(&clock);
  }
  void TearDown() override {
    TIMER_shutdown();
    os::SetClock(nullptr);
    ERROR_sethook(oldHook_);
    removeexithandler(TIMER_shutdown);  // registered by TIMER_init
  }
  // Fires the next n events; returns the times (from t0) they fired at.
  std::vector<uint32_t> Fire(int n) {
    std::vector<uint32_t> times;
    for (int i = 0; i < n && clock.FireNext(); ++i) times.push_back(clock.NowMs() - t0);
    return times;
  }
  os::FakeClock clock{5000};
  const uint32_t t0 = 5000;
  ErrorHookFn oldHook_ = nullptr;
};

TEST_F(TimerTest, HundredHertzPeriodAndEventSpacing) {
  EXPECT_EQ(TIMER_init(0), 100);
  EXPECT_EQ(TIMER_getfrequency(), 100);
  EXPECT_EQ(TIMER_getperiod(), 655360u);  // 10 ms in 16.16
  // The start waited for the first tick, 9 ms in (each event fires 1 ms
  // before its deadline).
  EXPECT_EQ(TIMER_getticks(), 1);
  EXPECT_EQ(clock.NowMs() - t0, 9u);
  EXPECT_EQ(Fire(4), (std::vector<uint32_t>{19, 29, 39, 49}));
  EXPECT_EQ(TIMER_getticks(), 5);
  EXPECT_EQ(SYNCTASK_getticks() - TIMER_getticks(), SYNCTASK_getticks() - 5);
  clock.Advance(1000);
  EXPECT_EQ(TIMER_getticks(), 105);
  EXPECT_EQ(clock.PendingCount(), 1);
  EXPECT_EQ(clock.ResolutionDepth(), 1);
  TIMER_shutdown();
  EXPECT_EQ(TIMER_getfrequency(), 0);
  EXPECT_EQ(clock.PendingCount(), 0);
  EXPECT_EQ(clock.ResolutionDepth(), 0);
  clock.Advance(100);
  EXPECT_EQ(TIMER_getticks(), 105);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(TimerTest, ThreeHertzStartsAndStepsThirdsOfASecond) {
  // The first tick comes a third of a second in: far beyond 5 x 3 ms.
  EXPECT_EQ(TIMER_init(3), 3);
  EXPECT_EQ(TIMER_getperiod(), 65536000u / 3);
  EXPECT_EQ(clock.NowMs() - t0, 332u);
  // Deadlines from the start: 333, 666, 999, 1333, 1666, 1999, 2333, ...
  EXPECT_EQ(Fire(6), (std::vector<uint32_t>{665, 998, 1332, 1665, 1998, 2332}));
  EXPECT_EQ(TIMER_getticks(), 7);
}

TEST_F(TimerTest, OneHertzStarts) {
  EXPECT_EQ(TIMER_init(1), 1);
  EXPECT_EQ(clock.NowMs() - t0, 999u);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(TimerTest, StallOf300MsIsMadeUpByCatchUpTicks) {
  TIMER_init(100);
  clock.Advance(491);  // t0 + 500
  int32_t before = TIMER_getticks();
  EXPECT_EQ(before, 50);
  clock.Stall(300);  // nothing fires: 30 ticks are missed
  std::vector<uint32_t> times = Fire(40);
  // The late event fires at once, then events 1 ms apart until the deadline
  // is ahead of the clock again.
  EXPECT_EQ(times[0], 800u);
  int oneMsApart = 0;
  while (oneMsApart + 1 < static_cast<int>(times.size()) && times[oneMsApart + 1] - times[oneMsApart] == 1)
    ++oneMsApart;
  EXPECT_GE(oneMsApart, 30);
  EXPECT_EQ(times.back() - times[times.size() - 2], 10u);
  // From then on the count is where it would have been without the stall.
  clock.Advance(t0 + 2000 - clock.NowMs());
  EXPECT_EQ(TIMER_getticks(), 200);
}

TEST_F(TimerTest, StallOverASecondDropsTheMissedTicks) {
  TIMER_init(100);
  clock.Advance(491);  // t0 + 500, 50 ticks
  clock.Stall(1500);
  EXPECT_EQ(Fire(4), (std::vector<uint32_t>{2000, 2001, 2010, 2020}));
  EXPECT_EQ(TIMER_getticks(), 54);  // the 150 missed ticks are gone
  clock.Advance(t0 + 3000 - clock.NowMs());
  EXPECT_EQ(TIMER_getticks(), 152);
}

TEST_F(TimerTest, HoldStopsTheCountersButNotTheEvents) {
  TIMER_init(100);
  int32_t ticks = TIMER_getticks();
  int32_t sync = SYNCTASK_getticks();
  TIMER_hold();
  TIMER_hold();
  clock.Advance(100);
  EXPECT_EQ(TIMER_getticks(), ticks);
  EXPECT_EQ(SYNCTASK_getticks(), sync);
  EXPECT_EQ(clock.PendingCount(), 1);
  EXPECT_EQ(TIMER_release(), 1);
  EXPECT_EQ(TIMER_release(), 0);
  EXPECT_EQ(TIMER_release(), 0);  // never below 0
  clock.Advance(100);
  EXPECT_EQ(TIMER_getticks(), ticks + 10);
  EXPECT_EQ(SYNCTASK_getticks(), sync + 10);
}

std::vector<int> g_order;
void HandlerA() { g_order.push_back(1); }
void HandlerB() { g_order.push_back(2); }
template <int N>
void Filler() {}

TEST_F(TimerTest, HandlersRunInSlotOrderOnEveryTick) {
  TIMER_init(100);
  g_order.clear();
  TIMER_addhandler(HandlerA);
  TIMER_addhandler(HandlerB);
  TIMER_addhandler(HandlerA);  // already there: one slot
  clock.Advance(20);
  EXPECT_EQ(g_order, (std::vector<int>{1, 2, 1, 2}));
  TIMER_removehandler(HandlerA);
  TIMER_addhandler(Filler<1>);  // takes the freed slot 0
  TIMER_addhandler(Filler<2>);
  TIMER_addhandler(Filler<3>);
  TIMER_addhandler(Filler<4>);
  TIMER_addhandler(Filler<5>);
  TIMER_addhandler(Filler<6>);
  TIMER_addhandler(Filler<7>);  // eight in use
  TIMER_addhandler(HandlerA);   // a ninth: not registered
  g_order.clear();
  clock.Advance(10);
  EXPECT_EQ(g_order, (std::vector<int>{2}));
  for (TimerHandlerFn fn :
       {Filler<1>, Filler<2>, Filler<3>, Filler<4>, Filler<5>, Filler<6>, Filler<7>, HandlerB})
    TIMER_removehandler(fn);
  TIMER_removehandler(HandlerA);  // not there: nothing
}

TEST_F(TimerTest, FrequencyChecks) {
  EXPECT_EQ(TIMER_init(2000), 0);
  EXPECT_EQ(g_errors,
            (std::vector<std::string>{"TIMER_init - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n"}));
  g_errors.clear();
  EXPECT_EQ(TIMER_init(20000), 100);  // reported, then 100 Hz should the hook return
  EXPECT_EQ(g_errors, (std::vector<std::string>{"TIMER_init - BAD TIMER FREQUENCY SPECIFIED 20000\n"}));
  g_errors.clear();
  EXPECT_EQ(TIMER_init(-5), 100);
  EXPECT_EQ(g_errors, (std::vector<std::string>{"TIMER_init - BAD TIMER FREQUENCY SPECIFIED -5\n"}));
  g_errors.clear();
  EXPECT_EQ(TIMER_init(1000), 1000);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(TimerTest, ClockFailuresAreReported) {
  clock.SetAvailable(false);
  EXPECT_EQ(TIMER_init(100), 0);
  EXPECT_EQ(TIMER_getfrequency(), 0);
  clock.SetAvailable(true);
  clock.SetResolutionError(0x61);
  EXPECT_EQ(TIMER_init(100), 0);
  clock.SetResolutionError(0);
  clock.SetSchedulingFails(true);
  EXPECT_EQ(TIMER_init(100), 0);  // five attempts, no tick in any
  EXPECT_EQ(g_errors, (std::vector<std::string>{
                          "TIMER_init - MULTIMEDIA TIMER NOT FOUND.\n",
                          "TIMER_init - FAILED TO INITIALIZE MULTIMEDIA TIMER : 0x61.\n",
                          "TIMER_init - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n",
                      }));
  EXPECT_EQ(clock.ResolutionDepth(), 0);
}

TEST_F(TimerTest, FailedSchedulingEndsTheChain) {
  TIMER_init(100);
  clock.Advance(50);
  int32_t ticks = TIMER_getticks();
  clock.SetSchedulingFails(true);
  clock.Advance(50);
  EXPECT_EQ(TIMER_getfrequency(), 0);
  EXPECT_EQ(clock.PendingCount(), 0);
  EXPECT_EQ(clock.ResolutionDepth(), 0);
  EXPECT_LE(TIMER_getticks(), ticks + 1);
}

void ShutdownFromHandler() { TIMER_shutdown(); }

TEST_F(TimerTest, ShutdownOnTheTimerThreadItselfReturns) {
  TIMER_init(100);
  TIMER_addhandler(ShutdownFromHandler);
  clock.Advance(10);  // the handler stops the timer from the timer thread
  TIMER_removehandler(ShutdownFromHandler);
  EXPECT_EQ(TIMER_getfrequency(), 0);
  EXPECT_EQ(clock.PendingCount(), 0);
  TIMER_shutdown();                 // and the thread has ended or ends now
  EXPECT_EQ(TIMER_init(100), 100);  // a restart works
}

TEST_F(TimerTest, RestartResetsTheTickCount) {
  TIMER_init(100);
  clock.Advance(200);
  EXPECT_GT(TIMER_getticks(), 10);
  EXPECT_EQ(TIMER_init(50), 50);
  EXPECT_EQ(TIMER_getticks(), 1);
  EXPECT_EQ(clock.PendingCount(), 1);  // one chain only
  clock.Advance(1000);
  EXPECT_EQ(TIMER_getticks(), 51);
}

std::atomic<int> g_secondary{0};
void SecondaryHandler() { ++g_secondary; }

TEST_F(TimerTest, SecondaryTimerRunsItsHandlersOnTheTicks) {
  TIMER_init(100);
  g_secondary = 0;
  winaddtimerhandler(SecondaryHandler);
  winaddtimerhandler(SecondaryHandler);
  clock.Advance(30);
  for (int i = 0; i < 5000 && g_secondary.load() == 0; ++i) os::SleepMs(1);
  EXPECT_GE(g_secondary.load(), 1);
  winremovetimerhandler(SecondaryHandler);  // the last one: the secondary timer stops
  int seen = g_secondary.load();
  clock.Advance(30);
  os::SleepMs(5);
  EXPECT_EQ(g_secondary.load(), seen);
}

TEST(EventTimerTest, EventObjectsAndWaitTicksWithoutTimer) {
  ASSERT_EQ(TIMER_getfrequency(), 0);
  EventObject event{};
  ASSERT_TRUE(EVENT_create(&event));
  EXPECT_FALSE(EVENT_test(&event));
  EXPECT_FALSE(EVENT_waitticks(&event, 1));  // 10 ms at the default 100 Hz, no division by zero
  EVENT_set(&event);
  EXPECT_TRUE(EVENT_waitticks(&event, 1000));
  EVENT_set(&event);
  EXPECT_TRUE(EVENT_test(&event));
  EXPECT_FALSE(EVENT_test(&event));
  std::thread setter([&] { EVENT_set(&event); });
  EVENT_wait(&event);
  setter.join();
  EVENT_close(&event);
  EXPECT_EQ(event.handle, nullptr);
}

void ToStderr(int, const char* text) { std::fputs(text, stderr); }
void ExitMark() { std::fputs("handler;", stderr); }
void FailingHandler() { fatalerror("COMM_timerpoll - LINK FAILED\n"); }

void FailOnTheTimerThread() {
  PRINT_reset();
  PRINT_init();
  PRINT_setdevice(4, "stderr", ToStderr);
  PRINT_setdeviceon(4, 1);
  addexithandler(ExitMark);
  if (TIMER_init(100) != 100) return;
  TIMER_addhandler(FailingHandler);
  for (;;) os::SleepMs(1000);
}

TEST(TimerDeathTest, FatalErrorInAHandlerEndsTheProgramInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit walk runs on the timer thread: TIMER_shutdown there must not
  // wait for itself.
  EXPECT_EXIT(FailOnTheTimerThread(), ::testing::ExitedWithCode(1),
              "^ERROR: COMM_timerpoll - LINK FAILED\nhandler;$");
}

std::atomic<bool> g_failNow{false};
std::atomic<bool> g_failing{false};
void FailWhenAsked() {
  if (!g_failNow) return;
  g_failing = true;
  fatalerror("COMM_timerpoll - LINK FAILED\n");
}
void MainLeaving() {
  // Runs first in the main thread's exit walk: let the timer handler fail
  // now, while this thread owns the exit.
  g_failNow = true;
  while (!g_failing) os::SleepMs(1);
  os::SleepMs(20);
  std::fputs("main-walk;", stderr);
}

void FailWhileMainShutsDown() {
  PRINT_reset();
  PRINT_init();
  PRINT_setdevice(4, "stderr", ToStderr);
  PRINT_setdeviceon(4, 1);
  if (TIMER_init(100) != 100) return;
  TIMER_addhandler(FailWhenAsked);
  addexithandler(MainLeaving);
  systemexit();
}

TEST(TimerDeathTest, HandlerFailingDuringMainShutdownDoesNotHang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The failing timer thread parks; the main thread's TIMER_shutdown stops
  // waiting for it and the program ends with the main thread's code.
  EXPECT_EXIT(FailWhileMainShutsDown(), ::testing::ExitedWithCode(0), "main-walk;");
}

}  // namespace
