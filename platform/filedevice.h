// File devices and the operation queue.
//
// All file input and output passes through one queue per device: device 0
// serves archive members and paths without a drive, devices 1 to 26 the
// drive letters (filepath.h). Each device has its own worker thread (above
// normal priority), started by the first operation queued on it, which takes
// operations from its pending list in order of priority << 24 | serial (a
// smaller priority number first, equal priorities in queuing order) and
// performs them against the handle table. Callers either wait for an
// operation (FILESYS_waitop) or install a completion callback that the worker
// runs. A priority threshold per device lets FILESYS_atomic hold back less
// urgent work while it runs.
//
// Every queued operation must be completed exactly once with
// FILESYS_completeop, by its waiter or by its callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/lock.h"

constexpr int FILE_MAXDEVICES = 32;
constexpr int FILESYS_DEFAULTOPS = 64;
constexpr int FILESYS_DEFAULTHANDLES = 64;

// Operation types.
enum FileOpType : int32_t {
  FILEOP_OPEN = 0,
  FILEOP_CLOSE = 1,
  FILEOP_READ = 2,
  FILEOP_WRITE = 3,
  FILEOP_SIZE = 4,
  FILEOP_SETEND = 5,
  FILEOP_EXISTS = 6,
  FILEOP_DELETE = 7,
  FILEOP_NOTHING = 8,
  FILEOP_OPENARCHIVE = 9,
  FILEOP_CLOSEARCHIVE = 10,
  FILEOP_READV = 11,
};

// Result bytes; statuses of FILESYS_opstatus add the last two.
constexpr uint8_t FILEOP_PENDING = 0;
constexpr uint8_t FILEOP_DONE = 1;
constexpr uint8_t FILEOP_ERROR = 254;
constexpr int FILEOP_STATUS_CANCELLED = 255;
constexpr int FILEOP_STATUS_UNKNOWN = 253;

// Operation flags.
constexpr uint32_t FILEOPF_OWNSBUFFER = 0x1;  // the block at buffer is freed at completion
constexpr uint32_t FILEOPF_CANCELLED = 0x2;
constexpr uint32_t FILEOPF_CALLBACK = 0x4;     // a callback was installed
constexpr uint32_t FILEOPF_CALLBACKRAN = 0x8;  // the callback has run

// Completion callback: (operation handle, -1 when cancelled else the signed
// result byte: 1 done, -2 error, user data).
using FileOpCallback = void (*)(int32_t op, int result, void* user);

// An operation record from the pool (native layout; see FILESYS_memsize).
struct FileOp {
  FileOp* link;
  int32_t handle;  // device in bits 0-4, serial in bits 5-28; 0 while free
  int32_t type;
  std::atomic<uint32_t> flags;
  uint8_t result;
  uint8_t priority;
  uint32_t error;  // last-error code recorded on failure
  int32_t file;    // handle worked on, or the handle an open produced
  void* user;
  FileOpCallback callback;
  uint32_t param;   // open flags, file offset, size or exists result by type
  uint32_t length;  // byte count, position or bytes transferred
  void* buffer;     // data buffer, owned path copy or FileArchive record
};

// An open (or opening) archive: its file handle and mapped image.
struct FileArchive {
  FileArchive* link;
  int32_t id;      // negative: the first archive opened is -1, the next -2, ...
  int32_t device;  // device of the archive's path
  int32_t file;    // handle of the mapped archive file
  const uint8_t* base;
  uint32_t length;   // bytes mapped at base
  uint32_t closing;  // a release is queued: the archive is no longer found by id
  std::atomic<uint32_t> members;  // member handles open on the mapping
  char path[260];    // as the caller wrote it
};

// The reads of one FILEOP_READV: up to FILE_MAXSEGMENTS stretches of one
// file, each into its own buffer, read in order by one queued operation (a
// loader's run of archive members costs one trip through the queue instead
// of one each). The worker reads segment i only while i < limit, so a caller
// that lowers the limit stops the rest after the segment under way; done
// holds each segment's bytes read (0 for one not read). The record belongs
// to the caller and must stay until the operation is completed.
constexpr int FILE_MAXSEGMENTS = 48;
struct FileSegment {
  uint32_t offset;
  uint32_t length;
  void* buffer;
  uint32_t done;
};
struct FileReadList {
  uint32_t count;
  std::atomic<uint32_t> limit;
  uint32_t started;  // segments the worker began (set by the worker)
  FileSegment segment[FILE_MAXSEGMENTS];
};

using FileAllocHook = void* (*)(const char* tag, size_t size, uint32_t flags);
using FileFreeHook = bool (*)(void* block);

// Configuration record; size is the record's own size in bytes.
struct FileConfig {
  uint32_t size;
  FileAllocHook alloc;
  FileFreeHook free;
  const char* cacheFolder;  // ends in a separator
  uint64_t maxCacheSize;
  const char* sourceRoot;
  uint32_t unused;
  uint64_t minFreeSpace;
};

// Allocation hooks for every block of the file system; null hooks stand for
// MEM_allocsystemfile and MEM_free.
void FILESYS_setallochooks(FileAllocHook alloc, FileFreeHook free);
void* FILESYS_alloc(const char* tag, size_t size, uint32_t flags);
// A block for a whole file read from its start: as FILESYS_alloc, but with
// the default allocation a block of FILESYS_PAGEDFILE bytes or more starts
// on a page, where the system copies cached file bytes fastest.
constexpr size_t FILESYS_PAGEDFILE = 64u << 10;
void* FILESYS_allocfile(const char* tag, size_t size, uint32_t flags);
void FILESYS_free(void* block);

size_t FILESYS_memsize(int handles, int ignored, int ops);
// Allocates the state block ("File System", flags 256) and initialises;
// false when the block cannot be had. 0 counts mean 64.
bool FILESYS_init(int handles, int ignored, int ops);
bool FILESYS_initwith(int handles, int ignored, int ops, void* block);
bool FILESYS_isinitialized();
// Exit handler: releases the archives, stops the devices, closes every
// handle and frees the state. Operations still queued are abandoned.
void FILESYS_shutdown();

bool FILESYS_defaultconfig(FileConfig* record);
bool FILESYS_setconfig(const FileConfig* record);
const FileConfig* FILESYS_config();

// Queue machinery.
FileOp* FILE_allocateop(int type, int priority, void* user, int device);
int32_t FILE_queueop(FileOp* op);

// Queue functions: the operation handle, 0 when nothing was queued.
int32_t FILE_queueopen(const char* path, uint32_t flags, int priority, void* user);
int32_t FILE_queueclose(int32_t file, int priority, void* user);
int32_t FILE_queueread(int32_t file, uint32_t offset, void* buffer, uint32_t length, int priority,
                       void* user);
// The segments of list (count 1 to FILE_MAXSEGMENTS, else nothing is
// queued); the operation's result is the sum of the bytes read. Each
// segment passes the trace hook as a read of its own; a failed read ends
// the operation with an error and the later segments unread.
int32_t FILE_queuereadv(int32_t file, FileReadList* list, int priority, void* user);
int32_t FILE_queuewrite(int32_t file, uint32_t offset, const void* buffer, uint32_t length, int priority,
                        void* user);
int32_t FILE_queuesize(int32_t file, int priority, void* user);
int32_t FILE_queuetruncate(int32_t file, uint32_t position, int priority, void* user);
int32_t FILE_queueexists(const char* path, int priority, void* user);
int32_t FILE_queuedelete(const char* path, int priority, void* user);
int32_t FILE_queuenop(int device, int priority, void* user);
int32_t FILE_queueopenbigfile(const char* path, uint32_t recordFlags, int priority, void* user);
// Refused (0, last error ERROR_SHARING_VIOLATION) while member handles of
// the archive are open: they read straight from its mapping.
int32_t FILE_queueclosebigfile(int32_t archive, int priority, void* user);

void FILESYS_callbackop(int32_t op, FileOpCallback callback);
// Waits until the operation is neither current nor pending and returns its
// status; -3 for handle 0 or a device that is not running. The main thread
// keeps running the sync tasks between 1 ms sleeps while it waits. An
// operation without a callback that is next in its device's order while the
// worker is between operations is performed by the waiter itself (on the
// main thread only when it is no read or write).
int FILESYS_waitop(int32_t op);
// Performs the pending operation on the calling thread, callback included,
// when it is the next its device's worker would take and the worker is
// between operations (order, priority threshold and one-at-a-time are kept);
// true when it was performed. For a waiter with nothing else to do: it then
// pays no hand-over between threads. The caller must hold no lock that the
// operation's callback takes.
bool FILESYS_runhere(int32_t op);
// While one lives, the operations this thread queues do not wake their
// device's worker: the thread means to perform them itself (its waits and
// FILESYS_runhere), and a worker woken for them would only race it for the
// queue. A wait that cannot take its operation wakes the worker; so does
// the end of the outermost scope for whatever is left queued.
class FileSelfService {
 public:
  FileSelfService();
  ~FileSelfService();
  FileSelfService(const FileSelfService&) = delete;
  FileSelfService& operator=(const FileSelfService&) = delete;

 private:
  bool previous_;
};
// Wakes every running device's worker that has operations queued.
void FILESYS_wakeworkers();
int32_t FILESYS_completeop(int32_t op);
int FILESYS_opstatus(int32_t op);
uint32_t FILESYS_operror(int32_t op);
void* FILESYS_opuserdata(int32_t op);
int FILESYS_opdevice(int32_t op);
void FILESYS_cancelop(int32_t op);
int32_t FILESYS_setoppriority(int32_t op, int priority);

// Runs fn(priority, arg) holding the device lock, with the device's threshold
// lowered to priority so that only operations at least as urgent run.
using FileAtomicFn = intptr_t (*)(int priority, void* arg);
intptr_t FILESYS_atomic(FileAtomicFn fn, int device, int priority, void* arg);

// The mapped base of an open archive, null when unknown.
const uint8_t* FILESYS_bigfilebase(int32_t archive);
// The open-archive list (FileArchive records in the order their opens
// completed). Walk it under LIST_lock.
LockedList* FILESYS_archives();

// Test hook: called by the worker before it performs each operation that is
// not cancelled, with the operation's device, type, offset or flags (param)
// and length.
using FileTraceFn = void (*)(int device, int type, uint32_t param, uint32_t length);
void FILESYS_settrace(FileTraceFn trace);
