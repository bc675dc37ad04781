// Threads with the seven priority codes, sleep and yield.
//
// Priorities are best effort: a thread asks the kernel for the nice value of
// its code and keeps running at whatever the kernel grants when it lacks the
// permission. The code asked for is what Priority() reports.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace os {

enum : int {
  kPriorityIdle = -3,
  kPriorityLowest = -2,
  kPriorityBelowNormal = -1,
  kPriorityNormal = 0,
  kPriorityAboveNormal = 1,
  kPriorityHighest = 2,
  kPriorityTimeCritical = 3,
};

// True for the seven codes -3..3.
bool IsPriorityCode(int code);

using ThreadFn = void (*)(void* arg);

// A reference-counted handle on a thread. Start and AdoptCurrent return a
// handle that the caller gives back with Release.
class Thread {
 public:
  // Starts fn(arg) on a new thread with the stack size (0: the default) and
  // priority code (codes outside -3..3 mean normal). Returns once the new
  // thread runs; null when it could not be started.
  static Thread* Start(ThreadFn fn, void* arg, size_t stackSize, int priority);
  // A handle on the calling thread (say, the main thread). It cannot be
  // joined; Release never detaches it.
  static Thread* AdoptCurrent();
  // The calling thread's own handle when it was started by Start (no
  // reference is added), else null.
  static Thread* Current();

  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  bool IsCurrent() const;
  // Waits until the thread has ended. Not for adopted threads, nor on the
  // thread itself (returns false).
  bool Join();
  bool SetPriority(int code);
  int Priority() const { return priority_.load(std::memory_order_relaxed); }
  // The kernel's id of the thread.
  uint64_t Id() const { return kernelId_; }
  // Asks the thread to end at its next blocking call (deferred
  // cancellation); false when it is already done or not ours.
  bool Kill();
  void Release();

 private:
  Thread() = default;
  ~Thread() = default;
  static void* Trampoline(void* self);
  friend bool SetCurrentThreadPriority(int code);

  ThreadFn fn_ = nullptr;
  void* arg_ = nullptr;
  unsigned long handle_ = 0;  // pthread_t
  uint64_t kernelId_ = 0;
  bool adopted_ = false;
  bool joined_ = false;
  std::atomic<int> refs_{1};
  std::atomic<bool> done_{false};
  std::atomic<bool> started_{false};
  std::atomic<int> priority_{kPriorityNormal};
};

// The kernel's id of the calling thread.
uint64_t CurrentThreadId();
// Priority of the calling thread, whether or not it has a Thread handle.
bool SetCurrentThreadPriority(int code);
int CurrentThreadPriority();

// Sleeps ms milliseconds; 0 gives up the rest of the time slice.
void SleepMs(uint32_t ms);
void Yield();
// Ends the calling thread (its handle reports done).
[[noreturn]] void ExitThread();

}  // namespace os
