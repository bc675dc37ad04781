// Overlays: the in-memory changes to one table of a database image.
//
// The image is never written. A table the game changes gets a DbTable: a
// record block of its own (record count, the table's header handle, the
// records, kept sorted by key like the image), a string heap of DbString
// entries padded to 4 bytes, and one bit per image record that hides the
// image copy of a changed or deleted record. Queries scan the image, then
// the overlay, so the two together are the table.
//
// Handles into an overlay carry its engine slot: records are slot << 26 +
// 8 + i x recordSize, strings slot << 26 | bit 31 | heap offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/db/database.h"

class DbColumnUpdate;

// A growable byte array allocating through the current database allocator;
// the capacity doubles when it runs out (new capacity = max(2 x capacity,
// needed)). It remembers the allocator it took its block from and gives the
// block back to it.
class DbByteArray {
 public:
  DbByteArray() = default;
  DbByteArray(const DbByteArray&) = delete;
  DbByteArray& operator=(const DbByteArray&) = delete;

  bool Reserve(size_t capacity);
  bool Resize(size_t size);  // new bytes are zero
  // Inserts n zero bytes at offset at.
  bool InsertZeros(size_t at, size_t n);
  // Removes n bytes at offset at (clipped to the size).
  void Erase(size_t at, size_t n);
  void Clear() { size_ = 0; }
  void Free();
  void Swap(DbByteArray& other);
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

class DbTable {
 public:
  // The most bytes a record buffer or string heap may hold: the offsets a
  // handle can carry.
  static constexpr size_t kMaxBytes = static_cast<size_t>(DB_OFFSETMASK) + 1;

  // A bare overlay (reference count 1) for the table at directory index
  // slot - 1, allocated through the current allocator; null when it cannot be
  // had. It knows no schema: only the page store's view of its buffers works.
  static DbTable* Create(int slot, DbHandle tableHeader, int imageRecordCount);
  // The overlay of the image block's table at directory index slot - 1 of
  // the current engine (see REDUX::Database::CreateOverlay); null when the
  // block or its header is unusable or memory runs out.
  static DbTable* CreateFor(int slot, DbHandle imageBlock, int keptValue, int extraRecords,
                            int extraStringBytes, bool copyOnWrite);
  void AddRef() { ++refCount_; }
  void Release();
  int RefCount() const { return refCount_; }

  int Slot() const { return slot_; }
  DbHandle BlockHandle() const { return static_cast<DbHandle>(slot_) << DB_SLOTSHIFT; }
  DbHandle ImageBlock() const { return imageBlock_; }
  DbHandle TableHeader() const;
  int RecordCount() const;
  int RecordSize() const { return recordSize_; }
  int KeyCount() const { return keyCount_; }
  int ImageRecordCount() const { return imageRecordCount_; }
  bool IsImageRecordDeleted(int i) const;
  void SetImageRecordDeleted(int i, bool deleted);
  int KeptValue() const { return keptValue_; }
  bool IsGrowable() const { return growable_; }
  void SetGrowable(bool growable) { growable_ = growable; }
  bool IsCopyOnWrite() const { return copyOnWrite_; }

  // Back to the starting state: no strings, no hidden records, and either no
  // records (copy on write) or a fresh copy of the image records.
  void Reset();
  // Room for n more records without growing (always true when growable).
  bool HasRoom(int n) const;

  // Record i of the overlay: its handle (-1 outside), its bytes (null
  // outside), key word level of it, and the index of one of its handles (-1
  // when the handle is not a record of this overlay).
  DbHandle RecordHandle(int i) const;
  uint8_t* RecordData(int i);
  int32_t KeyOf(int i, int level) const;
  int IndexOf(DbHandle record) const;

  // The sorted position of a record with these key values (the first record
  // whose keys are not below them), compared over keyCount words.
  int FindPosition(const int32_t* keys, int keyCount) const;
  // Inserts a zeroed record at the sorted position of keys (keyCount values,
  // one per key column; the caller writes them) and returns its index, or -1
  // when a fixed overlay is full or memory runs out.
  int InsertRecord(const int32_t* keys);
  // Copies image record i into the overlay at its sorted position and hides
  // it; returns the overlay record's handle, or -1 (nothing hidden) when
  // there is no room or the record cannot be read.
  DbHandle CopyOnWrite(int imageIndex);
  // Binds the update to record i and stores its value (a string value gets a
  // new heap entry). False when the value could not be stored: no heap room
  // in a fixed overlay, a text too long, or a look-up that found nothing.
  bool ApplyUpdate(int i, const DbColumnUpdate& update);
  // Removes record i and the heap strings that only it refers to; string
  // handles above a removed string move down.
  void RemoveRecord(int i);
  // Restores the key order after key columns changed (stable).
  bool SortRecords();

  // Touched flags of one update call (one byte per record while active).
  void BeginTouched();
  void EndTouched();
  bool IsTouched(int i) const;
  void SetTouched(int i);

  DbByteArray& Records() { return records_; }
  DbByteArray& Strings() { return strings_; }
  DbByteArray& Deleted() { return deleted_; }

 private:
  DbTable() = default;
  ~DbTable() = default;
  bool CopyImage();
  void SetRecordCount(int n);
  void RemoveString(DbHandle h, int skipRecord);

  int refCount_ = 1;
  DbAllocator* allocator_ = nullptr;  // the block of this object came from it
  int slot_ = 0;
  DbHandle imageBlock_ = DB_NOHANDLE;
  int imageRecordCount_ = 0;
  int recordSize_ = 0;
  int keyCount_ = 0;
  int stringFirst_ = 0;  // attribute index of the first string column
  int stringCount_ = 0;
  int keptValue_ = 0;
  bool growable_ = false;
  bool copyOnWrite_ = true;
  bool touchedActive_ = false;
  DbByteArray records_;
  DbByteArray strings_;
  DbByteArray deleted_;
  DbByteArray touched_;
};

// A reference to an overlay that also holds its engine and makes it current
// whenever the overlay is reached through it.
class DbTableRef {
 public:
  DbTableRef() = default;
  // Adds a reference to table.
  DbTableRef(const REDUX::Database& db, DbTable* table);
  DbTableRef(const DbTableRef& other);
  DbTableRef& operator=(const DbTableRef& other);
  ~DbTableRef() { Release(); }
  void Release();

  DbTable* Get() const;  // makes the engine current
  DbTable* operator->() const { return Get(); }
  explicit operator bool() const { return table_ != nullptr; }
  const REDUX::Database& Db() const { return db_; }

 private:
  REDUX::Database db_;
  DbTable* table_ = nullptr;
};
