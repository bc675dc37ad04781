// Services of the hard-disk data cache that the file layer calls. Until the
// cache itself is built these are its least behaviour: nothing is cached.
#pragma once

#include <cstdint>

// The complete flag of the path's cache entry; 0 when not cached.
int FCACHE_lookup(const char* path);
// Writes a loaded file into the cache; true when it is (now) cached.
bool CacheDataFile(const char* path, const void* data, uint32_t length, int priority);
