// dbbuild's text sources: schemas, CSV rows, the sample database and the
// errors a source can make.
#include "tools/dbbuild/dbsource.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/tests/dbtestutil.h"

namespace {

// Feeds schema and CSV text to dbbuild's parsers and tables to its image writer, and checks both
// what they accept and what they refuse. The row tests share this schema: ParseSchema fills in the
// table's columns first, and ParseRows then reads the CSV against them, so the order of the two
// calls matters. The writer is tested with tables built by hand, and the last test goes the whole
// way, from the sample folder through an image to values decoded by the engine.
const char kSchema[] =
    "# players\n"
    "table players\n"
    "column id int\n"
    "  column name string   \n"
    "column speed packed 0 99\n"
    "column height float\n";

// The CSV is parsed only if the schema was accepted, so false can come from either step. The rows
// output of ParseSchema goes unused, as the CSV text is passed in directly.
bool Parse(const std::string& schema, const std::string& csv, dbbuild::Table* table, std::string* error) {
  std::string rows;
  return dbbuild::ParseSchema(schema, "s", table, &rows, error) && dbbuild::ParseRows(csv, "c", table, error);
}

TEST(DbSource, SchemaAndRows) {
  dbbuild::Table t;
  std::string error;
  // The text mixes CRLF and LF line ends, a blank line, padded fields, doubled quotes, a line
  // break inside quotes and a last row without a line end.
  ASSERT_TRUE(Parse(kSchema,
                    "height,id,name,speed\r\n"
                    "1.5,0x10,\"Smith, \"\"Big\"\" Al\",99\r\n"
                    "\n"
                    "  -2.25 , -7 , plain words , 0\n"
                    "0,3,\"two\nlines\",5",
                    &t, &error))
      << error;
  EXPECT_EQ(t.name, "players");
  ASSERT_EQ(t.columns.size(), 4u);
  EXPECT_EQ(t.columns[2].kind, dbbuild::kPacked);
  EXPECT_TRUE(t.columns[2].hasRange);
  EXPECT_EQ(t.columns[2].maximum, 99);
  // The blank line makes no row, and the line break inside the quoted name does not split one.
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0][0].i, 16);
  EXPECT_EQ(t.rows[0][1].s, "Smith, \"Big\" Al");
  // Values are stored in schema order, not header order: height comes first in the CSV but is
  // column 3 here.
  EXPECT_EQ(t.rows[0][3].f, 1.5f);
  EXPECT_EQ(t.rows[1][0].i, -7);
  EXPECT_EQ(t.rows[1][1].s, "plain words");
  EXPECT_EQ(t.rows[1][3].f, -2.25f);
  EXPECT_EQ(t.rows[2][1].s, "two\nlines");
}

TEST(DbSource, SchemaErrors) {
  const char* cases[] = {
      "column id int\n",                                 // no table line
      "table t\n",                                       // no columns
      "table t\ntable u\ncolumn a int\n",                // two tables
      "table t\ncolumn a integer\n",                     // unknown kind
      "table t\ncolumn a int\ncolumn a float\n",         // a column twice
      "table t\ncolumn _a int\n",                        // computed-field name
      "table t\ncolumn a packed 5 1\n",                  // empty range
      "table t\ncolumn a packed 1\n",                    // half a range
      "table t\ncolumn a int key\n",                     // stray words
      "table t\nrows ../elsewhere.csv\ncolumn a int\n",  // leaves the folder
      "table t\nrows /etc/rows.csv\ncolumn a int\n",     // absolute
      "table t\nrows ..\\up.csv\ncolumn a int\n",        // backslashes too
      "table t\nindex a\ncolumn a int\n",                // unknown line
  };
  for (const char* schema : cases) {
    dbbuild::Table t;
    std::string rows, error;
    // The table and the error string are new for each case, so a message found below was set by
    // this call.
    EXPECT_FALSE(dbbuild::ParseSchema(schema, "s", &t, &rows, &error)) << schema;
    EXPECT_FALSE(error.empty()) << schema;
  }
}

TEST(DbSource, RowErrors) {
  // The first four cases have no data rows, so the header alone must be enough to refuse them.
  const char* cases[] = {
      "",                                           // no header
      "id,name,speed\n",                            // header lacks a column
      "id,name,speed,height,weight\n",              // unknown column
      "id,id,name,speed\n",                         // a column twice
      "id,name,speed,height\n1,a,2\n",              // too few fields
      "id,name,speed,height\nx,a,2,1\n",            // not a number
      "id,name,speed,height\n1.5,a,2,1\n",          // not an integer
      "id,name,speed,height\n99999999999,a,2,1\n",  // beyond 32 bits
      "id,name,speed,height\n1,a,2,1e99\n",         // beyond a float
      "id,name,speed,height\n1,\"a,2,1\n",          // unterminated quote
      "id,name,speed,height\n1,\"a\"b,2,1\n",       // text after a quoted field
      "id,name,speed,height\n1,a\"b,2,1\n",         // quote inside a field
      "id,name,speed,height\n--1,a,2,1\n",          // two signs
  };
  for (const char* csv : cases) {
    dbbuild::Table t;
    std::string error;
    // Parse would also fail on a bad schema, but SchemaAndRows requires this same kSchema to be
    // accepted, so a failure here comes from the rows.
    EXPECT_FALSE(Parse(kSchema, csv, &t, &error)) << csv;
    EXPECT_FALSE(error.empty()) << csv;
  }
}

TEST(DbSource, WriterRefusesWhatTheImageCannotHold) {
  // Each table built here is named "t", so putting two in one list gives the duplicate-name case.
  auto table = [](dbbuild::Column column, std::vector<int32_t> values) {
    dbbuild::Table t;
    t.name = "t";
    t.columns = {column};
    for (int32_t v : values) t.rows.push_back({dbbuild::Value{v, 0, ""}});
    return t;
  };
  dbbuild::Column ranged{"p", dbbuild::kPacked, true, 0, 99};
  // No range is given, so the values decide the width: INT32_MIN to INT32_MAX spans 2^32 - 1 and
  // needs 32 bits, while -(1 << 30) to (1 << 30) - 1 spans 2^31 - 1 and fits in 31.
  dbbuild::Column open{"p", dbbuild::kPacked};
  struct {
    std::vector<dbbuild::Table> tables;
    bool ok;
  } cases[] = {
      {{table(ranged, {0, 99})}, true},
      {{table(ranged, {100})}, false},                     // outside the given range
      {{table(open, {INT32_MIN, INT32_MAX})}, false},      // needs all 32 bits
      {{table(open, {-(1 << 30), (1 << 30) - 1})}, true},  // 31 bits
      {{table(ranged, {}), table(ranged, {})}, false},     // a table twice
      {{dbbuild::Table{"t", {}, {}}}, false},              // no columns
      {{dbbuild::Table{"", {ranged}, {}}}, false},         // no name
  };
  for (auto& c : cases) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_EQ(dbbuild::WriteImage(c.tables, &image, &error), c.ok) << error;
  }
}

TEST(DbSource, SampleDatabase) {
  DB_SKIP_WITHOUT_SAMPLE();
  const std::string sample = DB_sampleFolder();
  std::vector<dbbuild::Table> tables;
  std::string error;
  ASSERT_TRUE(dbbuild::LoadSources({sample}, &tables, &error)) << error;
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].name, "leagues");
  EXPECT_EQ(tables[2].name, "players");
  std::vector<uint8_t> image;
  ASSERT_TRUE(dbbuild::WriteImage(tables, &image, &error)) << error;

  TestDb t(image);
  REDUX::Database& db = t.db();
  // The engine's table index equals the table's place in the list given to the writer, here 2.
  EXPECT_EQ(db.FindTable("players"), 2);
  DbRecordBlock players{db.GetBlock("players")};
  DbTableHeader header{db.GetTableHeader("players")};
  // The decoding below names no database, so this one is made current first.
  db.MakeCurrent();
  // Sorted by team, then id: team 11's second player has the empty name.
  DbHandle record = players.GetRecord(3);
  EXPECT_EQ(header.GetAttribute("id").Decode(record), 111);
  // For a string column Decode yields a handle, which DbString wraps to reach the length and the
  // text.
  EXPECT_EQ(DbString{static_cast<DbHandle>(header.GetAttribute("surname").Decode(record))}.GetLength(), 0);
  EXPECT_EQ(header.GetAttribute("pace").Decode(record), 99);
  record = players.GetRecord(2);
  EXPECT_TRUE(DbString{static_cast<DbHandle>(header.GetAttribute("surname").Decode(record))}.Equals(
      "S\xC3\xB8rensen"));
  EXPECT_EQ(header.GetAttribute("age").Decode(record), 19);

  // This runs last because it reuses tables: the image is already built, so whatever the failed
  // load leaves in the list affects no other check.
  EXPECT_FALSE(
      dbbuild::LoadSources({sample + "/missing.schema"}, &tables, &error));
}

}  // namespace
