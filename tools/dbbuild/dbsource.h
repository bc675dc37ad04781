// Text sources of database images (see docs/dbbuild.md): one schema file
// per table naming its columns and kinds, and a CSV file of its rows.
#pragma once

#include <string>
#include <vector>

#include "tools/dbbuild/dbwriter.h"

namespace dbbuild {

// Parses a schema text. rowsFile receives the name given by a "rows" line
// (empty when there is none). where prefixes error messages.
bool ParseSchema(const std::string& text, const std::string& where, Table* table, std::string* rowsFile,
                 std::string* error);

// Parses CSV rows for a table whose columns are set: the first record names
// the columns (every column of the schema once, in any order).
bool ParseRows(const std::string& text, const std::string& where, Table* table, std::string* error);

// Loads the table of one schema file with its rows.
bool LoadTable(const std::string& schemaPath, Table* table, std::string* error);

// Loads tables from schema files and folders (a folder gives its *.schema
// files in name order), in the order given.
bool LoadSources(const std::vector<std::string>& paths, std::vector<Table>* tables, std::string* error);

}  // namespace dbbuild
