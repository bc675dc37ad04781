/*
 * Starts threads through os::Thread and keeps each one's handle and id in a ThreadRecord owned by
 * the caller. Both create functions end in Create, which hands the start data to StartRoutine on
 * the new thread and waits until it is copied. The operations on a record treat THREAD_SELF first,
 * as it is no real address, and then let Resolve turn null into the main-thread record.
 */
#include "platform/thread.h"

#include <atomic>

#include "platform/exit.h"
#include "platform/ticks.h"

namespace {

// Stands in when no hook is set, so Create can call the hook without a null test.
void NoHook(int) {}

std::atomic<ThreadHookFn> g_hook{NoHook};
ThreadRecord g_main;
bool g_mainSet = false;

// Lives on the creator's stack until the new thread has copied it out.
struct StartRecord {
  // Serves as a flag: 1 while the new thread still needs this record, 0 once it has copied the
  // fields.
  std::atomic<uintptr_t> handle;
  ThreadFn0 fn0;
  ThreadFn1 fn1;
  void* arg;
};

void StartRoutine(void* p) {
  auto* start = static_cast<StartRecord*>(p);
  ThreadFn0 fn0 = start->fn0;
  ThreadFn1 fn1 = start->fn1;
  void* arg = start->arg;
  start->handle.store(0, std::memory_order_release);  // the creator may return from here on
  if (fn0)
    fn0();
  else
    fn1(arg);
}

bool Create(ThreadRecord* record, ThreadFn0 fn0, ThreadFn1 fn1, void* arg, size_t stackSize, int priority) {
  // Loaded once, so the same hook gets both the 1 and the 0 even if another is set in between.
  ThreadHookFn hook = g_hook.load();
  hook(1);
  StartRecord start;
  start.handle.store(1);
  start.fn0 = fn0;
  start.fn1 = fn1;
  start.arg = arg;
  os::Thread* t = (fn0 || fn1) ? os::Thread::Start(StartRoutine, &start, stackSize, priority) : nullptr;
  if (!t) {
    hook(0);
    return false;
  }
  // The new thread may already be running here, so its function cannot rely on the record being
  // filled in.
  record->handle = t;
  record->id = t->Id();
  while (start.handle.load(std::memory_order_acquire) != 0) os::SleepMs(1);
  hook(0);
  return true;
}

ThreadRecord* Resolve(ThreadRecord* record) { return record ? record : &g_main; }

void CloseMainThread() { THREAD_close(&g_main); }

}  // namespace

ThreadHookFn THREAD_sethook(ThreadHookFn hook) { return g_hook.exchange(hook ? hook : NoHook); }

bool THREAD_create(ThreadRecord* record, ThreadFn0 fn, uint32_t, size_t stackSize, int priority) {
  return Create(record, fn, nullptr, nullptr, stackSize, priority);
}

bool THREAD_createwitharg(ThreadRecord* record, ThreadFn1 fn, void* arg, uint32_t, size_t stackSize,
                          int priority) {
  return Create(record, nullptr, fn, arg, stackSize, priority);
}

bool THREAD_setpriority(ThreadRecord* record, int code) {
  if (record == THREAD_SELF) return os::SetCurrentThreadPriority(code);
  record = Resolve(record);
  if (!record->handle) return false;
  return record->handle->SetPriority(code);
}

int THREAD_getpriority(ThreadRecord* record) {
  if (record == THREAD_SELF) return os::CurrentThreadPriority();
  record = Resolve(record);
  return record->handle ? record->handle->Priority() : 0;
}

void THREAD_setmainthread() {
  // A second adoption would replace the handle and register the exit handler again.
  if (g_mainSet) return;
  g_mainSet = true;
  g_main.handle = os::Thread::AdoptCurrent();
  g_main.id = g_main.handle->Id();
  addexithandler(CloseMainThread);
}

bool THREAD_iscurrent(ThreadRecord* record) {
  if (record == THREAD_SELF) return true;
  record = Resolve(record);
  if (record->handle) return record->handle->IsCurrent();
  // THREAD_close clears the handle but keeps the id, so a closed record can still be matched to
  // its thread.
  return record->id != 0 && record->id == os::CurrentThreadId();
}

bool THREAD_isdone(ThreadRecord* record) {
  if (record == THREAD_SELF) return false;
  record = Resolve(record);
  return !record->handle || record->handle->IsDone();
}

bool THREAD_waitdone(ThreadRecord* record, int32_t ticks) {
  if (record == THREAD_SELF) return false;
  record = Resolve(record);
  // If Join reports failure, the loop polls until the thread is done.
  if (ticks == 0) {
    // Without limit: a join, which needs no polling.
    if (record->handle && !record->handle->Join())
      while (!record->handle->IsDone()) os::Yield();
    return true;
  }
  // The limit depends on the tick count moving: while no timer advances it, only the end of the
  // thread ends this loop.
  int32_t start = TIMER_getticks();
  while (!THREAD_isdone(record)) {
    if (TIMER_getticks() - start >= ticks) return false;
    os::Yield();
  }
  return true;
}

void THREAD_kill(ThreadRecord* record) {
  if (record == THREAD_SELF) os::ExitThread();
  record = Resolve(record);
  if (record->handle) record->handle->Kill();
  THREAD_close(record);
}

void THREAD_close(ThreadRecord* record) {
  if (record == THREAD_SELF) return;
  record = Resolve(record);
  // The handle is cleared after the release, so closing twice does nothing the second time.
  if (record->handle) record->handle->Release();
  record->handle = nullptr;
}

void THREAD_exit() { os::ExitThread(); }

void THREAD_sleep(uint32_t ms) { os::SleepMs(ms); }

void THREAD_sleepticks(int32_t ticks) {
  if (ticks <= 0) {
    os::SleepMs(0);
    return;
  }
  int32_t rate = TIMER_getfrequency();
  if (rate <= 0) rate = 100;
  // 50 ticks at 100 Hz give 500 ms. The product is formed in 64 bits because it passes 32 bits
  // from about 2.1 million ticks.
  os::SleepMs(static_cast<uint32_t>(static_cast<int64_t>(ticks) * 1000 / rate));
}
