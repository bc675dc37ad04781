// Query results and rows.
//
// A DbResultSet holds only record handles: row i is tablesPerRow handles,
// one per table of the query (main table, joins, left joins), -1 for a
// left-joined table without a linked record. A DbRow is a view of one row
// that reads fields by name: the first table of the row that has the
// attribute supplies it. Names beginning with "_" are computed fields and go
// to the computed-field hook.
//
// Reading a field of a missing record (a left join without a link, or a row
// past the end of a result) gives 0, an empty text, or -1 from GetRaw.
#pragma once

#include <cstdint>

#include "shell/db/dbhandle.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbmemory.h"
#include "shell/db/dbtext.h"

constexpr int DB_MAXJOINS = 6;

// The record handles of a result.
using DbHandleBuffer = DbArray<DbHandle>;
constexpr int DB_MAXROWTABLES = 1 + 2 * DB_MAXJOINS;  // main, joins, left joins

// The text of a DbString of the current engine (empty when unreadable).
DbText DB_readString(DbHandle string);

class DbPageStore;
class SystemString;

// Where a field was found for rows over one list of tables: predicates that
// check many rows of one query look the attribute up once.
struct DbFieldCache {
  const DbPageStore* store = nullptr;
  int tableCount = -1;
  DbHandle headers[DB_MAXROWTABLES];  // the first tableCount are set
  int table = -1;
  DbAttribute attribute = DbAttribute::Absent();
};

class DbRow {
 public:
  DbRow() = default;
  DbRow(int tableCount, const DbHandle* tableHeaders, const DbHandle* records)
      : tableCount_(tableCount), headers_(tableHeaders), records_(records) {}

  int32_t GetInt(const char* name) const { return GetInt(name, nullptr); }
  float GetFloat(const char* name) const;
  DbText GetText(const char* name) const { return GetText(name, nullptr); }
  // The field as a system string: computed fields by name, columns as text
  // (shell/db/dbgetters.cpp).
  SystemString GetString(const char* name) const;
  // The same through a cache of the attribute's place.
  int32_t GetInt(const char* name, DbFieldCache* cache) const;
  DbText GetText(const char* name, DbFieldCache* cache) const;
  // The attribute's 32-bit word as stored (-1 when no table has it).
  uint32_t GetRaw(const char* name) const;
  // True when the first table having the attribute has no record in this
  // row, or no table has it.
  bool IsMissing(const char* name) const;
  void SetRecords(const DbHandle* records) { records_ = records; }

  int TableCount() const { return tableCount_; }
  DbHandle TableHeader(int t) const { return t >= 0 && t < tableCount_ ? headers_[t] : DB_NOHANDLE; }
  DbHandle Record(int t) const { return t >= 0 && t < tableCount_ ? records_[t] : DB_NOHANDLE; }
  const DbHandle* TableHeaders() const { return headers_; }
  const DbHandle* Records() const { return records_; }

 private:
  // Table of the row whose header has the attribute (its attribute in
  // *attribute), or -1.
  int Find(const char* name, DbAttribute* attribute, DbFieldCache* cache = nullptr) const;

  int tableCount_ = 0;
  const DbHandle* headers_ = nullptr;
  const DbHandle* records_ = nullptr;
};

// The game's computed fields ("_overall", "_name", ...) come from functions
// the game installs; without them every computed field reads 0 or empty.
class DbComputedField {
 public:
  using IntFn = int32_t (*)(const char* name, const DbRow& row);
  using TextFn = DbText (*)(const char* name, const DbRow& row);

  static int32_t GetInt(const char* name, const DbRow& row);
  static DbText GetString(const char* name, const DbRow& row);
  // Installs the functions (null restores the default).
  static void SetHooks(IntFn intFn, TextFn textFn);
};

class DbResultSet {
 public:
  static constexpr int kReservedRows = 63;

  // A new result (reference count 1) through the current allocator; on
  // failure the shared empty result, which nothing frees.
  static DbResultSet* Create(int tablesPerRow, const DbHandle* tableHeaders);
  static DbResultSet* Empty();
  void AddRef();
  void Release();

  int GetRowCount() const;
  // Row i; a row past the end reads as missing records.
  DbRow GetRow(int i) const;
  int TablesPerRow() const { return tablesPerRow_; }
  DbHandle TableHeader(int t) const { return t >= 0 && t < tablesPerRow_ ? headers_[t] : DB_NOHANDLE; }
  // Appends one row of tablesPerRow handles; false when memory runs out.
  bool AppendRow(const DbHandle* handles);
  // Reorders the rows by the int value of the field, largest first, rows of
  // equal value keeping their order (shell/db/dbgetters.cpp).
  void SortByField(const char* name);

  DbResultSet(int tablesPerRow, const DbHandle* tableHeaders);
  DbResultSet(const DbResultSet&) = delete;
  DbResultSet& operator=(const DbResultSet&) = delete;

 private:
  friend class DbResultRef;
  const DbHandle* Handles() const { return spilled_ ? handles_.Data() : inline_; }
  size_t HandleCount() const { return spilled_ ? handles_.Size() : inlineCount_; }

  int refCount_ = 1;
  bool shared_ = false;
  int tablesPerRow_ = 0;
  DbHandle headers_[DB_MAXROWTABLES];
  // The first handles live in the object (a lookup by key takes no second
  // block); past them every handle moves to handles_, which starts with
  // room for kReservedRows rows.
  static constexpr size_t kInlineHandles = 16;
  DbHandle inline_[kInlineHandles];
  size_t inlineCount_ = 0;
  bool spilled_ = false;
  DbHandleBuffer handles_;
};

// Holds one reference to a result and releases it.
class DbResultRef {
 public:
  DbResultRef() = default;
  // Takes over the reference the caller holds (as DbQuery::Run returns it).
  explicit DbResultRef(DbResultSet* result) : result_(result) {}
  DbResultRef(const DbResultRef& other);
  DbResultRef& operator=(const DbResultRef& other);
  ~DbResultRef();
  DbResultSet* operator->() const { return result_ ? result_ : DbResultSet::Empty(); }
  DbResultSet* Get() const { return result_; }

 private:
  DbResultSet* result_ = nullptr;
};
