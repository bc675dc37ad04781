#include "platform/file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "os/thread.h"
#include "platform/exit.h"
#include "platform/filecache.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/fileopenpath.h"
#include "platform/filepath.h"
#include "platform/spinwait.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

std::atomic<int> g_defaultPriority{100};

// Priority of the operations after the open inside an atomic body.
int Next(int p) { return p > 0 ? p - 1 : 0; }

// Waits for a directly queued operation and completes it; the status goes
// through status. The callers queue within a FileSelfService scope: the wait
// performs the operation itself when the device is between operations.
int32_t WaitAndComplete(int32_t op, int* status) {
  *status = FILESYS_waitop(op);
  if (*status != FILEOP_DONE && *status != FILEOP_ERROR && *status != FILEOP_STATUS_CANCELLED) return 0;
  return FILESYS_completeop(op);
}

// A chunked transfer: the record lives on the waiter's stack; the completion
// callback of each chunk queues the next one. The waiter sleeps on the
// record's own condition, which the callback signals once the whole transfer
// is over (not after each chunk: a wake per chunk costs more than the chunk),
// and leaves once done is set; the callback touches the record no more after
// it has set done under the record's lock.
struct Transfer {
  std::atomic<bool> over{false};  // set by the callback after its last use of the record
  std::atomic<uint32_t> remaining;
  std::atomic<uint32_t> total;
  std::atomic<int32_t> current;
  uint8_t* position;
  uint32_t offset;
  uint32_t chunk;
  int32_t handle;
  int priority;
  bool write;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;  // guarded by mutex
};

void TransferStep(int32_t op, int result, void* user);

// Queues the next chunk with its callback in place, so that the callback
// runs wherever the chunk is performed; current is set before the queue.
int32_t QueueChunk(Transfer* t) {
  FileOp* op =
      FILE_allocateop(t->write ? FILEOP_WRITE : FILEOP_READ, t->priority, t, FILEHANDLE_device(t->handle));
  if (!op) return 0;
  op->file = t->handle;
  op->param = t->offset;
  op->length = t->chunk;
  op->buffer = t->position;
  op->callback = TransferStep;
  op->flags.fetch_or(FILEOPF_CALLBACK);
  t->current.store(op->handle);
  return FILE_queueop(op);
}

void Finish(Transfer* t) {
  t->remaining.store(0);
  t->current.store(0);
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    t->done = true;
    t->finished.notify_all();
  }
  // The callback's last touch of the record: the waiter leaves only once it
  // sees this, and may destroy the record at once.
  t->over.store(true, std::memory_order_release);
}

void TransferStep(int32_t op, int result, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const uint32_t count = static_cast<uint32_t>(FILESYS_completeop(op));
  uint32_t remaining = t->remaining.load();
  if (result == FILEOP_DONE) {
    t->total.fetch_add(count);
    t->position += count;
    t->offset += count;
    remaining = count < t->chunk ? 0 : remaining - count;
  } else {
    remaining = 0;
  }
  if (remaining) {
    t->chunk = std::min(remaining, FILE_TRANSFERCHUNK);
    t->remaining.store(remaining);
    if (QueueChunk(t)) return;
  }
  Finish(t);
}

uint32_t FILE_transfer(uint32_t length, bool write, int priority, void* buffer, int32_t handle,
                       uint32_t offset) {
  FileSelfService self;
  Transfer t;
  t.remaining.store(length);
  t.total.store(0);
  t.current.store(0);
  t.position = static_cast<uint8_t*>(buffer);
  t.offset = offset;
  t.chunk = std::min(length, FILE_TRANSFERCHUNK);
  t.handle = handle;
  t.priority = priority;
  t.write = write;
  if (!QueueChunk(&t)) return 0;
  // Chunks the worker has not begun are read here: the callback of each
  // queues the next, which this thread then takes too, so a transfer on a
  // quiet device costs no hand-over between threads at all.
  const bool onMain = THREAD_iscurrent(nullptr);
  auto lastSync = std::chrono::steady_clock::now();
  while (!t.over.load(std::memory_order_acquire)) {
    const int32_t op = t.current.load();
    if (op && FILESYS_runhere(op)) {
      // The main thread reading a long file itself still runs the sync tasks
      // about once a millisecond, between its chunks.
      const auto now = std::chrono::steady_clock::now();
      if (onMain && now - lastSync >= std::chrono::milliseconds(1)) {
        SYNCTASK_run(0);
        lastSync = now;
      }
      continue;
    }
    // The worker has it (or takes it now: it was queued without a wake).
    FILESYS_wakeworkers();
    break;
  }
  // A short transfer (or the last chunk of a long one) ends within
  // microseconds: watched for before sleeping.
  if (!SPIN_until([&] { return t.over.load(std::memory_order_acquire); })) {
    // The main thread keeps running the sync tasks while it waits, at least
    // once a millisecond, as the operation wait does.
    std::unique_lock<std::mutex> lock(t.mutex);
    while (!t.done) {
      if (onMain) {
        lock.unlock();
        SYNCTASK_run(0);
        lock.lock();
        if (!t.done) t.finished.wait_for(lock, std::chrono::milliseconds(1));
      } else {
        t.finished.wait(lock);
      }
    }
  }
  // Done is set just before the callback's last touch.
  while (!t.over.load(std::memory_order_acquire)) _mm_pause();
  return t.total.load();
}

// Arguments of an atomic body.
struct Body {
  const char* path;
  void* buffer;
  uint32_t length;
  int report;
  uint32_t flags;
  uint32_t* outLength;
};

intptr_t Atomic(FileAtomicFn fn, Body& body) {
  return FILESYS_atomic(fn, FILE_pathdevice(body.path), g_defaultPriority.load(), &body);
}

intptr_t SizeBody(int p, void* arg) {
  auto& b = *static_cast<Body*>(arg);
  int32_t h;
  if (!FILE_open(b.path, FILEOPEN_READONLY, p, &h)) {
    if (b.report) fatalerror("FILE_size - unable to open file %s\n", b.path);
    return 0;
  }
  const uint32_t length = FILE_getsize(h, Next(p));
  FILE_close(h, Next(p));
  return length;
}

intptr_t LoadBody(int p, void* arg) {
  auto& b = *static_cast<Body*>(arg);
  const int q = Next(p);
  uint32_t flags = b.flags;
  int32_t h;
  if (!FILE_open(b.path, (flags & FILELOAD_RAW) ? (FILEOPEN_RAW | FILEOPEN_READONLY) : FILEOPEN_READONLY, p,
                 &h)) {
    if (b.report) fatalerror("FILE_load - unable to open file %s\n", b.path);
    return 0;
  }
  const uint32_t length = FILE_getsize(h, q);
  uint64_t size = length;
  if (flags & FILELOAD_RAW) size = (size + 2047) & ~static_cast<uint64_t>(2047);
  void* block = size <= 0xFFFFFFFFu ? FILESYS_allocfile(b.path, size, flags) : nullptr;
  if (!block) {
    if (b.report) fatalerror("FILE_load - unable to reserve memory for file %s\n", b.path);
    FILE_close(h, q);
    return 0;
  }
  const uint32_t got = FILE_read(h, 0, block, static_cast<uint32_t>(size), q);
  if (got < length) {
    // A short read (the file shrank, or a read failed) is a failure, never a
    // block with an unread tail.
    FILE_close(h, q);
    FILESYS_free(block);
    if (b.report) fatalerror("FILE_load - unable to read file %s\n", b.path);
    return 0;
  }
  if (got < size) std::memset(static_cast<uint8_t*>(block) + got, 0, size - got);
  if ((flags & FILELOAD_CACHE) && FILEHANDLE_ismember(h)) flags &= ~FILELOAD_CACHE;
  FILE_close(h, q);
  if (flags & FILELOAD_CACHE) CacheDataFile(b.path, block, static_cast<uint32_t>(size), 200);
  if (b.outLength) *b.outLength = length;
  return reinterpret_cast<intptr_t>(block);
}

intptr_t LoadAtBody(int p, void* arg) {
  auto& b = *static_cast<Body*>(arg);
  int32_t h;
  if (!FILE_open(b.path, FILEOPEN_READONLY, p, &h)) return 0;
  const uint32_t got = FILE_read(h, 0, b.buffer, b.length, Next(p));
  FILE_close(h, Next(p));
  return got;
}

intptr_t LoadDirectoryBody(int p, void* arg) {
  auto& b = *static_cast<Body*>(arg);
  const int q = Next(p);
  int32_t h;
  if (!FILE_open(b.path, FILEOPEN_READONLY, p, &h)) return 0;
  const uint32_t fileLength = FILE_getsize(h, q);
  auto* first = static_cast<uint8_t*>(FILESYS_alloc(b.path, FILE_DIRECTORYBLOCK, b.flags));
  if (!first) {
    FILE_close(h, q);
    return 0;
  }
  const uint32_t got = FILE_read(h, 0, first, FILE_DIRECTORYBLOCK, q);
  std::memset(first + got, 0, FILE_DIRECTORYBLOCK - got);
  // The header cannot be longer than the file.
  const uint32_t header = std::min(FILE_archiveheaderlength(first, got), fileLength);
  if (header == 0) {
    FILESYS_free(first);
    FILE_close(h, q);
    return 0;
  }
  uint8_t* result = first;
  if (header > FILE_DIRECTORYBLOCK) {
    result = static_cast<uint8_t*>(FILESYS_alloc(b.path, header, b.flags));
    if (result) {
      std::memcpy(result, first, FILE_DIRECTORYBLOCK);
      const uint32_t rest = header - FILE_DIRECTORYBLOCK;
      if (FILE_read(h, FILE_DIRECTORYBLOCK, result + FILE_DIRECTORYBLOCK, rest, q) != rest) {
        FILESYS_free(result);
        result = nullptr;
      }
    }
    FILESYS_free(first);
  }
  FILE_close(h, q);
  if (result && b.outLength) *b.outLength = header;
  return reinterpret_cast<intptr_t>(result);
}

intptr_t SaveBody(int p, void* arg) {
  auto& b = *static_cast<Body*>(arg);
  int32_t h;
  if (!FILE_open(b.path, FILEOPEN_CREATE | FILEOPEN_TRUNCATE, p, &h)) return 0;
  const uint32_t put = FILE_write(h, 0, b.buffer, b.length, Next(p));
  FILE_close(h, Next(p));
  return put == b.length;
}

struct ManyBody {
  int count;
  const char* const* paths;
  void** results;
  uint32_t flags;
};

intptr_t LoadManyBody(int, void* arg) {
  auto& m = *static_cast<ManyBody*>(arg);
  bool all = true;
  for (int i = 0; i < m.count; ++i) {
    m.results[i] = FILE_loadquiet(m.paths[i], m.flags);
    all = all && m.results[i];
  }
  return all;
}

uint32_t Size(const char* path, int report) {
  Body b{path, nullptr, 0, report, 0, nullptr};
  return static_cast<uint32_t>(Atomic(SizeBody, b));
}

void* Load(const char* path, uint32_t* length, uint32_t flags, int report) {
  if (length) *length = 0;
  Body b{path, nullptr, 0, report, flags, length};
  return reinterpret_cast<void*>(Atomic(LoadBody, b));
}

uint32_t LoadAt(const char* path, void* buffer, int32_t maxLength) {
  Body b{path, buffer, maxLength <= 0 ? 0x7FFFFFFFu : static_cast<uint32_t>(maxLength), 0, 0, nullptr};
  return static_cast<uint32_t>(Atomic(LoadAtBody, b));
}

void* LoadDirectory(const char* path, uint32_t flags, uint32_t* length) {
  if (length) *length = 0;
  Body b{path, nullptr, 0, 0, flags, length};
  return reinterpret_cast<void*>(Atomic(LoadDirectoryBody, b));
}

bool Save(const char* path, const void* data, uint32_t length) {
  Body b{path, const_cast<void*>(data), length, 0, 0, nullptr};
  return Atomic(SaveBody, b) != 0;
}

}  // namespace

int FILE_defaultpriority() { return g_defaultPriority.load(); }
void FILE_setdefaultpriority(int priority) { g_defaultPriority.store(priority); }

uint32_t FILE_size(const char* path) { return Size(path, 1); }
uint32_t FILE_sizequiet(const char* path) { return Size(path, 0); }
void* FILE_load(const char* path, uint32_t flags) { return Load(path, nullptr, flags, 1); }
void* FILE_loadquiet(const char* path, uint32_t flags) { return Load(path, nullptr, flags, 0); }
void* FILE_loadsize(const char* path, uint32_t* length, uint32_t flags) {
  return Load(path, length, flags, 1);
}
void* FILE_loadsizequiet(const char* path, uint32_t* length, uint32_t flags) {
  return Load(path, length, flags, 0);
}
uint32_t FILE_loadat(const char* path, void* buffer, int32_t maxLength) {
  return LoadAt(path, buffer, maxLength);
}
uint32_t FILE_loadatquiet(const char* path, void* buffer, int32_t maxLength) {
  return LoadAt(path, buffer, maxLength);
}
void* FILE_loaddirectory(const char* path, uint32_t flags, uint32_t* length) {
  return LoadDirectory(path, flags, length);
}
void* FILE_loaddirectoryquiet(const char* path, uint32_t flags, uint32_t* length) {
  return LoadDirectory(path, flags, length);
}
bool FILE_save(const char* path, const void* data, uint32_t length) { return Save(path, data, length); }
bool FILE_savequiet(const char* path, const void* data, uint32_t length) { return Save(path, data, length); }

bool FILE_loadmany(int count, const char* const* paths, void** results, uint32_t flags) {
  if (count <= 0) return true;
  ManyBody m{count, paths, results, flags};
  return FILESYS_atomic(LoadManyBody, FILE_pathdevice(paths[0]), g_defaultPriority.load(), &m) != 0;
}

bool FILE_open(const char* path, uint32_t flags, int priority, int32_t* handle) {
  FileSelfService self;
  *handle = 0;
  const int32_t op = FILE_queueopen(path, flags, priority, nullptr);
  if (!op) return false;
  int status;
  const int32_t file = WaitAndComplete(op, &status);
  if (status != FILEOP_DONE) return false;
  *handle = file;
  return true;
}

uint32_t FILE_read(int32_t handle, uint32_t offset, void* buffer, uint32_t length, int priority) {
  return FILE_transfer(length, false, priority, buffer, handle, offset);
}

uint32_t FILE_write(int32_t handle, uint32_t offset, const void* buffer, uint32_t length, int priority) {
  return FILE_transfer(length, true, priority, const_cast<void*>(buffer), handle, offset);
}

uint32_t FILE_getsize(int32_t handle, int priority) {
  FileSelfService self;
  const int32_t op = FILE_queuesize(handle, priority, nullptr);
  if (!op) return 0;
  int status;
  return static_cast<uint32_t>(WaitAndComplete(op, &status));
}

bool FILE_close(int32_t handle, int priority) {
  FileSelfService self;
  const int32_t op = FILE_queueclose(handle, priority, nullptr);
  if (!op) return false;
  int status;
  return WaitAndComplete(op, &status) == 1;
}

bool FILE_truncate(int32_t handle, uint32_t position, int priority) {
  FileSelfService self;
  const int32_t op = FILE_queuetruncate(handle, position, priority, nullptr);
  if (!op) return false;
  int status;
  return WaitAndComplete(op, &status) != 0;
}

int FILE_exists(const char* path) { return FILE_existsprio(path, g_defaultPriority.load()); }

int FILE_existsprio(const char* path, int priority) {
  FileSelfService self;
  const int32_t op = FILE_queueexists(path, priority, nullptr);
  if (!op) return 0;
  int status;
  return WaitAndComplete(op, &status) ? 1 : 0;
}

bool FILE_delete(const char* path, int priority) {
  FileSelfService self;
  const int32_t op = FILE_queuedelete(path, priority, nullptr);
  if (!op) return false;
  int status;
  return WaitAndComplete(op, &status) != 0;
}

bool FILE_openbigfile(const char* path, uint32_t recordFlags, int priority, int32_t* archive) {
  FileSelfService self;
  *archive = 0;
  const int32_t op = FILE_queueopenbigfile(path, recordFlags, priority, nullptr);
  if (!op) return false;
  int status;
  const int32_t id = WaitAndComplete(op, &status);
  *archive = id;
  return status == FILEOP_DONE && id != 0;
}

bool FILE_closebigfile(int32_t archive, int priority) {
  FileSelfService self;
  const int32_t op = FILE_queueclosebigfile(archive, priority, nullptr);
  if (!op) return false;
  int status;
  return WaitAndComplete(op, &status) != 0;
}

bool FILE_opensize(const char* path, uint32_t flags, uint32_t* length) {
  *length = 0;
  const int32_t h = FILE_openpath(path, flags, !(flags & FILEOPEN_NOARCHIVE));
  if (!h) return false;
  FILEHANDLE_info(h, nullptr, length);
  FILEHANDLE_close(h);
  return true;
}
