/*
 * Reads archive members through a row table loaded from a header file, one request at a time.
 * BigHeader_open loads the table and opens the archive; a read call then fills the single shared
 * Reader under its lock, queues a file operation and returns an id. An archived member or a member
 * list takes one operation, while a loose file goes through open, read and close, each completion
 * queueing the next. Finish ends a request by clearing queued and running the callback, and
 * BigHeader_release waits for queued to clear before it hands back the results.
 */
#include "platform/bigheader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/fat.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/filehandle.h"
#include "platform/memory.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

bool BigHeader_pathof(const char* archive, char* out, size_t cap) {
  if (!archive || !out || cap == 0) return false;
  out[0] = 0;
  const size_t n = std::strlen(archive);
  // The stem takes n - 4 bytes and ".bh" with its terminator 4 more: "data/x.big" has 10
  // characters and needs a cap of at least 10.
  if (n < 4 || n - 4 + 4 > cap) return false;
  for (size_t i = 0; i < n - 4; ++i) out[i] = archive[i] == '/' ? '\\' : archive[i];
  std::memcpy(out + n - 4, ".bh", 4);
  return true;
}

bool BigHeader_parse(const void* block, size_t size, uint32_t* count, const uint8_t** table) {
  *count = 0;
  *table = nullptr;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  if (!p || size < BIGHEADER_TABLE) return false;
  const uint32_t n = Be32(p + 8);
  // Dividing the room left avoids a multiplication that a huge count could overflow. A 40-byte
  // block has room for (40 - 16) / 8 = 3 rows, so a count of 4 is refused; the size test above
  // keeps the subtraction from going below zero.
  if (n > (size - BIGHEADER_TABLE) / BIGHEADER_ENTRYSIZE) return false;
  *count = n;
  *table = p + BIGHEADER_TABLE;
  return true;
}

bool BigHeader_row(const uint8_t* table, uint32_t count, uint32_t index, uint32_t* offset, uint32_t* size) {
  *offset = 0;
  *size = 0;
  if (!table || index >= count) return false;
  *offset = Be32(table + index * BIGHEADER_ENTRYSIZE);
  *size = Be32(table + index * BIGHEADER_ENTRYSIZE + 4);
  return true;
}

// ---------------------------------------------------------------------------
// Member reader

namespace {

constexpr int kPriority = 100;
constexpr int kReadPriority = 99;
constexpr uint32_t kOpenFlags = FILEOPEN_READONLY | FILEOPEN_NOARCHIVE;

struct Reader {
  std::mutex lock;           // guards the request fields below
  uint8_t* block = nullptr;  // the header file
  const uint8_t* table = nullptr;
  uint32_t count = 0;
  int32_t archive = 0;  // handle of the open archive
  uint32_t archivesize = 0;

  int32_t id = 0;
  bool request = false;  // a request was made and not released
  int32_t queued = 0;    // the operation in flight, 0 when none
  void* destination = nullptr;
  uint32_t size = 0;
  uint32_t bytes = 0;
  int32_t loose = 0;  // handle of the loose file being read
  BigHeaderCallback callback = nullptr;
  bool list = false;     // the request reads members (the segments below)
  FileReadList members;  // read by the device thread while queued
};

Reader& R() {
  static Reader r;
  return r;
}

// Ends the request: nothing queued; the callback (outside the lock).
void Finish(int32_t id) {
  Reader& r = R();
  BigHeaderCallback cb;
  {
    std::lock_guard<std::mutex> g(r.lock);
    // Clearing queued and taking the callback under one hold of the lock pairs with
    // BigHeader_setcallback: a callback stored before this point is run here, one stored after it
    // is run there, so it is neither lost nor run twice.
    r.queued = 0;
    cb = r.callback;
  }
  // The callback may release the request or start another, and both take the same non-recursive
  // mutex, so it must not be held here.
  if (cb) cb(id);
}

int32_t CurrentId() {
  std::lock_guard<std::mutex> g(R().lock);
  return R().id;
}

void OnMemberRead(int32_t op, int, void*) {
  const int32_t got = FILESYS_completeop(op);
  {
    std::lock_guard<std::mutex> g(R().lock);
    // A negative result is recorded as 0 bytes, so a failed read and an empty one look alike to
    // the releaser.
    R().bytes = got > 0 ? static_cast<uint32_t>(got) : 0;
  }
  Finish(CurrentId());
}

void OnLooseClose(int32_t op, int, void*) {
  FILESYS_completeop(op);
  Finish(CurrentId());
}

// Closes the loose file after its read; on a failed queue, at once.
void CloseLoose(int32_t handle) {
  const int32_t op = FILE_queueclose(handle, kReadPriority, nullptr);
  // With no close queued no completion will come, so the request has to be ended here; otherwise
  // queued would keep its old value and waiters would never return.
  if (!op) {
    FILEHANDLE_close(handle);
    Finish(CurrentId());
    return;
  }
  {
    std::lock_guard<std::mutex> g(R().lock);
    R().queued = op;
  }
  FILESYS_callbackop(op, OnLooseClose);
}

void OnLooseRead(int32_t op, int, void*) {
  const int32_t got = FILESYS_completeop(op);
  int32_t handle;
  {
    std::lock_guard<std::mutex> g(R().lock);
    // The count is stored before the close is queued, because the close completion ends the
    // request without touching bytes. A failed read takes the same path, so the handle is closed
    // either way.
    R().bytes = got > 0 ? static_cast<uint32_t>(got) : 0;
    handle = R().loose;
  }
  CloseLoose(handle);
}

void OnLooseOpen(int32_t op, int, void*) {
  const int32_t handle = FILESYS_completeop(op);
  if (!handle) {
    Finish(CurrentId());
    return;
  }
  Reader& r = R();
  void* dst;
  uint32_t size;
  {
    std::lock_guard<std::mutex> g(r.lock);
    r.loose = handle;
    dst = r.destination;
    size = r.size;
  }
  const int32_t read = FILE_queueread(handle, 0, dst, size, kReadPriority, nullptr);
  if (!read) {
    CloseLoose(handle);
    return;
  }
  {
    // queued is stored before the callback is attached. The other way round, the completion could
    // clear queued first and this store would then mark a finished operation as in flight. Until
    // this store queued still holds the open operation, so a waiter sees no gap between the steps.
    std::lock_guard<std::mutex> g(r.lock);
    r.queued = read;
  }
  FILESYS_callbackop(read, OnLooseRead);
}

}  // namespace

void BigHeader_initlock() {}
void BigHeader_freelock() {}

bool BigHeader_open(const char* archive) {
  BigHeader_close();
  Reader& r = R();
  char path[BIGFILE_HEADERPATHMAX];
  int32_t file = 0;
  if (!BigHeader_pathof(archive, path, sizeof(path)) || !FILE_open(path, kOpenFlags, kPriority, &file))
    return false;
  const uint32_t size = FILE_getsize(file, kPriority);
  uint8_t* block =
      size ? static_cast<uint8_t*>(MEM_allocaligned("System::BigHeader", size, 16, 0, 0)) : nullptr;
  const uint32_t got = block ? FILE_read(file, 0, block, size, kPriority) : 0;
  FILE_close(file, kPriority);
  uint32_t count = 0;
  const uint8_t* table = nullptr;
  int32_t handle = 0;
  // The archive is opened last, so a failure anywhere in this chain leaves only the block to give
  // back. A short read is refused as well, since part of the table would then be unread memory.
  if (!block || got != size || !BigHeader_parse(block, size, &count, &table) ||
      !FILE_open(archive, kOpenFlags, kPriority, &handle)) {
    MEM_free(block);
    return false;
  }
  // Sized before the lock: a completion may take it under the device's lock.
  const uint32_t archivesize = FILE_getsize(handle, kPriority);
  std::lock_guard<std::mutex> g(r.lock);
  r.block = block;
  r.table = table;
  r.count = count;
  r.archive = handle;
  r.archivesize = archivesize;
  return true;
}

void BigHeader_close() {
  Reader& r = R();
  uint8_t* block;
  int32_t handle;
  {
    // The fields are emptied under the lock before the block is freed, so a thread that reads a
    // row under the lock finds either the whole table or none. The free and the file close follow
    // outside the lock.
    std::lock_guard<std::mutex> g(r.lock);
    block = r.block;
    handle = r.archive;
    r.block = nullptr;
    r.table = nullptr;
    r.count = 0;
    r.archive = 0;
    r.archivesize = 0;
  }
  MEM_free(block);
  if (handle) FILE_close(handle, kPriority);
}

uint32_t BigHeader_count() {
  std::lock_guard<std::mutex> g(R().lock);
  return R().count;
}

int32_t BigHeader_readmember(const char* loosepath, const System::FatEntry* entry, void* destination,
                             uint32_t size) {
  Reader& r = R();
  int32_t id;
  uint32_t offset = 0, length = 0;
  int32_t archive = 0;
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (r.queued) return 0;  // one read in flight
    // Ids start at 1, since a return of 0 means that nothing was queued.
    r.id = r.id + 1 < 1 ? 1 : r.id + 1;
    id = r.id;
    r.request = true;
    r.bytes = 0;
    r.callback = nullptr;
    r.destination = destination;
    r.size = size;
    r.loose = 0;
    r.list = false;
    if (entry) {
      // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32
      // bits and pass. The row's full length is tested, before it is cut to the caller's room.
      if (!r.archive || !BigHeader_row(r.table, r.count, entry->Member(), &offset, &length) ||
          static_cast<uint64_t>(offset) + length > r.archivesize) {
        return 0;
      }
      archive = r.archive;
      if (length > size) length = size;  // never past the caller's block
    }
    // Marks the request busy until its operation is queued.
    r.queued = -1;
  }
  const int32_t op = entry ? FILE_queueread(archive, offset, destination, length, kReadPriority, nullptr)
                           : FILE_queueopen(loosepath, FILEOPEN_READONLY, kPriority, nullptr);
  {
    std::lock_guard<std::mutex> g(r.lock);
    // A failed queue gives 0, which replaces the -1 and frees the reader for the next request.
    r.queued = op;
  }
  if (!op) return 0;
  FILESYS_callbackop(op, entry ? OnMemberRead : OnLooseOpen);
  return id;
}

int32_t BigHeader_readmembers(const System::FatEntry* const* entries, void* const* destinations,
                              const uint32_t* sizes, int count) {
  Reader& r = R();
  if (count < 2 || count > FILE_MAXSEGMENTS) return 0;
  int32_t id;
  int32_t archive;
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (r.queued || !r.archive) return 0;  // one read in flight
    // Every row is checked before the id and the request fields change, so one bad entry refuses
    // the whole list with nothing queued.
    for (int i = 0; i < count; ++i) {
      uint32_t offset = 0, length = 0;
      if (!entries[i] || !BigHeader_row(r.table, r.count, entries[i]->Member(), &offset, &length) ||
          static_cast<uint64_t>(offset) + length > r.archivesize)
        return 0;
      // The list lives in the shared Reader because the device thread still uses it after this
      // call returns; the queued test above keeps a list in use from being overwritten.
      FileSegment& segment = r.members.segment[i];
      segment.offset = offset;
      segment.length = length > sizes[i] ? sizes[i] : length;  // never past the caller's block
      segment.buffer = destinations[i];
      segment.done = 0;
    }
    r.members.count = static_cast<uint32_t>(count);
    r.members.limit.store(static_cast<uint32_t>(count), std::memory_order_release);
    r.members.started = 0;
    r.id = r.id + 1 < 1 ? 1 : r.id + 1;
    id = r.id;
    r.request = true;
    r.bytes = 0;
    r.callback = nullptr;
    r.destination = destinations[0];
    r.size = sizes[0];
    r.loose = 0;
    r.list = true;
    archive = r.archive;
    r.queued = -1;
  }
  const int32_t op = FILE_queuereadv(archive, &r.members, kReadPriority, nullptr);
  {
    std::lock_guard<std::mutex> g(r.lock);
    r.queued = op;
    if (!op) r.list = false;
  }
  if (!op) return 0;
  FILESYS_callbackop(op, OnMemberRead);
  return id;
}

void BigHeader_stopmembers() {
  Reader& r = R();
  std::lock_guard<std::mutex> g(r.lock);
  // The device thread works on the list without this lock, so the stop request goes through the
  // atomic limit alone. Once queued is 0 there is nothing left to stop.
  if (r.list && r.queued) r.members.limit.store(0, std::memory_order_release);
}

uint32_t BigHeader_membersize(const char* loosepath, const System::FatEntry* entry) {
  if (!entry) return FILE_sizequiet(loosepath);
  std::lock_guard<std::mutex> g(R().lock);
  uint32_t offset = 0, size = 0;
  // The result can be ignored because BigHeader_row sets size to 0 when it refuses the index.
  BigHeader_row(R().table, R().count, entry->Member(), &offset, &size);
  return size;
}

int BigHeader_isdone() {
  std::lock_guard<std::mutex> g(R().lock);
  if (!R().request) return -1;
  return R().queued ? 0 : 1;
}

int32_t BigHeader_queuedop() {
  std::lock_guard<std::mutex> g(R().lock);
  // The -1 placeholder is reported as 0, as it names no operation that a caller could wait for or
  // perform.
  return R().queued > 0 ? R().queued : 0;
}

void BigHeader_setcallback(int32_t id, BigHeaderCallback callback) {
  Reader& r = R();
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (r.callback) return;
    r.callback = callback;
    if (r.queued) return;
  }
  if (callback) callback(id);
}

namespace {
// Returns once no operation of the request is queued.
void WaitForQueued() {
  Reader& r = R();
  for (;;) {
    int32_t op;
    {
      std::lock_guard<std::mutex> g(r.lock);
      op = r.queued;
    }
    if (!op) break;
    // The operation may already be complete while its callback has not yet
    // cleared it or queued the next one.
    if (op < 0 || FILESYS_waitop(op) != 0) std::this_thread::yield();
  }
}
}  // namespace

int BigHeader_release(int32_t id, void** destination, uint32_t* bytes) {
  (void)id;
  Reader& r = R();
  // The wait comes before the lock is taken, because the completion needs that lock to clear
  // queued.
  WaitForQueued();
  std::lock_guard<std::mutex> g(r.lock);
  if (destination) *destination = r.destination;
  if (bytes) *bytes = r.bytes;
  r.request = false;
  r.callback = nullptr;
  r.destination = nullptr;
  r.bytes = 0;
  r.list = false;
  return 1;
}

int BigHeader_releasemembers(int32_t id, uint32_t* bytes, int capacity) {
  Reader& r = R();
  WaitForQueued();
  int started = 0;
  {
    std::lock_guard<std::mutex> g(r.lock);
    // The counts are copied out before BigHeader_release clears list. For 4 members stopped after
    // 2 had begun, bytes receives the done values of the first two, then 0 and 0, and the return
    // is 2.
    if (r.list) {
      started = static_cast<int>(std::min(r.members.started, r.members.count));
      for (int i = 0; i < capacity && i < static_cast<int>(r.members.count); ++i)
        bytes[i] = i < started ? r.members.segment[i].done : 0;
    }
  }
  BigHeader_release(id, nullptr, nullptr);
  return started;
}
