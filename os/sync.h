// Kernel synchronisation objects: a re-entrant mutex and auto- or
// manual-reset events with timed waits.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace os {

// A mutex that the thread holding it may take again; each Lock needs its
// Unlock; an Unlock by a thread that does not hold it does nothing. Not
// copyable. An uncontended Lock/Unlock pair is two atomic operations and no
// system call; a thread that finds it held sleeps in the kernel until the
// holder lets go.
class Mutex {
 public:
  Mutex() = default;
  ~Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();
  bool TryLock();

 private:
  std::atomic<uint32_t> state_{0};  // 0 free, 1 held, 2 held and a thread may sleep on it
  std::atomic<const void*> owner_{nullptr};  // the holding thread's mark
  uint32_t depth_ = 0;                       // the holder's Locks not yet undone
};

// An event object. An auto-reset event releases one waiter and clears
// itself; a manual-reset event stays set until Reset and releases every
// waiter.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // Waits without limit.
  void Wait();
  // Waits at most ms milliseconds; true when the event was set (an
  // auto-reset event is consumed). WaitMs(0) only looks.
  bool WaitMs(uint32_t ms);
  bool IsManualReset() const { return manual_; }

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
  bool manual_;
  bool set_;
};

}  // namespace os
