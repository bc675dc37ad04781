#include "os/sync.h"

#include <cerrno>
#include <ctime>

namespace os {

namespace {

timespec DeadlineAfterMs(uint32_t ms) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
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

Mutex::Mutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }
void Mutex::Lock() { pthread_mutex_lock(&mutex_); }
void Mutex::Unlock() { pthread_mutex_unlock(&mutex_); }
bool Mutex::TryLock() { return pthread_mutex_trylock(&mutex_) == 0; }

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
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
      if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) == ETIMEDOUT) break;
    }
  }
  bool was = set_;
  if (was && !manual_) set_ = false;
  return was;
}

}  // namespace os
