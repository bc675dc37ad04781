#include "platform/asynchloader.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/allocator.h"
#include "platform/bigfile.h"
#include "platform/bigheader.h"
#include "platform/datapath.h"
#include "platform/file.h"
#include "platform/filepath.h"
#include "platform/lz.h"
#include "platform/memory.h"
#include "platform/spinwait.h"
#include "platform/thread.h"
#include "platform/ticks.h"

namespace {

AsynchLoader* g_instance = nullptr;
int32_t g_lastRequest = 0;  // request numbers run 1 ... -1, then 1 again

constexpr uint32_t kStatusPoolFlags = 1024;
constexpr uint32_t kRequestPoolFlags = 1280;
constexpr uint32_t kMemoryArchiveFlags = 256;
constexpr int32_t kSyncTicks = 15;

// Data files are found through the game's data paths (platform/datapath.h).
bool DataExists(const char* path) { return DATAPATH_exists(path); }
uint32_t DataSize(const char* path) { return DATAPATH_size(path); }
uint32_t DataLoadInto(const char* path, void* buffer, uint32_t size) {
  return DATAPATH_loadInto(path, buffer, size);
}
bool DataResolve(const char* path, char* out, size_t cap) { return DATAPATH_resolve(path, out, cap); }

// The texts one after another into out (cap bytes, at least 1); false when
// they do not fit, as a formatted print would be cut. Paths are built for
// every queued request, where a formatted print costs more than the rest of
// the queueing.
bool Join(char* out, size_t cap, std::initializer_list<const char*> parts) {
  size_t at = 0;
  for (const char* part : parts) {
    const size_t n = std::strlen(part);
    if (n >= cap - at) return false;
    std::memcpy(out + at, part, n);
    at += n;
  }
  out[at] = 0;
  return true;
}

int32_t NextRequestNumber() {
  g_lastRequest = static_cast<int32_t>(static_cast<uint32_t>(g_lastRequest) + 1u);
  if (g_lastRequest == 0) g_lastRequest = 1;
  return g_lastRequest;
}

}  // namespace

void* MEM_allocprefixed(const char* prefix, const char* name, size_t size, uint32_t flags, size_t alignment,
                        size_t offset) {
  // Built by hand: a load takes one of these per file, and a formatted
  // print costs more than the rest of the tag's work.
  char tag[256];
  size_t at = 0;
  auto append = [&](const char* text) {
    if (!text) return;
    const size_t n = std::min(std::strlen(text), sizeof(tag) - 1 - at);
    std::memcpy(tag + at, text, n);
    at += n;
  };
  if (prefix && *prefix) {
    append(prefix);
    append("::");
  }
  append(name);
  tag[at] = 0;
  if (KivoAllocator* allocator = NUVEL_gameallocator())
    return allocator->AllocAligned(tag, size, flags, alignment, offset);
  return MEM_allocaligned(tag, size, alignment, offset, flags);
}

// ---------------------------------------------------------------------------
// The callback queue

void AsynchCallback::Init() {
  MUTEX_init(&lock_);
  head_ = count_ = 0;
  pendingcount_.store(0);
  running_.store(false);
}

void AsynchCallback::Destroy() { MUTEX_destroy(&lock_); }

bool AsynchCallback::Add(const Record& record) {
  MUTEX_lock(&lock_);
  const bool room = count_ < kCapacity;
  // A waiter only sleeps after it found the queue empty, so only the record
  // that fills an empty queue needs to wake it (a wake it misses leaves the
  // event set: the next wait returns at once); a run's later completions
  // skip the event's own lock and signal.
  const bool wasEmpty = count_ == 0;
  if (room) {
    records_[(head_ + count_++) % kCapacity] = record;
    pendingcount_.store(count_, std::memory_order_release);
  }
  MUTEX_unlock(&lock_);
  if (room && wasEmpty) queued_.Set();
  return room;
}

void AsynchCallback::WaitForWork(uint32_t ms) {
  // A member read finishes within microseconds of the last: watch for its
  // completion a little before paying for a sleep and a wake.
  // The watch reads the count without the lock, which the device thread
  // takes to queue the completion.
  if (SPIN_until([&] { return pendingcount_.load(std::memory_order_acquire) > 0; })) return;
  if (!HasPending()) queued_.WaitMs(ms);
}

bool AsynchCallback::RunOne(Record* out) {
  MUTEX_lock(&lock_);
  if (count_ == 0) {
    MUTEX_unlock(&lock_);
    return false;
  }
  const Record record = records_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  running_.store(true, std::memory_order_release);
  pendingcount_.store(count_, std::memory_order_release);
  MUTEX_unlock(&lock_);
  record.function(record.data);
  running_.store(false, std::memory_order_release);
  if (out) *out = record;
  return true;
}

void AsynchCallback::RunAll(LoaderIdleFn idle, void (*check)(void* user), void* user) {
  while (RunOne()) {
    if (check) check(user);
    if (idle) idle();
  }
  if (idle) idle();
}

// Read without the lock: the loader asks both for every start it considers.
// The count is stored under the lock; the flag is set under it as a
// callback starts and cleared once it returns.
bool AsynchCallback::IsRunning() { return running_.load(std::memory_order_acquire); }

bool AsynchCallback::HasPending() { return pendingcount_.load(std::memory_order_acquire) > 0; }

int32_t AsynchCallback::HeadValue() {
  MUTEX_lock(&lock_);
  const int32_t value = count_ > 0 ? records_[head_].value : -1;
  MUTEX_unlock(&lock_);
  return value;
}

// ---------------------------------------------------------------------------
// The singleton

AsynchLoader* AsynchLoader::CreateInstance(void* tracker, int statuscount) {
  (void)tracker;
  if (!g_instance) {
    g_instance = new (std::nothrow) AsynchLoader;
    if (g_instance) {
      g_instance->statuscount_ = statuscount;
      MUTEX_init(&g_instance->lock_);
      g_instance->callbacks_.Init();
      g_instance->completionpool_.Init(g_instance->completions_, sizeof(g_instance->completions_),
                                       sizeof(Completion));
    }
  }
  return g_instance;
}

AsynchLoader* AsynchLoader::Instance() { return g_instance; }

void AsynchLoader::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

AsynchLoader::~AsynchLoader() {
  if (archiveopen_) BigHeader_close();
  if (statuses_) {
    for (int i = 0; i < statuscount_; ++i)
      if (statuses_[i].inuse) FreeStatus(&statuses_[i]);
    MEM_free(statuses_);
  }
  statushash_.Destroy();
  if (requests_) {
    MEM_free(requests_);
    BigHeader_freelock();
  }
  MEM_free(memarchive_);
  callbacks_.Destroy();
  MUTEX_destroy(&lock_);
  fat_.Clear();
  MEM_free(raw_);
}

bool AsynchLoader::MakeStatusPool(int statuscount) {
  if (statuses_) return true;
  if (statuscount < 1) statuscount = 1;
  const size_t bytes = sizeof(FileStatus) * static_cast<size_t>(statuscount);
  // The data pointers of the statuses follow them in the same block, then
  // the chains that find a status by its data pointer: a link per status
  // and the heads of a power of two of buckets, at least one per status.
  const size_t mirror = sizeof(uint8_t*) * static_cast<size_t>(statuscount);
  uint32_t buckets = 1;
  while (buckets < static_cast<uint32_t>(statuscount)) buckets <<= 1;
  const size_t chains = sizeof(int32_t) * (static_cast<size_t>(statuscount) + buckets);
  statuses_ = static_cast<FileStatus*>(
      MEM_alloc("System::AsynchLoader::FileStatusPool", bytes + mirror + chains, kStatusPoolFlags));
  if (!statuses_) return false;
  std::memset(static_cast<void*>(statuses_), 0, bytes + mirror);
  statusdata_ = reinterpret_cast<uint8_t**>(reinterpret_cast<uint8_t*>(statuses_) + bytes);
  datanext_ = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(statusdata_) + mirror);
  databucket_ = datanext_ + statuscount;
  databucketmask_ = buckets - 1;
  std::fill(databucket_, databucket_ + buckets, -1);
  statuspool_.Init(statuses_, bytes, sizeof(FileStatus));
  statuscount_ = statuscount;
  if (!statushash_.Create(System::STATUS_SEED, static_cast<uint32_t>(statuscount), 256,
                          "System::AsynchLoader::FileStatus hash")) {
    MEM_free(statuses_);
    statuses_ = nullptr;
    statusdata_ = nullptr;
    datanext_ = databucket_ = nullptr;
    return false;
  }
  return true;
}

bool AsynchLoader::InitFat(const char* path, int statuscount) {
  if (!path) path = "bfat.fat";
  fat_.Clear();
  MEM_free(raw_);
  raw_ = nullptr;
  MakeStatusPool(statuscount);
  if (state_ == 0) state_ = 1;
  if (!DataExists(path)) return false;
  const uint32_t size = DataSize(path);
  if (size == 0) return false;
  raw_ = MEM_alloc("System::FAT::Raw info", size, 0);
  if (!raw_) return false;
  if (DataLoadInto(path, raw_, size) != size) return false;
  return fat_.Build(raw_, size) && fat_.EntryCount() > 0;
}

bool AsynchLoader::InitRequests(int n) {
  if (n < 1) return false;
  Lock();
  const bool had = requests_ != nullptr;
  if (had) MEM_free(requests_);
  const size_t bytes = sizeof(Request) * static_cast<size_t>(n);
  requests_ =
      static_cast<Request*>(MEM_alloc("System::AsynchLoader::File Request Pool", bytes, kRequestPoolFlags));
  list_ = nullptr;
  if (requests_) {
    std::memset(static_cast<void*>(requests_), 0, bytes);
    requestpool_.Init(requests_, bytes, sizeof(Request));
    if (!had) BigHeader_initlock();
    state_ = 2;
  } else if (had) {
    BigHeader_freelock();
  }
  const bool ok = requests_ != nullptr;
  Unlock();
  return ok;
}

void AsynchLoader::FreeRequests() {
  Lock();
  if (requests_) {
    MEM_free(requests_);
    requests_ = nullptr;
    BigHeader_freelock();
  }
  list_ = nullptr;
  requestpool_ = FixedPool{};
  state_ = 1;
  Unlock();
}

bool AsynchLoader::FileExists(const char* path) {
  if (!path) return false;
  return fat_.Find(path) != nullptr || DataExists(path);
}

uint32_t AsynchLoader::FileSize(const char* path) {
  if (!path) return 0;
  if (mode_ == 2 && DataExists(path)) return DataSize(path);
  if (const System::FatEntry* e = fat_.Find(path)) return e->LoadSize();
  return DataExists(path) ? DataSize(path) : 0;
}

bool AsynchLoader::ArchiveOf(const System::FatEntry* entry, char* out, size_t cap) const {
  const char* name = entry ? fat_.ArchiveName(entry->Archive()) : nullptr;
  if (!name) return false;
  char joined[FILE_MAXPATH];
  if (!Join(joined, sizeof(joined), {"data/", name})) return false;
  return DataResolve(joined, out, cap);
}

// ---------------------------------------------------------------------------
// Queueing

AsynchLoader::FileStatus* AsynchLoader::FindStatus(const char* lower) {
  if (!statuses_) return nullptr;
  return FindStatus(statushash_.Key(lower));
}

AsynchLoader::FileStatus* AsynchLoader::FindStatus(System::HashKey key) {
  return static_cast<FileStatus*>(statushash_.Find(key));
}

uint32_t AsynchLoader::DataBucket(const void* data) const {
  const uint64_t mixed = (reinterpret_cast<uintptr_t>(data) >> 4) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(mixed >> 32) & databucketmask_;
}

void AsynchLoader::SetData(FileStatus* status, uint8_t* data) {
  status->data = data;
  const int32_t index = static_cast<int32_t>(status - statuses_);
  uint8_t* const old = statusdata_[index];
  if (old == data) return;
  if (old) {
    int32_t* at = &databucket_[DataBucket(old)];
    while (*at != index) at = &datanext_[*at];
    *at = datanext_[index];
  }
  statusdata_[index] = data;
  if (data) {
    int32_t& head = databucket_[DataBucket(data)];
    datanext_[index] = head;
    head = index;
  }
}

void AsynchLoader::FreeStatus(FileStatus* status) {
  if (!status->callerbuffer && status->data) MEM_free(status->data);
  SetData(status, nullptr);
  statushash_.Remove(status->key);
  status->inuse = 0;
  status->references = 0;
  statuspool_.Push(status);
}

int AsynchLoader::Release(FileStatus* status, bool all) {
  status->references = all ? 0 : std::max(status->references - 1, 0);
  const int left = status->references;
  if (left == 0) FreeStatus(status);
  return left;
}

bool AsynchLoader::Before(const Request* a, const Request* b) {
  if (a->priority != b->priority) return a->priority < b->priority;
  if ((a->entry != nullptr) != (b->entry != nullptr)) return a->entry != nullptr;
  if (!a->entry) return false;
  if (a->entry->Archive() != b->entry->Archive()) return a->entry->Archive() < b->entry->Archive();
  return a->entry->Member() < b->entry->Member();
}

void AsynchLoader::Insert(Request* request) {
  Request** at = &list_;
  while (*at && !Before(request, *at)) at = &(*at)->next;
  request->next = *at;
  *at = request;
}

int32_t AsynchLoader::Queue(const char* prefix, const char* path, int priority, uint32_t flags,
                            LoaderCallback callback, uintptr_t user, bool raw, uint8_t* destination,
                            uint32_t room) {
  if (!path || !statuses_) return 0;
  char lower[FILE_MAXPATH];
  if (!System::NormalisePath(path, lower, sizeof(lower))) return 0;
  // Everything that touches the disk happens before the lock: a device
  // thread finishing a member read takes it.
  const System::FatEntry* entry = fat_.FindNormalised(lower);
  char full[kPathMax];
  bool ok = true;
  if (mode_ == 2 && DataExists(lower)) {
    entry = nullptr;
    ok = DataResolve(lower, full, sizeof(full));
  } else if (entry) {
    char archive[FILE_MAXPATH];
    ok = ArchiveOf(entry, archive, sizeof(archive));
    ok = ok && Join(full, sizeof(full), {archive, "|", lower});
  } else {
    ok = DataResolve(lower, full, sizeof(full));
  }
  if (!ok) return 0;
  const uint32_t loosesize = entry ? 0 : DataSize(full);
  // The name's key, made once: the lookup and a new status share it.
  const System::HashKey key = statushash_.Key(lower);

  Lock();
  if (!requests_) {
    Unlock();
    return 0;
  }
  FileStatus* status = FindStatus(key);
  const bool fresh = status == nullptr;
  if (status) {
    ++status->references;
  } else {
    status = static_cast<FileStatus*>(statuspool_.Pop());
    if (!status) {
      Unlock();
      return 0;
    }
    // Zeroed but for the path, which takes the name and its end alone.
    static_assert(offsetof(FileStatus, path) + sizeof(FileStatus::path) == offsetof(FileStatus, prefix));
    status->link = nullptr;
    std::memset(static_cast<void*>(status->prefix), 0, sizeof(FileStatus) - offsetof(FileStatus, prefix));
    SetData(status, nullptr);
    std::memcpy(status->path, full, std::strlen(full) + 1);
    if (prefix)  // cut to the room, after the zeroing above
      std::memcpy(status->prefix, prefix, std::min(std::strlen(prefix), sizeof(status->prefix) - 1));
    status->key = key;
    status->priority = priority;
    status->references = 1;
    status->callerbuffer = destination ? 1 : 0;
    status->flags = flags;
    status->entry = entry;
    status->sized = !(raw && entry);
    status->inuse = 1;
    if (entry)
      status->size = raw ? int64_t{-1} : int64_t{entry->LoadSize()};
    else
      status->size = loosesize;
    if (!statushash_.Insert(status->key, status)) {
      status->inuse = 0;
      statuspool_.Push(status);
      Unlock();
      return 0;
    }
  }
  auto* request = static_cast<Request*>(requestpool_.Pop());
  if (!request) {
    if (fresh)
      FreeStatus(status);
    else
      --status->references;
    Unlock();
    return 0;
  }
  std::memset(static_cast<void*>(request), 0, sizeof(Request));
  request->number = NextRequestNumber();
  request->priority = priority;
  request->callback = callback;
  request->user = user;
  request->status = status;
  request->entry = status->entry;
  request->destination = destination;
  request->room = room;
  const int32_t number = request->number;
  Insert(request);
  // A run of members under way stops after its present member when this
  // request sorts before the run's last: one member at a time would read it
  // sooner.
  if (current_ && current_->group && ReadInFlight()) {
    const Request* last = current_;
    while (last->group) last = last->group;
    if (Before(request, last)) BigHeader_stopmembers();
  }
  Unlock();
  return number;
}

int32_t AsynchLoader::LoadFile(const char* prefix, const char* path, int priority, uint32_t flags,
                               LoaderCallback callback, uintptr_t user, bool raw) {
  return Queue(prefix, path, priority, flags, callback, user, raw, nullptr, 0);
}

int32_t AsynchLoader::LoadFileAt(const char* path, void* buffer, uint32_t room, int priority,
                                 LoaderCallback callback, uintptr_t user) {
  if (!buffer) return 0;
  return Queue("FILE", path, priority, 0, callback, user, false, static_cast<uint8_t*>(buffer), room);
}

// ---------------------------------------------------------------------------
// Reading

void AsynchLoader::StartNext() {
  if (!list_ || outstanding_ >= kMaxOutstanding) return;
  Request* request = list_;
  list_ = request->next;
  request->next = nullptr;
  current_ = request;
  currentpriority_ = request->priority;
  readid_ = 0;
  FileStatus* status = request->status;
  if (status->loaded) {
    // Loaded for an earlier load-at request: this caller's buffer gets its
    // own copy.
    if (request->destination && status->data && request->destination != status->data)
      std::memcpy(request->destination, status->data, std::min(status->bytes, request->room));
  } else {
    StartRequest(request);
  }
  if (readid_ == 0) {
    QueueCompletion(request, 0);
    readstate_ = 3;
  }
  if (readstate_ == 3) current_ = nullptr;
}

void AsynchLoader::ReadFromMemory(FileStatus* status) {
  const char* bar = std::strchr(status->path, '|');
  const char* name = bar ? bar + 1 : status->path;
  uint32_t msize = 0;
  const uint8_t* member = BIGFILE_memberdata(memarchive_, memarchivesize_, name, &msize);
  if (!member) return;
  const size_t room = static_cast<size_t>(status->size);
  if (status->unpack) {
    status->bytes = static_cast<uint32_t>(LZ_unpack(member, msize, status->data, room));
  } else {
    status->bytes = static_cast<uint32_t>(std::min<size_t>(room, msize));
    std::memcpy(status->data, member, status->bytes);
  }
  status->unpack = 0;
  status->loaded = status->bytes > 0;
  readid_ = 0;
}

void AsynchLoader::StartRequest(Request* request) {
  FileStatus* status = request->status;
  const System::FatEntry* entry = request->entry;
  readid_ = 0;
  readstate_ = 0;
  const bool frommemory = memarchive_ && entry && entry->Archive() == 0 && status->sized;
  if (entry && !frommemory && (!archiveopen_ || openarchive_ != static_cast<int32_t>(entry->Archive()))) {
    if (archiveopen_) BigHeader_close();
    archiveopen_ = false;
    openarchive_ = -1;
    char archive[FILE_MAXPATH];
    if (ArchiveOf(entry, archive, sizeof(archive)) && BigHeader_open(archive)) {
      archiveopen_ = true;
      openarchive_ = static_cast<int32_t>(entry->Archive());
    }
  }
  // A missing header file fails the request: nothing is read.
  if (entry && !frommemory && !archiveopen_) return;
  if (status->size < 0) status->size = BigHeader_membersize(status->path, entry);
  if (status->size == 0) return;

  const bool packed = entry && entry->Packed() && status->sized;
  if (status->callerbuffer) {
    if (static_cast<uint64_t>(status->size) > request->room) {
      // A packed member needs its in-place room; anything else is cut.
      if (packed) return;
      status->size = request->room;
    }
    SetData(status, request->destination);
  } else {
    SetData(status,
            static_cast<uint8_t*>(MEM_allocprefixed(status->prefix, status->path,
                                                    static_cast<size_t>(status->size), status->flags, 0, 0)));
    if (!status->data) return;
  }
  status->unpack = packed;
  status->readpos = status->data;
  uint32_t readsize = static_cast<uint32_t>(status->size);

  if (frommemory) {
    ReadFromMemory(status);
    if (status->loaded) return;
    // Not in the held archive: read it from the disk after all.
    if (!archiveopen_ || openarchive_ != static_cast<int32_t>(entry->Archive())) {
      if (archiveopen_) BigHeader_close();
      char archive[FILE_MAXPATH];
      archiveopen_ = ArchiveOf(entry, archive, sizeof(archive)) && BigHeader_open(archive);
      openarchive_ = archiveopen_ ? static_cast<int32_t>(entry->Archive()) : -1;
    }
    status->unpack = packed;
  }
  if (packed) {
    // The packed bytes go to the end of the block, to be unpacked in place.
    const uint32_t stored = BigHeader_membersize(nullptr, entry);
    if (stored == 0 || stored > readsize) {
      if (!status->callerbuffer) MEM_free(status->data);
      SetData(status, nullptr);
      status->unpack = 0;
      return;
    }
    status->readpos = status->data + (readsize - stored);
    readsize = stored;
  }
  readstate_ = 1;
  int32_t id = 0;
  if (entry && !frommemory && !memarchive_ && !status->callerbuffer) id = ReadGroup(request, readsize);
  if (!id) id = BigHeader_readmember(entry ? nullptr : status->path, entry, status->readpos, readsize);
  readid_ = id;
  if (id) {
    BigHeader_setcallback(id, OnMemberRead);
    if (readstate_ == 1) readstate_ = 2;
  } else {
    readstate_ = 0;
    if (!status->callerbuffer) MEM_free(status->data);
    SetData(status, nullptr);
    status->unpack = 0;
  }
}

// Later members of the head's archive and priority, queued right behind it
// for a block of their own, may be read with it.
bool AsynchLoader::Groupable(const Request* head, const Request* request) const {
  const FileStatus* status = request->status;
  return request->entry && request->entry->Archive() == head->entry->Archive() &&
         request->priority == head->priority && !request->destination && !status->callerbuffer &&
         status->sized && status->size > 0 && !status->loaded && !status->data;
}

// The block of a member read in a run and where its bytes go (packed bytes
// at the block's end, as for a single read); false, with nothing taken,
// when the block cannot be had or the stored size is unusable.
bool AsynchLoader::PrepareMember(Request* request, uint32_t* readsize) {
  FileStatus* status = request->status;
  const uint32_t size = static_cast<uint32_t>(status->size);
  const bool packed = request->entry->Packed() && status->sized;
  uint32_t stored = size;
  if (packed) {
    stored = BigHeader_membersize(nullptr, request->entry);
    if (stored == 0 || stored > size) return false;
  }
  auto* block = static_cast<uint8_t*>(
      MEM_allocprefixed(status->prefix, status->path, static_cast<size_t>(status->size), status->flags, 0, 0));
  if (!block) return false;
  SetData(status, block);
  status->unpack = packed;
  status->readpos = block + (size - stored);
  *readsize = stored;
  return true;
}

// A request of a run that was not read goes back to the queue as it came.
void AsynchLoader::Requeue(Request* request) {
  FileStatus* status = request->status;
  MEM_free(status->data);
  SetData(status, nullptr);
  status->unpack = 0;
  status->readpos = nullptr;
  request->group = nullptr;
  Insert(request);
}

// Reads the head (its block ready, readsize bytes) with the requests that
// may follow it in one operation; the id, or 0 when it reads alone.
int32_t AsynchLoader::ReadGroup(Request* head, uint32_t readsize) {
  const System::FatEntry* entries[FILE_MAXSEGMENTS];
  void* destinations[FILE_MAXSEGMENTS];
  uint32_t sizes[FILE_MAXSEGMENTS];
  entries[0] = head->entry;
  destinations[0] = head->status->readpos;
  sizes[0] = readsize;
  int n = 1;
  Request** tail = &head->group;
  // Each member queues a completion of its own.
  while (n < FILE_MAXSEGMENTS && outstanding_ + n < kMaxOutstanding && list_ && Groupable(head, list_)) {
    Request* request = list_;
    if (!PrepareMember(request, &sizes[n])) break;
    list_ = request->next;
    request->next = nullptr;
    request->group = nullptr;
    entries[n] = request->entry;
    destinations[n] = request->status->readpos;
    *tail = request;
    tail = &request->group;
    ++n;
  }
  if (n == 1) return 0;
  const int32_t id = BigHeader_readmembers(entries, destinations, sizes, n);
  if (!id) {
    Request* next;
    for (Request* request = head->group; request; request = next) {
      next = request->group;
      Requeue(request);
    }
    head->group = nullptr;
  }
  return id;
}

// A run's reads are done: each member read completes; a member the run
// stopped before (a more urgent request came) goes back to the queue.
void AsynchLoader::FinishGroup(Request* head, int32_t id) {
  uint32_t bytes[FILE_MAXSEGMENTS] = {};
  const int started = BigHeader_releasemembers(id, bytes, FILE_MAXSEGMENTS);
  int i = 0;
  Request* next;
  for (Request* request = head; request; request = next, ++i) {
    next = request->group;
    request->group = nullptr;
    FileStatus* status = request->status;
    if (i >= started) {
      Requeue(request);
      continue;
    }
    if (bytes[i] > 0) {
      status->loaded = 1;
      status->bytes = bytes[i];
    } else {
      MEM_free(status->data);
      SetData(status, nullptr);
      status->unpack = 0;
    }
    QueueCompletion(request, 1);
  }
}

void AsynchLoader::OnMemberRead(int32_t id) {
  AsynchLoader* self = g_instance;
  if (!self) return;
  self->Lock();
  Request* request = self->current_;
  uint32_t bytes = 0;
  if (request && request->group) {
    self->FinishGroup(request, id);
    request = nullptr;
  } else {
    BigHeader_release(id, nullptr, &bytes);
  }
  if (FileStatus* status = request ? request->status : nullptr) {
    if (bytes > 0) {
      status->loaded = 1;
      status->bytes = bytes;
      if (status->callerbuffer) self->PostProcess(status);
    } else {
      if (!status->callerbuffer) MEM_free(status->data);
      self->SetData(status, nullptr);
      status->unpack = 0;
    }
  }
  if (request) self->QueueCompletion(request, 1);
  if (self->readstate_ == 2) {
    self->current_ = nullptr;
    self->readstate_ = 0;
    self->readid_ = 0;
    // A flush starts the next read after the callbacks just queued (see
    // StartWhilePossible).
    if (!self->flushing_) self->StartWhilePossible(false);
  } else {
    self->readstate_ = 3;
  }
  self->Unlock();
}

// Starts requests while the rules allow it: on the main thread after a
// completion (fromCompletion), or on the device thread right after a member
// read, where only members of the open archive with known sizes start.
void AsynchLoader::StartWhilePossible(bool fromCompletion) {
  for (;;) {
    if (ReadInFlight() || !list_ || outstanding_ >= kMaxOutstanding) return;
    const Request* head = list_;
    if (fromCompletion) {
      if (head->priority > currentpriority_ && callbacks_.HasPending() && callbacks_.HeadValue() <= 0) return;
      // A flush performs its reads on its own thread, between its service
      // passes: a read started now would wait for the callbacks still
      // queued, and their outstanding completions would cut it to a single
      // member where a whole run fits once they have run. The order of the
      // reads stays the queue's.
      if (flushing_ && callbacks_.HasPending()) return;
    } else {
      if (head->priority > currentpriority_ && (callbacks_.IsRunning() || callbacks_.HasPending())) return;
      if (!head->entry || !archiveopen_ || static_cast<int32_t>(head->entry->Archive()) != openarchive_)
        return;
      if (head->status->size < 0) return;
    }
    StartNext();
    if (ReadInFlight()) return;
  }
}

void AsynchLoader::QueueCompletion(Request* request, uint8_t postprocess) {
  auto* record = static_cast<Completion*>(completionpool_.Pop());
  if (!record) return;
  std::memset(static_cast<void*>(record), 0, sizeof(Completion));
  if (request && !request->queued) {
    request->queued = 1;
    record->callback = request->callback;
    record->data = request->destination ? request->destination : request->status->data;
    record->number = request->number;
    record->user = request->user;
    record->status = request->status;
    record->request = request;
    record->room = request->destination ? request->room : UINT32_MAX;
    record->postprocess = postprocess;
  }
  ++outstanding_;
  const AsynchCallback::Record entry{OnCompletion, record, 0};
  while (!callbacks_.Add(entry)) {
    if (THREAD_iscurrent(nullptr)) {
      // The main thread gives up (it is the one that empties the queue).
      --outstanding_;
      if (record->request) record->request->queued = 0;
      completionpool_.Push(record);
      return;
    }
    THREAD_sleep(0);
  }
}

void AsynchLoader::PostProcess(FileStatus* status) {
  if (status->unpack && status->data && status->sized) {
    const size_t size = static_cast<size_t>(status->size);
    uint8_t* raw = status->data + size - status->bytes;
    if (status->readpos != raw) std::memmove(raw, status->readpos, status->bytes);
    const size_t n = LZ_unpackinplace(status->data, size, status->bytes);
    status->bytes = static_cast<uint32_t>(n);
    status->unpack = 0;
    if (n == 0) {
      // Damaged packed data: no file.
      status->loaded = 0;
      if (!status->callerbuffer) MEM_free(status->data);
      SetData(status, nullptr);
    }
  }
  if (status->callerbuffer && status->data) CopyToWaiting(status);
}

void AsynchLoader::CopyToWaiting(FileStatus* status) {
  for (Request* r = list_; r; r = r->next) {
    if (r->status != status || !r->destination || r->destination == status->data) continue;
    std::memcpy(r->destination, status->data, std::min(status->bytes, r->room));
  }
}

void AsynchLoader::OnCompletion(void* data) {
  AsynchLoader* self = g_instance;
  auto* record = static_cast<Completion*>(data);
  FileStatus* status = record->status;
  uint32_t bytes = 0;
  void* block = record->data;
  self->Lock();
  if (status) {
    if (record->postprocess == 1 && !status->callerbuffer) self->PostProcess(status);
    bytes = std::min(status->bytes, record->room);
    if (!status->callerbuffer) block = status->data;
  }
  self->Unlock();
  if (record->callback) record->callback(block, bytes, record->number, record->user);
  self->Lock();
  // A load-at file lies in its first caller's buffer, which is the caller's
  // once its callback has run (it may patch it in place): a later load-at of
  // the path reads the file again rather than copy that buffer.
  if (status && status->callerbuffer && status->data && block == status->data) {
    status->loaded = 0;
    status->bytes = 0;
    self->SetData(status, nullptr);
  }
  --self->outstanding_;
  if (record->request) self->requestpool_.Push(record->request);
  self->completionpool_.Push(record);
  self->StartWhilePossible(true);
  self->Unlock();
}

// ---------------------------------------------------------------------------
// Service

void AsynchLoader::CheckSyncTasks() {
  const int32_t now = TIMER_getticks();
  if (now - lastsync_ > kSyncTicks) {
    lastsync_ = now;
    SYNCTASK_run(0);
  }
}

void AsynchLoader::SyncCheck(void* user) { static_cast<AsynchLoader*>(user)->CheckSyncTasks(); }

void AsynchLoader::EndBatch() {
  if (archiveopen_) BigHeader_close();
  archiveopen_ = false;
  openarchive_ = -1;
  currentpriority_ = 0;
  if (configsaved_) {
    FILESYS_setconfig(&savedconfig_);
    configsaved_ = false;
  }
  for (int i = 0; statuses_ && i < statuscount_; ++i) {
    FileStatus* s = &statuses_[i];
    if (s->inuse && ((s->references > 0 && !s->data) || s->callerbuffer)) Release(s, true);
  }
  idle_ = nullptr;
  if (state_ >= 2) state_ = 2;
}

void AsynchLoader::Service() {
  Lock();
  if (!callbacks_.HasPending() && !ReadInFlight() && outstanding_ <= kMaxOutstanding - 1)
    QueueCompletion(nullptr, 0);
  const LoaderIdleFn idle = idle_;
  Unlock();
  callbacks_.RunAll(idle, SyncCheck, this);
  CheckSyncTasks();
  Lock();
  const bool active = state_ == 3 || archiveopen_;
  if (active && !current_ && !list_ && outstanding_ == 0 && !callbacks_.HasPending()) EndBatch();
  Unlock();
}

void AsynchLoader::BeginBatch() {
  Lock();
  if (list_) {
    state_ = 3;
    if (!ReadInFlight()) current_ = nullptr;
    if (!configsaved_) {
      savedconfig_ = FileConfig{};
      savedconfig_.size = sizeof(FileConfig);
      FILESYS_defaultconfig(&savedconfig_);
      FileConfig standard = savedconfig_;
      standard.alloc = MEM_allocsystemfile;
      standard.free = MEM_free;
      FILESYS_setconfig(&standard);
      configsaved_ = true;
    }
    openarchive_ = -1;
    currentpriority_ = 1;
    lastsync_ = TIMER_getticks();
  }
  Unlock();
}

void AsynchLoader::Flush(LoaderIdleFn idle, bool keepOnDisk) {
  BeginBatch();
  Lock();
  idle_ = idle;
  const bool running = state_ == 3;
  Unlock();
  if (!running) return;
  if (!keepOnDisk && fat_.ArchiveCount() > 0) {
    char path[FILE_MAXPATH];
    const int n = std::snprintf(path, sizeof(path), "data/%s", fat_.ArchiveName(0));
    char resolved[FILE_MAXPATH];
    if (n > 0 && static_cast<size_t>(n) < sizeof(path) && DataResolve(path, resolved, sizeof(resolved)) &&
        DataExists(resolved)) {
      const uint32_t size = DataSize(resolved);
      auto* block = static_cast<uint8_t*>(size ? MEM_alloc("System", size, kMemoryArchiveFlags) : nullptr);
      if (block && DataLoadInto(resolved, block, size) == size) {
        Lock();
        memarchive_ = block;
        memarchivesize_ = size;
        Unlock();
      } else {
        MEM_free(block);
      }
    }
  }
  // The reads this thread queues during the flush wake no device thread: it
  // takes them itself below.
  FileSelfService self;
  Lock();
  flushing_ = true;
  Unlock();
  for (;;) {
    Service();
    Lock();
    const bool done = state_ != 3;
    Unlock();
    if (done) break;
    // This thread has nothing to do but wait: the read the device has not
    // begun yet it performs itself (its completions still run from Service),
    // so the batch does not wait for the device thread to be scheduled.
    const int32_t op = BigHeader_queuedop();
    if (op && FILESYS_runhere(op)) continue;
    // The reads queued meanwhile woke no worker (see the scope below).
    FILESYS_wakeworkers();
    callbacks_.WaitForWork(1);
  }
  Lock();
  flushing_ = false;
  uint8_t* held = memarchive_;
  memarchive_ = nullptr;
  memarchivesize_ = 0;
  Unlock();
  MEM_free(held);
}

void* AsynchLoader::LoadFileNow(const char* prefix, const char* path, uint32_t flags) {
  Lock();
  const bool idle = state_ == 1 && !list_;
  Unlock();
  if (!idle || !path) return nullptr;
  char lower[FILE_MAXPATH];
  char resolved[FILE_MAXPATH];
  if (!System::NormalisePath(path, lower, sizeof(lower)) || !DataResolve(lower, resolved, sizeof(resolved)))
    return nullptr;
  if (!InitRequests(1)) return nullptr;
  const int32_t number = LoadFile(prefix, resolved, kStandardPriority, flags, nullptr, 0, false);
  if (number) Flush(nullptr, true);
  FreeRequests();
  return number ? GetLoaded(resolved) : nullptr;
}

void* AsynchLoader::GetLoaded(const char* path) {
  char lower[FILE_MAXPATH];
  if (!path || !System::NormalisePath(path, lower, sizeof(lower))) return nullptr;
  Lock();
  FileStatus* status = FindStatus(lower);
  void* data = status && status->loaded ? status->data : nullptr;
  Unlock();
  return data;
}

int AsynchLoader::ReleaseFile(const void* data) {
  if (!data) return 0;
  Lock();
  int left = statuscount_;
  // The statuses holding this pointer share a chain. Caller buffers may be
  // shared by several: the lowest-numbered live one is released, as a walk
  // of the whole pool would find it.
  int32_t found = -1;
  for (int32_t i = statuses_ ? databucket_[DataBucket(data)] : -1; i >= 0; i = datanext_[i]) {
    const FileStatus& s = statuses_[i];
    if (statusdata_[i] == data && s.inuse && s.references > 0 && (found < 0 || i < found)) found = i;
  }
  if (found >= 0) left = Release(&statuses_[found], false);
  Unlock();
  return left;
}

int AsynchLoader::ReleaseByName(const char* path) {
  char lower[FILE_MAXPATH];
  if (!path || !System::NormalisePath(path, lower, sizeof(lower))) return statuscount_;
  Lock();
  FileStatus* status = FindStatus(lower);
  const int left = status ? Release(status, false) : statuscount_;
  Unlock();
  return left;
}

int AsynchLoader::StatusesInUse() {
  Lock();
  int n = 0;
  for (int i = 0; statuses_ && i < statuscount_; ++i) n += statuses_[i].inuse;
  Unlock();
  return n;
}

int AsynchLoader::References(const char* path) {
  char lower[FILE_MAXPATH];
  if (!path || !System::NormalisePath(path, lower, sizeof(lower))) return 0;
  Lock();
  FileStatus* status = FindStatus(lower);
  const int refs = status ? status->references : 0;
  Unlock();
  return refs;
}
