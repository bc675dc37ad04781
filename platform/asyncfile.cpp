/*
 * Runs each load or read as a chain of queued file operations, where the callback of one finished
 * operation queues the next until End finishes the request. Requests sit in a fixed table created
 * by ASYNCFILE_init; callers hold a number made of serial and slot, not a pointer. One lock guards
 * the table and the request fields, and user callbacks run outside it. A non-zero operation marks
 * a request as busy, also between two steps. A finished request keeps its slot until
 * ASYNCFILE_release or ASYNCFILE_cancel gives it back.
 */
#include "platform/asyncfile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/lock.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

constexpr int kStartPriority = 100;
constexpr int kStepPriority = 99;
// The low eight bits of a handle are the slot, so serials move in steps of 256 and a live handle
// is never below 256.
constexpr uint32_t kSerialStep = 256;

// kLoad opens, sizes, allocates, reads and closes; kLoadAt skips the size and fills the caller's
// buffer; kRead works on a file the caller opened and leaves it open.
enum Kind : uint8_t { kLoad = 0, kLoadAt = 1, kRead = 2 };

struct Request {
  uint32_t handle;  // serial << 8 | slot; only the slot while free
  Request* next;   // free-list link
  uint32_t total;  // bytes transferred so far
  // Set once ASYNCFILE_release has claimed the request; from then on that thread frees the block,
  // not End.
  uint32_t released;
  uint32_t cancelled;
  uint32_t failed;  // a read failed or the buffer could not be had
  uint8_t kind;
  void* owned;  // the buffer a whole-file load allocated
  AsyncFileCallback callback;
  int32_t operation;  // the file operation now queued, 0 when none
  int32_t file;
  uint32_t offset;
  uint32_t remaining;
  uint32_t flags;     // allocation flags of a whole-file load
  uint8_t* start;     // start of the data
  uint8_t* position;  // where the next chunk goes
};

struct Table {
  Request* requests = nullptr;
  int count = 0;
  Request* freeHead = nullptr;
  Request* freeTail = nullptr;
  LockObject lock;
  uint32_t serial = 0;  // wraps through 0 back to 256
};

Table g_table;
bool g_initialized = false;

class Guard {
 public:
  Guard() { MUTEX_lock(&g_table.lock); }
  ~Guard() { MUTEX_unlock(&g_table.lock); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

const char* KindName(uint8_t kind) {
  switch (kind) {
    case kLoad:
      return "ASYNCFILE_load";
    case kLoadAt:
      return "ASYNCFILE_loadat";
    default:
      return "ASYNCFILE_read";
  }
}

// The request of a valid handle, else null. Under the lock.
Request* Find(uint32_t handle) {
  if (!g_initialized || handle < kSerialStep) return nullptr;
  const int slot = handle & 0xFF;
  if (slot >= g_table.count) return nullptr;
  Request* r = &g_table.requests[slot];
  // Comparing the whole handle rejects stale ones: 0x503 is slot 3 with serial 0x500, and once the
  // slot is taken again as 0x903 the old number finds nothing.
  return r->handle == handle ? r : nullptr;
}

// Gives a request back: a cancelled request's own buffer is freed; the
// handle keeps only the slot. Under the lock.
void FreeRequest(Request* r) {
  if (r->cancelled && r->owned) FILESYS_free(r->owned);
  r->owned = nullptr;
  r->handle = static_cast<uint32_t>(r - g_table.requests);
  r->operation = 0;
  r->callback = nullptr;
  r->next = nullptr;
  if (g_table.freeTail)
    g_table.freeTail->next = r;
  else
    g_table.freeHead = r;
  g_table.freeTail = r;
}

Request* TakeRequest(uint8_t kind) {
  Request* r;
  {
    Guard g;
    r = g_initialized ? g_table.freeHead : nullptr;
    if (r) {
      g_table.freeHead = r->next;
      if (!g_table.freeHead) g_table.freeTail = nullptr;
      g_table.serial += kSerialStep;
      // Serial 0 would make a handle that looks like a free slot, so 0xFFFFFF00 + 256, which wraps
      // to 0, goes on at 256.
      if (g_table.serial == 0) g_table.serial = kSerialStep;
      r->handle = g_table.serial | static_cast<uint32_t>(r - g_table.requests);
      r->next = nullptr;
      r->total = 0;
      r->released = 0;
      r->cancelled = 0;
      r->failed = 0;
      r->kind = kind;
      r->owned = nullptr;
      r->callback = nullptr;
      r->operation = 0;
      r->file = 0;
      r->offset = 0;
      r->remaining = 0;
      r->flags = 0;
      r->start = nullptr;
      r->position = nullptr;
    }
  }
  if (!r) fatalerror("%s - out of async request blocks\n", KindName(kind));
  return r;
}

// Records op as the request's operation and installs the step; false when
// nothing was queued.
bool Chain(Request* r, int32_t op, FileOpCallback step) {
  if (!op) return false;
  {
    Guard g;
    // Recorded before the step is installed, since the step can run at once; written afterwards,
    // it could mark an already ended request as busy.
    r->operation = op;
  }
  FILESYS_callbackop(op, step);
  return true;
}

// The request ends: the operation is cleared; a cancelled request that is
// not being released is freed now, otherwise the callback runs.
void End(Request* r) {
  AsyncFileCallback callback = nullptr;
  uint32_t handle = 0;
  {
    Guard g;
    r->operation = 0;
    if (r->cancelled) {
      if (!r->released) FreeRequest(r);
    } else {
      callback = r->callback;
      // Copied under the lock, because with operation at 0 another thread may release the block
      // and a new request may take it.
      handle = r->handle;
    }
  }
  // With operation already 0 and the lock let go, the callback can release its own request without
  // waiting.
  if (callback) callback(handle);
}

void CloseStep(int32_t op, int result, void* user);
void ReadStep(int32_t op, int result, void* user);
void PlainReadStep(int32_t op, int result, void* user);

// Closes the request's file; a failed queue closes it here and ends.
void QueueClose(Request* r) {
  int32_t file;
  uint8_t kind;
  {
    Guard g;
    file = r->file;
    kind = r->kind;
  }
  if (Chain(r, FILE_queueclose(file, kStepPriority, r), CloseStep)) return;
  fatalerror("%s - unable to initiate file close\n", KindName(kind));
  FILEHANDLE_close(file);
  // End has to run on this path too; otherwise operation would keep its old number and
  // ASYNCFILE_release would wait forever.
  End(r);
}

// Queues the next read of min(remaining, 8192) bytes; a failed queue is
// fatal and ends the request as failed.
void QueueRead(Request* r, FileOpCallback step) {
  int32_t file;
  uint32_t offset, length;
  uint8_t* position;
  uint8_t kind;
  {
    Guard g;
    file = r->file;
    offset = r->offset;
    // A 20000-byte request goes out as 8192, 8192 and 3616 bytes. A length that is an exact
    // multiple gets one more read of 0 bytes, whose short count ends the chain.
    length = std::min(r->remaining, ASYNCFILE_CHUNK);
    position = r->position;
    kind = r->kind;
  }
  if (Chain(r, FILE_queueread(file, offset, position, length, kStepPriority, r), step)) return;
  fatalerror("%s - unable to initiate file read\n", KindName(kind));
  {
    Guard g;
    r->failed = 1;
  }
  // A plain read's file belongs to the caller, so only the load chains close theirs.
  if (step == PlainReadStep)
    End(r);
  else
    QueueClose(r);
}

void CloseStep(int32_t op, int result, void* user) {
  (void)result;
  FILESYS_completeop(op);
  End(static_cast<Request*>(user));
}

void SizeStep(int32_t op, int result, void* user) {
  auto* r = static_cast<Request*>(user);
  const uint32_t size = static_cast<uint32_t>(FILESYS_completeop(op));
  bool cancelled;
  uint32_t flags;
  {
    Guard g;
    cancelled = r->cancelled != 0;
    flags = r->flags;
    if (result != 1 && !cancelled) r->failed = 1;
  }
  // An empty file is no failure: it is closed without a buffer, and release gives ASYNCFILE_OK,
  // null and size 0.
  if (cancelled || result != 1 || size == 0) {
    QueueClose(r);
    return;
  }
  void* buffer = FILESYS_alloc("ASYNCFILEBUF", size, flags);
  {
    Guard g;
    if (!buffer) {
      // No buffer: the request ends without one.
      r->failed = 1;
    } else {
      // A cancel that came in during the allocation is covered: its flag is set, so FreeRequest
      // frees owned when the chain ends.
      r->owned = buffer;
      r->start = static_cast<uint8_t*>(buffer);
      r->position = r->start;
      r->remaining = size;
    }
  }
  if (!buffer) {
    QueueClose(r);
    return;
  }
  QueueRead(r, ReadStep);
}

// Adds a finished read to the request; true when the chain goes on.
bool TakeRead(Request* r, int32_t op, int result) {
  const int32_t got = FILESYS_completeop(op);
  const uint32_t count = got > 0 ? static_cast<uint32_t>(got) : 0;
  Guard g;
  r->total += count;
  r->position += count;
  // A read error is an error, not a short file.
  if (result == -2 && !r->cancelled) r->failed = 1;
  if (count < ASYNCFILE_CHUNK || r->cancelled || r->failed) return false;
  // The min keeps the unsigned remainder from wrapping below 0.
  r->remaining -= std::min(r->remaining, count);
  r->offset += count;
  return true;
}

void ReadStep(int32_t op, int result, void* user) {
  auto* r = static_cast<Request*>(user);
  if (TakeRead(r, op, result))
    QueueRead(r, ReadStep);
  else
    QueueClose(r);
}

void PlainReadStep(int32_t op, int result, void* user) {
  auto* r = static_cast<Request*>(user);
  if (TakeRead(r, op, result))
    QueueRead(r, PlainReadStep);
  else
    End(r);
}

void OpenStep(int32_t op, int result, void* user) {
  (void)result;
  auto* r = static_cast<Request*>(user);
  const int32_t file = FILESYS_completeop(op);
  bool cancelled;
  uint8_t kind;
  {
    Guard g;
    r->file = file;
    cancelled = r->cancelled != 0;
    kind = r->kind;
  }
  // No file means nothing to close. The failed flag stays clear, so a whole-file load that cannot
  // open its file releases as ASYNCFILE_OK with no buffer and size 0.
  if (!file) {
    End(r);
    return;
  }
  // The file was opened despite the cancel, so it still has to be closed.
  if (cancelled) {
    QueueClose(r);
    return;
  }
  if (kind == kLoadAt) {
    QueueRead(r, ReadStep);
    return;
  }
  if (Chain(r, FILE_queuesize(file, kStepPriority, r), SizeStep)) return;
  fatalerror("ASYNCFILE_load - unable to initiate file size get\n");
  {
    Guard g;
    r->failed = 1;
  }
  QueueClose(r);
}

uint32_t StartOpen(Request* r, const char* path) {
  const uint32_t handle = r->handle;
  if (Chain(r, FILE_queueopen(path, FILEOPEN_READONLY, kStartPriority, r), OpenStep)) return handle;
  fatalerror("%s - unable to initiate file open\n", KindName(r->kind));
  Guard g;
  FreeRequest(r);
  return 0;
}

}  // namespace

void ASYNCFILE_init(int count, uint32_t flags) {
  if (g_initialized) {
    fatalerror("ASYNCFILE_init - already initialized\n");
    return;
  }
  if (count > ASYNCFILE_MAXREQUESTS) {
    fatalerror("ASYNCFILE_init - too many async requests specified (max 256)\n");
    return;
  }
  if (count < 0) count = 0;
  auto* requests =
      static_cast<Request*>(FILESYS_alloc("ASYNCFILE", sizeof(Request) * std::max(count, 1), flags));
  if (!requests) {
    fatalerror("ASYNCFILE_init - unable to allocate requests\n");
    return;
  }
  std::memset(static_cast<void*>(requests), 0, sizeof(Request) * std::max(count, 1));
  MUTEX_init(&g_table.lock);
  g_table.requests = requests;
  g_table.count = count;
  g_table.freeHead = g_table.freeTail = nullptr;
  g_table.serial = 0;
  for (int i = 0; i < count; ++i) {
    Request* r = &requests[i];
    r->handle = i;
    if (g_table.freeTail)
      g_table.freeTail->next = r;
    else
      g_table.freeHead = r;
    g_table.freeTail = r;
  }
  g_initialized = true;
}

bool ASYNCFILE_isinitialized() { return g_initialized; }

// The slot bits are dropped and the next request adds 256: a seed of 0x1234 is kept as 0x1200 and
// the next serial is 0x1300.
void ASYNCFILE_seedserial(uint32_t serial) {
  Guard g;
  g_table.serial = serial & ~0xFFu;
}

void ASYNCFILE_shutdown() {
  if (!g_initialized) return;
  // Cancelling also frees finished requests nobody released, together with buffers they own. The
  // handle is copied first because ASYNCFILE_cancel takes the lock itself.
  for (int i = 0; i < g_table.count; ++i) {
    uint32_t handle;
    {
      Guard g;
      handle = g_table.requests[i].handle;
    }
    if (handle >= kSerialStep) ASYNCFILE_cancel(handle);
  }
  const bool main = THREAD_iscurrent(nullptr);
  // Steps go on using their requests until operation is 0, so the table has to outlast them.
  for (;;) {
    bool busy = false;
    {
      Guard g;
      for (int i = 0; i < g_table.count && !busy; ++i) busy = g_table.requests[i].operation != 0;
    }
    if (!busy) break;
    if (main) SYNCTASK_run(0);
    THREAD_sleep(0);
  }
  {
    // This scope must close before the mutex is destroyed, as the guard unlocks it on leaving.
    Guard g;
    g_initialized = false;
    FILESYS_free(g_table.requests);
    g_table.requests = nullptr;
    g_table.count = 0;
    g_table.freeHead = g_table.freeTail = nullptr;
  }
  MUTEX_destroy(&g_table.lock);
}

uint32_t ASYNCFILE_load(const char* path, uint32_t flags) {
  Request* r = TakeRequest(kLoad);
  if (!r) return 0;
  {
    Guard g;
    r->flags = flags;
  }
  return StartOpen(r, path);
}

uint32_t ASYNCFILE_loadat(const char* path, void* buffer, uint32_t length) {
  Request* r = TakeRequest(kLoadAt);
  if (!r) return 0;
  {
    Guard g;
    r->remaining = length;
    r->start = r->position = static_cast<uint8_t*>(buffer);
  }
  return StartOpen(r, path);
}

uint32_t ASYNCFILE_read(int32_t file, uint32_t offset, void* buffer, uint32_t length) {
  Request* r = TakeRequest(kRead);
  if (!r) return 0;
  uint32_t handle;
  {
    Guard g;
    r->file = file;
    r->offset = offset;
    r->remaining = length;
    r->start = r->position = static_cast<uint8_t*>(buffer);
    handle = r->handle;
  }
  const uint32_t first = std::min(length, ASYNCFILE_CHUNK);
  if (Chain(r, FILE_queueread(file, offset, buffer, first, kStartPriority, r), PlainReadStep)) return handle;
  fatalerror("ASYNCFILE_read - unable to initiate file read\n");
  Guard g;
  FreeRequest(r);
  return 0;
}

void ASYNCFILE_setcallback(uint32_t handle, AsyncFileCallback callback) {
  bool now = false;
  {
    Guard g;
    Request* r = Find(handle);
    if (!r) {
      fatalerror("ASYNCFILE_setcallback - unknown request handle\n");
      return;
    }
    if (r->callback) {
      fatalerror("ASYNCFILE_setcallback - callback already installed\n");
      return;
    }
    // End clears operation under the same lock, so the callback is either stored in time for End
    // or called below on the caller's thread, never both.
    if (r->operation)
      r->callback = callback;
    else
      now = true;
  }
  if (now && callback) callback(handle);
}

// Gives -1 for an unknown handle, 0 while running and 1 when finished. A cancelled request still
// counts as running until its chain ends, and its handle is unknown once it is freed.
int ASYNCFILE_isdone(uint32_t handle) {
  Guard g;
  Request* r = Find(handle);
  if (!r) return -1;
  return r->operation ? 0 : 1;
}

int ASYNCFILE_release(uint32_t handle, void** buffer, uint32_t* size) {
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  Request* r;
  {
    Guard g;
    r = Find(handle);
    if (!r || r->cancelled) return ASYNCFILE_INVALID;
    if (r->released) {
      fatalerror("ASYNCFILE_release - release called more than once for this request\n");
      return ASYNCFILE_INVALID;
    }
    r->released = 1;
  }
  // The chain moves from one operation to the next, so the number is read again on each pass. The
  // request stays valid meanwhile, because released keeps End from freeing it.
  for (;;) {
    int32_t op;
    {
      Guard g;
      op = r->operation;
    }
    if (!op) break;
    // The operation may have completed while its step has not yet queued
    // the next one or ended the request.
    if (FILESYS_waitop(op) != 0) THREAD_sleep(0);
  }
  Guard g;
  if (r->cancelled) {
    FreeRequest(r);
    return ASYNCFILE_INVALID;
  }
  int result = ASYNCFILE_OK;
  // A failed load gives up its buffer, yet size still reports the bytes read before the failure.
  if (r->failed) {
    result = ASYNCFILE_FAILED;
    if (r->owned) {
      FILESYS_free(r->owned);
      r->owned = nullptr;
      r->start = nullptr;
    }
  }
  if (buffer) *buffer = r->start;
  if (size) *size = r->total;
  r->owned = nullptr;  // the caller owns it now
  FreeRequest(r);
  return result;
}

int ASYNCFILE_cancel(uint32_t handle) {
  int32_t op;
  {
    Guard g;
    Request* r = Find(handle);
    if (!r || r->cancelled) return -1;
    op = r->operation;
    // A finished request that is being released belongs to the releasing thread.
    if (!op && r->released) return -1;
    r->cancelled = 1;
    if (!op) FreeRequest(r);
  }
  // The flag does the stopping, as the next step or End checks it; this operation may already be
  // done by now. End, or a release that is waiting, frees the request later.
  if (op) FILESYS_cancelop(op);
  return 1;
}
