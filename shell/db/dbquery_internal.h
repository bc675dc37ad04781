// The state behind a DbQuery handle and the scan that runs it, shared by
// the query, update and delete code.
#pragma once

#include "shell/db/database.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbresult.h"
#include "shell/db/dbtext.h"

struct DbQueryState {
  ~DbQueryState() { DB_destroyPredicate(predicate); }

  int refCount = 1;
  REDUX::Database db;
  DbPredicate* predicate = nullptr;
  int limit = -1;
  DbText table;
  DbText joins[DB_MAXJOINS];
  int joinCount = 0;
  DbText leftJoins[DB_MAXJOINS];
  int leftJoinCount = 0;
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

// Makes the query's engine current and builds its table list; false when
// the query has no engine.
bool DB_buildTables(DbQueryState& state);
// Runs the query's scan (the restricted row, or the image records and then
// the overlay records of the main table) over the built table list.
void DB_scanRows(DbQueryState& state, DbRowSink& sink);
