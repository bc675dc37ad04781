/*
 * Builds the mutex on a futex word and the event on a pthread mutex and condition variable. Mutex
 * keeps its lock state in state_, while owner_ and depth_ let the holder enter again without
 * touching that word. Event guards set_ with its own mutex, and its waits retest the flag after
 * each wake-up.
 */
#include "os/sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace os {

namespace {

timespec DeadlineAfterMs(uint32_t ms) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // Both parts are below one second, so one carry is enough: 2750 ms added at .400 s gives 1.150 s
  // of nanoseconds, which becomes 3 s and .150.
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Releases the event's mutex however the wait ends, a cancelled thread
// included (cancellation unwinds through here with the mutex held).
struct Unlock {
  pthread_mutex_t* mutex;
  ~Unlock() { pthread_mutex_unlock(mutex); }
};

}  // namespace

namespace {

// Each thread's mark: the address of a variable of its own. Only the holder
// ever finds its own mark in a mutex, so reading the owner needs no order.
thread_local char t_mark;

const void* Self() { return &t_mark; }

// The kernel sleeps only if the word still equals expected, so an unlock just before the call is
// not missed. It may also return early, which is why Lock loops.
void Sleep(std::atomic<uint32_t>* word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WakeOne(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is a plain 32-bit word");

void Mutex::Lock() {
  const void* self = Self();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return;
  }
  uint32_t seen = 0;
  if (!state_.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    // Marked as slept on before sleeping, so the holder's Unlock wakes one.
    if (seen != 2) seen = state_.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
      Sleep(&state_, 2);
      // A woken thread takes the lock as 2, not 1, because others may still sleep; at worst this
      // costs one needless wake.
      seen = state_.exchange(2, std::memory_order_acquire);
    }
  }
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
}

bool Mutex::TryLock() {
  const void* self = Self();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return true;
  }
  uint32_t seen = 0;
  if (!state_.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
    return false;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

void Mutex::Unlock() {
  if (owner_.load(std::memory_order_relaxed) != Self()) return;
  if (--depth_ > 0) return;
  // Cleared before state_ is released; afterwards it could wipe the mark of the next holder.
  owner_.store(nullptr, std::memory_order_relaxed);
  if (state_.exchange(0, std::memory_order_release) == 2) WakeOne(&state_);
}

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Must be the clock DeadlineAfterMs reads; it also keeps changes to the wall clock from
  // stretching or cutting a timed wait.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
}

Event::~Event() {
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
}

void Event::Set() {
  pthread_mutex_lock(&mutex_);
  // The flag is not a count: two Sets before a wait release one auto-reset waiter, and a Set with
  // nobody waiting is kept for the next.
  set_ = true;
  if (manual_)
    pthread_cond_broadcast(&cond_);
  else
    pthread_cond_signal(&cond_);
  pthread_mutex_unlock(&mutex_);
}

void Event::Reset() {
  pthread_mutex_lock(&mutex_);
  set_ = false;
  pthread_mutex_unlock(&mutex_);
}

void Event::Wait() {
  pthread_mutex_lock(&mutex_);
  Unlock unlock{&mutex_};
  while (!set_) pthread_cond_wait(&cond_, &mutex_);
  if (!manual_) set_ = false;
}

bool Event::WaitMs(uint32_t ms) {
  pthread_mutex_lock(&mutex_);
  Unlock unlock{&mutex_};
  if (!set_ && ms > 0) {
    timespec deadline = DeadlineAfterMs(ms);
    while (!set_) {
      // The deadline is absolute, so waking early and looping does not lengthen the wait.
      if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) == ETIMEDOUT) break;
    }
  }
  // Read after the loop, so a Set that lands just as the time runs out still counts.
  bool was = set_;
  if (was && !manual_) set_ = false;
  return was;
}

}  // namespace os
