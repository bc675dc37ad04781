#include "shell/matchsetup_db.h"

namespace {
const REDUX::Database* g_override = nullptr;
// The main database until the database files are in place.
REDUX::Database g_main;
}  // namespace

const REDUX::Database& MATCHSETUP_database() { return g_override ? *g_override : g_main; }

void MATCHSETUP_overrideDatabase(const REDUX::Database* db) { g_override = db; }
