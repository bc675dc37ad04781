// Queries: select a main table, join up to six tables linked to it and
// left-join up to six more, attach a predicate, cap the rows, and run.
//
//   DbQuery q = db.Select("teamplayerlinks");
//   q.Join("players").Where(DbAnd(DbIntEquals("teamid", 7), DbIntLess("position", 32)));
//   DbResultRef rows(q.Run());
//   for (int i = 0; i < rows->GetRowCount(); ++i) rows->GetRow(i).GetInt("playerid");
//
// A run scans the table's image records, then its overlay records, each in
// key order: tests on key columns become binary searches over record ranges
// and the rest is checked row by row. A joined table is linked to the main
// record through all of its key columns, which the main table must have
// under the same names; an inner join without exactly one linked record
// drops the row, a left join gives a missing record.
#pragma once

#include <cstdint>

#include "shell/db/database.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbresult.h"

class DbColumnUpdate;
struct DbQueryState;
const DbColumnUpdate& DB_noUpdate();

class DbQuery {
 public:
  DbQuery() = default;
  // A new query on the table (no predicate, no joins, no limit).
  DbQuery(const REDUX::Database& db, const char* tableName);
  DbQuery(const DbQuery& other);
  DbQuery& operator=(const DbQuery& other);
  ~DbQuery();

  // Replace the join (left-join) list by the given names; the first null
  // one ends the list.
  DbQuery& Join(const char* n1, const char* n2 = nullptr, const char* n3 = nullptr, const char* n4 = nullptr,
                const char* n5 = nullptr, const char* n6 = nullptr);
  DbQuery& LeftJoin(const char* n1, const char* n2 = nullptr, const char* n3 = nullptr,
                    const char* n4 = nullptr, const char* n5 = nullptr, const char* n6 = nullptr);
  // Keeps a copy of the predicate (replacing an earlier one).
  DbQuery& Where(const DbPredicate& predicate);
  // At most n rows (-1: no limit).
  DbQuery& Limit(int n);
  // Restricts the query to one row: its records of this query's tables
  // (matched by table), when the predicate matches the row. The view is
  // kept; the result it points into must stay alive until the query runs.
  DbQuery& WhereRow(const DbRow& row);

  // A new result (never null; release it, or hold it in a DbResultRef).
  DbResultSet* Run() const;
  // The number of rows Run would return.
  int Count() const;
  int GetAttributeCount() const;

  // Applies the column updates (the first absent one ends the list) to
  // every record of every selected row whose table has the column; each
  // record changes once. False when a change could not be stored: a
  // copy-on-write or string store found no room, or a table to change has
  // no overlay.
  bool Update(const DbColumnUpdate& u1, const DbColumnUpdate& u2 = DB_noUpdate(),
              const DbColumnUpdate& u3 = DB_noUpdate(), const DbColumnUpdate& u4 = DB_noUpdate(),
              const DbColumnUpdate& u5 = DB_noUpdate(), const DbColumnUpdate& u6 = DB_noUpdate(),
              const DbColumnUpdate& u7 = DB_noUpdate(), const DbColumnUpdate& u8 = DB_noUpdate(),
              const DbColumnUpdate& u9 = DB_noUpdate(), const DbColumnUpdate& u10 = DB_noUpdate());
  // Deletes the main-table record of every selected row (joined records
  // stay).
  void Delete();

  bool IsValid() const { return state_ != nullptr; }

 private:
  void Drop();
  DbQueryState* state_ = nullptr;
};

// Plan dumps: when set, every run reports each pass's plan as one line
// ("pass 0 image players: ranges [3,5) level 0; rows checked: none").
using DbPlanTraceFn = void (*)(const char* line);
void DB_setPlanTrace(DbPlanTraceFn fn);
