/*
 * Exercises the mutex, the event, the per-thread error code and the thread handle with real
 * threads. Where a test needs a thread to stay alive, it parks the thread on an event and sets it
 * once the checks are done. Results written by a thread are mostly read after a join, which also
 * orders the memory accesses. A thread handle is released as its last use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "os/error.h"
#include "os/sync.h"
#include "os/thread.h"

namespace {

TEST(MutexLockTest, IsReentrantAndExcludesOtherThreads) {
  os::Mutex mutex;
  mutex.Lock();
  mutex.Lock();  // the holder may take it again
  std::atomic<bool> otherGotIt{true};
  // The try has to come from another thread, since the holder itself would succeed. The flag
  // starts true, so only a real refusal can turn it false.
  std::thread other([&] { otherGotIt = mutex.TryLock(); });
  other.join();
  EXPECT_FALSE(otherGotIt);
  // Two locks need two unlocks before the mutex is free.
  mutex.Unlock();
  mutex.Unlock();

  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        mutex.Lock();
        mutex.Lock();
        // A plain int, guarded by the mutex alone: lost increments would leave the total below 4 *
        // 2000 = 8000.
        ++counter;
        mutex.Unlock();
        mutex.Unlock();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

// An Unlock from a thread that does not hold the mutex changes nothing; a
// thread asleep on it wakes when the holder lets go.
TEST(MutexLockTest, OnlyTheHolderUnlocksAndASleeperWakes) {
  os::Mutex mutex;
  mutex.Lock();
  // If this Unlock took effect, the waiter below would get the mutex while the test still counts
  // on holding it.
  std::thread stranger([&] { mutex.Unlock(); });
  stranger.join();
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    mutex.Lock();
    taken = true;
    mutex.Unlock();
  });
  // Gives the waiter about 50 ms to take the mutex wrongly, and stops early if it does.
  for (int i = 0; i < 50 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(taken);
  mutex.Unlock();
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(mutex.TryLock());
  mutex.Unlock();
}

TEST(EventTest, AutoResetReleasesOneWaitAndClears) {
  os::Event event;
  EXPECT_FALSE(event.WaitMs(0));
  EXPECT_FALSE(event.WaitMs(5));  // times out
  event.Set();
  event.Set();  // signals merge
  EXPECT_TRUE(event.WaitMs(0));
  EXPECT_FALSE(event.WaitMs(0));

  // Either order works: a Set that comes before the Wait is remembered until the wait uses it up.
  std::thread setter([&] { event.Set(); });
  event.Wait();
  setter.join();
  EXPECT_FALSE(event.WaitMs(0));
}

TEST(EventTest, ManualResetStaysSetAndReleasesEveryWaiter) {
  // The first argument selects manual reset, the second the starting state.
  os::Event event(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      event.Wait();
      ++released;
    });
  // Some waiters may not have reached Wait yet. The event stays set, so they pass when they get
  // there; an auto-reset event would let just one through.
  event.Set();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released, 3);
  EXPECT_TRUE(event.WaitMs(0));
  EXPECT_TRUE(event.WaitMs(0));
  event.Reset();
  EXPECT_FALSE(event.WaitMs(0));
  os::Event initially(true, true);
  EXPECT_TRUE(initially.WaitMs(0));
}

TEST(LastErrorTest, IsPerThreadAndMapsErrno) {
  os::SetLastError(os::ERROR_INVALID_HANDLE);
  // Starts at a value that is neither code, so the success read below must have come from the
  // other thread.
  uint32_t seen = 1234;
  std::thread other([&] {
    seen = os::GetLastError();
    os::SetLastError(os::ERROR_ACCESS_DENIED);
  });
  other.join();
  EXPECT_EQ(seen, os::ERROR_SUCCESS);
  // Still this thread's own code 6; the access-denied code set by the other thread did not replace
  // it.
  EXPECT_EQ(os::GetLastError(), 6u);
  EXPECT_EQ(os::ErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(os::ErrorFromErrno(EACCES), 5u);
  EXPECT_EQ(os::ErrorFromErrno(EEXIST), 183u);
  EXPECT_EQ(os::ErrorFromErrno(ENOSPC), 112u);
  os::SetLastErrorFromErrno(0);
  EXPECT_EQ(os::GetLastError(), 0u);
}

// Shared between a test and its Worker. The two plain fields are written before the Worker parks
// and read by the test after Join, so they need no atomics.
struct StartData {
  std::atomic<int> runs{0};
  os::Event release;
  uint64_t seenId = 0;
  os::Thread* seenSelf = nullptr;
};

// Records who it is and then waits for release, so the test can inspect a thread that is certainly
// still running.
void Worker(void* p) {
  auto* d = static_cast<StartData*>(p);
  d->seenId = os::CurrentThreadId();
  d->seenSelf = os::Thread::Current();
  ++d->runs;
  d->release.Wait();
}

TEST(ThreadTest, StartRunsJoinsAndReportsDone) {
  StartData data;
  os::Thread* t = os::Thread::Start(Worker, &data, 64 * 1024, os::kPriorityBelowNormal);
  ASSERT_NE(t, nullptr);
  // Cannot race with the end of the thread, because Worker is parked until release is set.
  EXPECT_FALSE(t->IsDone());
  EXPECT_FALSE(t->IsCurrent());
  EXPECT_EQ(t->Priority(), os::kPriorityBelowNormal);
  data.release.Set();
  EXPECT_TRUE(t->Join());
  EXPECT_TRUE(t->IsDone());
  EXPECT_EQ(data.runs, 1);
  EXPECT_EQ(data.seenId, t->Id());
  EXPECT_EQ(data.seenSelf, t);
  t->Release();
  // The test's own thread was not started through Thread::Start, so it has no current handle.
  EXPECT_EQ(os::Thread::Current(), nullptr);
}

TEST(ThreadTest, PriorityCodesAreBestEffortAndUnknownCodesMeanNormal) {
  StartData data;
  // A stack size of 0 leaves the default, and 7 is outside the priority codes, so the thread
  // starts as normal.
  os::Thread* t = os::Thread::Start(Worker, &data, 0, 7);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Priority(), os::kPriorityNormal);
  for (int code = os::kPriorityIdle; code <= os::kPriorityTimeCritical; ++code) {
    EXPECT_TRUE(t->SetPriority(code));  // never fails for lack of permission
    EXPECT_EQ(t->Priority(), code);
  }
  EXPECT_TRUE(t->SetPriority(-9));
  EXPECT_EQ(t->Priority(), os::kPriorityNormal);
  data.release.Set();
  t->Join();
  t->Release();
  EXPECT_FALSE(os::IsPriorityCode(4));
  EXPECT_TRUE(os::IsPriorityCode(-3));
}

void Exiter(void*) { os::ExitThread(); }

void Blocker(void* p) { static_cast<os::Event*>(p)->Wait(); }

TEST(ThreadTest, ExitAndKillEndTheThread) {
  os::Thread* t = os::Thread::Start(Exiter, nullptr, 0, 0);
  ASSERT_NE(t, nullptr);
  t->Join();
  EXPECT_TRUE(t->IsDone());
  t->Release();

  // Nobody sets this event, so only Kill can end the thread.
  os::Event never;
  os::Thread* k = os::Thread::Start(Blocker, &never, 0, 0);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->Kill());
  // Kill merely asks for the thread's end; Join waits until it has ended, and only then is IsDone
  // certain. A second Kill finds it done and returns false.
  k->Join();
  EXPECT_TRUE(k->IsDone());
  EXPECT_FALSE(k->Kill());
  k->Release();
}

TEST(ThreadTest, AdoptedThreadIsCurrentButNotJoinable) {
  os::Thread* self = os::Thread::AdoptCurrent();
  EXPECT_TRUE(self->IsCurrent());
  EXPECT_EQ(self->Id(), os::CurrentThreadId());
  // The handle stands for the calling thread, which cannot wait for its own end.
  EXPECT_FALSE(self->Join());
  bool otherSeesCurrent = true;
  std::thread other([&] { otherSeesCurrent = self->IsCurrent(); });
  other.join();
  EXPECT_FALSE(otherSeesCurrent);
  self->Release();
  os::SleepMs(0);
  os::SleepMs(1);
  os::Yield();
}

}  // namespace
