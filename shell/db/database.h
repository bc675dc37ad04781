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

// A growable byte array allocating through the current database allocator;
// the capacity doubles when it runs out. It remembers the allocator it took
// its block from and gives the block back to it.
class DbByteArray {
 public:
  bool Reserve(size_t capacity);
  bool Resize(size_t size);  // new bytes are zero
  void Clear() { size_ = 0; }
  void Free();
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  DbAllocator* allocator_ = nullptr;
};

// The in-memory overlay of one table: a record block of its own (record
// count, the table's header handle, the records), a string heap, and one bit
// per image record that hides the image copy of a changed or deleted record.
class DbTable {
 public:
  // A new overlay (reference count 1) for the table at directory index
  // slot - 1, allocated through the current allocator; null when it cannot be
  // had.
  static DbTable* Create(int slot, DbHandle tableHeader, int imageRecordCount);
  void AddRef() { ++refCount_; }
  void Release();

  int Slot() const { return slot_; }
  DbHandle BlockHandle() const { return static_cast<DbHandle>(slot_) << DB_SLOTSHIFT; }
  DbHandle TableHeader() const;
  int RecordCount() const;
  int ImageRecordCount() const { return imageRecordCount_; }
  bool IsImageRecordDeleted(int i) const;
  void SetImageRecordDeleted(int i, bool deleted);

  DbByteArray& Records() { return records_; }
  DbByteArray& Strings() { return strings_; }
  DbByteArray& Deleted() { return deleted_; }
  int RefCount() const { return refCount_; }

 private:
  int refCount_ = 1;
  DbAllocator* allocator_ = nullptr;  // the block of this object came from it
  int slot_ = 0;
  int imageRecordCount_ = 0;
  DbByteArray records_;
  DbByteArray strings_;
  DbByteArray deleted_;
};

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

 private:
  friend class Database;
  int refCount_ = 1;
  DbAllocator* allocator_ = nullptr;
  DbPageStore store_;
  // Slots 1-31: the overlays of directory tables 0-30. Slot 0 stands for the
  // root directory, which is always at handle 0.
  DbTable* overlays_[kSlots] = {};
};

class Database {
 public:
  Database() = default;
  Database(const Database& other);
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
  void Release();

  bool IsOpen() const { return engine_ != nullptr; }
  DatabaseEngine* GetEngine() const { return engine_; }
  // Makes the engine current and returns its page store (null when empty).
  DbPageStore* MakeCurrent() const;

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

 private:
  DatabaseEngine* engine_ = nullptr;
};

}  // namespace REDUX
