// Kernel synchronisation objects: a re-entrant mutex and auto- or
// manual-reset events with timed waits.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace os {

// A mutex that the thread holding it may take again; each Lock needs its
// Unlock. Not copyable.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();
  bool TryLock();

 private:
  pthread_mutex_t mutex_;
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
