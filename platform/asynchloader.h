// The asynchronous loader: the singleton through which the game loads its
// data files by data path, from the archive that the index names or from a
// loose file.
//
// Callers queue loads with a priority and a completion callback, then call
// Service from the main loop (or Flush the whole batch). Reads run on the
// file devices in an order that keeps each archive read front to back: by
// priority (smaller first), then archive members before loose files, then
// archive index, then member index (the order of the archive's header
// table), then arrival. A run of up to FILE_MAXSEGMENTS queued members of
// one archive at one priority is read by one operation, member after
// member; a request queued meanwhile that sorts before the run's last member
// stops the run after the member being read, and the rest go back to the
// queue, so the order is the same as one member at a time. During a Flush
// each read starts once the callbacks queued before it have run, so a run
// is not cut short by their outstanding completions. Completion callbacks
// always run on the main thread, from Service. Loaded files are shared and
// reference-counted by path.
//
// Packed members get a block 16 bytes larger than their unpacked size; their
// packed bytes are read into the end of the block and unpacked in place to
// its start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os/sync.h"

#include "platform/fat.h"
#include "platform/filedevice.h"
#include "platform/fixedpool.h"
#include "platform/lock.h"

// Allocates through the game allocator's aligned allocation with the tag
// prefix + "::" + name (the name alone for an empty or null prefix).
void* MEM_allocprefixed(const char* prefix, const char* name, size_t size, uint32_t flags, size_t alignment,
                        size_t offset);

// Completion callback: (data, bytes, request number, user data). Runs on the
// main thread.
using LoaderCallback = void (*)(void* data, uint32_t bytes, int32_t request, uintptr_t user);
// Called after every completion callback and at the end of each service
// pass.
using LoaderIdleFn = void (*)();

// The loader's queue of main-thread calls: at most 50 records.
class AsynchCallback {
 public:
  static constexpr int kCapacity = 50;
  struct Record {
    void (*function)(void* data);
    void* data;
    int32_t value;
  };

  void Init();
  void Destroy();
  // False when 50 records are queued.
  bool Add(const Record& record);
  // False when empty; otherwise pops the head, calls function(data) with the
  // running flag set, and returns the record through out.
  bool RunOne(Record* out = nullptr);
  // RunOne until empty; after each call the check (when given) and the idle
  // callback; the idle callback once more at the end.
  void RunAll(LoaderIdleFn idle, void (*check)(void* user) = nullptr, void* user = nullptr);
  bool IsRunning();
  bool HasPending();
  // The head's value, -1 when empty.
  int32_t HeadValue();
  // Returns once a record is queued or ms milliseconds have passed (early
  // now and then): a waiter wakes when there is work rather than polling.
  void WaitForWork(uint32_t ms);

 private:
  os::Event queued_{false, false};  // set by Add
  LockObject lock_;
  Record records_[kCapacity];
  int head_ = 0;
  int count_ = 0;
  std::atomic<int> pendingcount_{0};  // count_, for watching without the lock
  std::atomic<bool> running_{false};
};

class AsynchLoader {
 public:
  static constexpr int kPathMax = 520;
  static constexpr int kPrefixMax = 12;
  static constexpr int kMaxOutstanding = 49;
  static constexpr int kStandardPriority = 10;  // LoadFileNow

  // A file shared by every request of its path.
  struct FileStatus {
    FileStatus* link;  // pool link while free
    char path[kPathMax];
    char prefix[kPrefixMax];
    System::HashKey key;
    int32_t priority;
    int32_t references;
    int64_t size;  // bytes to allocate; -1 until read from the header table
    uint32_t bytes;
    uint8_t* data;
    uint8_t* readpos;
    uint32_t callerbuffer;  // 1: the data belong to the caller (load-at)
    uint32_t flags;
    uint8_t loaded;
    uint8_t unpack;
    uint8_t sized;
    uint8_t inuse;
    const System::FatEntry* entry;
  };

  // A queued load.
  struct Request {
    Request* next;  // request list, or the pool's free list
    int32_t number;
    int32_t priority;
    LoaderCallback callback;
    uintptr_t user;
    FileStatus* status;
    const System::FatEntry* entry;
    uint8_t* destination;  // the caller's buffer (load-at), else null
    uint32_t room;         // bytes the caller's buffer holds
    uint8_t queued;        // its completion record is queued
    Request* group;        // the next request read by the same operation
  };

  // Creates the singleton once; later calls return it unchanged. The tracker
  // is not used by this program.
  static AsynchLoader* CreateInstance(void* tracker, int statuscount);
  static AsynchLoader* Instance();
  // Test hook: destroys the singleton, its index, pools and data blocks.
  static void DestroyInstance();

  // Mounts the index (null means "bfat.fat") and creates the status pool of
  // statuscount records (state 1). A missing or malformed index leaves an
  // index without entries: every data file is then a loose file. True when
  // an index with entries was mounted.
  bool InitFat(const char* path, int statuscount);
  // The request pool of n requests (state 2); FreeRequests gives it back
  // (state 1).
  bool InitRequests(int n);
  void FreeRequests();

  // 2: a loose file that exists wins over the index; other values: the index
  // first.
  int Mode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  // 0 created, 1 index mounted or requests freed, 2 requests ready and idle,
  // 3 a batch running.
  int State() const { return state_; }

  // Queues a load; the request number, or 0 when the request cannot be
  // taken (no request pool, a full status or request pool, or a path too
  // long). raw: archive members are read as stored, with their size from
  // the header table (nothing is unpacked).
  int32_t LoadFile(const char* prefix, const char* path, int priority, uint32_t flags,
                   LoaderCallback callback, uintptr_t user, bool raw);
  int32_t LoadFileTagged(const char* path, int priority, uint32_t flags, LoaderCallback callback,
                         uintptr_t user, bool raw) {
    return LoadFile("FILE", path, priority, flags, callback, user, raw);
  }
  // Loads into the caller's buffer of `room` bytes. A file larger than the
  // buffer is cut to it; a packed member whose in-place room (size + 16)
  // does not fit completes with 0 bytes.
  int32_t LoadFileAt(const char* path, void* buffer, uint32_t room, int priority, LoaderCallback callback,
                     uintptr_t user);

  // One service pass: starts reads, runs the completion callbacks, and ends
  // the batch when nothing is left. Main thread only.
  void Service();
  void ServiceNow() { Service(); }
  void BeginBatch();
  // Runs the whole batch. Unless keepOnDisk is set, the index's first
  // archive is held in memory meanwhile and its members taken from there.
  void Flush(LoaderIdleFn idle, bool keepOnDisk);

  // Loads one file at once; only when the state is 1 and nothing is queued,
  // else null (so never during a batch).
  void* LoadFileNow(const char* prefix, const char* path, uint32_t flags);
  void* LoadFileNowDefaultTag(const char* path, uint32_t flags) { return LoadFileNow("FILE", path, flags); }

  // The data of a loaded file, else null.
  void* GetLoaded(const char* path);
  // Lowers the references of the file whose data block this is; frees it at
  // 0. Returns the remaining references; 0 for null; the status count when
  // no file has that block.
  int ReleaseFile(const void* data);
  int ReleaseByName(const char* path);

  // True when the path (lower-cased, at most 259 characters) is in the index
  // or exists as a loose file.
  bool FileExists(const char* path);
  // In mode 2 an existing loose file's size; otherwise the index entry's size
  // (16 more for packed members); otherwise the loose file's size; otherwise
  // 0.
  uint32_t FileSize(const char* path);

  const System::FAT& Fat() const { return fat_; }
  // "data/" and the entry's archive name into out; false for an entry whose
  // archive is unknown or a path that does not fit.
  bool ArchiveOf(const System::FatEntry* entry, char* out, size_t cap) const;

  // Statuses in use (for tests and diagnostics).
  int StatusesInUse();
  // The references of a path's status, 0 when it has none.
  int References(const char* path);

 private:
  struct Completion {
    Completion* link;
    LoaderCallback callback;
    void* data;
    int32_t number;
    uintptr_t user;
    FileStatus* status;
    Request* request;
    uint32_t room;  // the caller's buffer, for load-at requests
    uint8_t postprocess;
  };

  AsynchLoader() = default;
  ~AsynchLoader();

  void Lock() { MUTEX_lock(&lock_); }
  void Unlock() { MUTEX_unlock(&lock_); }

  bool MakeStatusPool(int statuscount);
  int32_t Queue(const char* prefix, const char* path, int priority, uint32_t flags, LoaderCallback callback,
                uintptr_t user, bool raw, uint8_t* destination, uint32_t room);
  FileStatus* FindStatus(const char* lower);
  FileStatus* FindStatus(System::HashKey key);
  uint32_t DataBucket(const void* data) const;
  void SetData(FileStatus* status, uint8_t* data);
  void FreeStatus(FileStatus* status);
  int Release(FileStatus* status, bool all);
  static bool Before(const Request* a, const Request* b);
  void Insert(Request* request);
  void StartNext();
  void StartRequest(Request* request);
  void ReadFromMemory(FileStatus* status);
  bool Groupable(const Request* head, const Request* request) const;
  bool PrepareMember(Request* request, uint32_t* readsize);
  int32_t ReadGroup(Request* head, uint32_t readsize);
  void Requeue(Request* request);
  void FinishGroup(Request* head, int32_t id);
  void QueueCompletion(Request* request, uint8_t postprocess);
  void PostProcess(FileStatus* status);
  void CopyToWaiting(FileStatus* status);
  void StartWhilePossible(bool fromCompletion);
  bool ReadInFlight() const { return current_ && (readstate_ == 1 || readstate_ == 2); }

  void EndBatch();
  void CheckSyncTasks();

  static void OnMemberRead(int32_t id);
  static void OnCompletion(void* record);
  static void SyncCheck(void* user);

  int mode_ = 0;
  int statuscount_ = 0;
  System::FAT fat_;
  void* raw_ = nullptr;  // the loaded index, kept for the program's life

  System::Hash statushash_;
  FileStatus* statuses_ = nullptr;
  uint8_t** statusdata_ = nullptr;  // each status's data pointer, for ReleaseFile
  int32_t* datanext_ = nullptr;     // per status: the next status in its data pointer's chain
  int32_t* databucket_ = nullptr;   // per bucket: the chain's first status, -1 for none
  uint32_t databucketmask_ = 0;
  FixedPool statuspool_;
  Request* requests_ = nullptr;
  FixedPool requestpool_;
  Request* list_ = nullptr;  // queued requests in start order

  int32_t openarchive_ = -1;  // index of the archive whose header is open
  bool archiveopen_ = false;
  int32_t currentpriority_ = 0;
  int state_ = 0;
  int32_t readid_ = 0;
  Request* current_ = nullptr;
  uint8_t* memarchive_ = nullptr;  // the first archive, held during a flush
  uint32_t memarchivesize_ = 0;
  FileConfig savedconfig_{};
  bool configsaved_ = false;
  LoaderIdleFn idle_ = nullptr;
  AsynchCallback callbacks_;
  int outstanding_ = 0;
  Completion completions_[AsynchCallback::kCapacity];
  FixedPool completionpool_;
  LockObject lock_;
  int readstate_ = 0;  // 0 idle, 1 starting a read, 2 reading, 3 finished while starting
  bool flushing_ = false;  // a Flush is running (on the main thread)
  int32_t lastsync_ = 0;
};
