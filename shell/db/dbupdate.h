// Column updates: the changes DbQuery::Update and DbRecordWriter::Values
// apply to overlay records.
//
// An update names a column and a value. Bind resolves the column in a
// table (an update whose column the table lacks stays unbound and stores
// nothing) and works out the new value from the record's current one; Store
// writes it. Integers stored into packed columns are clamped into the
// column's range. Text values take a new entry in the overlay's string heap.
//
// Updates are passed by reference and not copied; the binding state is
// mutable so that temporaries can be passed.
#pragma once

#include <cstdint>

#include "shell/db/dbhandle.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbinsert.h"
#include "shell/db/dbtext.h"

class DbColumnUpdate {
 public:
  virtual ~DbColumnUpdate() = default;
  // Resolves the column in the table and computes the new value from the
  // record (a handle the current engine resolves).
  virtual void Bind(DbHandle tableHeader, DbHandle record) const = 0;
  // Writes the value into the record's bytes (a string also at the
  // destination, under the given handle). Nothing while unbound. False when
  // the value could not be stored.
  virtual bool Store(uint8_t* record, uint8_t* stringDestination, DbHandle stringHandle) const = 0;
  // Bytes of string heap the value needs (0 for numbers).
  virtual int ExtraSize() const = 0;
  virtual const char* ColumnName() const = 0;
  virtual bool IsBound() const { return false; }
  // The kind of the bound column (DB_KIND_ABSENT while unbound).
  virtual int BoundKind() const { return DB_KIND_ABSENT; }
  // The marker that stands for an update not given.
  virtual bool IsAbsent() const { return false; }
};

// The shared "no update" marker (default arguments of Update and Values).
class DbNoUpdate final : public DbColumnUpdate {
 public:
  void Bind(DbHandle, DbHandle) const override {}
  bool Store(uint8_t*, uint8_t*, DbHandle) const override { return true; }
  int ExtraSize() const override { return 0; }
  const char* ColumnName() const override { return ""; }
  bool IsAbsent() const override { return true; }
};
extern const DbNoUpdate DB_NOUPDATE;

// The base of all updates: the column name and, once bound, the table
// header and the column's attribute.
class DbColumnBinding : public DbColumnUpdate {
 public:
  explicit DbColumnBinding(const char* column) : column_(column) {}
  const char* ColumnName() const override { return column_.c_str(); }
  bool IsBound() const override { return attribute_.kind != DB_KIND_ABSENT; }
  int BoundKind() const override { return attribute_.kind; }
  const DbAttribute& Attribute() const { return attribute_; }

 protected:
  // Resolves the column in the table; true when the table has it.
  bool BindColumn(DbHandle tableHeader) const;
  // The record's current int value (Decode) and float value (the word at the
  // attribute's byte offset).
  int32_t CurrentInt(DbHandle record) const;
  float CurrentFloat(DbHandle record) const;
  // Int store (packed columns clamped and written bit by bit) and float
  // store; both refuse string columns, whose words are heap handles.
  bool StoreInt(uint8_t* record, int32_t value) const;
  bool StoreFloat(uint8_t* record, float value) const;

  DbText column_;
  mutable DbHandle header_ = DB_NOHANDLE;
  mutable DbAttribute attribute_ = DbAttribute::Absent();
};

enum DbIntOp { DB_INT_SET, DB_INT_ADD, DB_INT_SUB };

class DbIntUpdate : public DbColumnBinding {
 public:
  DbIntUpdate(const char* column, int32_t value, DbIntOp op)
      : DbColumnBinding(column), value_(value), op_(op) {}
  void Bind(DbHandle tableHeader, DbHandle record) const override;
  bool Store(uint8_t* record, uint8_t*, DbHandle) const override;
  int ExtraSize() const override { return 0; }

 private:
  int32_t value_;
  DbIntOp op_;
  mutable int32_t newValue_ = 0;
};

class DbSetInt : public DbIntUpdate {
 public:
  DbSetInt(const char* column, int32_t value) : DbIntUpdate(column, value, DB_INT_SET) {}
};
class DbAddInt : public DbIntUpdate {
 public:
  DbAddInt(const char* column, int32_t value) : DbIntUpdate(column, value, DB_INT_ADD) {}
};
class DbSubInt : public DbIntUpdate {
 public:
  DbSubInt(const char* column, int32_t value) : DbIntUpdate(column, value, DB_INT_SUB) {}
};

class DbFloatUpdate : public DbColumnBinding {
 public:
  DbFloatUpdate(const char* column, float value, DbIntOp op)
      : DbColumnBinding(column), value_(value), op_(op) {}
  void Bind(DbHandle tableHeader, DbHandle record) const override;
  bool Store(uint8_t* record, uint8_t*, DbHandle) const override;
  int ExtraSize() const override { return 0; }

 private:
  float value_;
  DbIntOp op_;
  mutable float newValue_ = 0;
};

class DbSetFloat : public DbFloatUpdate {
 public:
  DbSetFloat(const char* column, float value) : DbFloatUpdate(column, value, DB_INT_SET) {}
};
class DbAddFloat : public DbFloatUpdate {
 public:
  DbAddFloat(const char* column, float value) : DbFloatUpdate(column, value, DB_INT_ADD) {}
};
class DbSubFloat : public DbFloatUpdate {
 public:
  DbSubFloat(const char* column, float value) : DbFloatUpdate(column, value, DB_INT_SUB) {}
};

// A text into a string column: the column's word gets the handle of a new
// heap entry (16-bit length, the bytes).
class DbSetString : public DbColumnBinding {
 public:
  DbSetString(const char* column, const char* text) : DbColumnBinding(column), text_(text) {}
  void Bind(DbHandle tableHeader, DbHandle record) const override;
  bool Store(uint8_t* record, uint8_t* stringDestination, DbHandle stringHandle) const override;
  // Length + 2 for a string column; 0 (nothing stored) for other kinds.
  int ExtraSize() const override;

 private:
  DbText text_;
};

// The same from a system string (the text types are one type here).
class DbSetSystemString : public DbSetString {
 public:
  DbSetSystemString(const char* column, const char* text) : DbSetString(column, text) {}
};

// Copies the column's value from the row of the same table whose column
// named by the value list's position 0 equals its value 0.
class DbSetFromLookup : public DbColumnBinding {
 public:
  DbSetFromLookup(const char* column, const DbValueList& values) : DbColumnBinding(column), values_(values) {}
  void Bind(DbHandle tableHeader, DbHandle record) const override;
  // Nothing is stored (false) for a key column or when no row matches.
  bool Store(uint8_t* record, uint8_t*, DbHandle) const override;
  int ExtraSize() const override { return 0; }

 private:
  DbValueList values_;
};
