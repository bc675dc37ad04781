// The data-object manager: registered data blocks (ebofile.h), their
// release and their moves, and the references other code holds into them.
//
// A block is registered once it is loaded: typed blocks are fixed up through
// the manager's type database, plain ranges are only recorded. Unregistering
// detaches every DataRef whose target lies in the block, unfixes it and
// reports through a done-callback, at once or after the release delay (in
// Update calls). A registered block can be moved: it is unfixed, its
// DataRefs are retargeted, the page lists are rebased (DataRefs may lie in
// the moved memory), the bytes are copied and the block registered again at
// the new address.
//
// DataRefs are found through 4096 page slots: PageOf(address) is bits 12..23
// of the address, so addresses 16 MB apart share a slot and every user of a
// slot checks the exact range. DataRefs, their links and targets are 32-bit
// addresses (every block and every holder lies below 2 GiB). Main thread
// only; callbacks run inside the calls that trigger them.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"
#include "vorn/data/typedb.h"
#include "vorn/data/vector.h"

namespace VORN {

constexpr int kStatusReleaseDeferred = -142;    // a done-callback for the address is still deferred
constexpr int kStatusNullAddress = -143;
constexpr int kStatusDestinationQueued = -144;  // the destination overlaps a queued move's
constexpr int kStatusMoveQueued = -145;         // a move of the block is already queued
constexpr int kStatusMoveOntoBlock = -146;      // the destination overlaps another registered block
constexpr int kStatusMoveNotRegistered = -147;
constexpr int kStatusNotRegistered = -148;
constexpr int kStatusZeroSize = -150;
constexpr int kStatusAlreadyRegistered = -151;
constexpr int kMoveQueued = 102;  // Move: the move waits for a later Update

using DataDoneCallback = void (*)(void* address, uint32_t size, void* user);
using DataMovedCallback = void (*)(void* newAddress, void* oldAddress, uint32_t size);
using DataRefDetachCallback = void (*)(void* owner, void* block, uint32_t size);
using DataRefMoveCallback = void (*)(void* owner, void* oldBlock, void* newBlock, uint32_t size, void* oldTarget,
                                     void* newTarget);
// Called with a pointer to the old address before a block moves onto itself.
using DataMoveHook = void (*)(void** oldAddress);

inline uint32_t PageOf(uint32_t address) { return (address >> 12) & 0xFFF; }

struct DataRefCallbacks {
  DataRefDetachCallback detach;
  DataRefMoveCallback move;
};

// A reference into registered data, held inside its owner object.
class DataRef {
 public:
  // SetTarget, the owner (as an offset from this DataRef; none when null)
  // and SetCallbacks.
  void Set(void* target, void* owner, DataRefDetachCallback detach, DataRefMoveCallback move);
  // Stores the target and links this DataRef at the front of its page slot
  // (after unlinking it from where it was); null unlinks it.
  void SetTarget(void* target);
  // The pair's index in the callback table (appended when absent).
  void SetCallbacks(DataRefDetachCallback detach, DataRefMoveCallback move);

  void* Target() const { return target.get(); }
  // The owner the callbacks get: the DataRef itself when none was given.
  void* Owner() { return reinterpret_cast<uint8_t*>(this) + ownerOffset; }
  bool Linked() const;

  Ptr32<DataRef> prev;
  Ptr32<DataRef> next;
  Ptr32<void> target;
  int16_t ownerOffset = 0;
  uint16_t callbacks = 0;
};
static_assert(sizeof(DataRef) == 16);

// The callback pairs of DataRefs: 16 static pairs (pair 0: no callbacks)
// until more are needed; then a heap array, doubled when full.
const DataRefCallbacks& DataRefCallbackPair(uint16_t index);
// Room for n pairs (at least): 1, or -98.
int ReserveDataRefCallbacks(int32_t n);
// Back to the static table (its pairs are kept when they fit, else only pair 0).
void FreeDataRefCallbacks();

struct DataObjectEntry {
  uint32_t address;
  uint32_t size;
  uint32_t typed;
};

class DataObjectManager {
 public:
  DataObjectManager() = default;
  DataObjectManager(const DataObjectManager&) = delete;
  DataObjectManager& operator=(const DataObjectManager&) = delete;

  // A loaded block of loadedSize bytes: -142 while a done-callback for its
  // address is deferred, -151 when registered already, 0 when its header's
  // size exceeds the loaded bytes; else it is recorded and fixed up (the
  // fix-up's status when that fails, with nothing recorded). A block fixed
  // already is only recorded. 1.
  int Register(void* block, uint32_t loadedSize);
  // An untyped range: -150 for size 0, -142 while deferred, -151 when it
  // overlaps a registered block; 1.
  int RegisterPlain(void* address, uint32_t size);
  // -143 for null, -148 when not registered. Detaches the DataRefs into the
  // block, unfixes a typed block, forgets it and calls done (now, or after
  // the release delay from Update). 1.
  int Unregister(void* address, DataDoneCallback done, void* user);
  // Delivers due done-callbacks (counting the others down), then retries the
  // moves queued at that moment.
  void Update();
  // Delivers every deferred callback and performs the queued moves that can
  // go ahead.
  void Flush();
  // Moves a registered block (see the status codes): 1 when moved, 102 when
  // queued for a later Update.
  int Move(void* newAddress, void* oldAddress, DataDoneCallback done, DataMovedCallback moved, void* user);

  bool IsRegistered(const void* address) const { return Find(address) >= 0; }
  uint32_t GetBlockSize(const void* address) const;
  bool Contains(const void* address) const;
  // The registered block that holds the address: its start and size (false
  // when none does).
  bool BlockHolding(const void* address, const uint8_t** begin, uint32_t* size) const;
  bool IsPendingRelease(const void* address) const;
  bool IsPendingMove(const void* address) const;
  bool IsMoving() const { return moving_; }
  int32_t GetNumDeferred() const { return deferred_.Count(); }
  int32_t GetNumPendingMoves() const { return moves_.Count(); }

  TypeDatabase* Database() const { return database_; }
  void SetDatabase(TypeDatabase* database) { database_ = database; }
  // The head of a page slot's DataRef list.
  Ptr32<DataRef>& PageSlot(uint32_t page) { return pages_[page & 0xFFF]; }

 private:
  struct Deferred {
    uint32_t address, size;
    int32_t countdown;
    DataDoneCallback done;
    void* user;
  };
  struct PendingMove {
    uint32_t oldAddress, newAddress, size;
    DataMovedCallback moved;
    DataDoneCallback done;
    void* user;
  };
  int32_t Find(const void* address) const;
  void Release(uint32_t address, uint32_t size, DataDoneCallback done, void* user, bool deferrable);
  int PerformMove(int32_t entry, uint32_t newAddress, DataDoneCallback done, DataMovedCallback moved, void* user,
                  bool deferrable);
  // The DataRefs whose target lies in the range.
  int CollectRefs(uint32_t address, uint32_t size, VornCore::VectorAlloc<DataRef*>* out);

  VornCore::VectorAlloc<DataObjectEntry> entries_;
  VornCore::VectorAlloc<Deferred> deferred_;
  VornCore::VectorAlloc<PendingMove> moves_;
  TypeDatabase* database_ = nullptr;
  bool moving_ = false;
  Ptr32<DataRef> pages_[4096];
};

// Creates the manager and its type database with the built-in types: 1, -98
// when either cannot be allocated, or the built-in types' status.
int InitDataObjects();
// Clears the type database (its status when not 1), frees both and the grown
// callback table: 1.
int ShutdownDataObjects();
DataObjectManager* GetDataObjectManager();
TypeDatabase* GetTypeDatabase();
void SetDataObjectMoveHook(DataMoveHook hook);
void SetDataObjectReleaseDelay(int32_t updates);

}  // namespace VORN
