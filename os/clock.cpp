/*
 * Runs one-shot callbacks from a fixed table of pending shots, in two clocks that share the Shot
 * record. In the system clock, StartOneShot adds a shot and signals a thread, started on first
 * need, which sleeps to the earliest deadline, removes that shot and runs it with the mutex
 * released. The fake clock has no thread: FireNext, and Advance through it, run the callbacks on
 * their caller. CurrentClock hands out the installed clock, or the system one when none is
 * installed.
 */
#include "os/clock.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "os/thread.h"

namespace os {

uint64_t MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The cast keeps the low 32 bits, so the count wraps after about 49.7 days and two values must be
// compared by their signed difference.
uint32_t MonotonicMillis() { return static_cast<uint32_t>(MonotonicNanos() / 1000000ull); }

namespace {

constexpr int kMaxShots = 16;

struct Shot {
  uint32_t id;
  uint64_t due;  // nanoseconds (system) or milliseconds (fake)
  OneShotFn fn;
  void* arg;
};

// One-shot events served by one high-priority thread that sleeps until the
// earliest deadline (an absolute time on the monotonic clock).
class SystemClockImpl final : public Clock {
 public:
  SystemClockImpl() {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Deadlines come from MonotonicNanos, so the timed wait must measure on the same clock; the
    // default wall clock would misread them.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&wake_, &attr);
    pthread_cond_init(&idle_, &attr);
    pthread_condattr_destroy(&attr);
  }

  uint32_t NowMs() override { return MonotonicMillis(); }
  void SleepMs(uint32_t ms) override { os::SleepMs(ms); }
  bool Available() override { return true; }
  uint32_t BeginResolution(uint32_t) override { return 0; }
  void EndResolution(uint32_t) override {}

  uint32_t StartOneShot(uint32_t delayMs, OneShotFn fn, void* arg) override {
    if (!fn) return 0;
    // The delay is widened before the multiplication: 5000 ms is 5000000000 ns, which no longer
    // fits in 32 bits.
    uint64_t due = MonotonicNanos() + static_cast<uint64_t>(delayMs) * 1000000ull;
    pthread_mutex_lock(&mutex_);
    if (!EnsureThread() || count_ == kMaxShots) {
      pthread_mutex_unlock(&mutex_);
      return 0;
    }
    // Zero reports failure to the caller, so the counter skips it when it wraps.
    if (++nextId_ == 0) nextId_ = 1;
    shots_[count_++] = Shot{nextId_, due, fn, arg};
    uint32_t id = nextId_;
    // The new shot may be due before the one the thread is sleeping for, so the thread must wake
    // and choose again.
    pthread_cond_signal(&wake_);
    pthread_mutex_unlock(&mutex_);
    return id;
  }

  void CancelOneShot(uint32_t id) override {
    pthread_mutex_lock(&mutex_);
    for (int i = 0; i < count_; ++i) {
      if (shots_[i].id == id) {
        // The last shot fills the gap; this is allowed because Loop scans the whole table and
        // relies on no order.
        shots_[i] = shots_[--count_];
        break;
      }
    }
    // A running shot has already left the table, so the wait happens whether or not the id was
    // found. On the clock's own thread it would never end, because running_ is cleared only after
    // the callback returns.
    if (!pthread_equal(pthread_self(), thread_))
      while (running_) pthread_cond_wait(&idle_, &mutex_);
    pthread_mutex_unlock(&mutex_);
  }

 private:
  // Called with the mutex held.
  bool EnsureThread() {
    if (started_) return true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&thread_, &attr, Run, this);
    pthread_attr_destroy(&attr);
    // A failed creation leaves started_ false, so the next StartOneShot tries again.
    started_ = rc == 0;
    return started_;
  }

  static void* Run(void* p) {
    static_cast<SystemClockImpl*>(p)->Loop();
    return nullptr;
  }

  void Loop() {
    SetCurrentThreadPriority(kPriorityTimeCritical);
    pthread_mutex_lock(&mutex_);
    for (;;) {
      if (count_ == 0) {
        pthread_cond_wait(&wake_, &mutex_);
        continue;
      }
      int first = 0;
      for (int i = 1; i < count_; ++i)
        if (shots_[i].due < shots_[first].due) first = i;
      uint64_t due = shots_[first].due;
      // Timeout, signal and spurious wake all lead back to the top, since the table may have
      // changed while the wait had the mutex released. A due time of 2500000000 splits into 2 s
      // and 500000000 ns.
      if (MonotonicNanos() < due) {
        timespec ts{static_cast<time_t>(due / 1000000000ull), static_cast<long>(due % 1000000000ull)};
        pthread_cond_timedwait(&wake_, &mutex_, &ts);
        continue;
      }
      // The shot is copied out and running_ set before the mutex is released, so CancelOneShot
      // sees it either pending or running, and the callback can itself schedule or cancel.
      Shot shot = shots_[first];
      shots_[first] = shots_[--count_];
      running_ = true;
      pthread_mutex_unlock(&mutex_);
      shot.fn(shot.arg);
      pthread_mutex_lock(&mutex_);
      running_ = false;
      pthread_cond_broadcast(&idle_);
    }
  }

  pthread_mutex_t mutex_;
  pthread_cond_t wake_;
  pthread_cond_t idle_;
  pthread_t thread_{};
  bool started_ = false;
  bool running_ = false;
  uint32_t nextId_ = 0;
  Shot shots_[kMaxShots];
  int count_ = 0;
};

std::atomic<Clock*> g_current{nullptr};

}  // namespace

Clock& SystemClock() {
  // The detached thread keeps using this object, so it is never deleted.
  static SystemClockImpl* clock = new SystemClockImpl;  // lives as long as the process
  return *clock;
}

Clock& CurrentClock() {
  Clock* c = g_current.load(std::memory_order_acquire);
  return c ? *c : SystemClock();
}

Clock* SetClock(Clock* clock) {
  // Null in g_current stands for the system clock, so the result is never null and can be passed
  // back to restore the earlier clock.
  Clock* old = g_current.exchange(clock, std::memory_order_acq_rel);
  return old ? old : &SystemClock();
}

// ---------------------------------------------------------------------------

struct FakeClock::Impl {
  std::recursive_mutex mutex;
  // Atomic because NowMs, Advance and Stall use it without taking the mutex.
  std::atomic<uint32_t> now;
  Shot shots[kMaxShots];
  int count = 0;
  uint32_t nextId = 0;
  void (*afterFire)() = nullptr;
  bool available = true;
  bool schedulingFails = false;
  uint32_t resolutionError = 0;
  int resolutionDepth = 0;

  // Index of the earliest pending event (ties: the earlier scheduled).
  int Earliest() {
    int first = -1;
    for (int i = 0; i < count; ++i) {
      // The signed 32-bit difference keeps the order across the wrap: 16 minus 0xFFFFFFF0 is 32,
      // so the event due at 16 counts as later.
      if (first < 0 || static_cast<int32_t>(shots[i].due - shots[first].due) < 0 ||
          (shots[i].due == shots[first].due && shots[i].id < shots[first].id))
        first = i;
    }
    return first;
  }
};

FakeClock::FakeClock(uint32_t startMs) : impl_(new Impl) { impl_->now.store(startMs); }
FakeClock::~FakeClock() { delete impl_; }

uint32_t FakeClock::NowMs() { return impl_->now.load(); }
void FakeClock::SleepMs(uint32_t ms) { Advance(ms); }

bool FakeClock::Available() {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->available;
}

uint32_t FakeClock::BeginResolution(uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  // A refused request leaves the depth alone, so the depth counts successful requests not yet
  // ended.
  if (impl_->resolutionError) return impl_->resolutionError;
  ++impl_->resolutionDepth;
  return 0;
}

void FakeClock::EndResolution(uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  --impl_->resolutionDepth;
}

uint32_t FakeClock::StartOneShot(uint32_t delayMs, OneShotFn fn, void* arg) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (!fn || impl_->schedulingFails || impl_->count == kMaxShots) return 0;
  if (++impl_->nextId == 0) impl_->nextId = 1;
  impl_->shots[impl_->count++] = Shot{impl_->nextId, impl_->now.load() + delayMs, fn, arg};
  return impl_->nextId;
}

void FakeClock::CancelOneShot(uint32_t id) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  for (int i = 0; i < impl_->count; ++i) {
    if (impl_->shots[i].id == id) {
      impl_->shots[i] = impl_->shots[--impl_->count];
      return;
    }
  }
}

// Takes the shot out under the lock but runs it after release, so other threads can use the clock
// during the callback.
bool FakeClock::FireNext() {
  Shot shot;
  void (*after)();
  {
    std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
    int first = impl_->Earliest();
    if (first < 0) return false;
    shot = impl_->shots[first];
    impl_->shots[first] = impl_->shots[--impl_->count];
    uint32_t now = impl_->now.load();
    // Time only moves forward here: after a stall to 1050, an event due at 1010 fires with the
    // time still 1050.
    if (static_cast<int32_t>(shot.due - now) > 0) impl_->now.store(static_cast<uint32_t>(shot.due));
    after = impl_->afterFire;
  }
  shot.fn(shot.arg);
  if (after) after();
  return true;
}

// Looks up the next event afresh each round, so events scheduled by callbacks also fire if due by
// the target. From 1000, Advance(30) with a callback that rearms itself every 10 ms fires at 1010,
// 1020 and 1030.
void FakeClock::Advance(uint32_t ms) {
  uint32_t target = impl_->now.load() + ms;
  for (;;) {
    uint32_t due;
    if (!NextDue(&due) || static_cast<int32_t>(due - target) > 0) break;
    FireNext();
  }
  // Covers the stretch after the last event fired, or the whole step when none was due.
  impl_->now.store(target);
}

void FakeClock::Stall(uint32_t ms) { impl_->now.fetch_add(ms); }

int FakeClock::PendingCount() {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->count;
}

bool FakeClock::NextDue(uint32_t* dueMs) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  int first = impl_->Earliest();
  if (first < 0) return false;
  *dueMs = static_cast<uint32_t>(impl_->shots[first].due);
  return true;
}

void FakeClock::SetAfterFire(void (*fn)()) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  impl_->afterFire = fn;
}

void FakeClock::SetAvailable(bool available) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  impl_->available = available;
}

void FakeClock::SetResolutionError(uint32_t code) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  impl_->resolutionError = code;
}

void FakeClock::SetSchedulingFails(bool fails) {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  impl_->schedulingFails = fails;
}

int FakeClock::ResolutionDepth() {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->resolutionDepth;
}

}  // namespace os
