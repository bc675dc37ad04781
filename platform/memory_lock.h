// The lock a heap keeps inside its own record.
//
// A heap record lives at the start of the region it manages, so its lock is
// the platform's re-entrant lock object built in place there.
#pragma once

#include "platform/lock.h"

class MemHeapLock {
 public:
  void Init() { MUTEX_init(&lock_); }
  void Destroy() { MUTEX_destroy(&lock_); }
  void Enter() { MUTEX_lock(&lock_); }
  void Leave() { MUTEX_unlock(&lock_); }

 private:
  LockObject lock_;
};
