// Query predicates and the record scans they narrow.
//
// A DbScan is a set of record ranges over one record block. The query
// planner offers a predicate each key level of the scanned table in turn;
// a test on that level's key column becomes binary searches that narrow the
// ranges, and a predicate that the ranges serve completely is not checked
// row by row. Whatever the ranges cannot serve is checked per row.
//
// Narrowing a key level is sound only where that key is sorted within each
// range: at level 0, and at level L once every level before L has been
// narrowed by equality. A scan counts those levels (sortedLevels) and a test
// on a deeper level is left to the row check.
//
// Predicates are passed by the caller, cloned by the query through the
// current database allocator, and owned by the copy holder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/db/dbhandle.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbresult.h"
#include "shell/db/dbtext.h"

class DbRow;
class DbTable;

struct DbRange {
  int first;
  int end;  // exclusive
};

enum DbTest {
  DB_TEST_EQUAL,
  DB_TEST_NOT_EQUAL,
  DB_TEST_GREATER,
  DB_TEST_GREATER_EQUAL,
  DB_TEST_LESS,
  DB_TEST_LESS_EQUAL,
};

class DbScan {
 public:
  DbScan() = default;
  DbScan(const DbScan& other);
  DbScan& operator=(const DbScan& other);
  ~DbScan() { dbmem::FreeTagged(heap_); }
  // A copy of the other scan; false (and no ranges) when memory runs out.
  bool CopyFrom(const DbScan& other);

  // One range over every record of a record block of the current engine
  // (an image block, or an overlay block reached through its slot).
  void Init(DbHandle block);
  // The same with the block's record size and count already read.
  void InitRecords(DbHandle block, int recordSize, int recordCount);
  // One range over the records of an overlay, whose keys are read straight
  // from its buffer.
  void InitOverlay(const DbTable* table);
  // No range (a table without an overlay).
  void InitEmpty();

  int RangeCount() const { return count_; }
  const DbRange& Range(int i) const { return ranges()[i]; }
  int Total() const {  // records in all ranges
    int total = 0;
    for (int i = 0; i < count_; ++i) total += Range(i).end - Range(i).first;
    return total;
  }
  DbHandle Block() const { return block_; }
  int RecordCount() const { return recordCount_; }
  int RecordSize() const { return recordSize_; }
  DbHandle RecordAt(int i) const { return RecordOf(block_, recordSize_, recordCount_, i); }
  // Record i of an image block of recordCount records of recordSize bytes
  // (none outside them).
  static DbHandle RecordOf(DbHandle block, int recordSize, int recordCount, int i) {
    if (i < 0 || i >= recordCount || recordSize <= 0) return DB_NOHANDLE;
    return DB_offsetHandle(block, 8 + static_cast<int64_t>(i) * recordSize);
  }
  int32_t KeyAt(int record, int level) const;

  // Narrows every range by a test of key level against value, then
  // normalises. False (scan unchanged) when memory runs out.
  bool Narrow(int level, DbTest test, int32_t value);
  // The records of range r whose key at the level equals value: the range
  // Narrow(level, DB_TEST_EQUAL, value) leaves of it, found with the same
  // searches, without changing the scan.
  DbRange EqualRange(int r, int level, int32_t value) const;
  // Adds the other scan's ranges and normalises.
  bool Unite(const DbScan& other);
  // Sorts the ranges by first, drops empty ranges that have a successor and
  // merges ranges that touch or overlap; the last range is kept even when
  // empty (an insert uses its position).
  void Normalise();
  // "[0,5) [9,12)" (plan dumps).
  int Describe(char* out, size_t capacity) const;

  int level = -1;        // deepest key level narrowed so far
  int sortedLevels = 0;  // leading key levels narrowed by equality

 private:
  DbRange* ranges() { return heap_ ? heap_ : inline_; }
  const DbRange* ranges() const { return heap_ ? heap_ : inline_; }
  // Most scans hold one or two ranges: those are copied here, without a
  // call.
  bool SetRanges(const DbRange* source, int count) {
    if (count > capacity_) return SetRangesGrown(source, count);
    DbRange* target = ranges();
    if (source != target) {
      if (source < target) {
        for (int i = count - 1; i >= 0; --i) target[i] = source[i];
      } else {
        for (int i = 0; i < count; ++i) target[i] = source[i];
      }
    }
    count_ = count;
    return true;
  }
  bool SetRangesGrown(const DbRange* source, int count);
  const uint8_t* DirectKeys(int level) const;
  int LowerBound(int first, int end, int level, int32_t value) const;
  int UpperBound(int first, int end, int level, int32_t value) const;
  template <bool upper, class Keys>
  int SearchKeys(const Keys& keys, int first, int end, int level, int32_t value, bool* single = nullptr) const;
  template <class Keys>
  DbRange EqualRangeOf(const Keys& keys, const DbRange& range, int level, int32_t value) const;
  template <class Keys>
  int Gallop(const Keys& keys, int first, int end, int level, int32_t value) const;

  static constexpr int kInline = 2;
  DbRange inline_[kInline] = {};
  DbRange* heap_ = nullptr;
  int count_ = 0;
  int capacity_ = kInline;
  DbHandle block_ = DB_NOHANDLE;
  int recordSize_ = 0;
  int recordCount_ = 0;
  const DbTable* table_ = nullptr;
};

class DbPredicate {
 public:
  virtual ~DbPredicate() = default;
  // Narrows the scan when this predicate is a test on the key column of the
  // given level; true when the scan serves the predicate completely, so that
  // rows need not be checked.
  virtual bool NarrowScan(DbScan& scan, const char* keyColumnName, int level) = 0;
  virtual bool Matches(const DbRow& row) const = 0;
  // A copy through the current database allocator (null when it fails);
  // destroy it with DB_destroyPredicate.
  virtual DbPredicate* Clone() const = 0;
  // A readable form for plan dumps ("teamid == 5"); returns the length.
  virtual int Describe(char* out, size_t capacity) const = 0;
  // True, with *column, *value and *test filled in, when the predicate is one
  // signed comparison of an int column with a value: a scan may then read
  // that column itself in place of calling Matches for every row. Such a
  // predicate is left unchanged by NarrowScan.
  virtual bool ColumnTest(const char** /*column*/, int32_t* /*value*/, DbTest* /*test*/) const { return false; }
  // A copy built in the caller's room (size bytes) when it fits there, else
  // null: a query keeps a one-column test inside itself rather than in a
  // block of its own. Such a copy is destroyed by its destructor alone.
  virtual DbPredicate* CloneInto(void* /*room*/, size_t /*size*/) const { return nullptr; }
};

// The signed 32-bit comparison of the int tests.
inline bool DB_testInt(int32_t v, DbTest test, int32_t value) {
  switch (test) {
    case DB_TEST_EQUAL:
      return v == value;
    case DB_TEST_NOT_EQUAL:
      return v != value;
    case DB_TEST_GREATER:
      return v > value;
    case DB_TEST_GREATER_EQUAL:
      return v >= value;
    case DB_TEST_LESS:
      return v < value;
    case DB_TEST_LESS_EQUAL:
      return v <= value;
  }
  return false;
}

void DB_destroyPredicate(DbPredicate* predicate);

// Signed 32-bit comparison of an int column with a value.
class DbIntCompare : public DbPredicate {
 public:
  DbIntCompare(const char* column, int32_t value, DbTest test)
      : column_(column), value_(value), test_(test) {}
  // A copy starts with an empty field cache: it is filled by its first
  // check.
  DbIntCompare(const DbIntCompare& other)
      : DbPredicate(other), column_(other.column_), value_(other.value_), test_(other.test_) {}
  DbIntCompare& operator=(const DbIntCompare&) = delete;
  bool NarrowScan(DbScan& scan, const char* keyColumnName, int level) override;
  bool Matches(const DbRow& row) const override;
  DbPredicate* Clone() const override;
  DbPredicate* CloneInto(void* room, size_t size) const override;
  int Describe(char* out, size_t capacity) const override;
  bool ColumnTest(const char** column, int32_t* value, DbTest* test) const override;
  const char* Column() const { return column_.c_str(); }
  int32_t Value() const { return value_; }
  DbTest Test() const { return test_; }

 private:
  DbText column_;
  int32_t value_;
  DbTest test_;
  mutable DbFieldCache cache_;
};

class DbIntEquals : public DbIntCompare {
 public:
  DbIntEquals(const char* column, int32_t value) : DbIntCompare(column, value, DB_TEST_EQUAL) {}
};
class DbIntNotEquals : public DbIntCompare {
 public:
  DbIntNotEquals(const char* column, int32_t value) : DbIntCompare(column, value, DB_TEST_NOT_EQUAL) {}
};
class DbIntGreater : public DbIntCompare {
 public:
  DbIntGreater(const char* column, int32_t value) : DbIntCompare(column, value, DB_TEST_GREATER) {}
};
class DbIntGreaterEqual : public DbIntCompare {
 public:
  DbIntGreaterEqual(const char* column, int32_t value) : DbIntCompare(column, value, DB_TEST_GREATER_EQUAL) {}
};
class DbIntLess : public DbIntCompare {
 public:
  DbIntLess(const char* column, int32_t value) : DbIntCompare(column, value, DB_TEST_LESS) {}
};
class DbIntLessEqual : public DbIntCompare {
 public:
  DbIntLessEqual(const char* column, int32_t value) : DbIntCompare(column, value, DB_TEST_LESS_EQUAL) {}
};

// The column's text equals the text byte for byte. Never narrows a scan.
class DbStringEquals : public DbPredicate {
 public:
  DbStringEquals(const char* column, const char* text) : column_(column), text_(text) {}
  bool NarrowScan(DbScan&, const char*, int) override { return false; }
  bool Matches(const DbRow& row) const override;
  DbPredicate* Clone() const override;
  int Describe(char* out, size_t capacity) const override;

 private:
  DbText column_;
  DbText text_;
  mutable DbFieldCache cache_;
};

// Both operands match (a null operand counts as matching). The operands
// are cloned; operands the scan serves are dropped while planning.
class DbAnd : public DbPredicate {
 public:
  DbAnd(const DbPredicate& left, const DbPredicate& right) : DbAnd(&left, &right) {}
  DbAnd(const DbPredicate* left, const DbPredicate* right);
  DbAnd(const DbAnd& other) : DbAnd(other.left_, other.right_) {}
  DbAnd& operator=(const DbAnd&) = delete;
  ~DbAnd() override;
  bool NarrowScan(DbScan& scan, const char* keyColumnName, int level) override;
  bool Matches(const DbRow& row) const override;
  DbPredicate* Clone() const override;
  int Describe(char* out, size_t capacity) const override;

 private:
  DbPredicate* left_ = nullptr;
  DbPredicate* right_ = nullptr;
};

// Either operand matches (a null operand counts as matching). The scan
// becomes the union of what each operand narrows it to; the OR is served
// completely only when both operands are, otherwise both stay and every row
// of the union is checked.
class DbOr : public DbPredicate {
 public:
  DbOr(const DbPredicate& left, const DbPredicate& right) : DbOr(&left, &right) {}
  DbOr(const DbPredicate* left, const DbPredicate* right);
  DbOr(const DbOr& other) : DbOr(other.left_, other.right_) {}
  DbOr& operator=(const DbOr&) = delete;
  ~DbOr() override;
  bool NarrowScan(DbScan& scan, const char* keyColumnName, int level) override;
  bool Matches(const DbRow& row) const override;
  DbPredicate* Clone() const override;
  int Describe(char* out, size_t capacity) const override;

 private:
  DbPredicate* left_ = nullptr;
  DbPredicate* right_ = nullptr;
};
