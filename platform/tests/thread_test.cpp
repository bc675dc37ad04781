/*
 * Starts real threads through a ThreadRecord and checks what the record reports while they run,
 * after they end and after they are closed or killed. Thread functions without an argument reach
 * their test through the globals, which a test sets before it creates the thread. The usual order
 * is create, let the thread finish, wait, then close, after which the record can be used again.
 * Blocked threads hang on an event, so a test decides when they may end.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os/sync.h"
#include "platform/ticks.h"

namespace {

std::atomic<int> g_runs{0};
// Points at a local of the first test, so the hook is taken out again before that test returns.
std::vector<int>* g_hookCalls;
// Points at a local event of the running test. The thread must have been waited for before that
// event goes away.
os::Event* g_release;

void NoArg() { ++g_runs; }
void WithArg(void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(10); }
void WaitForRelease() { g_release->Wait(); }
void RecordHook(int starting) { g_hookCalls->push_back(starting); }

TEST(ThreadPlatformTest, CreateRunsTheFunctionAndCallsTheHook) {
  std::vector<int> hookCalls;
  g_hookCalls = &hookCalls;
  THREAD_sethook(RecordHook);
  ThreadRecord record{};
  g_runs = 0;
  ASSERT_TRUE(THREAD_create(&record, NoArg, 0, 64 * 1024, 0));
  EXPECT_NE(record.handle, nullptr);
  EXPECT_NE(record.id, 0u);
  // A tick count of 0 sets no limit: the call returns once the thread has ended.
  EXPECT_TRUE(THREAD_waitdone(&record, 0));
  EXPECT_EQ(g_runs, 1);
  EXPECT_TRUE(THREAD_isdone(&record));
  THREAD_close(&record);
  EXPECT_EQ(record.handle, nullptr);

  // The argument lives on this stack frame only: the creator waits until the
  // thread has taken its start data.
  std::atomic<int> counter{0};
  ASSERT_TRUE(THREAD_createwitharg(&record, WithArg, &counter, 0, 0, -1));
  THREAD_waitdone(&record, 0);
  EXPECT_EQ(counter, 10);
  THREAD_close(&record);
  THREAD_sethook(nullptr);
  // Two threads, each reported with 1 at its start and 0 at its end.
  EXPECT_EQ(hookCalls, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_FALSE(THREAD_create(&record, nullptr, 0, 0, 0));
}

TEST(ThreadPlatformTest, PrioritiesAndCurrentThread) {
  os::Event release;
  g_release = &release;
  ThreadRecord record{};
  ASSERT_TRUE(THREAD_create(&record, WaitForRelease, 0, 0, 7));
  EXPECT_EQ(THREAD_getpriority(&record), 0);  // any other code sets normal
  // The call succeeds for the unknown code 7, but the priority read back is the normal 0.
  EXPECT_TRUE(THREAD_setpriority(&record, 7));
  EXPECT_EQ(THREAD_getpriority(&record), 0);
  EXPECT_TRUE(THREAD_setpriority(&record, -2));
  EXPECT_EQ(THREAD_getpriority(&record), -2);
  EXPECT_FALSE(THREAD_iscurrent(&record));
  EXPECT_TRUE(THREAD_iscurrent(THREAD_SELF));
  EXPECT_FALSE(THREAD_isdone(&record));
  release.Set();
  THREAD_waitdone(&record, 0);
  THREAD_close(&record);
  ThreadRecord none{};
  EXPECT_FALSE(THREAD_setpriority(&none, 1));  // no handle
  EXPECT_EQ(THREAD_getpriority(&none), 0);

  THREAD_setmainthread();
  THREAD_setmainthread();  // first call only
  EXPECT_TRUE(THREAD_iscurrent(nullptr));
  // Starts as true, so the check fails unless the other thread really stored its answer.
  bool otherIsMain = true;
  std::thread other([&] { otherIsMain = THREAD_iscurrent(nullptr); });
  other.join();
  EXPECT_FALSE(otherIsMain);
}

TEST(ThreadPlatformTest, WaitDoneWithTicksGivesUpWhenTheTicksHavePassed) {
  os::Event release;
  g_release = &release;
  ThreadRecord record{};
  ASSERT_TRUE(THREAD_create(&record, WaitForRelease, 0, 0, 0));
  // No timer runs here: another thread stands in for it and advances the
  // ticks until the wait has given up.
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) {
      TICKS_advance();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int32_t start = TIMER_getticks();
  EXPECT_FALSE(THREAD_waitdone(&record, 50));
  EXPECT_GE(TIMER_getticks() - start, 50);
  stop = true;
  ticker.join();
  // The thread is let go only after the timed wait has given up. The ticker has stopped by then,
  // so the next wait must manage without ticks.
  release.Set();
  EXPECT_TRUE(THREAD_waitdone(&record, 0));
  THREAD_close(&record);
}

std::atomic<bool> g_unwound{false};
os::Event& KillWaitEvent() {
  // Allocated and not deleted, so a thread still waiting on it cannot find it destroyed.
  static os::Event* event = new os::Event;
  return *event;
}
void BlockUntilKilled() {
  struct Mark {
    // Runs only when the stack is unwound, so the flag shows that the kill cleans up the thread's
    // locals instead of just cutting it off.
    ~Mark() { g_unwound = true; }
  } mark;
  KillWaitEvent().Wait();
}

TEST(ThreadPlatformTest, KillEndsABlockedThread) {
  g_unwound = false;
  ThreadRecord record{};
  ASSERT_TRUE(THREAD_create(&record, BlockUntilKilled, 0, 0, 0));
  THREAD_kill(&record);
  EXPECT_EQ(record.handle, nullptr);
  // The kill may return before the thread has unwound, so the flag is polled for a limited number
  // of sleeps.
  for (int i = 0; i < 10000 && !g_unwound; ++i) THREAD_sleep(1);
  EXPECT_TRUE(g_unwound);
  // The killed wait gave the event back in a usable state.
  KillWaitEvent().Set();
  EXPECT_TRUE(KillWaitEvent().WaitMs(0));
  THREAD_sleepticks(1);
  THREAD_sleep(0);
}

void ExitEarly(void* p) {
  // Stored before the exit, so the test can tell that the function ran up to that call.
  static_cast<std::atomic<int>*>(p)->store(1);
  THREAD_exit();
}

TEST(ThreadPlatformTest, ExitEndsTheCallingThread) {
  std::atomic<int> reached{0};
  ThreadRecord record{};
  ASSERT_TRUE(THREAD_createwitharg(&record, ExitEarly, &reached, 0, 0, 0));
  EXPECT_TRUE(THREAD_waitdone(&record, 0));
  EXPECT_EQ(reached, 1);
  THREAD_close(&record);
}

}  // namespace
