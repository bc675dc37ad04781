/*
 * Keeps local copies of source files in a cache folder, with a sorted table of their paths that is
 * saved beside them. Callers queue paths, and a background thread pops them, streams each through
 * a work file and renames it into place, or leaves a record from which a stopped copy can resume.
 * The table, its byte total and that record share one block guarded by g_lock. FCACHE_init has to
 * succeed before the other calls do useful work, and FCACHE_shutdown waits for the thread before
 * it frees what the thread uses.
 */
#include "platform/hdcache.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/debugout.h"
#include "os/sync.h"
#include "platform/checksum.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/filepath.h"
#include "platform/lock.h"
#include "platform/print.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

constexpr const char* kInstallerMessage =
    "A fatal error has occurred in the installer.  Try deleting the file cache.dat in the Game Install "
    "Directory and run the game again.\n";
constexpr const char* kWorkFile = "C_TMP00_.DAT";
constexpr const char* kTableFile = "cache.dat";
constexpr uint32_t kChunk = 8192;
constexpr uint32_t kOpenSource = FILEOPEN_READONLY | FILEOPEN_RAW;

// Header offsets.
constexpr size_t kCount = 12;
// A 64-bit little-endian byte count of the completed files, at offsets 16 to 23.
constexpr size_t kTotal = 16;
// The interrupted-copy record starts here; AddEntry and FCACHE_cachefilestream clear everything
// from this offset to the end of the header.
constexpr size_t kInterruptedCount = 24;
constexpr size_t kInterruptedPath = 28;
constexpr size_t kInterruptedCrc = 288;

// listpriority decides the place in the queue, while copypriority is passed on to the reads of the
// copy.
struct QueuedFile {
  QueuedFile* link;
  char path[264];
  uint32_t listpriority;
  int copypriority;
};

LockObject g_lock;
// Replaced by a new block whenever AddEntry adds a path, so pointers and indices into it hold only
// while g_lock is held.
uint8_t* g_table = nullptr;
// Set by changes to the table and cleared once it has been written, so a failed save is tried
// again by the next one.
bool g_dirty = false;
LockedList g_queue;
os::Event* g_wake = nullptr;
ThreadRecord g_thread;
// g_pause ends a round between two files, while g_stop also ends a copy between two chunks and
// then the thread.
std::atomic<bool> g_busy{false}, g_pause{false}, g_stop{false}, g_active{false};
bool g_started = false;

// Going byte by byte keeps the table file little-endian on any host and needs no alignment.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
void PutLe64(uint8_t* p, uint64_t v) {
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

class Guard {
 public:
  Guard() { MUTEX_lock(&g_lock); }
  ~Guard() { MUTEX_unlock(&g_lock); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

const char* Folder() {
  const FileConfig* c = FILESYS_config();
  return c && c->cacheFolder ? c->cacheFolder : nullptr;
}

// folder + name into out; false when it does not fit.
bool Join(const char* folder, const char* name, char* out, size_t cap) {
  // No separator is put between the parts, so the folder has to end with one: "cache/" and "a.dat"
  // give "cache/a.dat". A result of cap characters or more counts as not fitting.
  const int n = std::snprintf(out, cap, "%s%s", folder ? folder : "", name);
  return n >= 0 && static_cast<size_t>(n) < cap;
}

// Compares paths ignoring letter case, "\" and "/" alike.
int Compare(const char* a, const char* b) {
  // This order is also the order of the saved table. Changing it would make ParseTable refuse
  // tables sorted the old way.
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca == '\\') ca = '/';
    if (cb == '\\') cb = '/';
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb || ca == 0) return ca - cb;
  }
}

uint32_t Count() { return g_table ? Le32(g_table + kCount) : 0; }
uint8_t* Entry(uint32_t i) { return g_table + FCACHE_HEADERSIZE + static_cast<size_t>(i) * FCACHE_ENTRYSIZE; }
size_t TableBytes(uint32_t count) { return (static_cast<size_t>(count) + 1) * FCACHE_ENTRYSIZE + 560; }

uint8_t* NewTable(uint32_t count) {
  auto* t = static_cast<uint8_t*>(FILESYS_alloc("FCache Info", TableBytes(count), 0));
  if (t) std::memset(t, 0, TableBytes(count));
  return t;
}

// Binary search; the index of the entry, or -1 with *at the insertion place.
int Find(const char* path, uint32_t* at = nullptr) {
  uint32_t lo = 0, hi = Count();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const int c = Compare(reinterpret_cast<const char*>(Entry(mid)), path);
    if (c == 0) return static_cast<int>(mid);
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (at) *at = lo;
  return -1;
}

// Paths the cache takes: relative, inside the cache folder, short enough.
bool Acceptable(const char* path) {
  // The length must stay below FCACHE_PATHMAX so that the path and its terminator fit the entry
  // field uncut.
  return path && std::strlen(path) < FCACHE_PATHMAX && FILEPATH_isconfined(path);
}

// Finds or adds an entry; its index, -1 when the path is refused or the new
// table cannot be had. Under the lock.
int AddEntry(const char* path) {
  if (!g_table || !Acceptable(path)) return -1;
  uint32_t at = 0;
  const int found = Find(path, &at);
  if (found >= 0) return found;
  const uint32_t count = Count();
  // The table grows by one entry through a full copy. Adding b to a and c gives at = 1: one entry
  // is copied, b is written to slot 1, and c moves to slot 2. The new entry starts incomplete
  // because NewTable clears the block.
  uint8_t* t = NewTable(count + 1);
  if (!t) return -1;
  std::memcpy(t, g_table, FCACHE_HEADERSIZE);
  // The interrupted-copy record is not carried over.
  std::memset(t + kInterruptedCount, 0, FCACHE_HEADERSIZE - kInterruptedCount);
  PutLe32(t + kCount, count + 1);
  uint8_t* entries = t + FCACHE_HEADERSIZE;
  std::memcpy(entries, Entry(0), static_cast<size_t>(at) * FCACHE_ENTRYSIZE);
  std::snprintf(reinterpret_cast<char*>(entries + static_cast<size_t>(at) * FCACHE_ENTRYSIZE), FCACHE_PATHMAX,
                "%s", path);
  std::memcpy(entries + static_cast<size_t>(at + 1) * FCACHE_ENTRYSIZE, Entry(at),
              static_cast<size_t>(count - at) * FCACHE_ENTRYSIZE);
  FILESYS_free(g_table);
  g_table = t;
  g_dirty = true;
  return static_cast<int>(at);
}

void SetComplete(int index) {
  // The byte right after the path field is the completeness flag, the value FCACHE_lookup returns.
  // The caller holds the lock.
  Entry(static_cast<uint32_t>(index))[FCACHE_PATHMAX] = 1;
  g_dirty = true;
}

void AddTotal(uint64_t bytes) {
  PutLe64(g_table + kTotal, Le64(g_table + kTotal) + bytes);
  g_dirty = true;
}

// Free bytes of the cache folder's disk, 0 when the minimum's high word is
// negative.
int64_t FreeSpace() {
  const FileConfig* c = FILESYS_config();
  // With a negative minimum the disk is not asked, and Fits then compares minus the length with
  // that negative minimum.
  if (static_cast<int32_t>(c->minFreeSpace >> 32) < 0) return 0;
  char root[FILE_MAXPATH];
  FILE_rootof(c->cacheFolder, root);
  return static_cast<int64_t>(FILE_diskfree(root[0] ? root : c->cacheFolder));
}

// The total plus length stays below the maximum and the free space minus
// length stays above the minimum.
bool Fits(uint64_t length) {
  const FileConfig* c = FILESYS_config();
  uint64_t total;
  {
    // The lock covers only the read of the total, so the disk query below does not hold up other
    // threads.
    Guard g;
    total = g_table ? Le64(g_table + kTotal) : 0;
  }
  if (total + length >= c->maxCacheSize) return false;
  // The signed comparison matters when the file is larger than the free space: 100 free and a
  // length of 300 give -200, which stays below a minimum of 0.
  return FreeSpace() - static_cast<int64_t>(length) > static_cast<int64_t>(c->minFreeSpace);
}

// Creates each folder of the path (each prefix ending in a separator).
void MakeFolders(const char* path) {
  char buffer[FILE_MAXPATH * 2];
  std::snprintf(buffer, sizeof(buffer), "%s", path);
  FILEPATH_normalize(buffer);
  // Starting at the second character keeps a leading "/" from being taken as an empty folder name.
  // For "cache/a/b.dat" this makes "cache" and "cache/a"; the last part is left for the file
  // itself.
  for (char* p = buffer + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    // A folder that already exists is the normal case. Other errors are only reported, and the
    // caller notices them when its open fails.
    if (mkdir(buffer, 0755) != 0 && errno != EEXIST) {
      char text[FILE_MAXPATH * 2 + 64];
      std::snprintf(text, sizeof(text), "%s: %s\n", buffer, std::strerror(errno));
      os::DebugOutput(text);
    }
    *p = '/';
  }
}

uint32_t SizeOf(const char* path) {
  uint32_t length = 0;
  return FILE_opensize(path, FILEOPEN_READONLY | FILEOPEN_RAW | FILEOPEN_NOARCHIVE, &length) ? length : 0;
}

// SizeOf cannot answer this, since its 0 stands for an empty file as well as a missing one.
bool Exists(const char* path) {
  uint32_t length = 0;
  return FILE_opensize(path, FILEOPEN_READONLY | FILEOPEN_RAW | FILEOPEN_NOARCHIVE, &length);
}

// Opens the work or destination file for writing: truncating, else created.
int32_t OpenForWriting(const char* path, const char* caller) {
  // Handle 0 stands for failure here and in the callers.
  int32_t handle = 0;
  if (FILEHANDLE_open(path, FILEOPEN_TRUNCATE | FILEOPEN_RAW, &handle)) return handle;
  PRINT_channel(PRINT_FILE, "%s - first open attempt failed on file %s.\n", caller, path);
  if (FILEHANDLE_open(path, FILEOPEN_CREATE | FILEOPEN_TRUNCATE | FILEOPEN_RAW, &handle)) return handle;
  return 0;
}

// CRC-16 of a whole file in 8192-byte steps; false when it cannot be read.
bool FileCrc(const char* path, uint32_t expected, uint16_t* crc) {
  int32_t handle = 0;
  if (!FILEHANDLE_open(path, FILEOPEN_READONLY | FILEOPEN_RAW, &handle)) return false;
  uint32_t length = 0;
  FILEHANDLE_info(handle, nullptr, &length);
  // A file of another length fails at once without being read. When the file cannot be opened,
  // *crc is left untouched.
  bool ok = length == expected;
  uint16_t c = FCACHE_COPYCRCSEED;
  uint8_t buffer[kChunk];
  for (uint32_t done = 0; ok && done < length;) {
    const uint32_t n = FILEHANDLE_read(handle, buffer, std::min(kChunk, length - done));
    // A read that brings nothing would otherwise repeat forever, because done would not advance.
    if (n == 0) ok = false;
    c = CRC16_update(buffer, n, c);
    done += n;
  }
  FILEHANDLE_close(handle);
  *crc = c;
  return ok;
}

// The caller holds the lock. Having nothing to write counts as success.
bool SaveLocked() {
  if (!g_dirty || !g_table) return true;
  const uint32_t count = Count();
  PutLe32(g_table, FCACHE_HEADERSIZE);
  PutLe32(g_table + 4, FCACHE_VERSION);
  // The checksum covers the entries only, so the total and the interrupted-copy record in the
  // header are not protected by it. An empty table gets 0, as FCACHE_crc32 returns 0 below four
  // bytes.
  PutLe32(g_table + 8,
          FCACHE_crc32(g_table + FCACHE_HEADERSIZE, static_cast<size_t>(count) * FCACHE_ENTRYSIZE));
  char path[FILE_MAXPATH * 2];
  if (!Join(Folder(), kTableFile, path, sizeof(path))) return false;
  const bool ok = FILE_savequiet(path, g_table, count * FCACHE_ENTRYSIZE + FCACHE_HEADERSIZE);
  if (ok) g_dirty = false;
  return ok;
}

// Checks a loaded "cache.dat" whole; the table block, or null.
uint8_t* ParseTable(const uint8_t* data, uint32_t length) {
  if (!data || length < FCACHE_HEADERSIZE) return nullptr;
  if (Le32(data) != FCACHE_HEADERSIZE || Le32(data + 4) != FCACHE_VERSION) return nullptr;
  const uint32_t count = Le32(data + kCount);
  // Dividing the room that is left, instead of multiplying the count, keeps a huge count from
  // overflowing. Bytes after the last entry are tolerated.
  if (count > (length - FCACHE_HEADERSIZE) / FCACHE_ENTRYSIZE) return nullptr;
  const size_t bytes = static_cast<size_t>(count) * FCACHE_ENTRYSIZE;
  if (FCACHE_crc32(data + FCACHE_HEADERSIZE, bytes) != Le32(data + 8)) return nullptr;
  if (!std::memchr(data + kInterruptedPath, 0, FCACHE_PATHMAX)) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + FCACHE_HEADERSIZE + static_cast<size_t>(i) * FCACHE_ENTRYSIZE;
    // Compare runs to the terminator, so each path must have one inside its field before it is
    // compared.
    if (!std::memchr(e, 0, FCACHE_PATHMAX)) return nullptr;
    // Sorted, or the binary search would miss entries.
    if (i > 0 &&
        Compare(reinterpret_cast<const char*>(e - FCACHE_ENTRYSIZE), reinterpret_cast<const char*>(e)) >= 0)
      return nullptr;
  }
  uint8_t* t = NewTable(count);
  if (t) std::memcpy(t, data, FCACHE_HEADERSIZE + bytes);
  return t;
}

void LoadTable() {
  char path[FILE_MAXPATH * 2];
  uint8_t* table = nullptr;
  if (Join(Folder(), kTableFile, path, sizeof(path))) {
    uint32_t length = 0;
    auto* data = static_cast<uint8_t*>(FILE_loadsizequiet(path, &length, 0));
    table = ParseTable(data, length);
    FILESYS_free(data);
  }
  if (!table) {
    // A missing or refused table means starting empty. Files still in the folder are not lost:
    // RegisterPresent lists them again when their paths are next queued.
    table = NewTable(0);
    if (table) {
      PutLe32(table, FCACHE_HEADERSIZE);
      PutLe32(table + 4, FCACHE_VERSION);
    }
  }
  Guard g;
  g_table = table;
  g_dirty = false;
}

// A higher list priority gives a smaller key: priority 10 gives 0xFFFFF5. Queue caps the priority
// at 0xFFFFFF so that the subtraction cannot wrap.
uintptr_t QueueKey(void* item, void*) { return 0xFFFFFFu - static_cast<QueuedFile*>(item)->listpriority; }

bool Queue(const char* path, uint32_t listpriority, int copypriority) {
  auto* q = static_cast<QueuedFile*>(FILESYS_alloc("queued file", sizeof(QueuedFile), 0));
  if (!q) return false;
  std::memset(q, 0, sizeof(QueuedFile));
  std::snprintf(q->path, sizeof(q->path), "%s", path);
  q->listpriority = std::min<uint32_t>(listpriority, 0xFFFFFF);
  q->copypriority = copypriority;
  LIST_addsorted(&g_queue, q);
  return true;
}

// A path already in the cache folder is listed as complete.
bool RegisterPresent(const char* path) {
  char full[FILE_MAXPATH * 2];
  if (!Join(Folder(), path, full, sizeof(full)) || !Exists(full)) return false;
  const uint32_t size = SizeOf(full);
  Guard g;
  const int index = AddEntry(path);
  if (index < 0) return false;
  // Bytes are added only when the entry turns complete, so registering a path twice does not count
  // it twice.
  if (!Entry(static_cast<uint32_t>(index))[FCACHE_PATHMAX]) {
    SetComplete(index);
    AddTotal(size);
  }
  return true;
}

void CopyThread() {
  while (!g_stop) {
    g_wake->Wait();
    if (g_stop) break;
    g_busy = true;
    while (!g_pause && !g_stop) {
      auto* q = static_cast<QueuedFile*>(LIST_pop(&g_queue));
      if (!q) break;
      PRINT_channel(PRINT_FILE, "Caching file %s... ", q->path);
      // Looked up again because the file may have been cached between queueing and now.
      if (FCACHE_lookup(q->path))
        PRINT_channel(PRINT_FILE, "Already cached.\n");
      else
        FCACHE_cachefilestream(q->path, q->copypriority);
      FILESYS_free(q);
    }
    {
      Guard g;
      // Saves once a round rather than once a file; this also writes entries that were registered
      // without a copy.
      SaveLocked();
    }
    g_busy = false;
    g_pause = false;
  }
  Guard g;
  // Writes the record left by a copy that g_stop cut short, so the next run can resume it.
  SaveLocked();
}

}  // namespace

// Works from the top bit down with polynomial 0x04C11DB7. The first four bytes fill the register
// inverted, and each later byte enters at the low end while the byte pushed out selects a table
// word. Exactly four bytes therefore come back as their big-endian value: 00 00 00 01 gives 1.
// Saved tables are checked with this variant, so it must not change on its own.
uint32_t FCACHE_crc32(const void* data, size_t count) {
  static uint32_t table[256];
  static std::atomic<bool> made{false};
  if (!made.load(std::memory_order_acquire)) {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t r = b << 24;
      for (int i = 0; i < 8; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      table[b] = r;
    }
    made.store(true, std::memory_order_release);
  }
  if (count < 4) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t reg = ~(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                   static_cast<uint32_t>(p[2]) << 8 | p[3]);
  for (size_t i = 4; i < count; ++i) {
    const uint32_t out = reg >> 24;
    reg = (reg << 8 | p[i]) ^ table[out];
  }
  return ~reg;
}

bool FCACHE_init() {
  if (g_started || !Folder()) return false;
  // Clears what an earlier run left behind, since FCACHE_shutdown leaves g_stop set.
  g_busy = g_pause = g_stop = false;
  MUTEX_init(&g_lock);
  LIST_init(&g_queue, QueueKey, nullptr);
  g_wake = new os::Event(false, false);
  LoadTable();
  // Both flags are set before the thread starts, because FCACHE_lookup and FCACHE_cachefilestream,
  // which it calls, refuse to work without them. The queue and the event must exist by then too.
  g_started = true;
  g_active = true;
  if (!THREAD_create(&g_thread, CopyThread, 0, 0, -3)) {
    fatalerror("FCACHE_init - FAILED TO START THE CACHE THREAD.\n");
    g_active = false;
    g_started = false;
    return false;
  }
  return true;
}

bool FCACHE_isactive() { return g_active; }

// Only asks the thread to end and does not wait; FCACHE_shutdown does the waiting. The event wakes
// an idle thread so that it sees g_stop.
void FCACHE_stop() {
  if (!g_started) return;
  g_stop = true;
  if (g_busy) g_pause = true;
  g_wake->Set();
}

void FCACHE_shutdown() {
  if (!g_started) return;
  FCACHE_stop();
  const bool main = THREAD_iscurrent(nullptr);
  // The thread uses the queue, event, table and lock, so it has to be finished before they are
  // torn down below.
  while (!THREAD_isdone(&g_thread)) {
    if (main) SYNCTASK_run(0);
    THREAD_sleep(10);
  }
  THREAD_close(&g_thread);
  while (void* q = LIST_pop(&g_queue)) FILESYS_free(q);
  LIST_destroy(&g_queue);
  g_active = false;
  {
    // The inner scope releases the lock before MUTEX_destroy runs on it.
    Guard g;
    SaveLocked();
    FILESYS_free(g_table);
    g_table = nullptr;
  }
  delete g_wake;
  g_wake = nullptr;
  MUTEX_destroy(&g_lock);
  g_started = false;
}

// Gives 1 for a completely cached file and 0 for an unknown or unfinished one. Paths from a root
// or with a drive letter are not in the cache.
int FCACHE_lookup(const char* path) {
  if (!g_active.load() || !path) return 0;
  if (path[0] == '\\' || path[0] == '/' || (path[0] && path[1] == ':')) return 0;
  if (path[0] == '.' && path[1]) path += 2;
  if (!FILEPATH_isconfined(path)) return 0;
  Guard g;
  if (!g_table) return 0;
  const int index = Find(path);
  return index >= 0 ? Entry(static_cast<uint32_t>(index))[FCACHE_PATHMAX] : 0;
}

// Data in memory is written straight to its final place, without the work file, and the entry is
// marked complete only after the whole length is written. Null data makes it stream the file from
// the source instead.
bool CacheDataFile(const char* path, const void* data, uint32_t length, int priority) {
  if (!g_active || !Acceptable(path)) return false;
  PRINT_channel(PRINT_FILE, "Caching file %s... ", path);
  if (FCACHE_lookup(path)) {
    PRINT_channel(PRINT_FILE, "Already cached.\n");
    return true;
  }
  if (!data) return FCACHE_cachefilestream(path, priority);
  if (!Fits(length)) return false;
  char full[FILE_MAXPATH * 2];
  if (!Join(Folder(), path, full, sizeof(full))) return false;
  MakeFolders(full);
  const int32_t handle = OpenForWriting(full, "CacheDataFile");
  if (!handle) return false;
  PRINT_channel(PRINT_FILE, "CacheDataFile - Writing file %s to disk cache.\n", full);
  const uint32_t written = FILEHANDLE_write(handle, data, length);
  FILEHANDLE_close(handle);
  Guard g;
  const int index = AddEntry(path);
  const FileConfig* c = FILESYS_config();
  // The total is compared again under the lock, since another thread may have added to it after
  // Fits looked.
  if (index >= 0 && written == length && Le64(g_table + kTotal) + length < c->maxCacheSize) {
    AddTotal(length);
    SetComplete(index);
    return true;
  }
  if (written != length) FILE_deletefile(full);
  return false;
}

bool FCACHE_cachefilestream(const char* path, int priority) {
  if (!g_started || !Acceptable(path)) return false;
  const FileConfig* config = FILESYS_config();
  char source[FILE_MAXPATH * 2], target[FILE_MAXPATH * 2], work[FILE_MAXPATH * 2];
  if (!Join(config->sourceRoot, path, source, sizeof(source)) ||
      !Join(Folder(), path, target, sizeof(target)) || !Join(Folder(), kWorkFile, work, sizeof(work)))
    return false;
  int32_t file = 0;
  if (!FILE_open(source, kOpenSource, priority, &file)) return false;
  const uint32_t length = FILE_getsize(file, priority);
  if (!Fits(length)) {
    FILE_close(file, priority);
    return false;
  }
  MakeFolders(target);

  // Resume an interrupted copy of this very path when the work file still
  // holds what the record says.
  uint32_t start = 0;
  uint16_t crc = FCACHE_COPYCRCSEED;
  char recorded[FCACHE_PATHMAX];
  uint32_t count;
  uint16_t recordedCrc;
  {
    // The record is copied out and cleared under one lock, so it serves a single attempt, even
    // when it names another path. The copies are needed because the table block may be replaced
    // once the lock is released.
    Guard g;
    count = Le32(g_table + kInterruptedCount);
    std::memcpy(recorded, g_table + kInterruptedPath, FCACHE_PATHMAX);
    recorded[FCACHE_PATHMAX - 1] = 0;
    recordedCrc = static_cast<uint16_t>(g_table[kInterruptedCrc] | g_table[kInterruptedCrc + 1] << 8);
    if (recorded[0]) {
      std::memset(g_table + kInterruptedCount, 0, FCACHE_HEADERSIZE - kInterruptedCount);
      g_dirty = true;
    }
  }
  int32_t out = 0;
  uint16_t workCrc = 0;
  // Resuming needs the same path, a count within the source's length, and a work file of exactly
  // that length and checksum. After 24576 bytes, for example, writing, reading and the CRC all
  // continue from 24576; if a check fails, the copy starts from 0.
  if (recorded[0] && Compare(recorded, path) == 0 && count <= length && FileCrc(work, count, &workCrc) &&
      workCrc == recordedCrc && FILEHANDLE_open(work, FILEOPEN_RAW, &out)) {
    FILEHANDLE_seek(out, count);
    start = count;
    crc = recordedCrc;
  } else {
    out = OpenForWriting(work, "FCACHE_cachefilestream");
  }
  if (!out) {
    FILE_close(file, priority);
    return false;
  }
  int index;
  {
    Guard g;
    // The entry stays incomplete until the rename. Adding it clears the interrupted-copy record,
    // so this has to come before a new record is written below.
    index = AddEntry(path);
  }
  if (index < 0) {
    fatalerror("%s", kInstallerMessage);
    FILEHANDLE_close(out);
    FILE_close(file, priority);
    return false;
  }

  // Two reads in flight on the source.
  auto* buffers = static_cast<uint8_t*>(FILESYS_alloc("FCache copy buffers", 2 * kChunk, 0));
  if (!buffers) {
    FILEHANDLE_close(out);
    FILE_close(file, priority);
    return false;
  }
  int32_t ops[2];
  // The offset of the next read to queue. From 0, the first two reads cover 0 and 8192, and once
  // chunk 0 is written its buffer is reused for 16384.
  uint32_t next = start;
  for (int i = 0; i < 2; ++i, next += kChunk)
    ops[i] = FILE_queueread(file, next, buffers + i * kChunk, kChunk, priority, nullptr);
  uint32_t written = start;
  int result = 1;
  bool stopped = false;
  // Taking the two buffers in turn consumes the reads in file order, which both the sequential
  // writes and the running CRC depend on.
  for (int k = 0;; k ^= 1) {
    const int status = FILESYS_waitop(ops[k]);
    const int32_t got = ops[k] ? FILESYS_completeop(ops[k]) : 0;
    // Marks the read as finished so that the clean-up loop after the copy skips it.
    ops[k] = 0;
    if (status != 1) {
      fatalerror("%s", kInstallerMessage);
      result = -1;
      break;
    }
    const uint32_t n = got > 0 ? static_cast<uint32_t>(got) : 0;
    if (n > 0) {
      if (FILEHANDLE_write(out, buffers + k * kChunk, n) != n) {
        char text[FILE_MAXPATH * 2 + 128];
        std::snprintf(text, sizeof(text), "%s: %s\n", work, std::strerror(errno));
        os::DebugOutput(text);
        result = -1;
        break;
      }
      crc = CRC16_update(buffers + k * kChunk, n, crc);
      written += n;
    }
    // A short read is the end of the file. A size that is an exact multiple of kChunk takes one
    // more read that brings nothing.
    if (n < kChunk) break;
    // Checked after the write, so written and crc describe the same bytes when they go into the
    // record.
    if (g_stop) {
      stopped = true;
      break;
    }
    ops[k] = FILE_queueread(file, next, buffers + k * kChunk, kChunk, priority, nullptr);
    next += kChunk;
  }
  // The other read may still be filling its buffer, so it has to complete before the buffers are
  // freed.
  for (int32_t& op : ops) {
    if (!op) continue;
    FILESYS_waitop(op);
    FILESYS_completeop(op);
  }
  FILESYS_free(buffers);
  FILEHANDLE_close(out);

  bool copied = false;
  if (stopped || result < 0) {
    Guard g;
    PutLe32(g_table + kInterruptedCount, written);
    std::snprintf(reinterpret_cast<char*>(g_table + kInterruptedPath), FCACHE_PATHMAX, "%s", path);
    g_table[kInterruptedCrc] = static_cast<uint8_t>(crc);
    g_table[kInterruptedCrc + 1] = static_cast<uint8_t>(crc >> 8);
    g_dirty = true;
  } else if (!Fits(length)) {
    // The limits are tested again because the total may have grown during the copy. The work file
    // is dropped and the entry stays incomplete.
    FILE_deletefile(work);
  } else {
    Guard g;
    AddTotal(length);
    // Renaming puts the file under its final name only once it is whole.
    if (std::rename(work, target) == 0) {
      // Searched again because entries added during the copy may have shifted the index.
      const int i = Find(path);
      if (i >= 0) SetComplete(i);
      copied = true;
    } else {
      // Takes the length back by adding its two's complement: 1300 plus minus 300 wraps round to
      // 1000.
      AddTotal(static_cast<uint64_t>(-static_cast<int64_t>(length)));
    }
  }
  FILE_close(file, priority);
  return copied;
}

void FCACHE_queuelist(const FCacheListRecord* records, int count) {
  if (!g_started || !records) return;
  for (int i = 0; i < count; ++i) {
    char path[sizeof(records[i].path) + 1];
    // The record's path may fill its field without a terminator, so the copy has one extra byte
    // for it.
    std::memcpy(path, records[i].path, sizeof(records[i].path));
    path[sizeof(records[i].path)] = 0;
    if (!Acceptable(path) || FCACHE_lookup(path)) continue;
    if (RegisterPresent(path)) {
      PRINT_channel(PRINT_FILE, "Already in cache, updating database.\n");
      continue;
    }
    Queue(path, records[i].listpriority, FCACHE_COPYPRIORITY);
  }
  // Wakes the thread even when nothing was queued, so that newly registered files are saved at the
  // end of its round.
  FCACHE_wake();
}

// Reads lines such as "3,20,maps/a.dat", which queues maps/a.dat at list priority 20; the first
// field is ignored. Lines with a bad number or an unacceptable path are skipped. The result counts
// queued files only, not those found already present.
int FCACHE_queuefromfile(const char* listfile) {
  if (!g_started || !listfile) return 0;
  uint32_t length = 0;
  auto* text = static_cast<const char*>(FILE_loadsizequiet(listfile, &length, 0));
  if (!text) return 0;
  int queued = 0;
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    const char* stop = line;
    while (stop < end && *stop != '\n') ++stop;
    const char* next = stop < end ? stop + 1 : end;
    const char* last = stop;
    // Drops the carriage return of a CR LF line ending, which would otherwise become part of the
    // path.
    if (last > line && last[-1] == '\r') --last;
    // Three fields: a, list priority, path.
    const char* c1 = static_cast<const char*>(std::memchr(line, ',', static_cast<size_t>(last - line)));
    const char* c2 =
        c1 ? static_cast<const char*>(std::memchr(c1 + 1, ',', static_cast<size_t>(last - c1 - 1))) : nullptr;
    if (c2) {
      uint32_t priority = 0;
      bool digits = c2 > c1 + 1;
      for (const char* p = c1 + 1; p < c2; ++p) {
        if (*p == ' ') continue;
        // Testing before the multiplication bounds the result: 1048575 * 10 + 9 is 10485759, still
        // below the 0xFFFFFF cap in Queue.
        if (*p < '0' || *p > '9' || priority > 0xFFFFF) {
          digits = false;
          break;
        }
        priority = priority * 10 + static_cast<uint32_t>(*p - '0');
      }
      const char* p = c2 + 1;
      while (p < last && *p == ' ') ++p;
      const size_t n = static_cast<size_t>(last - p);
      char path[FCACHE_PATHMAX];
      if (digits && n > 0 && n < sizeof(path)) {
        std::memcpy(path, p, n);
        path[n] = 0;
        // A further comma means more than three fields, and such a line is not used.
        if (Acceptable(path) && !std::memchr(path, ',', n) && !FCACHE_lookup(path)) {
          if (RegisterPresent(path)) {
            PRINT_channel(PRINT_FILE, "Already in cache, updating database.\n");
          } else if (priority > 1 && Queue(path, priority, FCACHE_COPYPRIORITY)) {
            ++queued;
          }
        }
      }
    }
    line = next;
  }
  FILESYS_free(const_cast<char*>(text));
  FCACHE_wake();
  return queued;
}

bool FCACHE_register(const char* path) {
  if (!g_started || !Acceptable(path)) return false;
  char full[FILE_MAXPATH * 2];
  if (!Join(Folder(), path, full, sizeof(full)) || !Exists(full)) return false;
  const uint32_t size = SizeOf(full);
  Guard g;
  const int index = AddEntry(path);
  if (index < 0) return false;
  // A file counts once towards the total.
  if (!Entry(static_cast<uint32_t>(index))[FCACHE_PATHMAX]) {
    SetComplete(index);
    AddTotal(size);
  }
  return true;
}

int FCACHE_status() { return g_busy ? 2 : 1; }

// Takes effect between files: the copy under way is finished, and the rest of the queue stays for
// a later FCACHE_wake.
void FCACHE_pause() { g_pause = true; }

void FCACHE_wake() {
  if (!g_started) return;
  // Set here rather than by the thread alone, so that FCACHE_status reports 2 as soon as this
  // returns, even if the thread has not run yet.
  g_busy = true;
  g_wake->Set();
}

// True also when there was nothing to save; false when the cache is not started or the write
// failed.
bool FCACHE_save() {
  if (!g_started) return false;
  Guard g;
  return SaveLocked();
}

uint32_t FCACHE_count() {
  if (!g_started) return 0;
  Guard g;
  return Count();
}

uint64_t FCACHE_total() {
  if (!g_started) return 0;
  Guard g;
  return g_table ? Le64(g_table + kTotal) : 0;
}

uint32_t FCACHE_interrupted(char* path, size_t cap) {
  // Emptied first, so the caller gets a valid string on the early returns too.
  if (path && cap) path[0] = 0;
  if (!g_started) return 0;
  Guard g;
  if (!g_table) return 0;
  if (path && cap) {
    std::snprintf(path, cap, "%s", reinterpret_cast<const char*>(g_table + kInterruptedPath));
  }
  return Le32(g_table + kInterruptedCount);
}
