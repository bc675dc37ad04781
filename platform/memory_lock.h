// The lock a heap keeps inside its own record.
//
// A heap record lives at the start of the region it manages, so its lock is
// built in place there. This is a small re-entrant lock of the memory module's
// own over std::recursive_mutex; it is switched to the platform's lock object
// (MUTEX_init and friends) once the thread layer lands.
#pragma once

#include <mutex>
#include <new>

class MemHeapLock {
 public:
  void Init() { new (storage_) std::recursive_mutex(); }
  void Destroy() { Get().~recursive_mutex(); }
  void Enter() { Get().lock(); }
  void Leave() { Get().unlock(); }

 private:
  std::recursive_mutex& Get() { return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage_)); }
  alignas(std::recursive_mutex) unsigned char storage_[sizeof(std::recursive_mutex)];
};
