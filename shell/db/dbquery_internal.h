// The state behind a DbQuery handle and the scan that runs it, shared by
// the query, update and delete code.
#pragma once

#include "shell/db/database.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbresult.h"
#include "shell/db/dbtext.h"

// A list of up to DB_MAXJOINS table names in one text, each name ending in
// a zero byte: most queries join nothing, and one text is cheaper to make
// and drop with every query than a text per name.
class DbNameList {
 public:
  // Replaces the list by the names up to the first null one; the count.
  int Set(const char* const* names, int count);
  int Count() const { return count_; }
  // Name i (i < Count()); empty when the list could not be stored.
  const char* Name(int i) const { return text_.c_str() + at_[i]; }

 private:
  DbText text_;
  int at_[DB_MAXJOINS] = {};
  int count_ = 0;
};

struct DbQueryState {
  DbQueryState(const REDUX::Database& database, const char* tableName) : db(database), table(tableName) {}
  ~DbQueryState() { DropPredicate(); }
  DbQueryState(const DbQueryState&) = delete;
  DbQueryState& operator=(const DbQueryState&) = delete;

  // Keeps a copy of the predicate (inside the state when it fits, so that
  // a lookup by key takes no block for it); an earlier one goes first.
  void SetPredicate(const DbPredicate& given) {
    DropPredicate();
    predicate = given.CloneInto(predicateRoom, sizeof predicateRoom);
    predicateInside = predicate != nullptr;
    if (!predicate) predicate = given.Clone();
  }
  void DropPredicate() {
    if (predicateInside) {
      predicate->~DbPredicate();
    } else if (predicate) {
      DB_destroyPredicate(predicate);
    }
    predicate = nullptr;
    predicateInside = false;
  }

  int refCount = 1;
  REDUX::Database db;
  DbPredicate* predicate = nullptr;
  bool predicateInside = false;  // predicate lives in predicateRoom
  alignas(DbIntCompare) unsigned char predicateRoom[sizeof(DbIntCompare)];
  int limit = -1;
  DbText table;
  DbNameList joins;
  DbNameList leftJoins;
  // Joined table j of the row's order: joins, then left joins.
  int JoinCount() const { return joins.Count() + leftJoins.Count(); }
  const char* JoinName(int j) const {
    return j < joins.Count() ? joins.Name(j) : leftJoins.Name(j - joins.Count());
  }
  // Built by each run: main table, joins, left joins.
  DbHandle headers[DB_MAXROWTABLES] = {};
  int headerCount = 0;
  bool hasRow = false;
  DbRow row;
};

// Receives each selected row: the record handles of the state's tables.
// Returning false stops the scan.
class DbRowSink {
 public:
  virtual bool Row(const DbHandle* records) = 0;

 protected:
  ~DbRowSink() = default;
};

struct DbTableLayout;

// Makes the query's engine current and builds its table list; false when
// the query has no engine. With main, a copy of the main table's layout
// goes there (header -1 when the table is unknown) for the scan.
bool DB_buildTables(DbQueryState& state, DbTableLayout* main = nullptr);
// Runs the query's scan (the restricted row, or the image records and then
// the overlay records of the main table) over the built table list; main
// is the layout DB_buildTables gave, or null to look the table up again.
void DB_scanRows(DbQueryState& state, DbRowSink& sink, const DbTableLayout* main = nullptr);
