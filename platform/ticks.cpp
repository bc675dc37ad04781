/*
 * Keeps two atomic tick counters and a fixed table of callbacks that fall due by the second one,
 * so resetting the first does not shift their schedule. TICKS_advance moves both counters. The
 * waits loop in WaitUntil, running due tasks and yielding until their target is reached. The task
 * table has no lock, so adding, removing and running tasks belong on one thread.
 */
#include "platform/ticks.h"

#include <atomic>

#include "platform/exit.h"
#include "platform/thread.h"

namespace {

// Written by the timer thread, read everywhere.
std::atomic<int32_t> g_ticks{0};
std::atomic<int32_t> g_syncTicks{0};
std::atomic<int32_t> g_frequency{0};
// Main-thread state.
std::atomic<int32_t> g_deltaBase{0};
std::atomic<int32_t> g_deadline{0};

// A null fn marks a free slot. The running flag keeps a callback from being entered again when it
// waits and the wait runs the tasks.
struct SyncTask {
  SyncTaskFn fn;
  int32_t period;
  int32_t due;
  bool running;
};
SyncTask g_tasks[SYNCTASK_MAX];

// Subtracts unsigned so the order survives the wrap: with target 0x7FFFFFFF and one tick later,
// the difference is 1 and the target counts as reached. This holds while the two are less than
// 2^31 ticks apart.
bool Reached(int32_t now, int32_t target) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(target)) >= 0;
}
int32_t Diff(int32_t now, int32_t target) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(target));
}

// Returns at once, without running tasks, when the target has already passed.
int32_t WaitUntil(int32_t target) {
  for (;;) {
    int32_t now = g_ticks.load(std::memory_order_acquire);
    if (Reached(now, target)) return Diff(now, target);
    SYNCTASK_run(0);
    THREAD_sleep(0);
  }
}

}  // namespace

int32_t TIMER_getticks() { return g_ticks.load(std::memory_order_acquire); }

int32_t TIMER_getdelta() {
  int32_t now = g_ticks.load(std::memory_order_acquire);
  // Reads the old base and stores the new one in one step, so the next call counts from this
  // moment.
  return Diff(now, g_deltaBase.exchange(now));
}

void TIMER_resetticks() {
  g_ticks.store(0);
  g_deltaBase.store(0);
  g_deadline.store(0);
}

int32_t TIMER_setdeadline(int32_t ticks) {
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(TIMER_getticks()) + static_cast<uint32_t>(ticks));
  g_deadline.store(d);
  return d;
}

bool TIMER_deadlinepassed() { return Reached(TIMER_getticks(), g_deadline.load()); }

int32_t TIMER_waitdeadline() { return WaitUntil(g_deadline.load()); }

int32_t TIMER_wait(int32_t ticks) {
  return WaitUntil(
      static_cast<int32_t>(static_cast<uint32_t>(TIMER_getticks()) + static_cast<uint32_t>(ticks)));
}

int32_t TIMER_getfrequency() { return g_frequency.load(std::memory_order_acquire); }
int32_t SYNCTASK_getticks() { return g_syncTicks.load(std::memory_order_acquire); }

void SYNCTASK_init() {
  for (auto& t : g_tasks) t = SyncTask{};
}

void SYNCTASK_add(SyncTaskFn fn, int32_t period, int32_t delay) {
  // Stored as 0, a period leaves the task due again at once; stored as 1, it has to wait for the
  // next tick.
  if (period == -1)
    period = 0;
  else if (period == 0)
    period = 1;
  SyncTask* entry = nullptr;
  // The whole table is searched for the callback before a free slot is taken, since a slot may
  // have been freed ahead of its entry.
  for (auto& t : g_tasks)
    if (t.fn == fn) {
      entry = &t;
      break;
    }
  if (!entry)
    for (auto& t : g_tasks)
      if (!t.fn) {
        entry = &t;
        break;
      }
  if (!entry) {
    fatalerror("SYNCTASK_add - LIST FULL\n");
    return;
  }
  entry->fn = fn;
  entry->period = period;
  entry->due =
      static_cast<int32_t>(static_cast<uint32_t>(SYNCTASK_getticks()) + static_cast<uint32_t>(delay));
  entry->running = false;
}

void SYNCTASK_remove(SyncTaskFn fn) {
  for (auto& t : g_tasks)
    if (t.fn == fn) {
      // Also clears the running flag, which tells SYNCTASK_run that the callback removed itself.
      t = SyncTask{};
      return;
    }
}

int SYNCTASK_run(int arg) {
  int result = 0;
  for (auto& t : g_tasks) {
    SyncTaskFn fn = t.fn;
    if (!fn || t.running) continue;
    int32_t now = SYNCTASK_getticks();
    if (!Reached(now, t.due)) continue;
    t.running = true;
    int r = fn(arg, Diff(now, t.due));
    // The callback may have removed or replaced itself meanwhile.
    if (t.fn == fn && t.running) {
      // The next due time counts from the end of the callback, so missed periods are not made up:
      // period 5, due at 100, finished at 103, next due at 108.
      t.due =
          static_cast<int32_t>(static_cast<uint32_t>(SYNCTASK_getticks()) + static_cast<uint32_t>(t.period));
      t.running = false;
    }
    result |= r;
  }
  return result;
}

int SYNCTASK_runfor(int32_t ticks) {
  int32_t start = TIMER_getticks();
  int result = 0;
  // The tasks run at least once, even for 0 ticks, and the first non-zero result ends the loop
  // early.
  do {
    result = SYNCTASK_run(0);
  } while (result == 0 && Diff(TIMER_getticks(), start) < ticks);
  return result;
}

void TICKS_advance() {
  g_ticks.fetch_add(1, std::memory_order_acq_rel);
  g_syncTicks.fetch_add(1, std::memory_order_acq_rel);
}

// Unlike TIMER_resetticks, this leaves the delta base and the deadline as they are.
void TICKS_resetcount() { g_ticks.store(0); }
void TICKS_setfrequency(int32_t hz) { g_frequency.store(hz, std::memory_order_release); }

void TICKS_setcounts(int32_t ticks, int32_t syncTicks) {
  g_ticks.store(ticks);
  g_syncTicks.store(syncTicks);
}
