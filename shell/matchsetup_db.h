// The database that the match set-up, the post-match write-back, the roster
// writer and the stand-ins of the services they call work on: the main
// database. Tests may put a database of their own in its place.
#pragma once

#include "shell/db/database.h"

const REDUX::Database& MATCHSETUP_database();
// Null returns to the main database.
void MATCHSETUP_overrideDatabase(const REDUX::Database* db);
