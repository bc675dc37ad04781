// Insertions through DbInsert and DbRecordWriter.
#include "shell/db/dbinsert.h"

#include "shell/db/dbbytes.h"
#include "shell/db/dbmemory.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbtable.h"
#include "shell/db/dbupdate.h"

// ---------------------------------------------------------------- DbValueList

void DbValueList::Reset() {
  // Names are not cleared; only the presence flag says whether a position was given.
  for (int k = 0; k < kSize; ++k) {
    present_[k] = 0;
    values_[k] = 0;
  }
}

void DbValueList::Set(int k, const char* name, int32_t value) {
  if (k < 0 || k >= kSize) return;
  present_[k] = 1;
  values_[k] = value;
  names_[k] = DbText(name);
}

// Fills the lowest gap, not the end: after SetSecond on an empty list, Add takes position 0, then
// 2, then returns false.
bool DbValueList::Add(const char* name, int32_t value) {
  for (int k = 0; k < kSize; ++k) {
    if (!present_[k]) {
      Set(k, name, value);
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------- DbRecordWriter

DbRecordWriter::DbRecordWriter(const REDUX::Database& db, const DbValueList& values, DbTable* overlay)
    : db_(db), values_(values), overlay_(overlay) {
  if (overlay_) overlay_->AddRef();
}

DbRecordWriter::DbRecordWriter(DbRecordWriter&& other) noexcept
    : db_(other.db_), values_(other.values_), overlay_(other.overlay_), written_(other.written_) {
  // The reference moves with the pointer; left in place, the other destructor would release it a
  // second time.
  other.overlay_ = nullptr;
}

DbRecordWriter::~DbRecordWriter() {
  if (overlay_) overlay_->Release();
}

namespace {
// 1 + the largest value of key column k among the records of the scan that
// share keys 0 .. k-1; has is cleared when there is none.
int32_t LargestKey(DbScan& scan, const int32_t* keys, int k, bool* has) {
  // Narrowing goes in key order, one level for each earlier key, and stops once nothing is left.
  // The result is the stored value itself; ValuesOf adds the 1.
  for (int level = 0; level < k && scan.Total() > 0; ++level) scan.Narrow(level, DB_TEST_EQUAL, keys[level]);
  *has = scan.Total() > 0;
  if (!*has) return 0;
  // Records sharing the keys before k are sorted by key k: the last is the largest.
  return scan.KeyAt(scan.Range(scan.RangeCount() - 1).end - 1, k);
}
}  // namespace

bool DbRecordWriter::ValuesOf(const DbColumnUpdate* const* updates, int count) {
  // Set before anything can fail, so Finish does not try again after a failed attempt.
  written_ = true;
  DbValueList list = values_;
  if (!overlay_ || !db_.MakeCurrent()) return false;
  const int keyCount = overlay_->KeyCount();
  // Only the first three key columns can be given or numbered; later ones stay 0 in keys.
  const int listed = keyCount < DbValueList::kSize ? keyCount : DbValueList::kSize;
  DbArray<int32_t> keys;
  if (!keys.Resize(keyCount > 0 ? keyCount : 1)) return false;
  for (int k = 0; k < keyCount; ++k) keys[k] = k < listed && list.IsPresent(k) ? list.Value(k) : 0;
  // Left to right, because a key filled in here narrows the search for the next. With key 0 given
  // as 7, and 4 and 9 the largest second keys under 7 in image and overlay, key 1 becomes 10.
  for (int k = 0; k < listed; ++k) {
    if (list.IsPresent(k)) continue;
    // A key not given: one past the largest in use after the keys before it.
    DbScan image, overlay;
    image.Init(overlay_->ImageBlock());
    overlay.InitOverlay(overlay_);
    bool inImage, inOverlay;
    int32_t a = LargestKey(image, keys.Data(), k, &inImage);
    int32_t b = LargestKey(overlay, keys.Data(), k, &inOverlay);
    if (!inImage && !inOverlay) {
      keys[k] = 0;
    } else {
      int32_t largest = !inOverlay ? a : !inImage ? b : (a > b ? a : b);
      // Unsigned addition avoids signed overflow: a largest key of 2147483647 wraps to the most
      // negative value.
      keys[k] = static_cast<int32_t>(static_cast<uint32_t>(largest) + 1u);
    }
  }
  int m = overlay_->InsertRecord(keys.Data());
  if (m < 0) return false;
  uint8_t* record = overlay_->RecordData(m);
  for (int k = 0; k < listed; ++k) DB_storeWord(record + 4 * k, static_cast<uint32_t>(keys[k]));
  bool keysChanged = false;
  for (int u = 0; u < count; ++u) {
    if (updates[u]->IsAbsent()) continue;
    overlay_->ApplyUpdate(m, *updates[u]);
    if (updates[u]->BoundKind() == DB_KIND_INT) keysChanged = true;
  }
  // Sorting waits until after the loop, since it can move the record and m would then name
  // another. Only int attributes are keys, so other updates cannot disturb the order.
  if (keysChanged) overlay_->SortRecords();
  return true;
}

bool DbRecordWriter::Values(const DbColumnUpdate& u1, const DbColumnUpdate& u2, const DbColumnUpdate& u3,
                            const DbColumnUpdate& u4, const DbColumnUpdate& u5, const DbColumnUpdate& u6,
                            const DbColumnUpdate& u7, const DbColumnUpdate& u8, const DbColumnUpdate& u9,
                            const DbColumnUpdate& u10) {
  const DbColumnUpdate* given[10] = {&u1, &u2, &u3, &u4, &u5, &u6, &u7, &u8, &u9, &u10};
  int count = 0;
  while (count < 10 && !given[count]->IsAbsent()) ++count;
  return ValuesOf(given, count);
}

bool DbRecordWriter::Finish() {
  // A writer whose Values never ran still creates its record here, from the keys alone.
  bool result = written_ ? true : ValuesOf(nullptr, 0);
  if (overlay_) {
    db_.MakeCurrent();
    overlay_->Release();
    overlay_ = nullptr;
  }
  return result;
}

// ------------------------------------------------------------------- DbInsert

DbRecordWriter DbInsert::Into(const char* tableName) {
  used_ = true;
  DbTable* table = db_.GetTable(tableName);
  // Only an overlay made for the table's records can take one.
  if (table && table->RecordSize() <= 0) {
    // A null table goes on into the writer, whose Values then returns false.
    table->Release();
    table = nullptr;
  }
  DbRecordWriter writer(db_, values_, table);
  // The writer holds its own reference by now, so the one from GetTable can go.
  if (table) table->Release();
  return writer;
}

namespace REDUX {
DbInsert Database::Insert(const DbValueList& values) const {
  MakeCurrent();
  return DbInsert(*this, values);
}
}  // namespace REDUX
