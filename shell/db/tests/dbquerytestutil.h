// Helpers of the query and update tests: images from tables written by the
// image writer, overlays installed in their slots, plan-dump capture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/db/dbfile.h"
#include "shell/db/dbinsert.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbtable.h"
#include "shell/db/dbupdate.h"
#include "shell/db/tests/dbtestutil.h"
#include "tools/dbbuild/dbwriter.h"

inline dbbuild::Column IntCol(const char* name) { return dbbuild::Column{name, dbbuild::kInt}; }
inline dbbuild::Column FloatCol(const char* name) { return dbbuild::Column{name, dbbuild::kFloat}; }
inline dbbuild::Column TextCol(const char* name) { return dbbuild::Column{name, dbbuild::kString}; }
inline dbbuild::Column PackedCol(const char* name, int32_t lo, int32_t hi) {
  return dbbuild::Column{name, dbbuild::kPacked, true, lo, hi};
}
inline dbbuild::Value I(int32_t v) { return dbbuild::Value{v, 0, ""}; }
inline dbbuild::Value F(float v) { return dbbuild::Value{0, v, ""}; }
inline dbbuild::Value S(const char* v) { return dbbuild::Value{0, 0, v}; }

// An engine over an image of the given tables (whole-image mode, or paged).
class QueryDb {
 public:
  explicit QueryDb(const std::vector<dbbuild::Table>& tables, int pageSize = 0, int bufferSize = 0) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(dbbuild::WriteImage(tables, &image, &error)) << error;
    db_ = std::make_unique<TestDb>(image, pageSize, bufferSize);
  }
  REDUX::Database& db() { return db_->db(); }

  // Creates and installs an overlay of the table.
  DbTableRef Overlay(const char* table, bool copyOnWrite = true, int extraRecords = 64,
                     int extraStrings = 1024, bool growable = false) {
    DbTableRef ref = db().CreateOverlay(table, 0, extraRecords, extraStrings, copyOnWrite);
    EXPECT_TRUE(ref) << table;
    if (ref) {
      ref->SetGrowable(growable);
      db().InstallOverlay(ref.Get());
    }
    return ref;
  }

  // The int column of every row of a query, in row order.
  std::vector<int32_t> Column(DbQuery& query, const char* column) {
    DbResultRef rows(query.Run());
    std::vector<int32_t> out;
    for (int i = 0; i < rows->GetRowCount(); ++i) out.push_back(rows->GetRow(i).GetInt(column));
    return out;
  }

 private:
  std::unique_ptr<TestDb> db_;
};

// Captures the plan dump lines of the runs in its scope.
class PlanCapture {
 public:
  PlanCapture() {
    Lines().clear();
    DB_setPlanTrace([](const char* line) { Lines().push_back(line); });
  }
  ~PlanCapture() { DB_setPlanTrace(nullptr); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};
