// Rows, results and the computed-field hook.
#include "shell/db/dbresult.h"

#include <cstring>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbpagestore.h"

namespace {
// Handles of a row that does not exist: every record missing.
const DbHandle kMissingRow[DB_MAXROWTABLES] = {
    DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE,
    DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE, DB_NOHANDLE};

// Both hooks stay null until SetHooks runs. While one is null, computed integers read as 0 and
// computed texts as empty.
DbComputedField::IntFn g_computedInt = nullptr;
DbComputedField::TextFn g_computedText = nullptr;

// A leading underscore sends a name to the hooks instead of the tables. A null name is not
// computed; it goes on to Find, which answers -1.
bool IsComputed(const char* name) { return name && name[0] == '_'; }

// Reads the field's whole 32-bit word, undecoded. The fallback stands in both for a missing page
// store and for a failed read, so callers can't tell these from a stored word of the same value.
uint32_t WordOf(DbHandle record, const DbAttribute& a, uint32_t fallback) {
  DbPageStore* store = DbContext::GetPageStore();
  uint32_t v;
  if (!store || !store->ReadWord(DB_offsetHandle(record, a.byteOffset), &v)) return fallback;
  return v;
}
}  // namespace

// Missing, empty and unreadable strings all come back as an empty text. The buffer has one byte
// more than the length, for the terminator, and a copy that yields any other length is dropped
// whole rather than returned in part.
DbText DB_readString(DbHandle string) {
  DbString s{string};
  int length = string == DB_NOHANDLE ? -1 : s.GetLength();
  if (length <= 0) return DbText();
  DbArray<char> bytes;
  if (!bytes.Resize(static_cast<size_t>(length) + 1) || s.CopyTo(bytes.Data(), length + 1) != length)
    return DbText();
  return DbText(bytes.Data(), static_cast<size_t>(length));
}

// ---------------------------------------------------------------------- DbRow

int DbRow::Find(const char* name, DbAttribute* attribute, DbFieldCache* cache) const {
  if (!name) return -1;
  // The cache is keyed by store, table count and header handles, but not by name, so one cache
  // object must serve a single field name. A failed lookup is remembered too, as table -1.
  if (cache) {
    const DbPageStore* store = DbContext::GetPageStore();
    int n = tableCount_ < DB_MAXROWTABLES ? tableCount_ : DB_MAXROWTABLES;
    if (cache->store == store && cache->tableCount == n &&
        std::memcmp(cache->headers, headers_, sizeof(DbHandle) * n) == 0) {
      *attribute = cache->attribute;
      return cache->table;
    }
    int t = Find(name, attribute);
    cache->store = store;
    cache->tableCount = n;
    std::memcpy(cache->headers, headers_, sizeof(DbHandle) * n);
    cache->table = t;
    cache->attribute = *attribute;
    return t;
  }
  const DbPageStore* store = DbContext::GetPageStore();
  // Tables are tried in row order, so when several have the column the first one wins: the main
  // table, then joins, then left joins.
  for (int t = 0; t < tableCount_; ++t) {
    if (headers_[t] == DB_NOHANDLE) continue;
    // The remembered attribute without a call; the header's lookup
    // otherwise.
    int index;
    if (!store || !store->FoundAttribute(headers_[t], name, &index, attribute))
      index = DbTableHeader{headers_[t]}.LookupAttribute(name, attribute);
    if (index < 0 || attribute->IsAbsent()) continue;
    return t;
  }
  return -1;
}

int32_t DbRow::GetInt(const char* name, DbFieldCache* cache) const {
  if (IsComputed(name)) return DbComputedField::GetInt(name, *this);
  DbAttribute a;
  int t = Find(name, &a, cache);
  // A column that no table has and a record that a left join did not find both read as 0;
  // IsMissing tells such a 0 from a stored one.
  if (t < 0 || records_[t] == DB_NOHANDLE) return 0;
  return DB_decodeField(DbContext::GetPageStore(), a, records_[t]);
}

float DbRow::GetFloat(const char* name) const {
  // The hooks offer only integers and texts, so a computed name has no float value.
  if (IsComputed(name)) return 0;
  DbAttribute a;
  int t = Find(name, &a);
  if (t < 0 || records_[t] == DB_NOHANDLE) return 0;
  uint32_t word = WordOf(records_[t], a, 0);
  float f;
  // The word holds the float's bits, so they are copied rather than converted as a number.
  std::memcpy(&f, &word, sizeof f);
  return f;
}

uint32_t DbRow::GetRaw(const char* name) const {
  if (IsComputed(name)) return DB_NOHANDLE;
  DbAttribute a;
  int t = Find(name, &a);
  if (t < 0 || records_[t] == DB_NOHANDLE) return DB_NOHANDLE;
  return WordOf(records_[t], a, DB_NOHANDLE);
}

DbText DbRow::GetText(const char* name, DbFieldCache* cache) const {
  if (IsComputed(name)) return DbComputedField::GetString(name, *this);
  DbAttribute a;
  int t = Find(name, &a, cache);
  if (t < 0 || records_[t] == DB_NOHANDLE) return DbText();
  switch (a.kind) {
    case DB_KIND_STRING:
      return DB_readString(WordOf(records_[t], a, DB_NOHANDLE));
    case DB_KIND_FLOAT: {
      uint32_t word = WordOf(records_[t], a, 0);
      float f;
      std::memcpy(&f, &word, sizeof f);
      return DbText::FromFloat(f);
    }
    default:
      // Kinds other than string and float are decoded as integers and written out as text.
      return DbText::FromInt(a.Decode(records_[t]));
  }
}

bool DbRow::IsMissing(const char* name) const {
  DbAttribute a;
  int t = Find(name, &a);
  return t < 0 || records_[t] == DB_NOHANDLE;
}

// ------------------------------------------------------------ DbComputedField

int32_t DbComputedField::GetInt(const char* name, const DbRow& row) {
  return g_computedInt ? g_computedInt(name, row) : 0;
}

DbText DbComputedField::GetString(const char* name, const DbRow& row) {
  return g_computedText ? g_computedText(name, row) : DbText();
}

void DbComputedField::SetHooks(IntFn intFn, TextFn textFn) {
  g_computedInt = intFn;
  g_computedText = textFn;
}

// ---------------------------------------------------------------- DbResultSet

DbResultSet::DbResultSet(int tablesPerRow, const DbHandle* tableHeaders) {
  // Clamping to 0..DB_MAXROWTABLES keeps the header copy below within headers_.
  if (tablesPerRow < 0) tablesPerRow = 0;
  if (tablesPerRow > DB_MAXROWTABLES) tablesPerRow = DB_MAXROWTABLES;
  tablesPerRow_ = tablesPerRow;
  // The unused ones are -1: every byte 0xFF, in a few stores of fixed size.
  static_assert(DB_NOHANDLE == 0xFFFFFFFFu);
  std::memset(headers_, 0xFF, sizeof headers_);
  if (tableHeaders && tablesPerRow > 0) std::memcpy(headers_, tableHeaders, sizeof(DbHandle) * tablesPerRow);
}

DbResultSet* DbResultSet::Create(int tablesPerRow, const DbHandle* tableHeaders) {
  DbResultSet* result = DB_newKept<DbResultSet>(REDUX::DatabaseEngine::kSpareResult, tablesPerRow, tableHeaders);
  // When no result can be made, the caller gets the shared empty one, which refuses every
  // AppendRow. This keeps the returned pointer non-null.
  return result ? result : Empty();
}

DbResultSet* DbResultSet::Empty() {
  static DbResultSet* empty = [] {
    static DbResultSet instance(0, nullptr);
    // Marking the instance shared turns off its counting, so Release never hands this static
    // object to DB_deleteKept.
    instance.shared_ = true;
    return &instance;
  }();
  return empty;
}

void DbResultSet::AddRef() {
  if (!shared_) ++refCount_;
}

void DbResultSet::Release() {
  if (shared_ || --refCount_ > 0) return;
  DB_deleteKept(REDUX::DatabaseEngine::kSpareResult, this);
}

int DbResultSet::GetRowCount() const {
  // Most queries join nothing: one handle a row needs no division.
  if (tablesPerRow_ == 1) return static_cast<int>(HandleCount());
  // Handles lie row after row, so 6 handles at 3 tables per row make 2 rows. The shared empty
  // result has width 0 and must not reach the division.
  return tablesPerRow_ > 0 ? static_cast<int>(HandleCount() / static_cast<size_t>(tablesPerRow_)) : 0;
}

DbRow DbResultSet::GetRow(int i) const {
  // An index out of range gives a row with the usual headers but every record missing, so its
  // table fields read as 0 or empty instead of touching memory outside the result.
  if (i < 0 || i >= GetRowCount()) return DbRow(tablesPerRow_, headers_, kMissingRow);
  return DbRow(tablesPerRow_, headers_, Handles() + static_cast<size_t>(i) * tablesPerRow_);
}

// Rows go into the inline array until one no longer fits whole; then all handles move to handles_
// and later rows are added there. False means the row was not stored.
bool DbResultSet::AppendRow(const DbHandle* handles) {
  if (shared_ || tablesPerRow_ == 0) return false;
  const size_t width = static_cast<size_t>(tablesPerRow_);
  if (!spilled_) {
    if (inlineCount_ + width <= kInlineHandles) {
      for (size_t t = 0; t < width; ++t) inline_[inlineCount_ + t] = handles[t];
      inlineCount_ += width;
      return true;
    }
    // Room is reserved for kReservedRows rows, or for the rows so far plus this one if that is
    // more. With width 3 and 6 handles inline, the second figure is 9.
    const size_t reserved = static_cast<size_t>(kReservedRows) * width;
    if (!handles_.Reserve(reserved > inlineCount_ + width ? reserved : inlineCount_ + width) ||
        !handles_.Resize(inlineCount_))
      return false;
    if (inlineCount_ > 0) std::memcpy(handles_.Data(), inline_, sizeof(DbHandle) * inlineCount_);
    // Set only once the copy is done, so a failed reservation leaves the inline rows in use and
    // readable.
    spilled_ = true;
  }
  size_t at = handles_.Size();
  if (!handles_.Resize(at + tablesPerRow_)) return false;
  std::memcpy(handles_.Data() + at, handles, sizeof(DbHandle) * tablesPerRow_);
  return true;
}

// ---------------------------------------------------------------- DbResultRef

DbResultRef::DbResultRef(const DbResultRef& other) : result_(other.result_) {
  if (result_) result_->AddRef();
}

DbResultRef& DbResultRef::operator=(const DbResultRef& other) {
  if (this != &other) {
    // The new reference is taken before the old one is released, so a result held by both sides
    // goes from 2 to 3 and back to 2.
    if (other.result_) other.result_->AddRef();
    if (result_) result_->Release();
    result_ = other.result_;
  }
  return *this;
}

DbResultRef::~DbResultRef() {
  if (result_) result_->Release();
}
