#include "platform/filedevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "os/error.h"
#include "os/sync.h"
#include "os/thread.h"
#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/filehandle.h"
#include "platform/fileopenpath.h"
#include "platform/filepath.h"
#include "platform/memory.h"
#include "platform/spinwait.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

struct FileDevice {
  std::atomic<int32_t> running{0};
  ThreadRecord thread{};
  FileOp* current = nullptr;  // guarded by the list lock
  // Who performs an operation now, its callback included (changed under
  // the list lock): nobody, the worker, or a waiter on its own thread
  // (FILESYS_runhere), whom the worker leaves the queue to until it is done.
  enum Performer : int { kIdle, kWorker, kWaiter };
  std::atomic<int> performer{kIdle};
  LockedList pending{};       // owns the list lock
  LockedList completed{};     // shares it
  os::Event wake{false, false};
  LockObject lock{};  // held by FILESYS_atomic
  // Waiters off the main thread sleep on this condition until the count of
  // finished operations moves on (or the device stops).
  std::mutex doneMutex;
  std::condition_variable doneCond;
  std::atomic<uint64_t> doneCount{0};  // moved under doneMutex, read without it
  uint32_t serial = 1;  // guarded by the list lock
  std::atomic<uint32_t> threshold{255};
  int index = 0;
};

FileAllocHook g_allocHook = nullptr;
FileFreeHook g_freeHook = nullptr;

std::atomic<bool> g_initialized{false};
std::atomic<bool> g_shutdown{false};
void* g_block = nullptr;
bool g_ownBlock = false;
FileDevice* g_devices = nullptr;
FileOp* g_ops = nullptr;
int g_opCount = 0;
LockedList g_freeOps;   // its lock also serialises device start-up
LockedList g_archives;  // open FileArchive records
std::mutex g_idMutex;
int32_t g_nextArchiveId = -1;
std::atomic<FileTraceFn> g_trace{nullptr};
// Set within a FileSelfService scope: this thread performs what it queues.
thread_local bool t_selfService = false;

FileConfig g_config{sizeof(FileConfig), nullptr, nullptr, nullptr, 0, nullptr, 0, 0};
char g_cacheFolder[FILE_MAXPATH + 1];
char g_sourceRoot[FILE_MAXPATH];

size_t RoundUp(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

uintptr_t PendingKey(void* item, void*) {
  const FileOp* op = static_cast<FileOp*>(item);
  return (static_cast<uintptr_t>(op->priority) << 24) | ((static_cast<uint32_t>(op->handle) >> 5) & 0xFFFFFF);
}

uint8_t ClampPriority(int priority) { return static_cast<uint8_t>(std::clamp(priority, 0, 255)); }

FileDevice* DeviceOf(int32_t op) {
  if (op <= 0 || !g_initialized.load(std::memory_order_acquire)) return nullptr;
  return &g_devices[op & 31];
}

int MatchHandle(void* item, void* user) {
  return static_cast<FileOp*>(item)->handle == static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
}

void* HandleKey(int32_t op) { return reinterpret_cast<void*>(static_cast<intptr_t>(op)); }

enum Where { kNowhere, kCurrent, kPending, kCompleted };

// Under the device's list lock.
FileOp* FindOp(FileDevice& d, int32_t handle, Where* where) {
  *where = kNowhere;
  if (d.current && d.current->handle == handle) {
    *where = kCurrent;
    return d.current;
  }
  if (auto* op = static_cast<FileOp*>(LIST_find(&d.pending, MatchHandle, HandleKey(handle)))) {
    *where = kPending;
    return op;
  }
  if (auto* op = static_cast<FileOp*>(LIST_find(&d.completed, MatchHandle, HandleKey(handle)))) {
    *where = kCompleted;
    return op;
  }
  return nullptr;
}

// Polls done() for a short while (not at all when skip is set); true when
// it came true.
template <typename Done>
bool SpinUntil(Done done, bool skip) {
  return !skip && SPIN_until(done);
}

void SignalDone(FileDevice& d) {
  {
    std::lock_guard<std::mutex> lock(d.doneMutex);
    ++d.doneCount;
  }
  d.doneCond.notify_all();
}

int SignedResult(const FileOp* op) {
  if (op->flags.load() & FILEOPF_CANCELLED) return -1;
  return static_cast<int8_t>(op->result);
}

// The segments of a FILEOP_READV, each traced as a read; false on a
// failed read (the segments after it stay unread). Segments that follow one
// another in the file (a loader's run of archive members) are read by one
// system call, the limit checked before the run; a run that does not come
// whole is read again a segment at a time, as every list was before.
bool PerformReadList(FileOp* op, FileTraceFn trace) {
  static_assert(FILE_MAXSEGMENTS <= FILEHANDLE_MAXRUN);
  auto* list = static_cast<FileReadList*>(op->buffer);
  uint32_t total = 0;
  bool ok = true;
  for (uint32_t i = 0; i < list->count; ++i) list->segment[i].done = 0;
  list->started = 0;
  uint32_t traced = 0;  // segments already passed to the trace hook
  for (uint32_t i = 0; i < list->count && i < list->limit.load(std::memory_order_acquire);) {
    void* buffers[FILE_MAXSEGMENTS];
    uint32_t lengths[FILE_MAXSEGMENTS];
    uint32_t end = i + 1;
    while (end < list->count && static_cast<uint64_t>(list->segment[end - 1].offset) +
                                        list->segment[end - 1].length ==
                                    list->segment[end].offset)
      ++end;
    if (end - i > 1) {
      // Each segment of the run begins (is traced) while the limit allows,
      // as one read at a time would begin it; the run ends where it stops.
      uint32_t k = i;
      for (; k < end && (k == i || k < list->limit.load(std::memory_order_acquire)); ++k) {
        buffers[k - i] = list->segment[k].buffer;
        lengths[k - i] = list->segment[k].length;
        if (trace) trace(op->handle & 31, FILEOP_READ, list->segment[k].offset, list->segment[k].length);
      }
      end = k;
      traced = end;
      list->started = end;
    }
    if (end - i > 1) {
      if (FILEHANDLE_readrun(op->file, list->segment[i].offset, buffers, lengths, static_cast<int>(end - i))) {
        for (uint32_t k = i; k < end; ++k) {
          list->segment[k].done = list->segment[k].length;
          total += list->segment[k].length;
        }
        i = end;
        continue;
      }
    }
    FileSegment& segment = list->segment[i];
    list->started = i + 1;
    if (trace && i >= traced) trace(op->handle & 31, FILEOP_READ, segment.offset, segment.length);
    if (!FILEHANDLE_seek(op->file, segment.offset)) {
      ok = false;
      break;
    }
    segment.done = FILEHANDLE_read(op->file, segment.buffer, segment.length);
    total += segment.done;
    if (os::GetLastError() != os::ERROR_SUCCESS) {
      ok = false;
      break;
    }
    ++i;
  }
  op->length = total;
  return ok;
}

void Perform(FileOp* op) {
  FileTraceFn trace = g_trace.load();
  if (trace && op->type != FILEOP_READV) trace(op->handle & 31, op->type, op->param, op->length);
  os::SetLastError(os::ERROR_SUCCESS);
  bool ok = false;
  switch (op->type) {
    case FILEOP_OPEN: {
      const uint32_t flags = op->param;
      const bool lookup = (flags & FILEOPEN_READONLY) && !(flags & FILEOPEN_NOARCHIVE);
      op->file = FILE_openpath(static_cast<const char*>(op->buffer), flags, lookup);
      ok = op->file != 0;
      break;
    }
    case FILEOP_CLOSE:
    case FILEOP_NOTHING:
      ok = true;
      break;
    case FILEOP_READ:
    case FILEOP_WRITE:
      if (FILEHANDLE_seek(op->file, op->param)) {
        op->length = op->type == FILEOP_READ ? FILEHANDLE_read(op->file, op->buffer, op->length)
                                             : FILEHANDLE_write(op->file, op->buffer, op->length);
        ok = os::GetLastError() == os::ERROR_SUCCESS;
      } else {
        op->length = 0;
      }
      break;
    case FILEOP_READV:
      ok = PerformReadList(op, trace);
      break;
    case FILEOP_SIZE: {
      uint32_t length = 0;
      ok = FILEHANDLE_info(op->file, nullptr, &length) != 0;
      op->param = ok ? length : 0;
      break;
    }
    case FILEOP_SETEND:
      ok = FILEHANDLE_setend(op->file, op->length) != 0;
      break;
    case FILEOP_EXISTS: {
      const int32_t file = FILE_openpath(static_cast<const char*>(op->buffer), FILEOPEN_READONLY, true);
      if (file) FILEHANDLE_close(file);
      op->param = file ? 1 : 0;
      ok = true;
      break;
    }
    case FILEOP_DELETE:
      ok = FILE_deletefile(static_cast<const char*>(op->buffer));
      break;
    case FILEOP_OPENARCHIVE: {
      auto* archive = static_cast<FileArchive*>(op->buffer);
      archive->file = FILE_openpath(archive->path, FILEOPEN_READONLY | FILEOPEN_MAP, true);
      uint32_t length = 0;
      const void* base = archive->file ? FILEHANDLE_mapbase(archive->file) : nullptr;
      if (base && FILEHANDLE_info(archive->file, nullptr, &length)) {
        archive->base = static_cast<const uint8_t*>(base);
        archive->length = length;
        ok = true;
      }
      break;
    }
    case FILEOP_CLOSEARCHIVE:
      LIST_remove(&g_archives, op->buffer);
      ok = true;
      break;
    default:
      fatalerror("FILE_devicethread - UNKNOWN TYPE OF OPERATION %d.\n", op->type);
      break;
  }
  op->result = ok ? FILEOP_DONE : FILEOP_ERROR;
  if (!ok) op->error = os::GetLastError();
}

// An operation performed (by the worker or by a waiter that took it) joins
// the completed list; its callback runs on the performing thread, and
// waiters look again.
void FinishOp(FileDevice& d, FileOp* op) {
  LIST_lock(&d.pending);
  LIST_push(&d.completed, op);
  d.current = nullptr;
  FileOpCallback callback = nullptr;
  int result = 0;
  const int32_t handle = op->handle;
  void* user = op->user;
  if (op->flags.load() & FILEOPF_CALLBACK) {
    op->flags.fetch_or(FILEOPF_CALLBACKRAN);
    callback = op->callback;
    result = SignedResult(op);
  }
  LIST_unlock(&d.pending);
  if (callback) callback(handle, result, user);
  SignalDone(d);
}

bool IsTransfer(int type) { return type == FILEOP_READ || type == FILEOP_WRITE || type == FILEOP_READV; }

// Under the list lock: takes the operation for the calling thread when it is
// the one the worker would take next and nobody is performing one (or
// running its callback), so the device still performs one operation at a
// time in its own order.
bool TakeHere(FileDevice& d, FileOp* op) {
  if (!op || d.performer.load() != FileDevice::kIdle || d.pending.head != op ||
      op->priority > d.threshold.load() || g_shutdown.load(std::memory_order_acquire))
    return false;
  LIST_pop(&d.pending);
  d.current = op;
  d.performer.store(FileDevice::kWaiter, std::memory_order_release);
  return true;
}

// Performs an operation TakeHere gave this thread; a worker that went to
// sleep meanwhile is woken for the operations queued behind it, unless this
// thread serves itself (it takes the next one too, or wakes the worker when
// it cannot).
void PerformHere(FileDevice& d, FileOp* op) {
  if (!(op->flags.load() & FILEOPF_CANCELLED)) Perform(op);
  FinishOp(d, op);
  d.performer.store(FileDevice::kIdle, std::memory_order_release);
  if (!t_selfService && d.pending.count.load() > 0) d.wake.Set();
}

void DeviceThread(void* arg) {
  FileDevice& d = *static_cast<FileDevice*>(arg);
  {
    std::lock_guard<std::mutex> lock(d.doneMutex);
    d.running.store(1);
  }
  d.doneCond.notify_all();
  while (!g_shutdown.load(std::memory_order_acquire)) {
    LIST_lock(&d.pending);
    if (d.performer.load(std::memory_order_acquire) == FileDevice::kWaiter) {
      // A waiter performs the next operation itself.
      LIST_unlock(&d.pending);
      if (!SpinUntil([&] { return d.performer.load() != FileDevice::kWaiter || g_shutdown.load(); }, false))
        d.wake.Wait();
      continue;
    }
    auto* op = static_cast<FileOp*>(LIST_pop(&d.pending));
    const bool held = op && op->priority > d.threshold.load();
    if (held) {
      LIST_addsorted(&d.pending, op);
      op = nullptr;
    }
    d.current = op;
    if (op) d.performer.store(FileDevice::kWorker, std::memory_order_release);
    LIST_unlock(&d.pending);
    if (!op) {
      // A loader queues its next operation moments after the last one
      // finished: look for it a little while before going to sleep, since
      // a sleep and a wake cost more than the operation. Operations held
      // back by the threshold wait for the wake as before.
      if (!SpinUntil([&] { return d.pending.count.load() > 0 || g_shutdown.load(); }, held))
        d.wake.Wait();
      continue;
    }
    if (!(op->flags.load() & FILEOPF_CANCELLED)) Perform(op);
    FinishOp(d, op);
    d.performer.store(FileDevice::kIdle, std::memory_order_release);
  }
  {
    std::lock_guard<std::mutex> lock(d.doneMutex);
    d.running.store(0);
  }
  d.doneCond.notify_all();
}

void StartDevice(int device) {
  FileDevice& d = g_devices[device];
  if (d.running.load()) return;
  LIST_lock(&g_freeOps);
  if (!d.running.load()) {
    d.current = nullptr;
    LIST_init(&d.pending, PendingKey, nullptr);
    LIST_initshared(&d.completed, nullptr, nullptr, &d.pending);
    d.wake.Reset();
    MUTEX_init(&d.lock);
    d.serial = 1;
    d.threshold.store(255);
    if (!THREAD_createwitharg(&d.thread, DeviceThread, &d, 0, 0, os::kPriorityAboveNormal)) {
      LIST_unlock(&g_freeOps);
      fatalerror("FILE_startdevice - FAILED TO START THREAD FOR FILE SYSTEM DEVICE.\n");
      return;
    }
    std::unique_lock<std::mutex> lock(d.doneMutex);
    d.doneCond.wait(lock, [&] { return d.running.load() == 1; });
  }
  LIST_unlock(&g_freeOps);
}

// Stops a device's worker; false when it cannot be stopped: the exit runs on
// the worker itself (a failure in a callback), or the worker does not come
// back (parked by a failure while another thread leaves the program).
bool StopDevice(FileDevice& d) {
  if (!d.thread.handle) return true;
  if (THREAD_iscurrent(&d.thread)) return false;
  for (int i = 0; d.running.load(); ++i) {
    if (i > 6000) return false;
    d.wake.Set();
    if (i < 1000)
      os::Yield();
    else
      os::SleepMs(1);
  }
  THREAD_waitdone(&d.thread, 0);
  THREAD_close(&d.thread);
  d.doneCond.notify_all();
  return true;
}

// Frees what an abandoned operation owns.
void Abandon(FileOp* op) {
  if (op->type == FILEOP_OPENARCHIVE) {
    auto* archive = static_cast<FileArchive*>(op->buffer);
    if (archive && archive->file) FILEHANDLE_close(archive->file);
    FILESYS_free(archive);
  } else if (op->flags.load() & FILEOPF_OWNSBUFFER) {
    FILESYS_free(op->buffer);
  }
}

// Path copy for an operation; false when it cannot be had.
bool OwnPath(FileOp* op, const char* path) {
  if (!path) path = "";
  const size_t n = std::strlen(path);
  auto* copy = static_cast<char*>(FILESYS_alloc(path, n + 1, MEMF_TOP));
  if (!copy) return false;
  std::memcpy(copy, path, n + 1);
  op->buffer = copy;
  op->flags.fetch_or(FILEOPF_OWNSBUFFER);
  return true;
}

void ReleaseUnqueued(FileOp* op) {
  op->handle = 0;
  LIST_append(&g_freeOps, op);
}

int32_t QueuePath(int type, const char* path, uint32_t param, int priority, void* user) {
  FileOp* op = FILE_allocateop(type, priority, user, FILE_pathdevice(path));
  if (!op) return 0;
  if (!OwnPath(op, path)) {
    ReleaseUnqueued(op);
    return 0;
  }
  op->param = param;
  return FILE_queueop(op);
}

int32_t QueueFile(int type, int32_t file, uint32_t param, uint32_t length, void* buffer, int priority,
                  void* user) {
  FileOp* op = FILE_allocateop(type, priority, user, FILEHANDLE_device(file));
  if (!op) return 0;
  op->file = file;
  op->param = param;
  op->length = length;
  op->buffer = buffer;
  return FILE_queueop(op);
}

int MatchArchiveId(void* item, void* user) {
  auto* archive = static_cast<FileArchive*>(item);
  return archive->id == static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
}

}  // namespace

void FILESYS_setallochooks(FileAllocHook alloc, FileFreeHook free) {
  g_allocHook = alloc;
  g_freeHook = free;
}

void* FILESYS_alloc(const char* tag, size_t size, uint32_t flags) {
  return (g_allocHook ? g_allocHook : MEM_allocsystemfile)(tag, size, flags);
}

void* FILESYS_allocfile(const char* tag, size_t size, uint32_t flags) {
  // The system's copy of cached file bytes runs at a speed that depends on
  // where the block starts within a page: a few hundred bytes in (as behind
  // a heap header) is slowest, on the page is fair, and a few words past it
  // is fastest (measured on several x86-64 machines). A large whole-file
  // block therefore starts kFileBlockSkew bytes past a page.
  constexpr size_t kPage = 4096, kFileBlockSkew = 16;
  const FileAllocHook hook = g_allocHook;
  if (size >= FILESYS_PAGEDFILE && (!hook || hook == MEM_allocsystemfile))
    return MEM_allocsystemfilealigned(tag, size, kPage, kPage - kFileBlockSkew, flags);
  return FILESYS_alloc(tag, size, flags);
}

void FILESYS_free(void* block) {
  if (block) (g_freeHook ? g_freeHook : MEM_free)(block);
}

size_t FILESYS_memsize(int handles, int ignored, int ops) {
  (void)ignored;
  if (handles <= 0) handles = FILESYS_DEFAULTHANDLES;
  if (ops <= 0) ops = FILESYS_DEFAULTOPS;
  return RoundUp(sizeof(FileDevice) * FILE_MAXDEVICES) + RoundUp(sizeof(FileOp) * ops) +
         FILEHANDLE_memsize(handles);
}

bool FILESYS_init(int handles, int ignored, int ops) {
  if (g_initialized.load()) return true;
  void* block = FILESYS_alloc("File System", FILESYS_memsize(handles, ignored, ops), MEMF_TOP);
  if (!block) return false;
  FILESYS_initwith(handles, ignored, ops, block);
  g_ownBlock = true;
  return true;
}

bool FILESYS_initwith(int handles, int ignored, int ops, void* block) {
  (void)ignored;
  if (g_initialized.load()) return true;
  if (!block) return false;
  if (handles <= 0) handles = FILESYS_DEFAULTHANDLES;
  if (ops <= 0) ops = FILESYS_DEFAULTOPS;
  THREAD_setmainthread();
  g_shutdown.store(false);
  LIST_init(&g_freeOps, nullptr, nullptr);
  LIST_init(&g_archives, nullptr, nullptr);
  auto* bytes = static_cast<uint8_t*>(block);
  g_block = block;
  g_ownBlock = false;
  g_devices = reinterpret_cast<FileDevice*>(bytes);
  for (int i = 0; i < FILE_MAXDEVICES; ++i) {
    new (&g_devices[i]) FileDevice();
    g_devices[i].index = i;
  }
  bytes += RoundUp(sizeof(FileDevice) * FILE_MAXDEVICES);
  g_ops = reinterpret_cast<FileOp*>(bytes);
  g_opCount = ops;
  for (int i = 0; i < ops; ++i) {
    new (&g_ops[i]) FileOp();
    LIST_append(&g_freeOps, &g_ops[i]);
  }
  bytes += RoundUp(sizeof(FileOp) * ops);
  {
    std::lock_guard<std::mutex> lock(g_idMutex);
    g_nextArchiveId = -1;
  }
  FILEHANDLE_init(handles, bytes);
  g_initialized.store(true, std::memory_order_release);
  addexithandler(FILESYS_shutdown);
  return true;
}

bool FILESYS_isinitialized() { return g_initialized.load(); }

void FILESYS_shutdown() {
  if (!g_initialized.load()) return;
  // The device threads stop first: a member read in flight copies from an
  // archive's mapping, which must stay until that thread has finished.
  g_shutdown.store(true, std::memory_order_release);
  bool abandoned = false;
  for (int i = 0; i < FILE_MAXDEVICES; ++i) {
    FileDevice& d = g_devices[i];
    if (!d.thread.handle) continue;
    if (!StopDevice(d)) {
      // Its thread may still touch the device: leave the state in place.
      abandoned = true;
      continue;
    }
    // Operations still queued are abandoned without callbacks.
    while (auto* op = static_cast<FileOp*>(LIST_pop(&d.pending))) Abandon(op);
    while (auto* op = static_cast<FileOp*>(LIST_pop(&d.completed))) Abandon(op);
    LIST_destroy(&d.completed);
    LIST_destroy(&d.pending);
    MUTEX_destroy(&d.lock);
  }
  if (abandoned) {
    // A thread that did not stop may still read a mapping: the program is
    // leaving, and the system takes the mappings and files back.
    g_initialized.store(false, std::memory_order_release);
    return;
  }
  // Every handle closes, members with the archives' mappings; the archive
  // records, which the members count on, go after them.
  FILEHANDLE_shutdown();
  while (auto* archive = static_cast<FileArchive*>(LIST_pop(&g_archives))) FILESYS_free(archive);
  g_initialized.store(false, std::memory_order_release);
  for (int i = 0; i < FILE_MAXDEVICES; ++i) g_devices[i].~FileDevice();
  LIST_destroy(&g_freeOps);
  LIST_destroy(&g_archives);
  if (g_ownBlock) FILESYS_free(g_block);
  g_block = nullptr;
  g_devices = nullptr;
  g_ops = nullptr;
  g_opCount = 0;
  g_ownBlock = false;
}

bool FILESYS_defaultconfig(FileConfig* record) {
  if (!record) return false;
  const size_t size = std::min<size_t>(record->size, sizeof(FileConfig));
  if (record->size > sizeof(FileConfig)) std::memset(record, 0, record->size);
  std::memcpy(static_cast<void*>(record), &g_config, size);
  return true;
}

bool FILESYS_setconfig(const FileConfig* record) {
  if (!record) return false;
  if (record->size < sizeof(FileConfig)) g_config = FileConfig{};
  std::memcpy(static_cast<void*>(&g_config), record, std::min<size_t>(record->size, sizeof(FileConfig)));
  g_config.size = sizeof(FileConfig);
  if (g_config.cacheFolder) {
    // Kept in our own buffer, ending in a separator.
    std::snprintf(g_cacheFolder, sizeof(g_cacheFolder) - 1, "%s", g_config.cacheFolder);
    const size_t n = std::strlen(g_cacheFolder);
    if (n == 0 || (g_cacheFolder[n - 1] != '/' && g_cacheFolder[n - 1] != '\\')) {
      g_cacheFolder[n] = '/';
      g_cacheFolder[n + 1] = 0;
    }
    g_config.cacheFolder = g_cacheFolder;
  }
  if (g_config.sourceRoot) {
    std::snprintf(g_sourceRoot, sizeof(g_sourceRoot), "%s", g_config.sourceRoot);
    g_config.sourceRoot = g_sourceRoot;
  }
  return true;
}

const FileConfig* FILESYS_config() { return &g_config; }

FileOp* FILE_allocateop(int type, int priority, void* user, int device) {
  if (!g_initialized.load(std::memory_order_acquire)) {
    fatalerror("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n");
    return nullptr;
  }
  if (device < 0 || device >= FILE_MAXDEVICES) return nullptr;
  auto* op = static_cast<FileOp*>(LIST_pop(&g_freeOps));
  if (!op) {
    fatalerror("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE.\n");
    return nullptr;
  }
  StartDevice(device);
  FileDevice& d = g_devices[device];
  op->link = nullptr;
  op->type = type;
  op->flags.store(0);
  op->result = FILEOP_PENDING;
  op->priority = ClampPriority(priority);
  op->error = 0;
  op->file = 0;
  op->user = user;
  op->callback = nullptr;
  op->param = 0;
  op->length = 0;
  op->buffer = nullptr;
  LIST_lock(&d.pending);
  op->handle = static_cast<int32_t>(static_cast<uint32_t>(device) | (d.serial << 5));
  d.serial = d.serial == 0xFFFFFF ? 1 : d.serial + 1;
  LIST_unlock(&d.pending);
  return op;
}

int32_t FILE_queueop(FileOp* op) {
  if (!op) return 0;
  if (!g_initialized.load(std::memory_order_acquire)) {
    fatalerror("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE.\n");
    return 0;
  }
  FileDevice& d = g_devices[op->handle & 31];
  const int32_t handle = op->handle;
  LIST_addsorted(&d.pending, op);
  // A thread that serves itself takes the operation at once; woken now, the
  // worker would only race it for the queue.
  if (!t_selfService) d.wake.Set();
  return handle;
}

FileSelfService::FileSelfService() : previous_(t_selfService) { t_selfService = true; }

FileSelfService::~FileSelfService() {
  t_selfService = previous_;
  if (!previous_) FILESYS_wakeworkers();
}

void FILESYS_wakeworkers() {
  if (!g_initialized.load(std::memory_order_acquire)) return;
  for (int i = 0; i < FILE_MAXDEVICES; ++i) {
    FileDevice& d = g_devices[i];
    if (d.running.load() && d.pending.count.load() > 0) d.wake.Set();
  }
}

int32_t FILE_queueopen(const char* path, uint32_t flags, int priority, void* user) {
  return QueuePath(FILEOP_OPEN, path, flags, priority, user);
}

int32_t FILE_queueclose(int32_t file, int priority, void* user) {
  return QueueFile(FILEOP_CLOSE, file, 0, 0, nullptr, priority, user);
}

int32_t FILE_queueread(int32_t file, uint32_t offset, void* buffer, uint32_t length, int priority,
                       void* user) {
  return QueueFile(FILEOP_READ, file, offset, length, buffer, priority, user);
}

int32_t FILE_queuereadv(int32_t file, FileReadList* list, int priority, void* user) {
  if (!list || list->count < 1 || list->count > static_cast<uint32_t>(FILE_MAXSEGMENTS)) return 0;
  for (uint32_t i = 0; i < list->count; ++i) list->segment[i].done = 0;
  list->started = 0;
  return QueueFile(FILEOP_READV, file, list->count, 0, list, priority, user);
}

int32_t FILE_queuewrite(int32_t file, uint32_t offset, const void* buffer, uint32_t length, int priority,
                        void* user) {
  return QueueFile(FILEOP_WRITE, file, offset, length, const_cast<void*>(buffer), priority, user);
}

int32_t FILE_queuesize(int32_t file, int priority, void* user) {
  return QueueFile(FILEOP_SIZE, file, 0, 0, nullptr, priority, user);
}

int32_t FILE_queuetruncate(int32_t file, uint32_t position, int priority, void* user) {
  return QueueFile(FILEOP_SETEND, file, 0, position, nullptr, priority, user);
}

int32_t FILE_queueexists(const char* path, int priority, void* user) {
  return QueuePath(FILEOP_EXISTS, path, 0, priority, user);
}

int32_t FILE_queuedelete(const char* path, int priority, void* user) {
  return QueuePath(FILEOP_DELETE, path, 0, priority, user);
}

int32_t FILE_queuenop(int device, int priority, void* user) {
  if (device < 0 || device >= FILE_MAXDEVICES) return 0;
  return FILE_queueop(FILE_allocateop(FILEOP_NOTHING, priority, user, device));
}

int32_t FILE_queueopenbigfile(const char* path, uint32_t recordFlags, int priority, void* user) {
  if (!path || std::strlen(path) >= sizeof(FileArchive::path)) return 0;
  auto* archive = static_cast<FileArchive*>(FILESYS_alloc("bigfile", sizeof(FileArchive), recordFlags));
  if (!archive) return 0;
  std::memset(static_cast<void*>(archive), 0, sizeof(FileArchive));
  std::strcpy(archive->path, path);
  archive->device = FILE_pathdevice(path);
  FileOp* op = FILE_allocateop(FILEOP_OPENARCHIVE, priority, user, archive->device);
  if (!op) {
    FILESYS_free(archive);
    return 0;
  }
  op->buffer = archive;
  return FILE_queueop(op);
}

int32_t FILE_queueclosebigfile(int32_t id, int priority, void* user) {
  if (!g_initialized.load()) return 0;
  LIST_lock(&g_archives);
  auto* archive = static_cast<FileArchive*>(LIST_find(&g_archives, MatchArchiveId, HandleKey(id)));
  if (archive && archive->closing) archive = nullptr;  // its release is queued already
  // Open members read straight from the mapping: the release waits for them
  // to close. Members open under this lock, so none slips in after the check.
  const bool held = archive && archive->members.load(std::memory_order_acquire) != 0;
  if (held) archive = nullptr;
  if (archive) archive->closing = 1;
  LIST_unlock(&g_archives);
  if (held) os::SetLastError(os::ERROR_SHARING_VIOLATION);
  if (!archive) return 0;
  FileOp* op = FILE_allocateop(FILEOP_CLOSEARCHIVE, priority, user, FILEHANDLE_device(archive->file));
  if (!op) {
    archive->closing = 0;
    return 0;
  }
  op->buffer = archive;
  return FILE_queueop(op);
}

void FILESYS_callbackop(int32_t handle, FileOpCallback callback) {
  if (!callback) {
    fatalerror("FILESYS_callbackop - can not specify a NULL callback.\n");
    return;
  }
  FileDevice* d = DeviceOf(handle);
  FileOp* op = nullptr;
  Where where = kNowhere;
  if (d) {
    LIST_lock(&d->pending);
    op = FindOp(*d, handle, &where);
    if (where == kCurrent || where == kPending) {
      op->callback = callback;
      op->flags.fetch_or(FILEOPF_CALLBACK);
    } else if (where == kCompleted) {
      op->flags.fetch_or(FILEOPF_CALLBACK | FILEOPF_CALLBACKRAN);
      callback(handle, SignedResult(op), op->user);
    }
    LIST_unlock(&d->pending);
  }
  if (!op) fatalerror("FILESYS_callbackop - UNKNOWN FILEOP.\n");
}

bool FILESYS_runhere(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d || !d->running.load()) return false;
  LIST_lock(&d->pending);
  Where where;
  FileOp* op = FindOp(*d, handle, &where);
  const bool here = where == kPending && TakeHere(*d, op);
  LIST_unlock(&d->pending);
  if (here) PerformHere(*d, op);
  return here;
}

int FILESYS_waitop(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d || !d->running.load()) return -3;
  const bool onMain = THREAD_iscurrent(nullptr);
  bool woke = false;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard<std::mutex> lock(d->doneMutex);
      seen = d->doneCount;
    }
    Where where;
    LIST_lock(&d->pending);
    FileOp* op = FindOp(*d, handle, &where);
    // An operation without a callback that the worker has not begun is
    // performed here: the wait then costs no hand-over between threads,
    // which on a busy machine is far longer than the operation. One with a
    // callback is left to the worker, whose callback may want a lock this
    // waiter holds; so is a whole read or write the main thread waits for,
    // which keeps running the sync tasks meanwhile (FILE_transfer reads its
    // chunks itself and runs them in between).
    const bool here = where == kPending && !(op->flags.load() & FILEOPF_CALLBACK) &&
                      !(onMain && IsTransfer(op->type)) && TakeHere(*d, op);
    LIST_unlock(&d->pending);
    if (here) {
      PerformHere(*d, op);
      continue;
    }
    if (where != kCurrent && where != kPending) return FILESYS_opstatus(handle);
    // Queued without a wake by a thread that serves itself: the worker
    // takes it now.
    if (t_selfService && where == kPending && !woke) {
      d->wake.Set();
      woke = true;
    }
    // Most operations finish within microseconds: watch for that before
    // paying for a sleep and a wake.
    if (SpinUntil([&] { return d->doneCount.load() != seen; }, false)) continue;
    if (onMain) {
      // Sync tasks at least once a millisecond, but back at once when an
      // operation finishes rather than after a whole sleep.
      SYNCTASK_run(0);
      std::unique_lock<std::mutex> lock(d->doneMutex);
      d->doneCond.wait_for(lock, std::chrono::milliseconds(1), [&] {
        return d->doneCount != seen || !d->running.load() || g_shutdown.load(std::memory_order_acquire);
      });
    } else {
      std::unique_lock<std::mutex> lock(d->doneMutex);
      d->doneCond.wait(lock, [&] {
        return d->doneCount != seen || !d->running.load() || g_shutdown.load(std::memory_order_acquire);
      });
      if (!d->running.load() || g_shutdown.load(std::memory_order_acquire)) return FILESYS_opstatus(handle);
    }
  }
}

int32_t FILESYS_completeop(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  FileOp* op =
      d ? static_cast<FileOp*>(LIST_removeif(&d->completed, MatchHandle, HandleKey(handle))) : nullptr;
  if (!op) {
    fatalerror("FILESYS_completeop - OPERATION NOT FOUND IN COMPLETED LIST.\n");
    return 0;
  }
  const bool cancelled = op->flags.load() & FILEOPF_CANCELLED;
  int32_t result = 0;
  switch (op->type) {
    case FILEOP_OPEN:
      result = op->file;
      if (cancelled && op->file) {
        FILEHANDLE_close(op->file);
        result = 0;
      }
      break;
    case FILEOP_CLOSE:
      result = FILEHANDLE_close(op->file);
      break;
    case FILEOP_READ:
    case FILEOP_WRITE:
    case FILEOP_READV:
      result = static_cast<int32_t>(op->length);
      break;
    case FILEOP_SIZE:
    case FILEOP_EXISTS:
      result = static_cast<int32_t>(op->param);
      break;
    case FILEOP_SETEND:
    case FILEOP_DELETE:
      result = op->result == FILEOP_DONE;
      break;
    case FILEOP_OPENARCHIVE: {
      auto* archive = static_cast<FileArchive*>(op->buffer);
      if (op->result == FILEOP_DONE && !cancelled) {
        {
          std::lock_guard<std::mutex> lock(g_idMutex);
          archive->id = g_nextArchiveId--;
          if (g_nextArchiveId == 0) g_nextArchiveId = -1;
        }
        LIST_append(&g_archives, archive);
        result = archive->id;
      } else {
        if (archive->file) FILEHANDLE_close(archive->file);
        FILESYS_free(archive);
      }
      break;
    }
    case FILEOP_CLOSEARCHIVE: {
      auto* archive = static_cast<FileArchive*>(op->buffer);
      if (archive) {
        FILEHANDLE_close(archive->file);
        FILESYS_free(archive);
        result = 1;
      }
      break;
    }
    default:
      break;
  }
  if (op->flags.load() & FILEOPF_OWNSBUFFER) FILESYS_free(op->buffer);
  op->buffer = nullptr;
  op->handle = 0;
  LIST_append(&g_freeOps, op);
  return result;
}

int FILESYS_opstatus(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d || !d->running.load()) return FILEOP_STATUS_UNKNOWN;
  Where where;
  LIST_lock(&d->pending);
  FileOp* op = FindOp(*d, handle, &where);
  int status = FILEOP_STATUS_UNKNOWN;
  if (where == kCurrent || where == kPending)
    status = 0;
  else if (where == kCompleted)
    status = (op->flags.load() & FILEOPF_CANCELLED) ? FILEOP_STATUS_CANCELLED : op->result;
  LIST_unlock(&d->pending);
  return status;
}

uint32_t FILESYS_operror(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d) return 0;
  Where where;
  LIST_lock(&d->pending);
  FileOp* op = FindOp(*d, handle, &where);
  // A current operation's error is still being written by the worker.
  const uint32_t error = (op && where != kCurrent) ? op->error : 0;
  LIST_unlock(&d->pending);
  return error;
}

void* FILESYS_opuserdata(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d) return nullptr;
  Where where;
  LIST_lock(&d->pending);
  FileOp* op = FindOp(*d, handle, &where);
  void* user = op ? op->user : nullptr;
  LIST_unlock(&d->pending);
  return user;
}

int FILESYS_opdevice(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d) return 0;
  Where where;
  LIST_lock(&d->pending);
  FindOp(*d, handle, &where);
  LIST_unlock(&d->pending);
  return where == kNowhere ? 0 : (handle & 31);
}

void FILESYS_cancelop(int32_t handle) {
  FileDevice* d = DeviceOf(handle);
  if (!d) return;
  LIST_lock(&d->pending);
  Where where;
  FileOp* op = FindOp(*d, handle, &where);
  if (where == kCurrent || where == kPending) {
    const int type = op->type;
    if (type != FILEOP_CLOSE && type != FILEOP_SETEND && type != FILEOP_DELETE &&
        type != FILEOP_CLOSEARCHIVE) {
      const bool transfer = type == FILEOP_READ || type == FILEOP_WRITE || type == FILEOP_READV;
      if (where == kCurrent && transfer) {
        FILEHANDLE_stopread(op->file);
        if (type == FILEOP_READV) static_cast<FileReadList*>(op->buffer)->limit.store(0);
      }
      op->flags.fetch_or(FILEOPF_CANCELLED);
      if (where == kPending) {
        if (transfer) op->length = 0;  // nothing was transferred
        LIST_remove(&d->pending, op);
        LIST_push(&d->completed, op);
        if (op->flags.load() & FILEOPF_CALLBACK) {
          op->flags.fetch_or(FILEOPF_CALLBACKRAN);
          op->callback(handle, -1, op->user);
        }
      }
    }
  }
  LIST_unlock(&d->pending);
  d->wake.Set();
  // A pending operation just finished: its waiters must look again.
  if (where == kPending) SignalDone(*d);
}

int32_t FILESYS_setoppriority(int32_t handle, int priority) {
  FileDevice* d = DeviceOf(handle);
  if (!d) return 0;
  LIST_lock(&d->pending);
  Where where;
  FileOp* op = FindOp(*d, handle, &where);
  if (where == kPending) {
    LIST_remove(&d->pending, op);
    op->priority = ClampPriority(priority);
    LIST_addsorted(&d->pending, op);
  }
  LIST_unlock(&d->pending);
  if (where != kPending) return 0;
  d->wake.Set();
  return handle;
}

intptr_t FILESYS_atomic(FileAtomicFn fn, int device, int priority, void* arg) {
  if (!g_initialized.load(std::memory_order_acquire)) {
    fatalerror("FILESYS_atomic - FILE SYSTEM NOT INITIALIZED, CALL FILESYS_init().\n");
    return 0;
  }
  if (device < 0 || device >= FILE_MAXDEVICES) {
    fatalerror("FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (%d).\n", device);
    return 0;
  }
  StartDevice(device);
  FileDevice& d = g_devices[device];
  const uint32_t p = ClampPriority(priority);
  MUTEX_lock(&d.lock);
  const uint32_t saved = d.threshold.load();
  if (saved < p) {
    fatalerror("FILESYS_atomic - CALLED AT PRIORITY (%d) LOWER THAN CURRENT DEVICE PRIORITY (%d).\n",
               static_cast<int>(p), static_cast<int>(saved));
    MUTEX_unlock(&d.lock);
    return 0;
  }
  d.threshold.store(p);
  const intptr_t result = fn(static_cast<int>(p), arg);
  d.threshold.store(saved);
  d.wake.Set();
  MUTEX_unlock(&d.lock);
  return result;
}

const uint8_t* FILESYS_bigfilebase(int32_t id) {
  if (!g_initialized.load()) return nullptr;
  LIST_lock(&g_archives);
  auto* archive = static_cast<FileArchive*>(LIST_find(&g_archives, MatchArchiveId, HandleKey(id)));
  const uint8_t* base = archive ? archive->base : nullptr;
  LIST_unlock(&g_archives);
  return base;
}

LockedList* FILESYS_archives() { return &g_archives; }

void FILESYS_settrace(FileTraceFn trace) { g_trace.store(trace); }
