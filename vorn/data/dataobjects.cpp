// The data-object manager and DataRefs (dataobjects.h).
#include "vorn/data/dataobjects.h"

#include <new>

#include "platform/byteorder.h"
#include "platform/memcopy.h"
#include "vorn/data/alloc.h"
#include "vorn/data/ebofile.h"

namespace VORN {

namespace {

DataObjectManager* g_manager = nullptr;
DataMoveHook g_moveHook = nullptr;
int32_t g_releaseDelay = 0;

// The count starts at 1, so entry 0 is the empty pair and index 0 in a DataRef means no callbacks.
DataRefCallbacks g_staticPairs[16] = {};
DataRefCallbacks* g_pairs = g_staticPairs;
int32_t g_pairCount = 1;
int32_t g_pairCapacity = 16;

uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint8_t* FromAddress(uint32_t a) { return reinterpret_cast<uint8_t*>(uintptr_t{a}); }

// One unsigned compare covers both ends: with start 0x1000 and size 0x100, address 0x0FFF wraps to
// 0xFFFFFFFF and fails, as does 0x1100.
bool Inside(uint32_t a, uint32_t start, uint32_t size) { return a - start < size; }
bool Overlap(uint32_t a, uint32_t asize, uint32_t b, uint32_t bsize) {
  return uint64_t{a} < uint64_t{b} + bsize && uint64_t{b} < uint64_t{a} + asize;
}

// Removes a DataRef from its page list (its target's slot).
void Unlink(DataRef* r) {
  // The old target picks the list, so this has to run before target is overwritten. The reference
  // keeps its target; when it is not the head and has no prev, the head stays as it is.
  if (!g_manager || !r->target) return;
  Ptr32<DataRef>& head = g_manager->PageSlot(PageOf(r->target.word()));
  if (r->prev)
    r->prev->next = r->next;
  else if (head.get() == r)
    head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->prev = nullptr;
  r->next = nullptr;
}

// Whether the reference is in the list of the target's page slot with that
// target (it is not read unless it is in the list).
bool LinkedAt(const DataRef* r, uint32_t target) {
  if (!g_manager) return false;
  for (DataRef* x = g_manager->PageSlot(PageOf(target)).get(); x; x = x->next.get())
    if (x == r) return x->target.word() == target;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// DataRefs and their callback pairs

bool DataRef::Linked() const {
  if (!g_manager || !target) return false;
  for (DataRef* r = g_manager->PageSlot(PageOf(target.word())).get(); r; r = r->next.get())
    if (r == this) return true;
  return false;
}

void DataRef::SetTarget(void* t) {
  Unlink(this);
  target = static_cast<void*>(t);
  if (!t || !g_manager) return;
  Ptr32<DataRef>& head = g_manager->PageSlot(PageOf(AddressOf(t)));
  next = head;
  prev = nullptr;
  if (head) head->prev = this;
  head = this;
}

void DataRef::Set(void* t, void* owner, DataRefDetachCallback detach, DataRefMoveCallback move) {
  SetTarget(t);
  // The distance in bytes from the DataRef to its owner, so it survives both moving together. It
  // has 16 bits: a DataRef 8 bytes into its owner stores -8, and the owner must begin within 32
  // KB.
  ownerOffset = owner ? static_cast<int16_t>(static_cast<uint8_t*>(owner) - reinterpret_cast<uint8_t*>(this)) : 0;
  SetCallbacks(detach, move);
}

// Equal pairs share one index, found by a linear search; a new pair is appended. Indices are
// 16-bit, hence the limit on growth.
void DataRef::SetCallbacks(DataRefDetachCallback detach, DataRefMoveCallback move) {
  for (int32_t i = 0; i < g_pairCount; ++i)
    if (g_pairs[i].detach == detach && g_pairs[i].move == move) {
      callbacks = static_cast<uint16_t>(i);
      return;
    }
  // A full table doubles; when it cannot, the DataRef gets no callbacks.
  if (g_pairCount == g_pairCapacity && (g_pairCount >= 0xFFFF || ReserveDataRefCallbacks(g_pairCapacity * 2) != 1)) {
    callbacks = 0;
    return;
  }
  g_pairs[g_pairCount] = {detach, move};
  callbacks = static_cast<uint16_t>(g_pairCount++);
}

// The result points into the table, so it holds only until the table is replaced; fetch it again
// after a callback.
const DataRefCallbacks& DataRefCallbackPair(uint16_t index) {
  static const DataRefCallbacks kNone{};
  return index < g_pairCount ? g_pairs[index] : kNone;
}

int ReserveDataRefCallbacks(int32_t n) {
  if (n <= g_pairCapacity) return 1;
  auto* fresh = static_cast<DataRefCallbacks*>(
      VornCore::Alloc(static_cast<uint32_t>(n) * sizeof(DataRefCallbacks), 16, "VORN::DataRefCallbackTable", 0));
  if (!fresh) return kStatusOutOfMemory;
  // Entries keep their index in the new table, because DataRefs store the index and not the pair.
  // A failed allocation has left the old table in place.
  for (int32_t i = 0; i < n; ++i) fresh[i] = i < g_pairCount ? g_pairs[i] : DataRefCallbacks{};
  if (g_pairs != g_staticPairs) VornCore::Free(g_pairs, static_cast<uint32_t>(g_pairCapacity) * sizeof(DataRefCallbacks));
  g_pairs = fresh;
  g_pairCapacity = n;
  return 1;
}

void FreeDataRefCallbacks() {
  if (g_pairs == g_staticPairs) return;
  if (g_pairCount > 16) g_pairCount = 1;
  for (int32_t i = 0; i < g_pairCount; ++i) g_staticPairs[i] = g_pairs[i];
  VornCore::Free(g_pairs, static_cast<uint32_t>(g_pairCapacity) * sizeof(DataRefCallbacks));
  g_pairs = g_staticPairs;
  g_pairCapacity = 16;
}

// ---------------------------------------------------------------------------
// The manager

int32_t DataObjectManager::Find(const void* address) const {
  const uint32_t a = AddressOf(address);
  for (int32_t i = 0; i < entries_.Count(); ++i)
    if (entries_[i].address == a) return i;
  return -1;
}

uint32_t DataObjectManager::GetBlockSize(const void* address) const {
  const int32_t i = Find(address);
  return i < 0 ? 0 : entries_[i].size;
}

bool DataObjectManager::Contains(const void* address) const {
  for (const DataObjectEntry& e : entries_)
    if (Inside(AddressOf(address), e.address, e.size)) return true;
  return false;
}

bool DataObjectManager::BlockHolding(const void* address, const uint8_t** begin, uint32_t* size) const {
  for (const DataObjectEntry& e : entries_)
    if (Inside(AddressOf(address), e.address, e.size)) {
      *begin = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(e.address));
      *size = e.size;
      return true;
    }
  return false;
}

bool DataObjectManager::IsPendingRelease(const void* address) const {
  for (const Deferred& d : deferred_)
    if (d.address == AddressOf(address)) return true;
  return false;
}

bool DataObjectManager::IsPendingMove(const void* address) const {
  for (const PendingMove& m : moves_)
    if (m.oldAddress == AddressOf(address)) return true;
  return false;
}

int DataObjectManager::Register(void* block, uint32_t loadedSize) {
  if (!block) return kStatusNullAddress;
  if (IsPendingRelease(block)) return kStatusReleaseDeferred;
  if (IsRegistered(block)) return kStatusAlreadyRegistered;
  if (loadedSize < Ebo::kHeaderSize || reinterpret_cast<uintptr_t>(block) >= (uintptr_t{1} << 31)) return 0;
  const uint32_t size = BYTES_getle32(static_cast<uint8_t*>(block) + Ebo::kSizeAt);
  if (size > loadedSize) return 0;
  // The entry goes in first and comes out again if Fix fails, so a successful return means both
  // registered and fixed. The final 1 marks it as typed, which later makes Unregister and
  // PerformMove unfix it.
  if (entries_.PushBack({AddressOf(block), size, 1}) != 1) return kStatusOutOfMemory;
  const int status = database_->Fix(block, size);
  if (status != 1) {
    entries_.RemoveAt(entries_.Count() - 1);
    return status;
  }
  return 1;
}

int DataObjectManager::RegisterPlain(void* address, uint32_t size) {
  if (!address) return kStatusNullAddress;
  if (size == 0) return kStatusZeroSize;
  if (IsPendingRelease(address)) return kStatusReleaseDeferred;
  const uint32_t a = AddressOf(address);
  if (reinterpret_cast<uintptr_t>(address) >= (uintptr_t{1} << 31) || uint64_t{a} + size > (uint64_t{1} << 31)) return 0;
  for (const DataObjectEntry& e : entries_)
    if (Overlap(a, size, e.address, e.size)) return kStatusAlreadyRegistered;
  return entries_.PushBack({a, size, 0}) == 1 ? 1 : kStatusOutOfMemory;
}

// Pages 16 MB apart share a slot, so each reference is still tested against the block itself. On
// failure out may hold part of the references.
int DataObjectManager::CollectRefs(uint32_t address, uint32_t size, VornCore::VectorAlloc<DataRef*>* out) {
  const uint32_t first = PageOf(address);
  // Counts the 4 KB pages touched: address 0x1FF0 with size 0x20 gives (0xFF0 + 0x20 - 1) / 4096 +
  // 1 = 2. The 4096 slots repeat after 16 MB, so a larger block needs each slot once; the limit in
  // the loop stops a count of 4097 from collecting the first slot twice.
  const uint64_t pages = size >= (1u << 24) ? 4096 : ((address & 0xFFF) + uint64_t{size} - 1) / 4096 + 1;
  for (uint64_t p = 0; p < pages && p < 4096; ++p)
    for (DataRef* r = pages_[(first + p) & 0xFFF].get(); r; r = r->next.get())
      if (Inside(r->target.word(), address, size) && out->PushBack(r) != 1) return kStatusOutOfMemory;
  return 1;
}

void DataObjectManager::Release(uint32_t address, uint32_t size, DataDoneCallback done, void* user, bool deferrable) {
  if (!done) return;
  // When the record cannot be queued, the callback runs at once instead, so the memory still goes
  // back.
  if (deferrable && g_releaseDelay != 0 && deferred_.PushBack({address, size, g_releaseDelay, done, user}) == 1) return;
  done(FromAddress(address), size, user);
}

int DataObjectManager::Unregister(void* address, DataDoneCallback done, void* user) {
  if (!address) return kStatusNullAddress;
  int32_t i = Find(address);
  if (i < 0) return kStatusNotRegistered;
  const DataObjectEntry entry = entries_[i];
  // 1. Detach the references into the block.
  VornCore::VectorAlloc<DataRef*> refs;
  CollectRefs(entry.address, entry.size, &refs);
  // A callback may free other references of the list (an owner removed with
  // the objects that depend on it), or its own: a reference is read only
  // while it is still linked at its target.
  VornCore::VectorAlloc<uint32_t> targets;
  // Targets are saved while the references are still valid; LinkedAt needs them to find the list
  // without touching a freed reference.
  for (DataRef* r : refs) targets.PushBack(r->target.word());
  for (int32_t k = 0; k < refs.Count() && k < targets.Count(); ++k) {
    DataRef* r = refs[k];
    const uint32_t target = targets[k];
    if (!LinkedAt(r, target)) continue;  // freed, or moved by an earlier callback
    const DataRefCallbacks& pair = DataRefCallbackPair(r->callbacks);
    if (pair.detach) pair.detach(r->Owner(), address, entry.size);
    // Checked again because the callback may have freed this reference or given it another target.
    if (LinkedAt(r, target)) r->SetTarget(nullptr);
  }
  // 2, 3. Unfix and forget it.
  if (entry.typed) database_->Unfix(address);
  // Looked up anew: a callback may have shifted the index found at the start.
  i = Find(address);
  if (i >= 0) entries_.RemoveAt(i);
  // 4. Its memory goes back to the owner.
  Release(entry.address, entry.size, done, user, true);
  return 1;
}

void DataObjectManager::Update() {
  // The records present now: each due one is delivered, the others count down.
  int32_t left = deferred_.Count();
  // left fixes the number of rounds, so records queued by a done callback do not extend the loop.
  // With a delay of 2, two updates count down to 0 and the third delivers.
  for (int32_t i = 0; left > 0 && i < deferred_.Count(); --left) {
    if (deferred_[i].countdown == 0) {
      const Deferred d = deferred_[i];
      deferred_.RemoveAt(i);
      d.done(FromAddress(d.address), d.size, d.user);
    } else {
      --deferred_[i].countdown;
      ++i;
    }
  }
  // n is taken up front, since Move may queue the same move again at the back; that one waits for
  // the next update.
  for (int32_t n = moves_.Count(); n > 0 && moves_.Count() > 0; --n) {
    const PendingMove m = moves_[0];
    // Must leave the queue first, or Move would find the old address pending and return
    // kStatusMoveQueued.
    moves_.RemoveAt(0);
    Move(FromAddress(m.newAddress), FromAddress(m.oldAddress), m.done, m.moved, m.user);
  }
}

void DataObjectManager::Flush() {
  const auto drain = [this] {
    for (Deferred& d : deferred_) d.countdown = 0;
    // Repeats because a done callback can queue further releases, which arrive with a fresh
    // countdown.
    while (deferred_.Count() > 0) {
      for (Deferred& d : deferred_) d.countdown = 0;
      Update();
    }
  };
  drain();
  // Queued moves that wait on each other would wait for ever: stop when a
  // round moves nothing.
  while (moves_.Count() > 0) {
    const int32_t before = moves_.Count();
    Update();
    drain();
    if (moves_.Count() >= before) break;
  }
}

int DataObjectManager::Move(void* newAddress, void* oldAddress, DataDoneCallback done, DataMovedCallback moved,
                            void* user) {
  if (!newAddress || !oldAddress || !done) return kStatusNullAddress;
  if (newAddress == oldAddress) return 1;
  if (IsPendingMove(oldAddress)) return kStatusMoveQueued;
  int32_t i = Find(oldAddress);
  if (i < 0) return kStatusMoveNotRegistered;
  const uint32_t size = entries_[i].size;
  const uint32_t to = AddressOf(newAddress);
  if (reinterpret_cast<uintptr_t>(newAddress) >= (uintptr_t{1} << 31) || uint64_t{to} + size > (uint64_t{1} << 31))
    return 0;
  for (const PendingMove& m : moves_)
    if (Overlap(to, size, m.newAddress, m.size)) return kStatusDestinationQueued;
  bool self = false, wait = false;
  // The destination may overlap the block itself, or blocks already queued to move away; other
  // registered blocks refuse the move.
  for (const DataObjectEntry& e : entries_) {
    if (!Overlap(to, size, e.address, e.size)) continue;
    if (e.address == AddressOf(oldAddress))
      self = true;
    else if (IsPendingMove(FromAddress(e.address)))
      wait = true;
    else
      return kStatusMoveOntoBlock;
  }
  // Memory awaiting release has not gone back to its owner yet, so the move waits for it.
  for (const Deferred& d : deferred_)
    if (Overlap(to, size, d.address, d.size)) wait = true;
  bool deferrable = true;
  if (self) {
    void* old = oldAddress;
    if (g_moveHook) g_moveHook(&old);
    Flush();
    // Old and new range share bytes, so the old one cannot sit in the release queue while the
    // block lives in it. Example: 0x1000 bytes from 0x2000 to 0x1800.
    deferrable = false;
  } else if (wait) {
    if (moves_.PushBack({AddressOf(oldAddress), to, size, moved, done, user}) != 1) return kStatusOutOfMemory;
    return kMoveQueued;
  }
  // Flush runs callbacks and other moves, which may have changed the index or removed the block.
  i = Find(oldAddress);
  if (i < 0) return kStatusMoveNotRegistered;
  return PerformMove(i, to, done, moved, user, deferrable);
}

int DataObjectManager::PerformMove(int32_t entry, uint32_t to, DataDoneCallback done, DataMovedCallback moved,
                                   void* user, bool deferrable) {
  moving_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{moving_};
  const DataObjectEntry e = entries_[entry];
  const uint32_t from = e.address;
  const uint32_t size = e.size;
  // With from 0x5000, size 0x100 and to 0x9000, 0x5010 becomes 0x9010, while 0x6000 and null stay
  // as they are.
  const auto rebase = [&](uint32_t a) { return Inside(a, from, size) ? a - from + to : a; };

  // 2. Unfix the block, or the fixed blocks inside a plain range.
  VornCore::VectorAlloc<uint32_t> inner;
  if (e.typed) {
    if (const int status = database_->Unfix(FromAddress(from)); status != 1) return status;
  } else {
    // Collected first and unfixed afterwards, so the walk does not follow the list while Unfix
    // works on it.
    for (uint8_t* b = database_->FirstFixedBlock(); b; b = FromAddress(BYTES_getle32(b + Ebo::kNextFixedAt)))
      if (Inside(AddressOf(b), from, size) && inner.PushBack(AddressOf(b)) != 1) return kStatusOutOfMemory;
    for (uint32_t b : inner)
      if (const int status = database_->Unfix(FromAddress(b)); status != 1) return status;
  }
  // 3. The references into the block get their new targets.
  VornCore::VectorAlloc<DataRef*> refs;
  if (const int status = CollectRefs(from, size, &refs); status != 1) return status;
  struct Moved {
    uint32_t ref, oldTarget, newTarget;
  };
  VornCore::VectorAlloc<Moved> retargeted;
  for (DataRef* r : refs) Unlink(r);
  for (DataRef* r : refs) {
    const uint32_t old = r->target.word();
    // Null makes the Unlink inside SetTarget return at once. The references are still at their old
    // addresses here, even those that lie in the block.
    r->target = nullptr;
    r->SetTarget(FromAddress(rebase(old)));
    retargeted.PushBack({AddressOf(r), old, rebase(old)});
  }
  // 4. Links into the moved memory follow it.
  for (Ptr32<DataRef>& head : pages_) {
    // References lying in the moved block may point anywhere, so each list is walked, not just
    // those of the block's pages. The links are rewritten before the copy, so the copy carries
    // them; until then next has to be followed at its old address, hence prev first.
    for (DataRef* r = head.get(); r; r = r->next.get()) {
      r->prev = reinterpret_cast<DataRef*>(FromAddress(rebase(r->prev.word())));
    }
    // The next links last: the walk above follows them.
    DataRef* r = head.get();
    head = reinterpret_cast<DataRef*>(FromAddress(rebase(head.word())));
    while (r) {
      // Read before it is rewritten, since the new address has no valid bytes yet.
      DataRef* next = r->next.get();
      r->next = reinterpret_cast<DataRef*>(FromAddress(rebase(r->next.word())));
      r = next;
    }
  }
  // 5. The bytes.
  MEM_move(FromAddress(to), FromAddress(from), size);
  if (moved) moved(FromAddress(to), FromAddress(from), size);
  // 6. The references' owners hear of it.
  for (const Moved& m : retargeted) {
    // The reference may itself have been in the block; then its copy at the new address is the
    // live one.
    auto* r = reinterpret_cast<DataRef*>(FromAddress(rebase(m.ref)));
    const DataRefCallbacks& pair = DataRefCallbackPair(r->callbacks);
    if (pair.move)
      pair.move(r->Owner(), FromAddress(from), FromAddress(to), size, FromAddress(m.oldTarget),
                FromAddress(m.newTarget));
  }
  // 7, 8. The old entry goes, the new one comes.
  const int32_t i = Find(FromAddress(from));
  // Has to precede RegisterPlain below, whose overlap test would refuse a range sliding over its
  // own old place.
  if (i >= 0) entries_.RemoveAt(i);
  Release(from, size, done, user, deferrable);
  if (e.typed) return Register(FromAddress(to), size);
  if (const int status = RegisterPlain(FromAddress(to), size); status != 1) return status;
  // Inner blocks were unfixed at their old addresses; each is fixed at its new one with the size
  // from its own header.
  for (uint32_t b : inner) {
    uint8_t* moved = FromAddress(rebase(b));
    if (const int status = database_->Fix(moved, BYTES_getle32(moved + Ebo::kSizeAt)); status != 1) return status;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Globals

int InitDataObjects() {
  if (g_manager) return 1;
  void* m = VornCore::Alloc(sizeof(DataObjectManager), 16, "VORN::DataObjectManager", 0);
  if (!m) return kStatusOutOfMemory;
  void* d = VornCore::Alloc(sizeof(TypeDatabase), 16, "VORN::TypeDatabase", 0);
  if (!d) {
    VornCore::Free(m, sizeof(DataObjectManager));
    return kStatusOutOfMemory;
  }
  auto* manager = new (m) DataObjectManager();
  auto* database = new (d) TypeDatabase();
  manager->SetDatabase(database);
  const int status = database->AddBuiltInTypes();
  if (status != 1) {
    database->~TypeDatabase();
    VornCore::Free(d, sizeof(TypeDatabase));
    manager->~DataObjectManager();
    VornCore::Free(m, sizeof(DataObjectManager));
    return status;
  }
  // Published last, so a failed start leaves no half-built manager visible.
  g_manager = manager;
  return 1;
}

int ShutdownDataObjects() {
  if (!g_manager) return 1;
  TypeDatabase* database = g_manager->Database();
  // If Clear fails, both objects stay alive and g_manager stays set, so shutdown can be called
  // again.
  if (const int status = database->Clear(); status != 1) return status;
  database->~TypeDatabase();
  VornCore::Free(database, sizeof(TypeDatabase));
  g_manager->~DataObjectManager();
  VornCore::Free(g_manager, sizeof(DataObjectManager));
  g_manager = nullptr;
  FreeDataRefCallbacks();
  return 1;
}

DataObjectManager* GetDataObjectManager() { return g_manager; }
TypeDatabase* GetTypeDatabase() { return g_manager ? g_manager->Database() : nullptr; }
void SetDataObjectMoveHook(DataMoveHook hook) { g_moveHook = hook; }
// Applies to later releases; queued ones already carry their own countdown.
void SetDataObjectReleaseDelay(int32_t updates) { g_releaseDelay = updates < 0 ? 0 : updates; }

}  // namespace VORN
