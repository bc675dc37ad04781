#include "shell/matchsetup_db.h"

#include "shell/db/dbfile.h"

namespace {
const REDUX::Database* g_override = nullptr;
// Stands for the main database while it is closed.
const REDUX::Database g_closed;
}  // namespace

const REDUX::Database& MATCHSETUP_database() {
  if (g_override) return *g_override;
  const REDUX::Database* main = DB_getMainDatabase();
  return main ? *main : g_closed;
}

void MATCHSETUP_overrideDatabase(const REDUX::Database* db) { g_override = db; }
