// Column updates, and the update and delete operations of a query.
#include "shell/db/dbupdate.h"

#include <cstring>

#include "shell/db/dbbytes.h"
#include "shell/db/dbpagestore.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbquery_internal.h"
#include "shell/db/dbtable.h"

// Changes and deletes the records a query selects. Update groups the given column updates by the
// table that has their column, lets a scan mark the selected records, then copies marked image
// records into the overlay and applies the updates there; Delete marks in the same way, then flags
// image records as deleted and removes overlay ones. Both finish the scan before they change a
// record. A column update resolves its column and works out its value in Bind and writes it in
// Store, so Bind has to come first for each record.
const DbNoUpdate DB_NOUPDATE;
const DbColumnUpdate& DB_noUpdate() { return DB_NOUPDATE; }

// ------------------------------------------------------------ DbColumnBinding

bool DbColumnBinding::BindColumn(DbHandle tableHeader) const {
  // The lookup by name is done once per table header: a further call with the same header reuses
  // attribute_, also when the table lacks the column.
  if (tableHeader != header_) {
    header_ = tableHeader;
    attribute_ = tableHeader == DB_NOHANDLE ? DbAttribute::Absent()
                                            : DbTableHeader{tableHeader}.GetAttribute(column_.c_str());
  }
  return IsBound();
}

int32_t DbColumnBinding::CurrentInt(DbHandle record) const { return attribute_.Decode(record); }

float DbColumnBinding::CurrentFloat(DbHandle record) const {
  DbPageStore* store = DbContext::GetPageStore();
  // The word holds the float's bit pattern, so it is copied over byte for byte; a cast would
  // convert the number instead. Without a page store the result is 0.
  uint32_t word =
      store ? static_cast<uint32_t>(store->ReadInt(DB_offsetHandle(record, attribute_.byteOffset), 0)) : 0;
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

bool DbColumnBinding::StoreInt(uint8_t* record, int32_t value) const {
  const DbAttribute& a = attribute_;
  if (!record || !IsBound() || a.kind == DB_KIND_STRING) return false;
  if (a.kind == DB_KIND_PACKED && a.width < 32) {
    // 64 bits keep the difference from the minimum from overflowing. With minimum -10, maximum 21
    // and width 5, a value of 3 gives bits 13 (01101), and 40 is clamped to 21, giving 31 (11111).
    int64_t v = value;
    if (v < a.minimum) v = a.minimum;
    if (v > a.maximum) v = a.maximum;
    uint32_t bits = static_cast<uint32_t>(v - a.minimum);
    // value - minimum, most significant bit first, from bit bitOffset (from
    // the top) of byte byteOffset; the other bits stay.
    for (int b = 0; b < a.width; ++b) {
      // The field may cross a byte border: with bitOffset 6 and width 5, b = 0 and 1 reach the
      // last two bits of the first byte, and b = 2 to 4 give at = 8 to 10, the top three bits of
      // the next.
      int at = a.bitOffset + b;
      uint8_t& byte = record[a.byteOffset + at / 8];
      uint8_t mask = static_cast<uint8_t>(0x80u >> (at % 8));
      if ((bits >> (a.width - 1 - b)) & 1u) {
        byte |= mask;
      } else {
        byte &= static_cast<uint8_t>(~mask);
      }
    }
    return true;
  }
  DB_storeWord(record + a.byteOffset, static_cast<uint32_t>(value));
  return true;
}

bool DbColumnBinding::StoreFloat(uint8_t* record, float value) const {
  // A packed column holds an offset from its minimum in a few bits, so a float's 32-bit word has
  // no place there.
  if (!record || !IsBound() || attribute_.kind == DB_KIND_STRING || attribute_.kind == DB_KIND_PACKED)
    return false;
  uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  DB_storeWord(record + attribute_.byteOffset, word);
  return true;
}

// ---------------------------------------------------------------- Int / float

void DbIntUpdate::Bind(DbHandle tableHeader, DbHandle record) const {
  if (!BindColumn(tableHeader)) return;
  // Unsigned arithmetic makes a result beyond the range wrap, where signed overflow would be
  // undefined: 2147483647 plus 1 gives -2147483648. The new value belongs to this record, so
  // another record needs its own Bind.
  uint32_t current = op_ == DB_INT_SET ? 0 : static_cast<uint32_t>(CurrentInt(record));
  uint32_t v = static_cast<uint32_t>(value_);
  newValue_ = static_cast<int32_t>(op_ == DB_INT_SET ? v : op_ == DB_INT_ADD ? current + v : current - v);
}

bool DbIntUpdate::Store(uint8_t* record, uint8_t*, DbHandle) const { return StoreInt(record, newValue_); }

void DbFloatUpdate::Bind(DbHandle tableHeader, DbHandle record) const {
  if (!BindColumn(tableHeader)) return;
  float current = op_ == DB_INT_SET ? 0.0f : CurrentFloat(record);
  newValue_ = op_ == DB_INT_SET ? value_ : op_ == DB_INT_ADD ? current + value_ : current - value_;
}

bool DbFloatUpdate::Store(uint8_t* record, uint8_t*, DbHandle) const { return StoreFloat(record, newValue_); }

// --------------------------------------------------------------------- String

void DbSetString::Bind(DbHandle tableHeader, DbHandle) const { BindColumn(tableHeader); }

int DbSetString::ExtraSize() const {
  if (!IsBound() || attribute_.kind != DB_KIND_STRING) return 0;
  // The cap keeps the sum within an int. It lies above the 65535 bytes that Store takes, so a
  // longer text is still refused there and not cut.
  return static_cast<int>(text_.Length() > 0x20000 ? 0x20000 : text_.Length()) + 2;
}

bool DbSetString::Store(uint8_t* record, uint8_t* stringDestination, DbHandle stringHandle) const {
  if (!record || !IsBound() || attribute_.kind != DB_KIND_STRING || !stringDestination ||
      text_.Length() > 0xFFFF)
    return false;
  DB_storeWord(record + attribute_.byteOffset, stringHandle);
  // The 16-bit length goes in low byte first: 300 (0x012C) is stored as 2C 01. The text follows
  // without a closing zero, so ExtraSize adds just these two bytes.
  stringDestination[0] = static_cast<uint8_t>(text_.Length());
  stringDestination[1] = static_cast<uint8_t>(text_.Length() >> 8);
  std::memcpy(stringDestination + 2, text_.c_str(), text_.Length());
  return true;
}

// --------------------------------------------------------------------- Lookup

void DbSetFromLookup::Bind(DbHandle tableHeader, DbHandle) const { BindColumn(tableHeader); }

// Runs its query here and not in Bind, on the engine that is current at the time of the call. When
// several rows match, the first one gives the value.
bool DbSetFromLookup::Store(uint8_t* record, uint8_t*, DbHandle) const {
  if (!record || !IsBound() || attribute_.kind == DB_KIND_INT) return false;
  REDUX::Database db(DbContext::GetCurrent());
  if (!db.IsOpen()) return false;
  DbText table = DB_readString(DbTableHeader{header_}.GetName());
  DbQuery query = db.Select(table.c_str());
  query.Where(DbIntEquals(values_.Name(0), values_.Value(0)));
  DbResultRef result(query.Run());
  if (result->GetRowCount() == 0) return false;
  DbRow row = result->GetRow(0);
  const char* column = column_.c_str();
  switch (attribute_.kind) {
    case DB_KIND_STRING:
      // Copies the handle and not the text, so both records then refer to one heap entry and
      // ExtraSize can stay 0.
      DB_storeWord(record + attribute_.byteOffset, row.GetRaw(column));
      return true;
    case DB_KIND_FLOAT:
      return StoreFloat(record, row.GetFloat(column));
    default:
      return StoreInt(record, row.GetInt(column));
  }
}

// ----------------------------------------------------------- Update and delete

namespace {

constexpr int kMaxUpdates = 10;

// One overlay to change: the records the query selected (image records by
// index, overlay records by their touched flags) and the updates whose
// column its table has.
struct OverlayWork {
  DbTable* overlay = nullptr;
  DbHandle header = DB_NOHANDLE;
  DbArray<uint8_t> imageSelected;  // one byte per image record
  const DbColumnUpdate* updates[kMaxUpdates];
  int updateCount = 0;
};

// Only marks records during the scan. The marks are flags, so a record that a join returns in
// several rows is changed once: adding 5 to it gives 5 more, not 10.
class UpdateSink : public DbRowSink {
 public:
  UpdateSink(const DbQueryState& state, OverlayWork* work, const int* workOf)
      : state_(state), work_(work), workOf_(workOf) {}
  bool Row(const DbHandle* records) override {
    for (int t = 0; t < state_.headerCount; ++t) {
      int w = workOf_[t];
      DbHandle record = records[t];
      if (w < 0 || record == DB_NOHANDLE) continue;
      OverlayWork& work = work_[w];
      if (!work.overlay) {
        failed = true;  // a table to change without an overlay
        continue;
      }
      if (DB_isOverlayHandle(record)) {
        work.overlay->SetTouched(work.overlay->IndexOf(record));
      } else {
        int i = DbRecordBlock{work.overlay->ImageBlock()}.IndexOf(record);
        if (i >= 0 && static_cast<size_t>(i) < work.imageSelected.Size()) work.imageSelected[i] = 1;
      }
    }
    return true;
  }
  bool failed = false;

 private:
  const DbQueryState& state_;
  OverlayWork* work_;
  const int* workOf_;
};

// The overlay in the current engine's slots made for this table header.
DbTable* OverlayOf(DbHandle header) {
  REDUX::DatabaseEngine* engine = DbContext::GetCurrent();
  DbTable* table = engine && header != DB_NOHANDLE ? engine->FindOverlay(header) : nullptr;
  return table && table->RecordSize() > 0 ? table : nullptr;
}

}  // namespace

bool DbQuery::Update(const DbColumnUpdate& u1, const DbColumnUpdate& u2, const DbColumnUpdate& u3,
                     const DbColumnUpdate& u4, const DbColumnUpdate& u5, const DbColumnUpdate& u6,
                     const DbColumnUpdate& u7, const DbColumnUpdate& u8, const DbColumnUpdate& u9,
                     const DbColumnUpdate& u10) {
  const DbColumnUpdate* given[kMaxUpdates] = {&u1, &u2, &u3, &u4, &u5, &u6, &u7, &u8, &u9, &u10};
  // Counting stops at the first absent marker, so an update given after one is ignored.
  int updateCount = 0;
  while (updateCount < kMaxUpdates && !given[updateCount]->IsAbsent()) ++updateCount;
  if (!state_ || !DB_buildTables(*state_)) return false;
  DbQueryState& s = *state_;

  // Which tables of the row change, and through which overlay. A table that
  // appears twice shares its work.
  OverlayWork work[DB_MAXROWTABLES];
  // Maps a table's place in the row to its entry in work, or to -1 when nothing in that table
  // changes.
  int workOf[DB_MAXROWTABLES];
  int workCount = 0;
  bool ok = true;
  for (int t = 0; t < s.headerCount; ++t) {
    workOf[t] = -1;
    DbHandle header = s.headers[t];
    if (header == DB_NOHANDLE) continue;
    for (int w = 0; w < workCount; ++w)
      if (work[w].header == header) workOf[t] = w;
    if (workOf[t] >= 0) continue;
    DbTableHeader table{header};
    // The entry counts only once workCount moves on, so a table without a matching column leaves
    // it free for the next table.
    OverlayWork& item = work[workCount];
    for (int u = 0; u < updateCount; ++u)
      if (table.GetAttributeKind(given[u]->ColumnName()) != DB_KIND_ABSENT)
        item.updates[item.updateCount++] = given[u];
    if (item.updateCount == 0) continue;
    item.header = header;
    // A table without an overlay keeps its entry: the sink then reports failure, but only if a row
    // brings a record of that table.
    item.overlay = OverlayOf(header);
    if (item.overlay) {
      item.overlay->BeginTouched();
      if (!item.imageSelected.Resize(item.overlay->ImageRecordCount())) ok = false;
    }
    workOf[t] = workCount++;
  }

  // Select first, change afterwards: the scan sees the table as it was.
  UpdateSink sink(s, work, workOf);
  DB_scanRows(s, sink);
  if (sink.failed) ok = false;

  for (int w = 0; w < workCount; ++w) {
    DbTable* overlay = work[w].overlay;
    if (!overlay) continue;
    s.db.MakeCurrent();
    // Copy the selected image records in (each lands touched at its sorted
    // place); a record that finds no room is left unchanged.
    for (size_t i = 0; i < work[w].imageSelected.Size(); ++i) {
      if (work[w].imageSelected[i] && overlay->CopyOnWrite(static_cast<int>(i)) == DB_NOHANDLE) ok = false;
    }
    bool keysChanged = false;
    for (int i = 0; i < overlay->RecordCount(); ++i) {
      if (!overlay->IsTouched(i)) continue;
      for (int u = 0; u < work[w].updateCount; ++u) {
        const DbColumnUpdate& update = *work[w].updates[u];
        if (!overlay->ApplyUpdate(i, update)) ok = false;
        if (update.BoundKind() == DB_KIND_INT) keysChanged = true;
      }
    }
    // A changed key moves its record to its sorted place.
    if (keysChanged && !overlay->SortRecords()) ok = false;
    overlay->EndTouched();
  }
  return ok;
}

namespace {
// Looks at the row's first table only, so records joined from other tables are left alone.
class DeleteSink : public DbRowSink {
 public:
  DeleteSink(DbTable* overlay, DbArray<uint8_t>& image, DbArray<uint8_t>& records)
      : overlay_(overlay), image_(image), records_(records) {}
  bool Row(const DbHandle* handles) override {
    DbHandle record = handles[0];
    if (DB_isOverlayHandle(record)) {
      int i = overlay_->IndexOf(record);
      if (i >= 0 && static_cast<size_t>(i) < records_.Size()) records_[i] = 1;
    } else {
      int i = DbRecordBlock{overlay_->ImageBlock()}.IndexOf(record);
      if (i >= 0 && static_cast<size_t>(i) < image_.Size()) image_[i] = 1;
    }
    return true;
  }

 private:
  DbTable* overlay_;
  DbArray<uint8_t>& image_;
  DbArray<uint8_t>& records_;
};
}  // namespace

void DbQuery::Delete() {
  if (!state_ || !DB_buildTables(*state_)) return;
  DbQueryState& s = *state_;
  DbTable* overlay = OverlayOf(s.headers[0]);
  if (!overlay) return;  // a table without an overlay cannot change
  DbArray<uint8_t> image, records;
  // Both arrays are needed before the scan can mark anything; if either finds no room, nothing is
  // deleted.
  if (!image.Resize(overlay->ImageRecordCount()) || !records.Resize(overlay->RecordCount())) return;
  DeleteSink sink(overlay, image, records);
  DB_scanRows(s, sink);
  s.db.MakeCurrent();
  for (size_t i = 0; i < image.Size(); ++i)
    if (image[i]) overlay->SetImageRecordDeleted(static_cast<int>(i), true);
  // Highest index first, so the lower indexes stay where they were.
  for (size_t i = records.Size(); i-- > 0;)
    if (records[i]) overlay->RemoveRecord(static_cast<int>(i));
}
