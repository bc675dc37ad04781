/*
 * Drives the tick counters by hand and checks which sync tasks become due, how late they are told
 * they are, and how deadlines and deltas behave. The fixture empties the task list and zeroes the
 * counters before each test, so tasks and ticks do not carry over. Calls that wait for ticks need
 * something to advance them, which here is a task registered for that purpose. The last test
 * overfills the task list in a child process, since that error ends the program.
 */
#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/exit.h"
#include "platform/print.h"

namespace {

// The tests here move the counters themselves; no timer runs.
class SyncTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SYNCTASK_init();
    TICKS_setcounts(0, 0);
    TIMER_resetticks();
  }
  void TearDown() override { SYNCTASK_init(); }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) TICKS_advance();
  }
};

int g_calls[4];
int g_late;
// The three tasks return 1, 2 and 0, so the result of a run shows which of the first two were
// called: 3 for both, 1 for this one alone.
int Task0(int, int late) {
  ++g_calls[0];
  g_late = late;
  return 1;
}
int Task1(int, int) {
  ++g_calls[1];
  return 2;
}
int Task2(int, int) {
  ++g_calls[2];
  return 0;
}

TEST_F(SyncTaskTest, PeriodsControlHowOftenATaskRuns) {
  for (int& c : g_calls) c = 0;
  SYNCTASK_add(Task0, -1, 0);  // every run
  SYNCTASK_add(Task1, 0, 0);   // at most once per tick
  SYNCTASK_add(Task2, 100, 0);
  EXPECT_EQ(SYNCTASK_run(0), 3);
  EXPECT_EQ(SYNCTASK_run(0), 1);
  EXPECT_EQ(g_calls[0], 2);
  EXPECT_EQ(g_calls[1], 1);
  for (int tick = 0; tick < 300; ++tick) {
    TICKS_advance();
    SYNCTASK_run(0);
    SYNCTASK_run(0);
  }
  // Two runs before the loop and two in each of its 300 passes make 602. Task1 skips the second
  // run of a tick, which leaves 1 + 300.
  EXPECT_EQ(g_calls[0], 602);
  EXPECT_EQ(g_calls[1], 301);
  EXPECT_EQ(g_calls[2], 4);  // at 0, 100, 200 and 300
}

TEST_F(SyncTaskTest, AddingAgainReplacesAndDelayReportsLateness) {
  for (int& c : g_calls) c = 0;
  SYNCTASK_add(Task0, -1, 0);
  SYNCTASK_add(Task0, 10, 50);  // the same callback: one entry, the new period and delay
  Ticks(49);
  EXPECT_EQ(SYNCTASK_run(0), 0);
  Ticks(4);
  EXPECT_EQ(SYNCTASK_run(0), 1);
  EXPECT_EQ(g_calls[0], 1);
  // Due at tick 50 and called at tick 53.
  EXPECT_EQ(g_late, 3);
  Ticks(25);  // one late call, then the next one period after it
  SYNCTASK_run(0);
  EXPECT_EQ(g_calls[0], 2);
  // The next call is due one period after the actual one: 53 + 10 = 63, and at tick 78 that is 15
  // late. The one after is due at 78 + 10 = 88, so tick 87 is still too early.
  EXPECT_EQ(g_late, 15);
  Ticks(9);
  SYNCTASK_run(0);
  EXPECT_EQ(g_calls[0], 2);
  TICKS_advance();
  SYNCTASK_run(0);
  EXPECT_EQ(g_calls[0], 3);
  SYNCTASK_remove(Task0);
  SYNCTASK_remove(Task0);  // not registered: nothing
  Ticks(100);
  EXPECT_EQ(SYNCTASK_run(0), 0);
}

int g_outer, g_inner;
// Moves the time from inside a run, so that a wait which runs the tasks comes to an end.
int Ticker(int, int) {
  TICKS_advance();
  return 0;
}
int Waiter(int, int) {
  ++g_outer;
  TIMER_wait(3);  // runs the sync tasks while it waits, but not this one again
  return 0;
}

TEST_F(SyncTaskTest, ATaskThatWaitsIsNotReentered) {
  g_outer = g_inner = 0;
  SYNCTASK_add(Waiter, -1, 0);
  SYNCTASK_add(Ticker, -1, 0);  // stands in for the timer thread
  // The wait inside Waiter runs the list again. Waiter must be skipped there while Ticker still
  // runs, or the ticks would stand still and the wait would not end.
  SYNCTASK_run(0);
  EXPECT_EQ(g_outer, 1);
  EXPECT_GE(TIMER_getticks(), 3);
}

TEST_F(SyncTaskTest, DeadlinesAndDeltasAcrossTheWrap) {
  TICKS_setcounts(0x7FFFFFFD, 0x7FFFFFFD);
  // 0x7FFFFFFD + 4 passes the largest signed value and turns negative. A plain signed comparison
  // would call the deadline passed at once, so the distance between the two counts has to decide.
  EXPECT_EQ(TIMER_setdeadline(4), static_cast<int32_t>(0x80000001u));
  EXPECT_FALSE(TIMER_deadlinepassed());
  Ticks(3);
  EXPECT_EQ(TIMER_getticks(), static_cast<int32_t>(0x80000000u));
  EXPECT_FALSE(TIMER_deadlinepassed());
  TICKS_advance();
  // The deadline counts as passed on the very tick it names.
  EXPECT_TRUE(TIMER_deadlinepassed());
  SYNCTASK_add(Ticker, -1, 0);
  EXPECT_EQ(TIMER_waitdeadline(), 0);
  TIMER_setdeadline(2);
  EXPECT_GE(TIMER_waitdeadline(), 0);
  // A task due across the wrap of the sync ticks runs on time.
  SYNCTASK_remove(Ticker);
  TICKS_setcounts(0, 0x7FFFFFFE);
  for (int& c : g_calls) c = 0;
  // Due at 0x7FFFFFFE + 5 = 0x80000003. Four ticks reach 0x80000002, so the task runs only after
  // the fifth.
  SYNCTASK_add(Task1, 10, 5);
  Ticks(4);
  SYNCTASK_run(0);
  EXPECT_EQ(g_calls[1], 0);
  TICKS_advance();
  SYNCTASK_run(0);
  EXPECT_EQ(g_calls[1], 1);

  TIMER_resetticks();
  EXPECT_EQ(TIMER_getdelta(), 0);
  Ticks(7);
  EXPECT_EQ(TIMER_getdelta(), 7);
  Ticks(2);
  // Each call measures from the one before it, so this is 2 and not 9. A reset also starts the
  // measurement afresh.
  EXPECT_EQ(TIMER_getdelta(), 2);
  TIMER_resetticks();
  EXPECT_EQ(TIMER_getticks(), 0);
  Ticks(1);
  EXPECT_EQ(TIMER_getdelta(), 1);
  EXPECT_EQ(TIMER_getfrequency(), 0);
}

TEST_F(SyncTaskTest, RunForStopsAtANonZeroResult) {
  SYNCTASK_add(Ticker, -1, 0);
  EXPECT_EQ(SYNCTASK_runfor(5), 0);
  EXPECT_GE(TIMER_getticks(), 5);
  SYNCTASK_add(Task1, -1, 0);
  // Task1 returns 2, which ends the call with that value long before the 1000 ticks are up.
  EXPECT_EQ(SYNCTASK_runfor(1000), 2);
}

void ToStderr(int, const char* text) { std::fputs(text, stderr); }
void H0() { std::fputs("h0;", stderr); }
void H1() { std::fputs("h1;", stderr); }
void H2() { std::fputs("h2;", stderr); }

template <int N>
int Distinct(int, int) {
  // The different return values keep the bodies distinct, so a linker that merges identical
  // functions cannot give two of them one address. The list tells tasks apart by callback, and
  // equal addresses would replace each other.
  return N;
}

void AddSeventeenTasks() {
  PRINT_reset();
  PRINT_init();
  PRINT_setdevice(4, "stderr", ToStderr);
  PRINT_setdeviceon(4, 1);
  addexithandler(H0);
  addexithandler(H1);
  addexithandler(H2);
  SyncTaskFn fns[] = {Distinct<0>,  Distinct<1>,  Distinct<2>,  Distinct<3>, Distinct<4>,  Distinct<5>,
                      Distinct<6>,  Distinct<7>,  Distinct<8>,  Distinct<9>, Distinct<10>, Distinct<11>,
                      Distinct<12>, Distinct<13>, Distinct<14>, Distinct<15>};
  for (SyncTaskFn fn : fns) SYNCTASK_add(fn, 1, 0);
  SYNCTASK_add(Distinct<3>, 5, 0);  // already there: replaces, still 16
  std::fputs("sixteen;", stderr);
  SYNCTASK_add(Distinct<16>, 1, 0);
  std::fputs("not reached;", stderr);
}

TEST_F(SyncTaskTest, SeventeenthTaskIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends: the sixteen entries and the replacement pass, the next
  // add prints the error, the exit handlers run last added first, and the text after that add must
  // not appear.
  EXPECT_EXIT(AddSeventeenTasks(), ::testing::ExitedWithCode(1),
              "^sixteen;ERROR: SYNCTASK_add - LIST FULL\nh2;h1;h0;$");
}

}  // namespace
