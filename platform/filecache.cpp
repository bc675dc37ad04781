// Stand-in for the hard-disk data cache: nothing starts the cache, so every
// lookup answers "not cached" and nothing is written. The cache's own code
// replaces this file.
#include "platform/filecache.h"

int FCACHE_lookup(const char* path) {
  (void)path;
  return 0;
}

bool CacheDataFile(const char* path, const void* data, uint32_t length, int priority) {
  (void)path;
  (void)data;
  (void)length;
  (void)priority;
  return false;
}
