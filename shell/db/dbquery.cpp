// Query building, planning and the two-pass scan.
#include "shell/db/dbquery.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "shell/db/dbimage.h"
#include "shell/db/dbmemory.h"
#include "shell/db/dbpagestore.h"
#include "shell/db/dbcontext.h"
#include "shell/db/dbquery_internal.h"
#include "shell/db/dbtable.h"

namespace {

DbPlanTraceFn g_planTrace = nullptr;

// Where a table of the current engine lives.
struct TableInfo {
  int index = -1;
  DbHandle block = DB_NOHANDLE;
  DbHandle header = DB_NOHANDLE;
  DbTable* overlay = nullptr;
  const DbTableLayout* layout = nullptr;  // good until the next table lookup
};

// The table of a found layout in the current engine, with its overlay as
// it is now.
TableInfo TableOf(const DbTableLayout& layout) {
  TableInfo info;
  info.layout = &layout;
  info.index = layout.index;
  info.block = layout.block;
  info.header = layout.header;
  REDUX::DatabaseEngine* engine = DbContext::GetCurrent();
  info.overlay = engine ? engine->Overlay(info.index + 1) : nullptr;
  // Only an overlay made for this table's records is scanned with it.
  if (info.overlay && (info.overlay->TableHeader() != info.header || info.overlay->RecordSize() <= 0))
    info.overlay = nullptr;
  return info;
}

TableInfo LookupTable(const REDUX::Database& db, const char* name) {
  const DbTableLayout* layout = db.MakeCurrent() ? DbDirectory::FindLayout(name) : nullptr;
  return layout ? TableOf(*layout) : TableInfo{};
}

// A joined table and, for each of its key columns, the main table's
// attribute of the same name.
struct JoinLink {
  TableInfo table;
  int keyCount = 0;
  DbArray<DbAttribute> mainAttributes;
};

// The links of a query's joins, made only when it joins something: most
// queries join nothing, and clearing a dozen links costs more than their
// scan.
class JoinLinks {
 public:
  JoinLinks() {}
  ~JoinLinks() {
    if (made_) links_.~Links();
  }
  JoinLinks(const JoinLinks&) = delete;
  JoinLinks& operator=(const JoinLinks&) = delete;
  JoinLink* Make() {
    new (&links_) Links();
    made_ = true;
    return links_.link;
  }

 private:
  struct Links {
    JoinLink link[2 * DB_MAXJOINS];
  };
  union {
    Links links_;
  };
  bool made_ = false;
};

// The record of the joined table linked to main record m, or -1 unless
// exactly one record matches all of its keys (the overlay first, then the
// image, whose hidden records do not count).
DbHandle FindLink(const JoinLink& link, DbHandle m) {
  if (link.table.header == DB_NOHANDLE) return DB_NOHANDLE;
  int32_t keys[64];
  int n = link.keyCount < 64 ? link.keyCount : 64;
  for (int k = 0; k < n; ++k) keys[k] = link.mainAttributes[k].Decode(m);
  DbScan scan;
  if (link.table.overlay) {
    scan.InitOverlay(link.table.overlay);
    for (int k = 0; k < n && scan.Total() > 0; ++k) scan.Narrow(k, DB_TEST_EQUAL, keys[k]);
    if (scan.Total() == 1) return link.table.overlay->RecordHandle(scan.Range(0).first);
  }
  scan.Init(link.table.block);
  for (int k = 0; k < n && scan.Total() > 0; ++k) scan.Narrow(k, DB_TEST_EQUAL, keys[k]);
  if (scan.Total() != 1) return DB_NOHANDLE;
  int i = scan.Range(0).first;
  if (link.table.overlay && link.table.overlay->IsImageRecordDeleted(i)) return DB_NOHANDLE;
  return scan.RecordAt(i);
}

// Offers the predicate each key level of the main table in turn; true when
// it was served completely at some level.
bool Plan(DbPredicate* predicate, DbScan& scan, const DbTableLayout& layout) {
  for (int level = 0; level < layout.keyCount; ++level) {
    if (layout.keyNamesKnown) {
      if (predicate->NarrowScan(scan, layout.keyNames[level], level)) return true;
      continue;
    }
    DbText name = DB_readString(DbTableHeader{layout.header}.GetAttributeName(level));
    if (predicate->NarrowScan(scan, name.c_str(), level)) return true;
  }
  return false;
}

// A one-column int test that the scan evaluates itself: the column's
// attribute is found once (as DbRow finds it: the first table that has it),
// and while the page store holds the whole image the field is read straight
// from it, eight bytes at a time, with the same bounds the page store
// checks; any other record goes through the attribute's own decoder.
class ColumnCheck {
 public:
  // True when the predicate is such a test on a column of the main table.
  bool Prepare(const DbPredicate* predicate, int tables, const DbHandle* headers) {
    const char* column = nullptr;
    if (!predicate || !predicate->ColumnTest(&column, &value_, &test_) || !column || column[0] == '_')
      return false;
    if (FirstTableWith(column, tables, headers) != 0) return false;
    if (attribute_.kind < DB_KIND_INT || attribute_.kind > DB_KIND_PACKED) return false;
    whole_ = attribute_.bitOffset == 0 && attribute_.width == 32;
    if (!whole_ && (attribute_.byteOffset < 0 || attribute_.bitOffset < 0 || attribute_.bitOffset > 7 ||
                    attribute_.width < 1 || attribute_.width > 32))
      return false;
    DbPageStore* store = DbContext::GetPageStore();
    if (store && store->IsWholeImage() && attribute_.byteOffset >= 0) {
      image_ = static_cast<const uint8_t*>(store->Buffer());
      imageSize_ = static_cast<uint64_t>(store->ImageSize());
    }
    shift_ = 64 - attribute_.bitOffset - attribute_.width;
    mask_ = (uint64_t{1} << attribute_.width) - 1;
    return true;
  }

  bool Matches(DbHandle record) const { return DB_testInt(Read(record), test_, value_); }

  // The field of record first of the scan's image block, when every record
  // up to end can be read straight from the whole image (one check for the
  // stretch); null otherwise.
  const uint8_t* Direct(const DbScan& scan, int first, int end) const {
    if (!image_ || first >= end || DB_isOverlayHandle(scan.Block()) || scan.RecordSize() <= 0) return nullptr;
    const uint64_t start =
        static_cast<uint64_t>(scan.Block()) + 8 + static_cast<uint64_t>(attribute_.byteOffset);
    const uint64_t stride = static_cast<uint64_t>(scan.RecordSize());
    if (start + static_cast<uint64_t>(end - 1) * stride + 8 > imageSize_) return nullptr;
    return image_ + start + static_cast<uint64_t>(first) * stride;
  }
  // The first of the n fields from p on (stride bytes apart) that passes
  // the test, or n.
  int NextMatch(const uint8_t* p, size_t stride, int n) const {
    switch (test_) {
      case DB_TEST_EQUAL:
        return NextMatchOf<DB_TEST_EQUAL>(p, stride, n);
      case DB_TEST_NOT_EQUAL:
        return NextMatchOf<DB_TEST_NOT_EQUAL>(p, stride, n);
      case DB_TEST_GREATER:
        return NextMatchOf<DB_TEST_GREATER>(p, stride, n);
      case DB_TEST_GREATER_EQUAL:
        return NextMatchOf<DB_TEST_GREATER_EQUAL>(p, stride, n);
      case DB_TEST_LESS:
        return NextMatchOf<DB_TEST_LESS>(p, stride, n);
      case DB_TEST_LESS_EQUAL:
        return NextMatchOf<DB_TEST_LESS_EQUAL>(p, stride, n);
    }
    return n;
  }

 private:
  // One loop per test, so the test is no branch inside it.
  template <DbTest test>
  int NextMatchOf(const uint8_t* p, size_t stride, int n) const {
    for (int k = 0; k < n; ++k, p += stride)
      if (DB_testInt(FieldAt(p), test, value_)) return k;
    return n;
  }
  int32_t FieldAt(const uint8_t* p) const {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (whole_) return static_cast<int32_t>(static_cast<uint32_t>(word));  // little-endian word
    const uint64_t bits = (__builtin_bswap64(word) >> shift_) & mask_;
    return static_cast<int32_t>(static_cast<uint32_t>(attribute_.minimum) + static_cast<uint32_t>(bits));
  }

  int FirstTableWith(const char* column, int tables, const DbHandle* headers) {
    for (int t = 0; t < tables; ++t) {
      if (headers[t] == DB_NOHANDLE) continue;
      if (DbTableHeader{headers[t]}.LookupAttribute(column, &attribute_) >= 0 && !attribute_.IsAbsent())
        return t;
    }
    return -1;
  }

  int32_t Read(DbHandle record) const {
    const uint64_t at = static_cast<uint64_t>(record) + static_cast<uint64_t>(attribute_.byteOffset);
    if (image_ && (record & ~DB_OFFSETMASK) == 0 && at + 8 <= imageSize_) return FieldAt(image_ + at);
    return attribute_.Decode(record);
  }

  DbAttribute attribute_;
  int32_t value_ = 0;
  DbTest test_ = DB_TEST_EQUAL;
  bool whole_ = false;
  const uint8_t* image_ = nullptr;
  uint64_t imageSize_ = 0;
  int shift_ = 0;
  uint64_t mask_ = 0;
};

void TracePlan(int pass, const char* table, const DbScan& scan, const DbPredicate* check) {
  if (!g_planTrace) return;
  char ranges[512], rows[512], line[1200];
  scan.Describe(ranges, sizeof ranges);
  if (check) {
    check->Describe(rows, sizeof rows);
  } else {
    std::snprintf(rows, sizeof rows, "none");
  }
  std::snprintf(line, sizeof line, "pass %d %s %s: ranges %s; level %d; rows checked: %s", pass,
                pass == 0 ? "image" : "overlay", table, ranges, scan.level, rows);
  g_planTrace(line);
}

// Record i of a pass over the main table: the image's (none when the
// overlay hides it), then the overlay's.
DbHandle PassRecord(int pass, const DbScan& scan, const DbTable* overlay, int i) {
  if (pass == 0) return overlay && overlay->IsImageRecordDeleted(i) ? DB_NOHANDLE : scan.RecordAt(i);
  return overlay->RecordHandle(i);
}

// A lookup by the first key, the query the game makes most: the rows the
// planner would give it (the same searches over the image's records, then
// over the overlay's), without a copy of the layout, a plan or a check per
// row. Null when the query is anything else.
DbResultSet* RunKeyLookup(DbQueryState& s) {
  if (s.hasRow || s.JoinCount() != 0 || !s.predicate || s.limit == 0) return nullptr;
  const char* column;
  int32_t value;
  DbTest test;
  if (!s.predicate->ColumnTest(&column, &value, &test) || test != DB_TEST_EQUAL || !s.db.MakeCurrent())
    return nullptr;
  const DbTableLayout* layout = DbDirectory::FindLayout(s.table.c_str(), s.table.Length());
  if (!layout || layout->keyCount <= 0 || !layout->keyNamesKnown || !DB_sameName(layout->keyNames[0], column))
    return nullptr;
  const TableInfo main = TableOf(*layout);
  const DbHandle block = layout->block;
  const int recordSize = layout->recordSize, recordCount = layout->recordCount;
  // The image's records are found first, through the first-key index where
  // the table has one and by the searches otherwise: the result is made
  // while their keys are on the way from memory.
  DbRange range;
  DbPageStore* store = DbContext::GetPageStore();
  if (!store || !store->IndexedFirstKeyRun(block, recordSize, recordCount, value, &range.first, &range.end)) {
    DbScan scan;
    scan.InitRecords(block, recordSize, recordCount);
    range = scan.EqualRange(0, 0, value);
  }
  s.headers[0] = main.header;
  s.headerCount = 1;
  DbResultSet* result = DbResultSet::Create(1, s.headers);
  if (result == DbResultSet::Empty()) return result;
  int limit = s.limit;
  // False once the limit is reached or the result has no room.
  auto take = [&](DbHandle record) {
    if (limit == 0) return false;
    if (record == DB_NOHANDLE) return true;
    if (!result->AppendRow(&record)) return false;
    if (limit > 0) --limit;
    return true;
  };
  for (int i = range.first; i < range.end; ++i) {
    const bool hidden = main.overlay && main.overlay->IsImageRecordDeleted(i);
    if (!take(hidden ? DB_NOHANDLE : DbScan::RecordOf(block, recordSize, recordCount, i))) return result;
  }
  if (!main.overlay) return result;
  DbScan scan;
  scan.InitOverlay(main.overlay);
  range = scan.EqualRange(0, 0, value);
  for (int i = range.first; i < range.end; ++i)
    if (!take(main.overlay->RecordHandle(i))) return result;
  return result;
}

}  // namespace

void DB_setPlanTrace(DbPlanTraceFn fn) { g_planTrace = fn; }

bool DB_buildTables(DbQueryState& s, DbTableLayout* main) {
  if (!s.db.MakeCurrent()) return false;
  s.headerCount = 0;
  const DbTableLayout* layout = DbDirectory::FindLayout(s.table.c_str(), s.table.Length());
  if (main) {
    if (layout) {
      *main = *layout;
    } else {
      main->header = DB_NOHANDLE;
    }
  }
  s.headers[s.headerCount++] = layout ? layout->header : DB_NOHANDLE;
  for (int j = 0; j < s.JoinCount(); ++j) s.headers[s.headerCount++] = s.db.GetTableHeader(s.JoinName(j));
  s.db.MakeCurrent();
  return true;
}

void DB_scanRows(DbQueryState& s, DbRowSink& sink, const DbTableLayout* found) {
  const int tables = s.headerCount;
  DbHandle slots[DB_MAXROWTABLES];
  if (s.headers[0] == DB_NOHANDLE || s.limit == 0) return;

  if (s.hasRow) {
    // The restricted row's records of this query's tables.
    for (int t = 0; t < tables; ++t) {
      slots[t] = DB_NOHANDLE;
      for (int p = 0; p < s.row.TableCount(); ++p) {
        if (s.headers[t] != DB_NOHANDLE && s.row.TableHeader(p) == s.headers[t]) {
          slots[t] = s.row.Record(p);
          break;
        }
      }
    }
    if (slots[0] == DB_NOHANDLE) return;
    if (s.predicate) {
      DbPredicate* check = s.predicate->Clone();
      bool matches = check && check->Matches(s.row);
      DB_destroyPredicate(check);
      if (!matches) return;
    }
    sink.Row(slots);
    return;
  }

  // The main table's layout as the table list was built, or looked up now.
  // A copy either way: later table lookups (the joins', a computed field's)
  // may replace the remembered layout.
  DbTableLayout lookedUp;
  TableInfo main;
  if (found) {
    if (found->header == DB_NOHANDLE) return;
    main = TableOf(*found);
  } else {
    main = LookupTable(s.db, s.table.c_str());
    if (main.header == DB_NOHANDLE) return;
    lookedUp = *main.layout;
  }
  const DbTableLayout& mainLayout = found ? *found : lookedUp;
  DbTableHeader mainHeader{main.header};
  // Most queries join nothing and make no link.
  const int linkCount = s.JoinCount();
  JoinLinks joined;
  JoinLink* links = linkCount > 0 ? joined.Make() : nullptr;
  for (int j = 0; j < linkCount; ++j) {
    JoinLink& link = links[j];
    link.table = LookupTable(s.db, s.JoinName(j));
    if (link.table.header == DB_NOHANDLE) continue;
    DbTableHeader header{link.table.header};
    link.keyCount = header.GetKindCount(DB_KIND_INT);
    if (!link.mainAttributes.Resize(link.keyCount)) {
      link.table.header = DB_NOHANDLE;
      continue;
    }
    for (int k = 0; k < link.keyCount; ++k) {
      DbText key = DB_readString(header.GetAttributeName(k));
      link.mainAttributes[k] = mainHeader.GetAttribute(key.c_str());
    }
  }
  s.db.MakeCurrent();

  int limit = s.limit;
  for (int pass = 0; pass < 2; ++pass) {
    DbScan scan;
    if (pass == 0) {
      scan.InitRecords(mainLayout.block, mainLayout.recordSize, mainLayout.recordCount);
    } else if (main.overlay) {
      scan.InitOverlay(main.overlay);
    } else {
      scan.InitEmpty();
    }
    DbPredicate* check = nullptr;
    if (s.predicate && scan.Total() == 0) {
      // No record to check (an empty table, or no overlay): no copy of the
      // predicate to narrow either, and the plan shows the predicate itself.
      TracePlan(pass, s.table.c_str(), scan, s.predicate);
      continue;
    }
    // Planning may drop the parts of a compound predicate that the ranges
    // serve, so it works on a copy; a single column test stays as it is.
    const char* testColumn;
    int32_t testValue;
    DbTest testKind;
    const bool ownCheck = s.predicate && !s.predicate->ColumnTest(&testColumn, &testValue, &testKind);
    if (s.predicate) {
      check = ownCheck ? s.predicate->Clone() : s.predicate;
      if (!check) return;  // out of memory: no rows rather than unchecked ones
      if (scan.Total() > 0 && Plan(check, scan, mainLayout)) {
        if (ownCheck) DB_destroyPredicate(check);
        check = nullptr;
      }
    }
    TracePlan(pass, s.table.c_str(), scan, check);
    ColumnCheck column;
    const bool byColumn = column.Prepare(check, tables, s.headers);
    bool stop = false;
    // The image's records of a table without overlay or joins, tested by
    // one column: the same steps as the general loop below, in a loop small
    // enough to keep its state in registers.
    const bool plain = byColumn && pass == 0 && !main.overlay && linkCount == 0;
    for (int r = 0; r < scan.RangeCount() && !stop && plain; ++r) {
      const DbRange range = scan.Range(r);
      const uint8_t* direct = column.Direct(scan, range.first, range.end);
      const size_t stride = static_cast<size_t>(scan.RecordSize());
      for (int i = range.first; i < range.end; ++i) {
        if (direct) {
          // Straight to the next record that passes.
          const int skip =
              column.NextMatch(direct + static_cast<size_t>(i - range.first) * stride, stride, range.end - i);
          i += skip;
          if (i >= range.end) break;
        }
        if (limit == 0) {
          stop = true;
          break;
        }
        const DbHandle record = scan.RecordAt(i);
        if (record == DB_NOHANDLE || (!direct && !column.Matches(record))) continue;
        slots[0] = record;
        if (!sink.Row(slots)) {
          stop = true;
          break;
        }
        if (limit > 0) --limit;
      }
    }
    for (int r = 0; r < scan.RangeCount() && !stop && !plain; ++r) {
      const DbRange range = scan.Range(r);
      for (int i = range.first; i < range.end; ++i) {
        if (limit == 0) {
          stop = true;
          break;
        }
        const DbHandle record = PassRecord(pass, scan, main.overlay, i);
        if (record == DB_NOHANDLE) continue;
        slots[0] = record;
        bool keep = true;
        for (int j = 0; j < linkCount; ++j) {
          slots[1 + j] = FindLink(links[j], record);
          if (j < s.joins.Count() && slots[1 + j] == DB_NOHANDLE) {
            keep = false;
            break;
          }
        }
        if (!keep) continue;
        if (byColumn ? !column.Matches(record) : check && !check->Matches(DbRow(tables, s.headers, slots)))
          continue;
        if (!sink.Row(slots)) {
          stop = true;
          break;
        }
        if (limit > 0) --limit;
      }
    }
    if (ownCheck) DB_destroyPredicate(check);
    if (stop) return;
  }
}

// -------------------------------------------------------------------- DbQuery

DbQuery::DbQuery(const REDUX::Database& db, const char* tableName) {
  if (!db.MakeCurrent()) return;
  state_ = DB_newKept<DbQueryState>(REDUX::DatabaseEngine::kSpareQuery, db, tableName);
}

DbQuery::DbQuery(const DbQuery& other) : state_(other.state_) {
  if (state_) ++state_->refCount;
}

DbQuery& DbQuery::operator=(const DbQuery& other) {
  if (other.state_ != state_) {
    if (other.state_) ++other.state_->refCount;
    Drop();
    state_ = other.state_;
  }
  return *this;
}

DbQuery::~DbQuery() { Drop(); }

void DbQuery::Drop() {
  if (state_ && --state_->refCount == 0) {
    // The state's own reference to the engine goes last, after the blocks
    // it holds have gone back to their allocators.
    state_->db.MakeCurrent();
    DB_deleteKept(REDUX::DatabaseEngine::kSpareQuery, state_);
  }
  state_ = nullptr;
}

int DbNameList::Set(const char* const* names, int count) {
  size_t lengths[DB_MAXJOINS];
  size_t total = 0;
  count_ = 0;
  while (count_ < count && count_ < DB_MAXJOINS && names[count_]) {
    lengths[count_] = std::strlen(names[count_]);
    total += lengths[count_] + 1;
    ++count_;
  }
  for (int i = 0; i < DB_MAXJOINS; ++i) at_[i] = 0;
  if (count_ == 0) {
    text_ = DbText();
    return 0;
  }
  char local[256];
  DbArray<char> spill;
  char* joined = local;
  if (total > sizeof local) {
    if (total > static_cast<size_t>(INT32_MAX) || !spill.Resize(total)) {
      text_ = DbText();
      return count_;  // every name reads empty
    }
    joined = spill.Data();
  }
  size_t at = 0;
  for (int i = 0; i < count_; ++i) {
    std::memcpy(joined + at, names[i], lengths[i] + 1);
    at_[i] = static_cast<int>(at);
    at += lengths[i] + 1;
  }
  text_.Assign(joined, total - 1);
  if (text_.Length() != total - 1)
    for (int i = 0; i < DB_MAXJOINS; ++i) at_[i] = 0;
  return count_;
}

DbQuery& DbQuery::Join(const char* n1, const char* n2, const char* n3, const char* n4, const char* n5,
                       const char* n6) {
  const char* names[DB_MAXJOINS] = {n1, n2, n3, n4, n5, n6};
  if (state_ && state_->db.MakeCurrent()) state_->joins.Set(names, DB_MAXJOINS);
  return *this;
}

DbQuery& DbQuery::LeftJoin(const char* n1, const char* n2, const char* n3, const char* n4, const char* n5,
                           const char* n6) {
  if (state_ && state_->db.MakeCurrent())
  {
    const char* names[DB_MAXJOINS] = {n1, n2, n3, n4, n5, n6};
    state_->leftJoins.Set(names, DB_MAXJOINS);
  }
  return *this;
}

DbQuery& DbQuery::Where(const DbPredicate& predicate) {
  if (state_ && state_->db.MakeCurrent()) state_->SetPredicate(predicate);
  return *this;
}

DbQuery& DbQuery::Limit(int n) {
  if (state_) state_->limit = n;
  return *this;
}

DbQuery& DbQuery::WhereRow(const DbRow& row) {
  if (state_) {
    state_->hasRow = true;
    state_->row = row;
  }
  return *this;
}

namespace {
class CollectSink : public DbRowSink {
 public:
  explicit CollectSink(DbResultSet* result) : result_(result) {}
  bool Row(const DbHandle* records) override { return result_->AppendRow(records); }

 private:
  DbResultSet* result_;
};

class CountSink : public DbRowSink {
 public:
  bool Row(const DbHandle*) override {
    ++count;
    return true;
  }
  int count = 0;
};
}  // namespace

DbResultSet* DbQuery::Run() const {
  // A traced query takes the planner, whose plan the trace reports.
  if (state_ && !g_planTrace)
    if (DbResultSet* rows = RunKeyLookup(*state_)) return rows;
  DbTableLayout main;
  if (!state_ || !DB_buildTables(*state_, &main)) return DbResultSet::Empty();
  DbResultSet* result = DbResultSet::Create(state_->headerCount, state_->headers);
  if (result == DbResultSet::Empty()) return result;
  CollectSink sink(result);
  DB_scanRows(*state_, sink, &main);
  return result;
}

int DbQuery::Count() const {
  if (!state_ || !DB_buildTables(*state_)) return 0;
  DbQueryState& s = *state_;
  if (s.JoinCount() == 0 && !s.predicate && !s.hasRow) {
    // The live records: image records not hidden, plus overlay records.
    TableInfo main = LookupTable(s.db, s.table.c_str());
    if (main.header == DB_NOHANDLE) return 0;
    int count = DbRecordBlock{main.block}.GetCount();
    if (main.overlay) {
      for (int i = 0; i < main.overlay->ImageRecordCount(); ++i)
        count -= main.overlay->IsImageRecordDeleted(i);
      count += main.overlay->RecordCount();
    }
    return s.limit >= 0 && count > s.limit ? s.limit : count;
  }
  CountSink sink;
  DB_scanRows(s, sink);
  return sink.count;
}

int DbQuery::GetAttributeCount() const {
  if (!state_ || !state_->db.MakeCurrent()) return 0;
  return DbTableHeader{state_->db.GetTableHeader(state_->table.c_str())}.GetAttributeCount();
}

namespace REDUX {
DbScan Database::ScanImage(const char* tableName) const {
  DbScan scan;
  TableInfo info;
  if (engine_) info = LookupTable(*this, tableName);
  if (info.header == DB_NOHANDLE) {
    scan.InitEmpty();
  } else {
    scan.Init(info.block);
  }
  return scan;
}

DbScan Database::ScanOverlay(const char* tableName) const {
  DbScan scan;
  TableInfo info;
  if (engine_) info = LookupTable(*this, tableName);
  if (info.overlay) {
    scan.InitOverlay(info.overlay);
  } else {
    scan.InitEmpty();
  }
  return scan;
}

DbQuery Database::Select(const char* tableName) const { return DbQuery(*this, tableName); }
}  // namespace REDUX
