// A fixed workload of queries and changes over whatever tables an image
// names: overlays, predicates on key and other columns, joins, counts,
// updates, insertions and deletions. Used on damaged images, where it must
// stay inside the buffers; returns a checksum of what it read, so that the
// whole-image and paged modes can be compared.
#pragma once

#include <cstdint>

#include "shell/db/dbinsert.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbtable.h"
#include "shell/db/dbupdate.h"

inline uint64_t DB_runWorkload(REDUX::Database& db, int maxTables = 4) {
  uint64_t sum = 0;
  auto mix = [&sum](uint64_t v) { sum = sum * 1000003u + v; };
  if (!db.MakeCurrent()) return 0;
  uint32_t count = 0;
  db.MakeCurrent()->ReadWord(8, &count);
  DbText names[8];
  int tables = 0;
  for (int t = 0; t < maxTables && t < static_cast<int>(count) && tables < 8; ++t) {
    db.MakeCurrent();
    DbText name = DB_readString(DbTableHeader{DbRecordBlock{db.GetBlockAt(t)}.GetHeader()}.GetName());
    if (db.FindTable(name.c_str()) < 0) continue;
    names[tables++] = name;
  }
  for (int t = 0; t < tables; ++t) {
    const char* table = names[t].c_str();
    // Lookups by the first key, enough of them for the store to index the
    // table's first keys where it holds the whole image.
    db.MakeCurrent();
    const DbText first = DB_readString(DbTableHeader{db.GetTableHeader(table)}.GetAttributeName(0));
    for (int32_t v = -2; v < 2 * DbPageStore::kIndexAfter; ++v) {
      DbQuery lookup = db.Select(table);
      lookup.Where(DbIntEquals(first.c_str(), v));
      DbResultRef found(lookup.Run());
      mix(static_cast<uint64_t>(found->GetRowCount()));
      if (found->GetRowCount() > 0) mix(static_cast<uint32_t>(found->GetRow(0).GetRaw(first.c_str())));
    }
    DbTableRef overlay = db.CreateOverlay(table, 0, 4, 64, t % 2 == 0);
    if (overlay) db.InstallOverlay(overlay.Get());
    db.MakeCurrent();
    DbTableHeader header{db.GetTableHeader(table)};
    int attributes = header.GetAttributeCount();
    if (attributes > 16) attributes = 16;
    DbText columns[16];
    for (int a = 0; a < attributes; ++a) columns[a] = DB_readString(header.GetAttributeName(a));
    const char* key = attributes > 0 ? columns[0].c_str() : "id";
    const char* last = attributes > 0 ? columns[attributes - 1].c_str() : "x";
    const char* other = names[(t + 1) % tables].c_str();

    DbQuery query = db.Select(table);
    query.Where(DbOr(DbAnd(DbIntGreaterEqual(key, 1), DbIntLess(last, 50)), DbIntEquals(key, 0)));
    query.LeftJoin(other);
    mix(static_cast<uint64_t>(query.Count()));
    DbResultRef rows(query.Run());
    for (int i = 0; i < rows->GetRowCount() && i < 64; ++i) {
      DbRow row = rows->GetRow(i);
      for (int a = 0; a < attributes; ++a) {
        mix(static_cast<uint32_t>(row.GetInt(columns[a].c_str())));
        mix(row.GetText(columns[a].c_str()).Length());
        mix(row.IsMissing(columns[a].c_str()));
      }
    }
    query.Join(other).LeftJoin(nullptr);
    mix(static_cast<uint64_t>(query.Count()));

    DbQuery change = db.Select(table);
    change.Where(DbIntLessEqual(key, 3));
    mix(change.Update(DbAddInt(last, 1), DbSetString(last, "changed"), DbSetFloat(last, 1.5f)));
    mix(db.Insert(DbValueList(key, 2)).Into(table).Values(DbSetInt(last, 7), DbSetString(last, "new")));
    mix(db.Insert(DbValueList()).Into(table).Finish());
    mix(change.Update(DbSetInt(key, 9)));
    DbQuery gone = db.Select(table);
    gone.Where(DbIntNotEquals(last, 7));
    gone.Limit(3);
    gone.Delete();
    mix(static_cast<uint64_t>(db.Select(table).Count()));
    if (overlay) {
      overlay->Reset();
      mix(static_cast<uint64_t>(db.Select(table).Count()));
    }
  }
  return sum;
}
