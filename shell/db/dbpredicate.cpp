// Record scans, key-range narrowing and the predicate classes.
#include "shell/db/dbpredicate.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "shell/db/dbimage.h"
#include "shell/db/dbmemory.h"
#include "shell/db/dbpagestore.h"
#include "shell/db/dbresult.h"
#include "shell/db/dbtable.h"

// --------------------------------------------------------------------- DbScan

DbScan::DbScan(const DbScan& other) { CopyFrom(other); }

DbScan& DbScan::operator=(const DbScan& other) {
  if (this != &other && !CopyFrom(other)) count_ = 0;
  return *this;
}

bool DbScan::CopyFrom(const DbScan& other) {
  block_ = other.block_;
  recordSize_ = other.recordSize_;
  recordCount_ = other.recordCount_;
  table_ = other.table_;
  level = other.level;
  sortedLevels = other.sortedLevels;
  if (SetRanges(other.ranges(), other.count_)) return true;
  count_ = 0;
  return false;
}

bool DbScan::SetRangesGrown(const DbRange* source, int count) {
  const int capacity = capacity_ * 2 > count ? capacity_ * 2 : count;
  DbRange* block = static_cast<DbRange*>(dbmem::AllocTagged(sizeof(DbRange) * capacity));
  if (!block) return false;
  // The source may be the old block: copy before it goes.
  for (int i = 0; i < count; ++i) block[i] = source[i];
  dbmem::FreeTagged(heap_);
  heap_ = block;
  capacity_ = capacity;
  count_ = count;
  return true;
}

void DbScan::Init(DbHandle block) {
  DbRecordBlock records{block};
  const int recordSize = records.GetRecordSize();
  InitRecords(block, recordSize, recordSize > 0 ? records.GetCount() : 0);
}

void DbScan::InitRecords(DbHandle block, int recordSize, int recordCount) {
  block_ = block;
  table_ = nullptr;
  recordSize_ = recordSize;
  recordCount_ = recordSize_ > 0 && recordCount > 0 ? recordCount : 0;
  level = -1;
  sortedLevels = 0;
  DbRange all{0, recordCount_};
  SetRanges(&all, 1);
}

void DbScan::InitOverlay(const DbTable* table) {
  block_ = table->BlockHandle();
  table_ = table;
  recordSize_ = table->RecordSize();
  recordCount_ = recordSize_ > 0 ? table->RecordCount() : 0;
  level = -1;
  sortedLevels = 0;
  DbRange all{0, recordCount_};
  SetRanges(&all, 1);
}

void DbScan::InitEmpty() {
  block_ = DB_NOHANDLE;
  table_ = nullptr;
  recordSize_ = 0;
  recordCount_ = 0;
  level = -1;
  sortedLevels = 0;
  count_ = 0;
}

namespace {

// A key word of an image record block, as KeyAt reads it.
inline int32_t ImageKey(DbPageStore* store, DbHandle block, int recordSize, int record, int level) {
  const DbHandle h = block + 8 + static_cast<DbHandle>(record) * static_cast<DbHandle>(recordSize) +
                     4 * static_cast<DbHandle>(level);
  return store ? store->ReadInt(h, 0) : 0;
}

}  // namespace

int32_t DbScan::KeyAt(int record, int level) const {
  if (table_) return table_->KeyOf(record, level);
  return ImageKey(DbContext::GetPageStore(), block_, recordSize_, record, level);
}

// The key words of this scan's image records at the level, straight from
// the page store's buffer, when it holds the whole image and the block's
// records all lie inside it (checked once here instead of at every probe);
// null otherwise.
const uint8_t* DbScan::DirectKeys(int level) const {
  if (table_ || level < 0 || 4 * static_cast<int64_t>(level) + 4 > recordSize_ || DB_isOverlayHandle(block_))
    return nullptr;
  DbPageStore* store = DbContext::GetPageStore();
  if (!store || !store->IsWholeImage()) return nullptr;
  const uint64_t end = static_cast<uint64_t>(block_) + 8 + static_cast<uint64_t>(recordCount_) * recordSize_;
  if (end > static_cast<uint64_t>(store->ImageSize())) return nullptr;
  return static_cast<const uint8_t*>(store->Buffer()) + block_ + 8 + 4 * level;
}

namespace {

// The first record in [first, end) whose key is not below value (upper:
// above value). Every way of reading keys takes the same probes, so a
// damaged image (keys out of order) gives the same answer whether it is
// read whole or in pages. The probes choose a half without a branch (the
// keys are random to the branch predictor); direct keys also fetch both
// keys the next probe may read, so the loads of a large table overlap.
template <bool upper, class Keys>
int Bound(const Keys& keys, int first, int end, int32_t value) {
  int lo = first;
  int n = end - first;
  auto before = [&](int i) { return upper ? keys(i) <= value : keys(i) < value; };
  while (n > 1) {
    const int half = n / 2;
    const int next = (n - half) / 2;
    if (next > 0) {
      keys.Prefetch(lo + next - 1);
      keys.Prefetch(lo + half + next - 1);
    }
    lo = before(lo + half - 1) ? lo + half : lo;
    n -= half;
  }
  return n == 1 && before(lo) ? lo + 1 : lo;
}

// The same answer as Bound for keys in order, found by counting the keys
// before value: every key of the stretch is read, each load independent of
// the others, so a short stretch waits for memory about once instead of
// once per probe. Used on every stretch of at most kCountSpan keys, whatever
// reads them, so that a damaged image still gives one answer whole or paged.
constexpr int kCountSpan = 64;

template <bool upper, class Keys>
int Count(const Keys& keys, int first, int end, int32_t value) {
  auto before = [&](int i) { return static_cast<int>(upper ? keys(i) <= value : keys(i) < value); };
  // Four sums, so that the additions do not wait for each other.
  int n0 = 0, n1 = 0, n2 = 0, n3 = 0;
  int i = first;
  for (; i + 4 <= end; i += 4) {
    n0 += before(i);
    n1 += before(i + 1);
    n2 += before(i + 2);
    n3 += before(i + 3);
  }
  for (; i < end; ++i) n0 += before(i);
  return first + n0 + n1 + n2 + n3;
}

// The keys of a row of samples below value, in four lanes of four.
int CountRowBelow(const int32_t* row, int32_t value) {
  static_assert(DbPageStore::kSampleFan == 16);
  const __m128i v = _mm_set1_epi32(value);
  auto below = [&](int at) {
    return _mm_cmplt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)), v);
  };
  // Each lane below is -1.
  __m128i sum = _mm_add_epi32(_mm_add_epi32(below(0), below(4)), _mm_add_epi32(below(8), below(12)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return -_mm_cvtsi128_si32(sum);
}

// Keys read straight from the whole image (DbScan::DirectKeys).
struct DirectKeyReader {
  const uint8_t* keys;
  size_t stride;
  int32_t operator()(int i) const {
    int32_t key;
    std::memcpy(&key, keys + static_cast<size_t>(i) * stride, 4);  // little-endian
    return key;
  }
  void Prefetch(int i) const { __builtin_prefetch(keys + static_cast<size_t>(i) * stride); }
  // A stretch of a few cache lines is fetched whole before the probes.
  void PrefetchRange(int first, int end) const {
    if (end - first < 2 || static_cast<size_t>(end - first) * stride > 8 * 64) return;
    for (size_t at = static_cast<size_t>(first) * stride; at < static_cast<size_t>(end) * stride; at += 64)
      __builtin_prefetch(keys + at);
  }
};

// Keys read through the overlay or the page store (fetched once, not at
// every probe).
struct CheckedKeyReader {
  const DbTable* table;
  DbPageStore* store;
  DbHandle block;
  int recordSize;
  int level;
  int32_t operator()(int i) const {
    return table ? table->KeyOf(i, level) : ImageKey(store, block, recordSize, i, level);
  }
  void Prefetch(int) const {}
  void PrefetchRange(int, int) const {}
};

}  // namespace

template <bool upper, class Keys>
int DbScan::SearchKeys(const Keys& keys, int first, int end, int level, int32_t value, bool* single) const {
  if (!upper && level == 0 && !table_) {
    DbPageStore* store = DbContext::GetPageStore();
    const DbPageStore::FirstKeyAids aids = store ? store->FirstKeySearch(block_) : DbPageStore::FirstKeyAids{};
    if (aids.index && aids.index->Count() == recordCount_) {
      // Level 0 is in order over the whole block (or it would have no
      // index): the lower bound in [first, end) is the whole block's,
      // brought inside the stretch.
      bool one = false;
      const int run = aids.index->Find(value, keys, &one);
      if (run >= 0) {
        // A run of one record inside the stretch: the upper bound follows.
        if (single) *single = one && run >= first && run < end;
        return run < first ? first : run > end ? end : run;
      }
    }
    if (const DbPageStore::KeySampleLevels* samples = aids.samples) {
      // Samples below value: the answer lies after the last of them and at
      // or before the first sample that is not (level 0 is sorted over the
      // whole block). Each level's count places the row of the next level
      // that holds its answer, the row that begins at its last key below
      // value; whatever the keys, every row read lies inside its level.
      constexpr int kFan = DbPageStore::kSampleFan;
      const int inTop = CountRowBelow(samples->top, value);
      const int atMid = (inTop > 0 ? inTop - 1 : 0) * kFan;
      const int inMid = atMid + CountRowBelow(samples->mid + atMid, value);
      const int atFirst = (inMid > 0 ? inMid - 1 : 0) * kFan;
      const int below = atFirst + CountRowBelow(samples->first + atFirst, value);
      const int step = samples->step, count = samples->count;
      int64_t lo = below == 0 ? 0 : static_cast<int64_t>(below - 1) * step + 1;
      int64_t hi = below < count ? static_cast<int64_t>(below) * step : end;
      lo = lo < first ? first : lo > end ? end : lo;
      hi = hi < lo ? lo : hi > end ? end : hi;
      first = static_cast<int>(lo);
      end = static_cast<int>(hi);
    }
  }
  if (end - first <= kCountSpan) return Count<upper>(keys, first, end, value);
  keys.PrefetchRange(first, end);
  return Bound<upper>(keys, first, end, value);
}

int DbScan::LowerBound(int first, int end, int level, int32_t value) const {
  if (first >= end) return first;
  if (const uint8_t* keys = DirectKeys(level))
    return SearchKeys<false>(DirectKeyReader{keys, static_cast<size_t>(recordSize_)}, first, end, level,
                             value);
  return SearchKeys<false>(CheckedKeyReader{table_, DbContext::GetPageStore(), block_, recordSize_, level},
                           first, end, level, value);
}

// Called from a lower bound, where runs of equal keys are short (one record
// for a unique key): the window doubles from first until a key above value
// bounds it, then a search closes it.
int DbScan::UpperBound(int first, int end, int level, int32_t value) const {
  if (first >= end) return first;
  if (const uint8_t* keys = DirectKeys(level))
    return Gallop(DirectKeyReader{keys, static_cast<size_t>(recordSize_)}, first, end, level, value);
  return Gallop(CheckedKeyReader{table_, DbContext::GetPageStore(), block_, recordSize_, level}, first, end,
                level, value);
}

DbRange DbScan::EqualRange(int r, int level, int32_t value) const {
  const DbRange range = Range(r);
  if (range.first >= range.end) return DbRange{range.first, range.first};
  // Both searches read the keys the same way: where they lie is found once.
  if (const uint8_t* keys = DirectKeys(level))
    return EqualRangeOf(DirectKeyReader{keys, static_cast<size_t>(recordSize_)}, range, level, value);
  return EqualRangeOf(CheckedKeyReader{table_, DbContext::GetPageStore(), block_, recordSize_, level}, range,
                      level, value);
}

template <class Keys>
DbRange DbScan::EqualRangeOf(const Keys& keys, const DbRange& range, int level, int32_t value) const {
  bool single = false;
  const int lower = SearchKeys<false>(keys, range.first, range.end, level, value, &single);
  if (single) return DbRange{lower, lower + 1};
  return DbRange{lower, lower < range.end ? Gallop(keys, lower, range.end, level, value) : lower};
}

template <class Keys>
int DbScan::Gallop(const Keys& keys, int first, int end, int level, int32_t value) const {
  int lo = first;  // every key before lo is <= value
  int64_t step = 1;
  int hi = first;
  while (hi < end && keys(hi) <= value) {
    lo = hi + 1;
    hi = static_cast<int>(hi + step < end ? hi + step : end);
    step *= 2;
  }
  // The key at hi (when hi < end) is above value; a unique key closes the
  // window with its first two probes.
  if (lo >= hi) return lo;
  return SearchKeys<true>(keys, lo, hi, level, value);
}

bool DbScan::Narrow(int keyLevel, DbTest test, int32_t value) {
  // A scan of a few ranges (a lookup by key has one) narrows on the stack.
  constexpr int kLocal = 8;
  DbRange local[kLocal];
  DbArray<DbRange> spill;
  DbRange* out = local;
  if (count_ * 2 > kLocal) {
    if (!spill.Resize(static_cast<size_t>(count_) * 2)) return false;
    out = spill.Data();
  }
  int made = 0;
  for (int r = 0; r < count_; ++r) {
    DbRange range = Range(r);
    int lower = LowerBound(range.first, range.end, keyLevel, value);
    int upper = UpperBound(lower, range.end, keyLevel, value);
    switch (test) {
      case DB_TEST_EQUAL:
        out[made++] = DbRange{lower, upper};
        break;
      case DB_TEST_NOT_EQUAL:
        out[made++] = DbRange{range.first, lower};
        out[made++] = DbRange{upper, range.end};
        break;
      case DB_TEST_GREATER:
        out[made++] = DbRange{upper, range.end};
        break;
      case DB_TEST_GREATER_EQUAL:
        out[made++] = DbRange{lower, range.end};
        break;
      case DB_TEST_LESS:
        out[made++] = DbRange{range.first, lower};
        break;
      case DB_TEST_LESS_EQUAL:
        out[made++] = DbRange{range.first, upper};
        break;
    }
  }
  if (!SetRanges(out, made)) return false;
  Normalise();
  level = keyLevel;
  if (test == DB_TEST_EQUAL && sortedLevels == keyLevel) sortedLevels = keyLevel + 1;
  return true;
}

bool DbScan::Unite(const DbScan& other) {
  DbArray<DbRange> all;
  if (!all.Reserve(static_cast<size_t>(count_ + other.count_))) return false;
  for (int i = 0; i < count_; ++i) all.Push(Range(i));
  for (int i = 0; i < other.count_; ++i) all.Push(other.Range(i));
  if (!SetRanges(all.Data(), static_cast<int>(all.Size()))) return false;
  Normalise();
  if (other.level > level) level = other.level;
  return true;
}

void DbScan::Normalise() {
  DbRange* r = ranges();
  // Insertion sort by first (few ranges; keeps equal firsts in order).
  for (int i = 1; i < count_; ++i) {
    DbRange v = r[i];
    int j = i;
    for (; j > 0 && r[j - 1].first > v.first; --j) r[j] = r[j - 1];
    r[j] = v;
  }
  int n = 0;
  for (int i = 0; i < count_; ++i) {
    if (n > 0 && r[n - 1].first >= r[n - 1].end) {
      r[n - 1] = r[i];  // an empty range with a successor goes
    } else if (n > 0 && r[n - 1].end >= r[i].first) {
      if (r[i].end > r[n - 1].end) r[n - 1].end = r[i].end;
    } else {
      r[n++] = r[i];
    }
  }
  count_ = n;
}

int DbScan::Describe(char* out, size_t capacity) const {
  if (capacity == 0) return 0;
  out[0] = 0;
  size_t n = 0;
  if (count_ == 0) return std::snprintf(out, capacity, "no records");
  for (int i = 0; i < count_ && n < capacity; ++i) {
    int w = std::snprintf(out + n, capacity - n, "%s[%d,%d)", i ? " " : "", Range(i).first, Range(i).end);
    if (w < 0) break;
    n += static_cast<size_t>(w);
  }
  return static_cast<int>(n < capacity ? n : capacity - 1);
}

// ----------------------------------------------------------------- Predicates

void DB_destroyPredicate(DbPredicate* predicate) { DB_delete(predicate); }

namespace {
const char* TestText(DbTest test) {
  switch (test) {
    case DB_TEST_EQUAL:
      return "==";
    case DB_TEST_NOT_EQUAL:
      return "!=";
    case DB_TEST_GREATER:
      return ">";
    case DB_TEST_GREATER_EQUAL:
      return ">=";
    case DB_TEST_LESS:
      return "<";
    case DB_TEST_LESS_EQUAL:
      return "<=";
  }
  return "?";
}

int Clip(int n, size_t capacity) {
  if (n < 0) return 0;
  return static_cast<size_t>(n) < capacity ? n : static_cast<int>(capacity) - 1;
}

int DescribePair(char* out, size_t capacity, const DbPredicate* left, const DbPredicate* right,
                 const char* op) {
  char a[256], b[256];
  if (left) {
    left->Describe(a, sizeof a);
  } else {
    std::snprintf(a, sizeof a, "served");
  }
  if (right) {
    right->Describe(b, sizeof b);
  } else {
    std::snprintf(b, sizeof b, "served");
  }
  return Clip(std::snprintf(out, capacity, "(%s %s %s)", a, op, b), capacity);
}
}  // namespace

bool DbIntCompare::NarrowScan(DbScan& scan, const char* keyColumnName, int level) {
  if (!keyColumnName || !column_.Equals(keyColumnName)) return false;
  // Only where the key is sorted within every range.
  if (scan.sortedLevels < level) return false;
  return scan.Narrow(level, test_, value_);
}

bool DbIntCompare::Matches(const DbRow& row) const {
  return DB_testInt(row.GetInt(column_.c_str(), &cache_), test_, value_);
}

bool DbIntCompare::ColumnTest(const char** column, int32_t* value, DbTest* test) const {
  *column = column_.c_str();
  *value = value_;
  *test = test_;
  return true;
}

DbPredicate* DbIntCompare::Clone() const { return DB_new<DbIntCompare>(*this); }

DbPredicate* DbIntCompare::CloneInto(void* room, size_t size) const {
  if (!room || size < sizeof(DbIntCompare) || reinterpret_cast<uintptr_t>(room) % alignof(DbIntCompare) != 0)
    return nullptr;
  return new (room) DbIntCompare(*this);
}

int DbIntCompare::Describe(char* out, size_t capacity) const {
  return Clip(std::snprintf(out, capacity, "%s %s %d", column_.c_str(), TestText(test_), value_), capacity);
}

bool DbStringEquals::Matches(const DbRow& row) const {
  return row.GetText(column_.c_str(), &cache_) == text_;
}

DbPredicate* DbStringEquals::Clone() const { return DB_new<DbStringEquals>(*this); }

int DbStringEquals::Describe(char* out, size_t capacity) const {
  return Clip(std::snprintf(out, capacity, "%s == \"%s\"", column_.c_str(), text_.c_str()), capacity);
}

DbAnd::DbAnd(const DbPredicate* left, const DbPredicate* right)
    : left_(left ? left->Clone() : nullptr), right_(right ? right->Clone() : nullptr) {}

DbAnd::~DbAnd() {
  DB_destroyPredicate(right_);
  DB_destroyPredicate(left_);
}

bool DbAnd::NarrowScan(DbScan& scan, const char* keyColumnName, int level) {
  bool left = !left_ || left_->NarrowScan(scan, keyColumnName, level);
  bool right = !right_ || right_->NarrowScan(scan, keyColumnName, level);
  // The scan now lies inside the rows an absorbed operand selects, and later
  // narrowing only shrinks it: the operand need not be checked again.
  if (left && left_) {
    DB_destroyPredicate(left_);
    left_ = nullptr;
  }
  if (right && right_) {
    DB_destroyPredicate(right_);
    right_ = nullptr;
  }
  return left && right;
}

bool DbAnd::Matches(const DbRow& row) const {
  return (!left_ || left_->Matches(row)) && (!right_ || right_->Matches(row));
}

DbPredicate* DbAnd::Clone() const { return DB_new<DbAnd>(*this); }

int DbAnd::Describe(char* out, size_t capacity) const {
  return DescribePair(out, capacity, left_, right_, "AND");
}

DbOr::DbOr(const DbPredicate* left, const DbPredicate* right)
    : left_(left ? left->Clone() : nullptr), right_(right ? right->Clone() : nullptr) {}

DbOr::~DbOr() {
  DB_destroyPredicate(right_);
  DB_destroyPredicate(left_);
}

bool DbOr::NarrowScan(DbScan& scan, const char* keyColumnName, int level) {
  // Each side narrows its own copy of the scan, and through a copy of
  // itself: an operand that is only partly served must stay whole for the
  // row check, which then runs over rows the other side brought in.
  DbPredicate* left = left_ ? left_->Clone() : nullptr;
  DbPredicate* right = right_ ? right_->Clone() : nullptr;
  if ((left_ && !left) || (right_ && !right)) {
    DB_destroyPredicate(left);
    DB_destroyPredicate(right);
    return false;
  }
  int sorted = scan.sortedLevels;
  DbScan copy, original;
  if (!copy.CopyFrom(scan) || !original.CopyFrom(scan)) {
    DB_destroyPredicate(left);
    DB_destroyPredicate(right);
    return false;
  }
  bool leftServed = !left || left->NarrowScan(scan, keyColumnName, level);
  bool rightServed = !right || right->NarrowScan(copy, keyColumnName, level);
  DB_destroyPredicate(left);
  DB_destroyPredicate(right);
  if (!scan.Unite(copy)) {
    scan.CopyFrom(original);  // fits: it held these ranges before
    return false;
  }
  // Ranges of the two sides may have merged across different key values.
  scan.sortedLevels = sorted;
  if (!leftServed || !rightServed) return false;
  DB_destroyPredicate(left_);
  DB_destroyPredicate(right_);
  left_ = right_ = nullptr;
  return true;
}

bool DbOr::Matches(const DbRow& row) const {
  return !left_ || !right_ || left_->Matches(row) || right_->Matches(row);
}

DbPredicate* DbOr::Clone() const { return DB_new<DbOr>(*this); }

int DbOr::Describe(char* out, size_t capacity) const {
  return DescribePair(out, capacity, left_, right_, "OR");
}
