// The database engine: a read-only image of fixed-size, key-sorted records
// read through a page store, plus up to 31 in-memory overlays that hold the
// changes to its tables.
//
// REDUX::DatabaseEngine is the reference-counted engine object, allocated
// through the allocator it is given. Callers hold a REDUX::Database, a
// one-pointer reference to an engine whose operations make the engine
// current and forward to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/db/dbcontext.h"
#include "shell/db/dbhandle.h"
#include "shell/db/dbpagestore.h"

class DbTable;
class DbTableRef;
class DbScan;
class DbQuery;
class DbInsert;
class DbValueList;

namespace REDUX {

class DatabaseEngine {
 public:
  static constexpr int kSlots = DB_MAXSLOTS;

  DbPageStore& PageStore() { return store_; }
  DbAllocator* Allocator() const { return allocator_; }
  DbTable* Overlay(int slot) const { return (slot > 0 && slot < kSlots) ? overlays_[slot] : nullptr; }

  // Operations on the current engine (the caller has made it current).
  DbTable* FindOverlay(DbHandle tableHeader) const;
  bool IsImageRecordDeleted(DbHandle imageBlock, int i) const;
  void InstallOverlay(DbTable* table);

  // A block of each kind of object that every query makes and drops (its
  // state, its result) is kept here when dropped and handed to the next
  // one, instead of a trip to the allocator per query; the engine's
  // release gives it back. Blocks of another allocator are never kept.
  enum SpareKind { kSpareQuery, kSpareResult, kSpareKinds };
  // The kept block of the kind (taken), or null.
  void* TakeSpare(int kind) {
    void* block = spares_[kind];
    spares_[kind] = nullptr;
    return block;
  }
  // True when the block (from allocator) is kept.
  bool KeepSpare(int kind, void* block, DbAllocator* allocator) {
    if (spares_[kind] || allocator != allocator_) return false;
    spares_[kind] = block;
    return true;
  }

 private:
  friend class Database;
  int refCount_ = 1;
  DbAllocator* allocator_ = nullptr;
  void* spares_[kSpareKinds] = {};
  DbPageStore store_;
  // Slots 1-31: the overlays of directory tables 0-30. Slot 0 stands for the
  // root directory, which is always at handle 0.
  DbTable* overlays_[kSlots] = {};
};

class Database {
 public:
  Database() = default;
  // A new reference to an engine (none for null).
  explicit Database(DatabaseEngine* engine);
  // Inline, as Release: every query holds a reference of its own.
  Database(const Database& other) : engine_(other.engine_) {
    if (engine_) ++engine_->refCount_;
  }
  Database& operator=(const Database& other);
  ~Database() { Release(); }

  // Makes a new engine over the reader with the given buffer and page size
  // and holds it (dropping the engine held before). False when the engine
  // cannot be allocated; the reference is then empty.
  bool Create(DbReader* reader, DbAllocator* allocator, void* buffer, int bufferSize, int pageSize);
  // A new buffer for the image (the file was loaded again); overlays stay.
  void ResetImage(void* buffer, int bufferSize, int pageSize);
  // Pages from another reader, keeping the buffer and page size.
  void SetReader(DbReader* reader);
  // Drops this reference; the last one releases the overlays and the engine.
  void Release() {
    DatabaseEngine* engine = engine_;
    engine_ = nullptr;
    if (engine && --engine->refCount_ == 0) Destroy(engine);
  }

  bool IsOpen() const { return engine_ != nullptr; }
  DatabaseEngine* GetEngine() const { return engine_; }
  // Makes the engine current and returns its page store (null when empty).
  // Inline: every operation of a query begins with it.
  DbPageStore* MakeCurrent() const {
    if (!engine_) return nullptr;
    DB_ASSERT_MAIN_THREAD();
    dbcontext::g_engine = engine_;
    dbcontext::g_store = &engine_->store_;
    dbcontext::g_allocator = engine_->allocator_;
    return &engine_->store_;
  }

  // Tables by name. An unknown name gives -1 ("no table").
  int FindTable(const char* name) const;
  DbHandle GetBlock(const char* name) const;
  DbHandle GetBlockAt(int index) const;
  DbHandle GetTableHeader(const char* tableName) const;
  // New reference to the table's overlay, or null.
  DbTable* GetTable(const char* tableName) const;

  // Overlays.
  void InstallOverlay(DbTable* table) const;
  DbTable* FindOverlay(DbHandle tableHeader) const;
  bool IsImageRecordDeleted(DbHandle imageBlock, int i) const;
  // A new overlay of the table, not yet in a slot (empty reference when the
  // table is unknown, cannot have an overlay, or memory runs out). keptValue
  // is kept for the caller. A full copy (copyOnWrite false) starts with every
  // live image record copied and hidden. The overlay starts fixed (not
  // growable): room is reserved for extraRecords records (beyond the copied
  // ones) and extraStringBytes bytes of strings.
  DbTableRef CreateOverlay(const char* tableName, int keptValue, int extraRecords, int extraStringBytes,
                           bool copyOnWrite) const;

  // One range over all image records of the table, and over all records
  // of its overlay (no range without one); key level -1.
  DbScan ScanImage(const char* tableName) const;
  DbScan ScanOverlay(const char* tableName) const;

  // Queries (shell/db/dbquery.h) and insertions (shell/db/dbinsert.h).
  DbQuery Select(const char* tableName) const;
  DbInsert Insert(const DbValueList& values) const;

 private:
  // Releases the overlays and the engine of the last reference.
  static void Destroy(DatabaseEngine* engine);
  DatabaseEngine* engine_ = nullptr;
};

}  // namespace REDUX

#include "shell/db/dbtable.h"
