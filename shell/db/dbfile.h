// The database file object, as far as the queries need it so far: the
// engine the file's queries run on and the single-field look-up. Loading
// the file, its reader and allocator, the table reservations and the
// open/close lifecycle come with the database files.
#pragma once

#include <cstdint>

#include "shell/db/database.h"

class DbFile {
 public:
  DbFile() = default;

  // The engine of the open file (empty while closed).
  const REDUX::Database& GetDatabase() const { return db_; }
  void SetDatabase(const REDUX::Database& db) { db_ = db; }

  // The int field of the first row of the table whose "id" equals id; -1
  // when no row has the id (or the file is closed).
  int32_t GetFieldById(const char* tableName, const char* fieldName, int32_t id) const;

 private:
  REDUX::Database db_;
};
