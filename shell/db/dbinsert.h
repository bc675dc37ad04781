// Insertions: REDUX::Database::Insert (value list) -> DbInsert, Into (table)
// -> DbRecordWriter, Values (updates) creates the record in the table's
// overlay at its sorted position, writes its keys and applies the updates.
//
//   db.Insert(DbValueList("textid", id)).Into("language").Values(DbSetString("string", text));
//
// Key columns without a value get one: 1 + the largest value of that key
// column among the image and overlay records that share the keys before it
// (0 when there is none), so a table keyed by one id gets the next free id.
#pragma once

#include <cstdint>

#include "shell/db/database.h"
#include "shell/db/dbtext.h"

class DbColumnUpdate;
// The shared marker of an update not given (shell/db/dbupdate.h).
const DbColumnUpdate& DB_noUpdate();

// The key values of a new record: position k is key column k of the table.
// The names are kept for the caller (and for DbSetFromLookup).
class DbValueList {
 public:
  static constexpr int kSize = 3;

  DbValueList() { Reset(); }
  DbValueList(const char* name, int32_t value) {
    Reset();
    Set(0, name, value);
  }
  // Clears the presence flags and values.
  void Reset();
  void Set(int k, const char* name, int32_t value);
  void SetSecond(const char* name, int32_t value) { Set(1, name, value); }
  // Sets the first position not yet present; false when all are.
  bool Add(const char* name, int32_t value);

  bool IsPresent(int k) const { return k >= 0 && k < kSize && present_[k]; }
  int32_t Value(int k) const { return k >= 0 && k < kSize ? values_[k] : 0; }
  const char* Name(int k) const { return k >= 0 && k < kSize ? names_[k].c_str() : ""; }

 private:
  uint8_t present_[kSize];
  int32_t values_[kSize];
  DbText names_[kSize];
};

class DbRecordWriter {
 public:
  DbRecordWriter() = default;
  // Bound to the overlay of the table (adds a reference; null for none).
  DbRecordWriter(const REDUX::Database& db, const DbValueList& values, DbTable* overlay);
  DbRecordWriter(DbRecordWriter&& other) noexcept;
  DbRecordWriter& operator=(DbRecordWriter&&) = delete;
  DbRecordWriter(const DbRecordWriter&) = delete;
  ~DbRecordWriter();

  // Creates the record, writes its keys and applies the updates in argument
  // order (the first absent one ends the list). True when a record was
  // created; false when the table has no overlay or a fixed overlay is full.
  bool Values(const DbColumnUpdate& u1 = DB_noUpdate(), const DbColumnUpdate& u2 = DB_noUpdate(),
              const DbColumnUpdate& u3 = DB_noUpdate(), const DbColumnUpdate& u4 = DB_noUpdate(),
              const DbColumnUpdate& u5 = DB_noUpdate(), const DbColumnUpdate& u6 = DB_noUpdate(),
              const DbColumnUpdate& u7 = DB_noUpdate(), const DbColumnUpdate& u8 = DB_noUpdate(),
              const DbColumnUpdate& u9 = DB_noUpdate(), const DbColumnUpdate& u10 = DB_noUpdate());
  // Runs Values with no updates when it has not run (its result), else
  // true; then lets the overlay go.
  bool Finish();

 private:
  bool ValuesOf(const DbColumnUpdate* const* updates, int count);

  REDUX::Database db_;
  DbValueList values_;
  DbTable* overlay_ = nullptr;
  bool written_ = false;
};

class DbInsert {
 public:
  DbInsert(const REDUX::Database& db, const DbValueList& values) : db_(db), values_(values) {}
  // Marks the insert used and binds a writer to the table's overlay.
  DbRecordWriter Into(const char* tableName);
  bool IsUsed() const { return used_; }

 private:
  REDUX::Database db_;
  DbValueList values_;
  bool used_ = false;
};
