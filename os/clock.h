// Monotonic time and the clock the platform timer runs on.
//
// The platform tick is paced by one-shot events against a millisecond clock.
// The system clock serves them from a high-priority thread that sleeps to
// absolute deadlines on the monotonic clock. Tests install a FakeClock whose
// time moves only when the test moves it.
#pragma once

#include <cstdint>

namespace os {

// Monotonic time since an arbitrary start.
uint64_t MonotonicNanos();
// The same in whole milliseconds, as a wrapping 32-bit count.
uint32_t MonotonicMillis();

using OneShotFn = void (*)(void* arg);

class Clock {
 public:
  virtual ~Clock() = default;
  // The millisecond time (wraps at 2^32).
  virtual uint32_t NowMs() = 0;
  // Pauses the caller for about ms milliseconds of this clock's time.
  virtual void SleepMs(uint32_t ms) = 0;
  // True when one-shot events can be served at all.
  virtual bool Available() = 0;
  // Asks for a timer resolution in milliseconds: 0 on success, else an
  // error code. Every successful request is matched by EndResolution.
  virtual uint32_t BeginResolution(uint32_t ms) = 0;
  virtual void EndResolution(uint32_t ms) = 0;
  // Runs fn(arg) once, delayMs milliseconds from now, on the clock's own
  // thread. Returns the event's id (never 0), or 0 when it could not be
  // scheduled.
  virtual uint32_t StartOneShot(uint32_t delayMs, OneShotFn fn, void* arg) = 0;
  // Cancels a pending event. When a callback is running on the clock's
  // thread, waits until it has returned (unless called from that callback).
  virtual void CancelOneShot(uint32_t id) = 0;
};

// The clock that the platform uses now (the system clock unless replaced).
Clock& CurrentClock();
// Replaces the current clock; null restores the system clock. Returns the
// one it replaced.
Clock* SetClock(Clock* clock);
Clock& SystemClock();

// A clock for tests: time stands still until the test moves it, and events
// fire on the thread that moves it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint32_t startMs = 1000);
  ~FakeClock() override;

  uint32_t NowMs() override;
  // Advances the time by ms, firing the events that fall due.
  void SleepMs(uint32_t ms) override;
  bool Available() override;
  uint32_t BeginResolution(uint32_t ms) override;
  void EndResolution(uint32_t ms) override;
  uint32_t StartOneShot(uint32_t delayMs, OneShotFn fn, void* arg) override;
  void CancelOneShot(uint32_t id) override;

  // Moves the time forward by ms, firing each event due on the way at its
  // own due time.
  void Advance(uint32_t ms);
  // Moves the time forward by ms without firing anything (a stall: the
  // events due meanwhile fire late).
  void Stall(uint32_t ms);
  // Fires the earliest pending event: the time first moves to its due time
  // unless it is already past. False when none is pending.
  bool FireNext();
  int PendingCount();
  // The due time of the earliest pending event; false when none.
  bool NextDue(uint32_t* dueMs);
  // Called after every fired event, so that a test can let the threads
  // woken by it catch up.
  void SetAfterFire(void (*fn)());
  void SetAvailable(bool available);
  void SetResolutionError(uint32_t code);
  void SetSchedulingFails(bool fails);
  int ResolutionDepth();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace os
