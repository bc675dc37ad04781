/*
 * Wraps POSIX threads in a counted handle with Windows-style priority codes, mapped to Linux nice
 * values. Start shares the handle between the creator and the new thread, and whichever lets go
 * last deletes it. The thread passes through Trampoline, which records its ids, applies its
 * priority and runs the function. A guard on its stack marks the handle done however the thread
 * ends. Two thread-local values hold the current handle and priority, the latter also for threads
 * not started here.
 */
#include "os/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace os {

namespace {

// Stays null on threads not started through Start, even after AdoptCurrent.
thread_local Thread* t_self = nullptr;
thread_local int t_priority = kPriorityNormal;

// Nice values run the other way from the codes: the lower the number, the larger the share of
// processor time.
int NiceFor(int code) {
  switch (code) {
    case kPriorityIdle:
      return 19;
    case kPriorityLowest:
      return 10;
    case kPriorityBelowNormal:
      return 5;
    case kPriorityAboveNormal:
      return -5;
    case kPriorityHighest:
      return -10;
    case kPriorityTimeCritical:
      return -15;
    default:
      return 0;
  }
}

// Best effort: without the permission to raise a priority the thread keeps
// the one it has.
void ApplyNice(uint64_t kernelId, int code) {
  // Linux applies this to the single thread whose kernel id is given, which is why the handle
  // keeps that id beside the pthread one.
  setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), NiceFor(code));
}

int Normalise(int code) { return IsPriorityCode(code) ? code : kPriorityNormal; }

// Marks the handle done however the thread ends: by returning, by
// ExitThread or by cancellation (each unwinds through here).
struct DoneMark {
  Thread* thread;
  std::atomic<bool>* done;
  ~DoneMark() {
    // The flag lives inside the Thread, and Release may delete it, so the store has to come first.
    done->store(true, std::memory_order_release);
    thread->Release();
  }
};

}  // namespace

bool IsPriorityCode(int code) { return code >= kPriorityIdle && code <= kPriorityTimeCritical; }

uint64_t CurrentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

// The handle and the id are written before started_ is stored with release order, so a creator
// that sees the flag also sees both.
void* Thread::Trampoline(void* p) {
  Thread* self = static_cast<Thread*>(p);
  t_self = self;
  self->handle_ = pthread_self();
  self->kernelId_ = CurrentThreadId();
  t_priority = self->Priority();
  if (t_priority != kPriorityNormal) ApplyNice(self->kernelId_, t_priority);
  // Placed before started_ is set: Start has not returned yet, so nobody can Kill the thread
  // before the guard exists.
  DoneMark mark{self, &self->done_};
  self->started_.store(true, std::memory_order_release);
  self->fn_(self->arg_);
  return nullptr;
}

Thread* Thread::Start(ThreadFn fn, void* arg, size_t stackSize, int priority) {
  if (!fn) return nullptr;
  Thread* t = new Thread;
  t->fn_ = fn;
  t->arg_ = arg;
  t->priority_.store(Normalise(priority));
  t->refs_.store(2);  // the caller's handle and the running thread
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize > 0) {
    // pthread_attr_setstacksize refuses sizes below the minimum, so small requests are raised to
    // it.
    if (stackSize < static_cast<size_t>(PTHREAD_STACK_MIN))
      stackSize = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stackSize);
  }
  pthread_t handle;
  int rc = pthread_create(&handle, &attr, Trampoline, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread ran to give up its share, so the object is deleted directly despite the count of
    // 2.
    delete t;
    return nullptr;
  }
  (void)handle;  // the thread records its own handle before it reports in
  // The creator returns once the thread runs, so that its id is known.
  while (!t->started_.load(std::memory_order_acquire)) sched_yield();
  return t;
}

Thread* Thread::AdoptCurrent() {
  Thread* t = new Thread;
  t->adopted_ = true;
  t->handle_ = pthread_self();
  t->kernelId_ = CurrentThreadId();
  t->priority_.store(t_priority);
  t->started_.store(true);
  return t;
}

Thread* Thread::Current() { return t_self; }

bool Thread::IsCurrent() const { return pthread_equal(pthread_self(), handle_) != 0; }

bool Thread::Join() {
  // A pthread can be joined once only, and a thread that joined itself would wait for its own end.
  if (adopted_ || joined_ || IsCurrent()) return false;
  if (pthread_join(handle_, nullptr) != 0) return false;
  joined_ = true;
  return true;
}

bool Thread::SetPriority(int code) {
  code = Normalise(code);
  priority_.store(code, std::memory_order_relaxed);
  if (IsCurrent()) t_priority = code;
  // Once the thread is done the kernel may give its id to another thread, which would then get
  // this priority.
  if (!IsDone()) ApplyNice(kernelId_, code);
  return true;
}

bool Thread::Kill() {
  if (adopted_ || IsDone()) return false;
  // ExitThread does not return, so the cancel below is for other threads only.
  if (IsCurrent()) ExitThread();
  return pthread_cancel(handle_) == 0;
}

void Thread::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // A pthread neither joined nor detached would keep its resources after it ends.
  if (!adopted_ && !joined_) pthread_detach(handle_);
  if (t_self == this) t_self = nullptr;
  delete this;
}

bool SetCurrentThreadPriority(int code) {
  code = Normalise(code);
  t_priority = code;
  if (t_self) t_self->priority_.store(code, std::memory_order_relaxed);
  ApplyNice(CurrentThreadId(), code);
  return true;
}

int CurrentThreadPriority() { return t_priority; }

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 second and 500000000 nanoseconds; the second field must stay below one
  // billion.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal cuts the sleep short and nanosleep stores the time left in ts, so the next round
  // sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void Yield() { sched_yield(); }

// Unwinds the stack, so the guard in Trampoline still marks the handle done.
void ExitThread() { pthread_exit(nullptr); }

}  // namespace os
