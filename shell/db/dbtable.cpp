// Overlays: creation, reset, sorted insertion, copy on write, column
// updates, removal with string-heap compaction.
#include "shell/db/dbtable.h"

#include <cstring>
#include <new>

#include "shell/db/dbbytes.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbmemory.h"
#include "shell/db/dbupdate.h"

// ---------------------------------------------------------------- DbByteArray

bool DbByteArray::Reserve(size_t capacity) {
  // A capacity that already suffices returns at once, so this never shrinks a block and Reserve(0)
  // succeeds on an array without one.
  if (capacity <= capacity_) return true;
  size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
  // The first block comes from the allocator current at that moment, and later ones from the same
  // allocator whichever is current by then.
  DbAllocator* allocator = allocator_ ? allocator_ : DbContext::GetAllocator();
  if (!allocator) return false;
  uint8_t* block = static_cast<uint8_t*>(allocator->Alloc(grown));
  if (!block) return false;
  // The old block is freed only after the new one is filled, so a failed Alloc leaves the contents
  // intact. Pointers taken from Data() before a growth are stale afterwards.
  if (data_) {
    std::memcpy(block, data_, size_);
    allocator->Free(data_);
  }
  data_ = block;
  capacity_ = grown;
  allocator_ = allocator;
  return true;
}

bool DbByteArray::Resize(size_t size) {
  if (!Reserve(size)) return false;
  if (size > size_) std::memset(data_ + size_, 0, size - size_);
  size_ = size;
  return true;
}

bool DbByteArray::InsertZeros(size_t at, size_t n) {
  // Inserting at the very end (at == size_) is allowed and appends.
  if (at > size_ || !Reserve(size_ + n)) return false;
  std::memmove(data_ + at + n, data_ + at, size_ - at);
  std::memset(data_ + at, 0, n);
  size_ += n;
  return true;
}

void DbByteArray::Erase(size_t at, size_t n) {
  if (at >= size_) return;
  // Comparing n with the remaining size, rather than at + n with size_, keeps a huge n from
  // wrapping around.
  if (n > size_ - at) n = size_ - at;
  std::memmove(data_ + at, data_ + at + n, size_ - at - n);
  size_ -= n;
}

void DbByteArray::Free() {
  if (data_ && allocator_) allocator_->Free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void DbByteArray::Swap(DbByteArray& other) {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(allocator_, other.allocator_);
}

// -------------------------------------------------------------------- DbTable

namespace {
size_t Clamp(int64_t bytes) {
  if (bytes < 0) return 0;
  return bytes > static_cast<int64_t>(DbTable::kMaxBytes) ? DbTable::kMaxBytes : static_cast<size_t>(bytes);
}
}  // namespace

DbTable* DbTable::Create(int slot, DbHandle tableHeader, int imageRecordCount) {
  if (slot <= 0 || slot >= DB_MAXSLOTS || imageRecordCount < 0) return nullptr;
  DbAllocator* allocator = DbContext::GetAllocator();
  void* block = allocator ? allocator->Alloc(sizeof(DbTable)) : nullptr;
  if (!block) return nullptr;
  DbTable* table = new (block) DbTable();
  table->allocator_ = allocator;
  table->slot_ = slot;
  table->imageRecordCount_ = imageRecordCount;
  // The first 8 bytes of a record block are the record count, zeroed by Resize, and the table's
  // header handle at byte 4. The hidden-record bits are rounded up to whole bytes, so 9 image
  // records take 2.
  bool ok =
      table->records_.Resize(8) && table->deleted_.Resize((static_cast<size_t>(imageRecordCount) + 7) / 8);
  if (ok) DB_storeWord(table->records_.Data() + 4, tableHeader);
  if (!ok) {
    table->Release();
    return nullptr;
  }
  return table;
}

DbTable* DbTable::CreateFor(int slot, DbHandle imageBlock, int keptValue, int extraRecords,
                            int extraStringBytes, bool copyOnWrite) {
  if (slot <= 0 || slot >= DB_MAXSLOTS || imageBlock == DB_NOHANDLE || DB_isOverlayHandle(imageBlock))
    return nullptr;
  DbRecordBlock block{imageBlock};
  DbTableHeader header{block.GetHeader()};
  if (!header.IsValid() || !block.IsValid()) return nullptr;
  DbAllocator* allocator = DbContext::GetAllocator();
  void* memory = allocator ? allocator->Alloc(sizeof(DbTable)) : nullptr;
  if (!memory) return nullptr;
  DbTable* table = new (memory) DbTable();
  table->allocator_ = allocator;
  table->slot_ = slot;
  table->imageBlock_ = imageBlock;
  table->imageRecordCount_ = block.GetCount();
  table->recordSize_ = header.GetRecordSize();
  table->keyCount_ = header.GetKindCount(DB_KIND_INT);
  // Attributes lie in the order int, float, string, one 32-bit word each. With 3 ints and 2 floats
  // the first string is attribute 5, at byte 20 of the record. Every int column counts as a key.
  table->stringFirst_ = table->keyCount_ + header.GetKindCount(DB_KIND_FLOAT);
  table->stringCount_ = header.GetKindCount(DB_KIND_STRING);
  table->keptValue_ = keptValue;
  table->copyOnWrite_ = copyOnWrite;
  // A copy-on-write overlay starts empty and reserves only the extra records; otherwise the image
  // records need room too. With 100 image records, 10 extra and 24-byte records, a full copy
  // reserves 8 + 110 x 24 = 2648 bytes.
  int64_t records = (extraRecords > 0 ? extraRecords : 0) + (copyOnWrite ? 0 : table->imageRecordCount_);
  // Reserving on empty arrays takes exactly the asked room.
  bool ok = table->records_.Reserve(Clamp(8 + records * table->recordSize_)) &&
            table->strings_.Reserve(Clamp(extraStringBytes)) && table->records_.Resize(8) &&
            table->deleted_.Resize((static_cast<size_t>(table->imageRecordCount_) + 7) / 8);
  if (ok) {
    DB_storeWord(table->records_.Data() + 4, block.GetHeader());
    if (!copyOnWrite) ok = table->CopyImage();
  }
  // Release also works on a half-built table, because Free does nothing to a buffer that never got
  // a block.
  if (!ok) {
    table->Release();
    return nullptr;
  }
  return table;
}

void DbTable::Release() {
  if (--refCount_ > 0) return;
  // The allocator is read out first because the object holding it is destroyed before its own
  // block is given back. DbByteArray has no destructor, so each buffer has to be freed by hand
  // here.
  DbAllocator* allocator = allocator_;
  records_.Free();
  strings_.Free();
  deleted_.Free();
  touched_.Free();
  this->~DbTable();
  allocator->Free(this);
}

DbHandle DbTable::TableHeader() const {
  return records_.Size() >= 8 ? DB_loadWord(records_.Data() + 4) : DB_NOHANDLE;
}

int DbTable::RecordCount() const {
  return records_.Size() >= 8 ? static_cast<int32_t>(DB_loadWord(records_.Data())) : 0;
}

void DbTable::SetRecordCount(int n) { DB_storeWord(records_.Data(), static_cast<uint32_t>(n)); }

bool DbTable::IsImageRecordDeleted(int i) const {
  // An index outside the image reads as not deleted. Otherwise record i is bit i % 8 of byte i /
  // 8, so record 10 is bit 2 of byte 1.
  if (i < 0 || i >= imageRecordCount_ || static_cast<size_t>(i / 8) >= deleted_.Size()) return false;
  return (deleted_.Data()[i / 8] & (1u << (i % 8))) != 0;
}

void DbTable::SetImageRecordDeleted(int i, bool deleted) {
  if (i < 0 || i >= imageRecordCount_ || static_cast<size_t>(i / 8) >= deleted_.Size()) return;
  uint8_t bit = static_cast<uint8_t>(1u << (i % 8));
  if (deleted) {
    deleted_.Data()[i / 8] |= bit;
  } else {
    deleted_.Data()[i / 8] &= static_cast<uint8_t>(~bit);
  }
}

bool DbTable::CopyImage() {
  // Every live image record, in image order, byte for byte; each is hidden.
  DbPageStore* store = DbContext::GetPageStore();
  DbRecordBlock block{imageBlock_};
  if (!store || recordSize_ <= 0) return false;
  int copied = 0;
  for (int i = 0; i < imageRecordCount_; ++i) {
    if (IsImageRecordDeleted(i)) continue;
    size_t at = records_.Size();
    // Resize would quietly enlarge the buffer, so a fixed overlay has to check its reserved room
    // first.
    if (!growable_ && records_.Capacity() - at < static_cast<size_t>(recordSize_)) return false;
    if (!records_.Resize(at + recordSize_)) return false;
    if (!store->ReadBytes(block.GetRecord(i), recordSize_, records_.Data() + at)) return false;
    // From here the overlay copy stands for the record; with the image copy still visible, a scan
    // of both would meet it twice.
    SetImageRecordDeleted(i, true);
    ++copied;
  }
  // The count is written after the loop, so the copied bytes become records only when every read
  // has succeeded.
  SetRecordCount(copied);
  return true;
}

void DbTable::Reset() {
  strings_.Clear();
  if (records_.Size() < 8) return;
  // Cutting back to 8 bytes keeps the header handle, and the buffers keep their capacity, so a
  // fixed overlay has the same room as before.
  records_.Resize(8);
  SetRecordCount(0);
  // The bits must be cleared before CopyImage runs, since it skips image records that are marked
  // deleted.
  if (deleted_.Size()) std::memset(deleted_.Data(), 0, deleted_.Size());
  touched_.Clear();
  touchedActive_ = false;
  if (!copyOnWrite_) CopyImage();
}

bool DbTable::HasRoom(int n) const {
  if (growable_) return true;
  if (recordSize_ <= 0) return false;
  // Only whole records count: with capacity 200, size 104 and 24-byte records there is room for 4.
  return (records_.Capacity() - records_.Size()) / static_cast<size_t>(recordSize_) >= static_cast<size_t>(n);
}

DbHandle DbTable::RecordHandle(int i) const {
  if (i < 0 || i >= RecordCount() || recordSize_ <= 0) return DB_NOHANDLE;
  return BlockHandle() + 8 + static_cast<DbHandle>(i) * static_cast<DbHandle>(recordSize_);
}

uint8_t* DbTable::RecordData(int i) {
  if (i < 0 || i >= RecordCount() || recordSize_ <= 0) return nullptr;
  // The pointer holds only until records_ grows or is sorted, and an insertion or removal may put
  // another record there. Fetch it again after such calls.
  return records_.Data() + 8 + static_cast<size_t>(i) * recordSize_;
}

int32_t DbTable::KeyOf(int i, int level) const {
  // Neither i nor level is checked, so callers must pass an existing record and a level below
  // keyCount_.
  return static_cast<int32_t>(
      DB_loadWord(records_.Data() + 8 + static_cast<size_t>(i) * recordSize_ + 4 * level));
}

int DbTable::IndexOf(DbHandle record) const {
  // This reverses RecordHandle. The overlay bits must match this table's block handle, and the
  // offset must fall on the start of a record: with 24-byte records, offset 56 gives (56 - 8) / 24
  // = 2, while offset 60 gives -1.
  if (record == DB_NOHANDLE || (record & DB_OVERLAYBITS) != BlockHandle() || recordSize_ <= 0) return -1;
  int64_t offset = static_cast<int64_t>(record & DB_OFFSETMASK) - 8;
  if (offset < 0 || offset % recordSize_ != 0) return -1;
  int64_t i = offset / recordSize_;
  return i < RecordCount() ? static_cast<int>(i) : -1;
}

int DbTable::FindPosition(const int32_t* keys, int keyCount) const {
  // Binary search for the lower bound, which relies on the records being in key order. In keys 10,
  // 20, 20, 30 a search for 20 gives 1 and one for 25 gives 3. A keyCount below the table's own
  // compares only the leading keys and finds the first record of that group.
  int lo = 0, hi = RecordCount();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = 0;
    for (int k = 0; k < keyCount && c == 0; ++k) {
      int32_t v = KeyOf(mid, k);
      c = v < keys[k] ? -1 : v > keys[k] ? 1 : 0;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int DbTable::InsertRecord(const int32_t* keys) {
  if (recordSize_ <= 0 || records_.Size() < 8) return -1;
  if (!HasRoom(1) || records_.Size() + recordSize_ > kMaxBytes) return -1;
  // A record whose keys equal existing ones goes in front of them.
  int m = FindPosition(keys, keyCount_);
  if (!records_.InsertZeros(8 + static_cast<size_t>(m) * recordSize_, recordSize_)) return -1;
  // The touched flags run parallel to the records, so both must gain an entry at m. If the flag
  // cannot be added, the record bytes are taken out again and the count has not changed yet.
  if (touchedActive_ && !touched_.InsertZeros(m, 1)) {
    records_.Erase(8 + static_cast<size_t>(m) * recordSize_, recordSize_);
    return -1;
  }
  SetRecordCount(RecordCount() + 1);
  return m;
}

DbHandle DbTable::CopyOnWrite(int imageIndex) {
  if (imageIndex < 0 || imageIndex >= imageRecordCount_ || recordSize_ <= 0) return DB_NOHANDLE;
  if (!HasRoom(1)) return DB_NOHANDLE;
  // The record is read into a temporary buffer first, because its keys decide where the overlay
  // makes room and a failed read must leave the overlay unchanged.
  DbArray<uint8_t> bytes;
  DbPageStore* store = DbContext::GetPageStore();
  if (!store || !bytes.Resize(recordSize_) ||
      !store->ReadBytes(DbRecordBlock{imageBlock_}.GetRecord(imageIndex), recordSize_, bytes.Data()))
    return DB_NOHANDLE;
  DbArray<int32_t> keys;
  // At least one element is allocated, so a table without key columns still passes a valid array.
  if (!keys.Resize(keyCount_ > 0 ? keyCount_ : 1)) return DB_NOHANDLE;
  for (int k = 0; k < keyCount_; ++k) keys[k] = static_cast<int32_t>(DB_loadWord(bytes.Data() + 4 * k));
  int m = InsertRecord(keys.Data());
  if (m < 0) return DB_NOHANDLE;
  std::memcpy(RecordData(m), bytes.Data(), recordSize_);
  // Hidden only once the copy exists, so a failure loses nothing.
  SetImageRecordDeleted(imageIndex, true);
  // InsertRecord leaves the new flag at zero, so the copy is marked here.
  if (touchedActive_) touched_.Data()[m] = 1;
  return RecordHandle(m);
}

bool DbTable::ApplyUpdate(int i, const DbColumnUpdate& update) {
  DbHandle record = RecordHandle(i);
  if (record == DB_NOHANDLE) return false;
  update.Bind(TableHeader(), record);
  // A column the table lacks stores nothing (and takes no heap room).
  if (!update.IsBound()) return true;
  // The extra size of a string value is its 2-byte length plus the text; 0 means the value fits in
  // the record word itself.
  int n = update.ExtraSize();
  if (n == 0) return update.Store(RecordData(i), nullptr, DB_NOHANDLE);
  if (n < 2 || n > 0xFFFF + 2) return false;  // a DbString holds at most 65535 bytes
  // Rounding up to a multiple of 4 keeps every heap entry aligned: 7 bytes take 8, and 8 stay 8.
  size_t padded = (static_cast<size_t>(n) + 3) & ~static_cast<size_t>(3);
  size_t old = strings_.Size();
  if (old + padded > kMaxBytes) return false;
  if (!growable_ && strings_.Capacity() - old < padded) return false;
  // The heap block may move here. Records refer to strings by offset, not by address, so their
  // handles stay valid.
  if (!strings_.Resize(old + padded)) return false;
  return update.Store(RecordData(i), strings_.Data() + old,
                      BlockHandle() | DB_STRINGHEAPBIT | static_cast<DbHandle>(old));
}

void DbTable::RemoveString(DbHandle h, int skipRecord) {
  size_t offset = h & DB_OFFSETMASK;
  if (offset + 2 > strings_.Size()) return;
  int count = RecordCount();
  // A string another record still refers to (copied by a look-up) stays.
  for (int j = 0; j < count; ++j) {
    if (j == skipRecord) continue;
    const uint8_t* r = RecordData(j);
    for (int s = 0; s < stringCount_; ++s)
      if (DB_loadWord(r + 4 * (stringFirst_ + s)) == h) return;
  }
  const uint8_t* entry = strings_.Data() + offset;
  // The entry begins with its text length, low byte first. A text of 5 bytes takes 2 + 5 = 7,
  // padded to 8, the same rounding ApplyUpdate used to store it.
  size_t size = (2 + static_cast<size_t>(entry[0] | entry[1] << 8) + 3) & ~static_cast<size_t>(3);
  if (size > strings_.Size() - offset) size = strings_.Size() - offset;
  strings_.Erase(offset, size);
  // Entries behind the removed one have slid down, so every handle to them drops by the same size.
  // After removing 8 bytes at offset 16, a handle to offset 40 becomes 32. The record being
  // removed is adjusted too, as its remaining strings are still to be looked up.
  for (int j = 0; j < count; ++j) {
    uint8_t* r = RecordData(j);
    for (int s = 0; s < stringCount_; ++s) {
      uint8_t* word = r + 4 * (stringFirst_ + s);
      DbHandle w = DB_loadWord(word);
      if (w != DB_NOHANDLE && (w & DB_STRINGHEAPBIT) && DB_slotOf(w) == slot_ && (w & DB_OFFSETMASK) > offset)
        DB_storeWord(word, w - static_cast<DbHandle>(size));
    }
  }
}

void DbTable::RemoveRecord(int i) {
  uint8_t* r = RecordData(i);
  if (!r) return;
  // Strings go first, while the record is still in place and counted, because RemoveString reads
  // and rewrites it through RecordData.
  for (int s = 0; s < stringCount_; ++s) {
    // Re-read each time: removing a string may lower the others.
    DbHandle h = DB_loadWord(RecordData(i) + 4 * (stringFirst_ + s));
    if (h != DB_NOHANDLE && (h & DB_STRINGHEAPBIT) && DB_slotOf(h) == slot_) RemoveString(h, i);
  }
  records_.Erase(8 + static_cast<size_t>(i) * recordSize_, recordSize_);
  if (touchedActive_) touched_.Erase(i, 1);
  // The image record's hidden bit is left alone, so removing an overlay copy does not bring the
  // image version back.
  SetRecordCount(RecordCount() - 1);
}

bool DbTable::SortRecords() {
  int n = RecordCount();
  if (n < 2 || keyCount_ == 0) return true;
  auto less = [this](int a, int b) {
    for (int k = 0; k < keyCount_; ++k) {
      int32_t x = KeyOf(a, k), y = KeyOf(b, k);
      if (x != y) return x < y;
    }
    return false;
  };
  // One pass over neighbours spares the common sorted case the scratch arrays and the copy.
  bool sorted = true;
  for (int i = 1; i < n && sorted; ++i) sorted = !less(i, i - 1);
  if (sorted) return true;
  // Stable bottom-up merge sort of the record indexes.
  DbArray<int> order, scratch;
  if (!order.Resize(n) || !scratch.Resize(n)) return false;
  for (int i = 0; i < n; ++i) order[i] = i;
  // Each pass merges neighbouring runs of width indexes into runs twice as long; 5 records need
  // passes of width 1, 2 and 4.
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      // Both ends are clipped to n. With n = 5, width = 2 and lo = 4, mid and hi are both 5, so
      // the lone last run is just copied.
      int mid = lo + width < n ? lo + width : n, hi = lo + 2 * width < n ? lo + 2 * width : n;
      // The right run wins only when strictly less, so equal keys keep their order.
      int a = lo, b = mid, o = lo;
      while (a < mid && b < hi) scratch[o++] = less(order[b], order[a]) ? order[b++] : order[a++];
      while (a < mid) scratch[o++] = order[a++];
      while (b < hi) scratch[o++] = order[b++];
    }
    order.Swap(scratch);
  }
  DbByteArray moved;
  // The new block takes the old capacity, not just the size, because HasRoom measures a fixed
  // overlay's free room by it.
  if (!moved.Reserve(records_.Capacity()) || !moved.Resize(records_.Size())) return false;
  std::memcpy(moved.Data(), records_.Data(), 8);
  for (int i = 0; i < n; ++i)
    std::memcpy(moved.Data() + 8 + static_cast<size_t>(i) * recordSize_, RecordData(order[i]), recordSize_);
  // The flags are reordered by the same permutation, so each stays with its record.
  if (touchedActive_) {
    DbArray<uint8_t> flags;
    if (!flags.Resize(n)) return false;
    for (int i = 0; i < n; ++i) flags[i] = touched_.Data()[order[i]];
    std::memcpy(touched_.Data(), flags.Data(), n);
  }
  records_.Swap(moved);
  // After the swap, moved holds the old block, which has to be freed by hand.
  moved.Free();
  return true;
}

void DbTable::BeginTouched() {
  // Clearing first makes Resize zero every flag. If memory runs out tracking stays off, and
  // IsTouched then answers false for every record.
  touched_.Clear();
  touchedActive_ = touched_.Resize(RecordCount());
}

void DbTable::EndTouched() {
  touched_.Clear();
  touchedActive_ = false;
}

bool DbTable::IsTouched(int i) const {
  return touchedActive_ && i >= 0 && static_cast<size_t>(i) < touched_.Size() && touched_.Data()[i];
}

void DbTable::SetTouched(int i) {
  if (touchedActive_ && i >= 0 && static_cast<size_t>(i) < touched_.Size()) touched_.Data()[i] = 1;
}

// ----------------------------------------------------------------- DbTableRef

DbTableRef::DbTableRef(const REDUX::Database& db, DbTable* table) : db_(db), table_(table) {
  if (table_) table_->AddRef();
}

DbTableRef::DbTableRef(const DbTableRef& other) : db_(other.db_), table_(other.table_) {
  if (table_) table_->AddRef();
}

DbTableRef& DbTableRef::operator=(const DbTableRef& other) {
  if (this != &other) {
    // The new reference is taken before the old one is dropped, since both may be to the same
    // table and Release could otherwise destroy it.
    if (other.table_) other.table_->AddRef();
    Release();
    db_ = other.db_;
    table_ = other.table_;
  }
  return *this;
}

void DbTableRef::Release() {
  if (table_) {
    // The engine is made current before the table is let go, and db_ is released last because it
    // is still needed for that.
    db_.MakeCurrent();
    table_->Release();
    table_ = nullptr;
  }
  db_.Release();
}

DbTable* DbTableRef::Get() const {
  if (table_) db_.MakeCurrent();
  return table_;
}

// ------------------------------------------------------------------- Database

namespace REDUX {

DbTableRef Database::CreateOverlay(const char* tableName, int keptValue, int extraRecords,
                                   int extraStringBytes, bool copyOnWrite) const {
  int index = FindTable(tableName);
  // Overlay slots are directory indexes plus one, so a table whose index + 1 reaches kSlots cannot
  // have an overlay and yields an empty reference.
  if (index < 0 || index + 1 >= DatabaseEngine::kSlots) return DbTableRef();
  DbTable* table = DbTable::CreateFor(index + 1, GetBlockAt(index), keptValue, extraRecords, extraStringBytes,
                                      copyOnWrite);
  if (!table) return DbTableRef();
  DbTableRef ref(*this, table);
  // CreateFor returned a count of 1 and ref added its own, so the creator's share is dropped and
  // ref alone keeps the table alive.
  table->Release();
  return ref;
}

}  // namespace REDUX
