// The hard-disk data cache: copies of data files from a source location
// (an installation medium) kept in a cache folder on the hard disk, listed in
// "cache.dat" inside that folder; opens of listed files are redirected to
// the copies (FCACHE_lookup, called by FILEHANDLE_open). A background thread
// of idle priority copies queued files. The game never starts the cache, so
// every lookup answers "not cached" unless FCACHE_init ran.
//
// The cache folder, the source root, the maximum total size and the minimum
// free disk space come from the file system's configuration (FileConfig).
//
// "cache.dat" (little-endian), read and written whole:
//   0    4    header size, 296
//   4    4    version, 1
//   8    4    CRC-32 of the entry bytes (below)
//   12   4    entry count
//   16   8    total bytes of the complete cached files
//   24   4    bytes already copied of an interrupted copy
//   28   260  path of that interrupted copy (empty when none)
//   288  2    CRC-16 of the interrupted copy's bytes
//   290  6    zero
//   296  261 x count entries: path (260 characters, zero-terminated),
//             complete flag (1 byte); sorted by path ignoring letter case
// The entry CRC: polynomial 0x04C11DB7, most significant bit first; the
// register starts as the complement of the first four bytes read big-endian,
// every further byte is shifted in from the right while the table value of
// the byte shifted out is XORed in, and the result is complemented; fewer
// than four bytes give 0. The copy CRC is CRC16_update from 0xFBEA over the
// bytes in 8192-byte steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/filecache.h"

constexpr uint32_t FCACHE_HEADERSIZE = 296;
constexpr uint32_t FCACHE_VERSION = 1;
constexpr uint32_t FCACHE_ENTRYSIZE = 261;
constexpr uint32_t FCACHE_PATHMAX = 260;
constexpr uint16_t FCACHE_COPYCRCSEED = 0xFBEA;
constexpr int FCACHE_COPYPRIORITY = 200;

// A record of FCACHE_queuelist.
struct FCacheListRecord {
  uint32_t listpriority;
  char path[264];
};

uint32_t FCACHE_crc32(const void* data, size_t count);

// Starts the cache: lock, queue, wake event and copy thread, and the table
// from "cache.dat" in the cache folder (kept only when its header size,
// version, entry count and CRC agree with the file). False, with nothing
// started, when no cache folder is configured or the cache runs already.
bool FCACHE_init();
// Stops the copy thread (the running copy ends after its present chunk and
// is recorded as interrupted), writes "cache.dat" and frees the table.
void FCACHE_shutdown();
bool FCACHE_isactive();

// FCACHE_lookup (filecache.h): the complete flag of the path's entry; 0
// when the cache is not active, for absolute paths, paths with "..", and
// paths not listed. A path starting with "." is looked up without its first
// two characters.

// Copies a file from the source root into the cache; true when it was
// copied. An interrupted copy of the same path resumes when the work file
// still holds exactly the recorded bytes with the recorded CRC.
bool FCACHE_cachefilestream(const char* path, int priority);
// Queues the paths that are not cached; those already present in the cache
// folder are listed as complete instead. Wakes the thread.
void FCACHE_queuelist(const FCacheListRecord* records, int count);
// Lines of three comma-separated fields ending in CR LF: the second is the
// list priority, the third the path. Paths present in the cache folder are
// listed; others with a list priority above 1 are queued at copy priority
// 200. Paths that leave the cache folder (absolute, "..") are refused.
// Returns the number queued.
int FCACHE_queuefromfile(const char* listfile);
// True when the cache folder holds the path: its entry is added when
// missing and its size joins the total.
bool FCACHE_register(const char* path);
// 2 while the thread is busy, else 1.
int FCACHE_status();
void FCACHE_pause();
void FCACHE_wake();
// Asks the copy thread to stop without waiting: the running copy ends after
// its present chunk.
void FCACHE_stop();
// Writes "cache.dat" when the table changed.
bool FCACHE_save();

// For tests and diagnostics.
uint32_t FCACHE_count();
uint64_t FCACHE_total();
// The interrupted copy's byte count and path (empty when none).
uint32_t FCACHE_interrupted(char* path, size_t cap);
