#include <atomic>

#include "net/comm.h"
#include "platform/lock.h"

namespace {

// The comm glue's critical section, shared with the main thread's comm calls.
LockObject& CommLock() {
  static LockObject* lock = [] {
    auto* l = new LockObject;
    MUTEX_init(l);
    return l;
  }();
  return *lock;
}

std::atomic<int64_t> g_polls{0};

}  // namespace

void COMM_timerpoll() {
  LockObject& lock = CommLock();
  MUTEX_lock(&lock);
  g_polls.fetch_add(1, std::memory_order_relaxed);
  MUTEX_unlock(&lock);
}

int64_t COMM_timerpollcount() { return g_polls.load(std::memory_order_relaxed); }
