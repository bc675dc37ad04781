#include "platform/timer.h"

#include <atomic>

#include "os/clock.h"
#include "os/thread.h"
#include "platform/exit.h"
#include "platform/lock.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

constexpr uint32_t kResolutionMs = 1;

std::atomic<int32_t> g_running{0};  // the frequency while the event chain runs
std::atomic<uint32_t> g_period{0};
std::atomic<uint32_t> g_fraction{0};
std::atomic<uint32_t> g_deadline{0};
std::atomic<uint32_t> g_eventId{0};
std::atomic<int32_t> g_alive{0};
std::atomic<int32_t> g_hold{0};
std::atomic<bool> g_resolution{false};
// Wake-ups sent to the timer thread and the last one it has handled.
std::atomic<uint32_t> g_signals{0};
std::atomic<uint32_t> g_handled{0};
std::atomic<TimerHandlerFn> g_handlers[TIMER_MAXHANDLERS];
bool g_initialised = false;

ThreadRecord g_thread;
// The wake-up event lives as long as the process: the event callback may
// signal it at any moment, so it is never closed under it.
os::Event& Wake() {
  static os::Event* event = new os::Event(false, false);
  return *event;
}

void EndResolution() {
  if (g_resolution.exchange(false)) os::CurrentClock().EndResolution(kResolutionMs);
}

void EventCallback(void*);

void Schedule(os::Clock& clock, uint32_t delay) {
  uint32_t id = clock.StartOneShot(delay, EventCallback, nullptr);
  if (!id) {
    // The chain ends here; the thread sleeps from now on.
    TICKS_setfrequency(0);
    g_running.store(0);
    EndResolution();
  }
  g_eventId.store(id);
}

// Runs on the clock's thread at each one-shot event.
void EventCallback(void*) {
  os::Clock& clock = os::CurrentClock();
  uint32_t sum = g_fraction.load(std::memory_order_relaxed) + g_period.load(std::memory_order_relaxed);
  uint32_t deadline = g_deadline.load(std::memory_order_relaxed) + (sum >> 16);
  g_fraction.store(sum & 0xFFFF, std::memory_order_relaxed);
  if (g_running.load()) {
    uint32_t now = clock.NowMs();
    int32_t delay = static_cast<int32_t>(deadline - now) - 1;
    if (delay < 1) {
      if (delay < -1000) deadline = now + 1;  // more than a second behind: drop the missed ticks
      delay = 1;
    }
    g_deadline.store(deadline, std::memory_order_relaxed);
    Schedule(clock, static_cast<uint32_t>(delay));
  } else {
    g_deadline.store(deadline, std::memory_order_relaxed);
  }
  if (g_alive.load() && g_hold.load() == 0) {
    g_signals.fetch_add(1);
    Wake().Set();
  }
  winsignaltimer();
}

void TimerThread() {
  g_alive.store(1);
  Wake().Wait();
  while (g_running.load()) {
    uint32_t seen = g_signals.load();
    TICKS_advance();
    for (auto& slot : g_handlers) {
      TimerHandlerFn fn = slot.load(std::memory_order_acquire);
      if (fn) fn();
    }
    g_handled.store(seen);
    Wake().Wait();
  }
  if (!g_running.load()) TICKS_setfrequency(0);
  g_alive.store(0);
}

bool OnTimerThread() { return g_thread.handle && g_thread.handle->IsCurrent(); }

}  // namespace

uint32_t TIMER_getperiod() { return g_period.load(); }

void TIMER_shutdown() {
  if (g_running.load()) {
    TICKS_setfrequency(0);
    g_running.store(0);
    os::Clock& clock = os::CurrentClock();
    // A callback that read the running word before it was cleared may chain
    // one more event; cancelling waits for it, and the loop cancels that too.
    for (uint32_t id; (id = g_eventId.exchange(0)) != 0;) clock.CancelOneShot(id);
    EndResolution();
  }
  if (g_alive.load()) {
    Wake().Set();
    // Never wait for ourselves; and once the program is leaving, a timer
    // thread parked in a failing handler must not hold up the exit.
    if (!OnTimerThread()) {
      bool leaving = EXIT_inprogress();
      uint64_t start = os::MonotonicNanos();
      while (g_alive.load()) {
        if (leaving && os::MonotonicNanos() - start > 1000000000ull) break;
        os::SleepMs(1);
      }
    }
  }
  if (!g_alive.load() && g_thread.handle) THREAD_close(&g_thread);
  g_fraction.store(0);
  g_hold.store(0);
  g_eventId.store(0);
}

int32_t TIMER_init(int32_t frequency) {
  if (!g_initialised) {
    g_initialised = true;
    for (auto& slot : g_handlers) slot.store(nullptr);
  }
  for (int attempts = 5;;) {
    TIMER_shutdown();
    if (frequency == 0) frequency = 100;
    if (frequency < 1 || frequency > 10000) {
      fatalerror("TIMER_init - BAD TIMER FREQUENCY SPECIFIED %d\n", frequency);
      frequency = 100;
    }
    g_fraction.store(0);
    TICKS_resetcount();
    uint32_t period = 65536000u / static_cast<uint32_t>(frequency);
    g_period.store(period);
    os::Clock& clock = os::CurrentClock();
    if (!clock.Available()) {
      fatalerror("TIMER_init - MULTIMEDIA TIMER NOT FOUND.\n");
      TICKS_setfrequency(0);
      g_running.store(0);
      return 0;
    }
    if (period < 0x10000) {
      fatalerror("TIMER_init - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
      return 0;
    }
    if (g_thread.handle && !g_alive.load()) THREAD_close(&g_thread);
    g_thread = ThreadRecord{};
    g_alive.store(1);  // the thread marks itself too; set here so no early tick is missed
    Wake().Reset();
    if (!THREAD_create(&g_thread, TimerThread, 0, 0, 2)) {
      g_alive.store(0);
      fatalerror("TIMER_init - FAILED TO CREATE TIMER THREAD.\n");
      return 0;
    }
    uint32_t code = clock.BeginResolution(kResolutionMs);
    if (code != 0) {
      TICKS_setfrequency(0);
      g_running.store(0);
      Wake().Set();
      fatalerror("TIMER_init - FAILED TO INITIALIZE MULTIMEDIA TIMER : 0x%x.\n", code);
      return 0;
    }
    g_resolution.store(true);
    addexithandler(TIMER_shutdown);
    TICKS_setfrequency(frequency);
    g_running.store(frequency);
    if (g_eventId.load() == 0) {
      // Schedule the first event without waking the thread.
      int32_t saved = g_hold.exchange(1);
      g_deadline.store(clock.NowMs());
      EventCallback(nullptr);
      g_hold.store(saved);
    }
    // Wait for the first tick: 5 x frequency milliseconds, but at least
    // three periods so that low rates can start too.
    uint32_t wait = static_cast<uint32_t>(frequency) * 5;
    uint32_t threePeriods = (3000u + static_cast<uint32_t>(frequency) - 1) / static_cast<uint32_t>(frequency);
    if (wait < threePeriods) wait = threePeriods;
    uint32_t start = clock.NowMs();
    while (TIMER_getticks() == 0 && clock.NowMs() - start < wait) clock.SleepMs(1);
    if (TIMER_getticks() == 0) TIMER_shutdown();
    if (TIMER_getfrequency() != 0) return TIMER_getfrequency();
    if (--attempts == 0) {
      fatalerror("TIMER_init - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n");
      return 0;
    }
  }
}

void TIMER_hold() { g_hold.fetch_add(1); }

int32_t TIMER_release() {
  int32_t v = g_hold.load();
  while (v > 0 && !g_hold.compare_exchange_weak(v, v - 1)) {
  }
  return v > 0 ? v - 1 : 0;
}

void TIMER_addhandler(TimerHandlerFn fn) {
  if (!fn) return;
  for (auto& slot : g_handlers)
    if (slot.load() == fn) return;
  for (auto& slot : g_handlers) {
    TimerHandlerFn empty = nullptr;
    if (slot.compare_exchange_strong(empty, fn)) return;
  }
}

void TIMER_removehandler(TimerHandlerFn fn) {
  for (auto& slot : g_handlers) {
    TimerHandlerFn mine = fn;
    if (fn && slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

void TIMER_settle() {
  uint64_t start = os::MonotonicNanos();
  while (g_alive.load() && g_handled.load() != g_signals.load()) {
    if (os::MonotonicNanos() - start > 10000000000ull) return;  // a stuck thread fails the test, not CI
    os::Yield();
  }
}

// ---------------------------------------------------------------------------

bool EVENT_create(EventObject* event) {
  event->handle = new os::Event(false, false);
  return event->handle != nullptr;
}

void EVENT_set(EventObject* event) {
  if (event->handle) event->handle->Set();
}

bool EVENT_test(EventObject* event) { return event->handle && event->handle->WaitMs(0); }

void EVENT_wait(EventObject* event) {
  if (event->handle) event->handle->Wait();
}

bool EVENT_waitticks(EventObject* event, int32_t ticks) {
  if (!event->handle) return false;
  int32_t rate = TIMER_getfrequency();
  if (rate <= 0) rate = 100;  // no timer running: count at the default rate
  int64_t ms = ticks > 0 ? static_cast<int64_t>(ticks) * 1000 / rate : 0;
  if (ms > 0xFFFFFFFFll) ms = 0xFFFFFFFFll;
  return event->handle->WaitMs(static_cast<uint32_t>(ms));
}

void EVENT_close(EventObject* event) {
  delete event->handle;
  event->handle = nullptr;
}

// ---------------------------------------------------------------------------
// The secondary timer.

namespace {

std::atomic<bool> g_secActive{false};
std::atomic<bool> g_secStop{false};
LockObject g_secLock;
ThreadRecord g_secThread;
TimerHandlerFn g_secHandlers[TIMER_MAXHANDLERS];  // packed: used slots are 0..n-1

os::Event& SecondaryWake() {
  static os::Event* event = new os::Event(false, false);
  return *event;
}

void SecondaryThread() {
  while (!g_secStop.load()) {
    SecondaryWake().Wait();
    if (g_secStop.load()) break;
    MUTEX_lock(&g_secLock);
    for (TimerHandlerFn fn : g_secHandlers) {
      if (!fn) break;
      fn();
    }
    MUTEX_unlock(&g_secLock);
  }
}

}  // namespace

void wininittimer() {
  if (g_secActive.load()) return;
  if (g_secLock.tag != MUTEX_TAG_LIVE) MUTEX_init(&g_secLock);
  for (auto& fn : g_secHandlers) fn = nullptr;
  g_secStop.store(false);
  SecondaryWake().Reset();
  g_secThread = ThreadRecord{};
  if (!THREAD_create(&g_secThread, SecondaryThread, 0, 0, 1)) {
    fatalerror("wininittimer - FAILED TO CREATE SECONDARY TIMER`S THREAD.\n");
    return;
  }
  g_secActive.store(true);
  addexithandler(winclosetimer);
}

void winaddtimerhandler(TimerHandlerFn fn) {
  if (!g_secActive.load()) wininittimer();
  if (!g_secActive.load() || !fn) return;
  MUTEX_lock(&g_secLock);
  for (auto& slot : g_secHandlers) {
    if (slot == fn) break;
    if (!slot) {
      slot = fn;
      break;
    }
  }
  MUTEX_unlock(&g_secLock);
}

void winremovetimerhandler(TimerHandlerFn fn) {
  if (!g_secActive.load()) return;
  MUTEX_lock(&g_secLock);
  for (int i = 0; i < TIMER_MAXHANDLERS; ++i) {
    if (g_secHandlers[i] != fn) continue;
    for (int j = i; j + 1 < TIMER_MAXHANDLERS; ++j) g_secHandlers[j] = g_secHandlers[j + 1];
    g_secHandlers[TIMER_MAXHANDLERS - 1] = nullptr;
    break;
  }
  bool empty = g_secHandlers[0] == nullptr;
  MUTEX_unlock(&g_secLock);
  if (empty) winclosetimer();
}

void winclosetimer() {
  if (!g_secActive.load()) return;
  g_secStop.store(true);
  SecondaryWake().Set();
  // Called from one of its own handlers, the thread still holds the lock and
  // ends by itself once the handler returns; the lock then stays for the
  // next start.
  bool self = THREAD_iscurrent(&g_secThread);
  if (!self) THREAD_waitdone(&g_secThread, 0);
  THREAD_close(&g_secThread);
  if (!self) MUTEX_destroy(&g_secLock);
  g_secActive.store(false);
}

void winsignaltimer() {
  if (g_secActive.load()) SecondaryWake().Set();
}
