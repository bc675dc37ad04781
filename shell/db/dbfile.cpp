// The database file's single-field look-up.
#include "shell/db/dbfile.h"

#include "shell/db/dbquery.h"

int32_t DbFile::GetFieldById(const char* tableName, const char* fieldName, int32_t id) const {
  if (!db_.IsOpen()) return -1;
  DbQuery query = db_.Select(tableName);
  query.Where(DbIntEquals("id", id));
  DbResultRef result(query.Run());
  if (result->GetRowCount() == 0) return -1;
  return result->GetRow(0).GetInt(fieldName);
}
