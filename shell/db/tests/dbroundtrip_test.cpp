// Round trips: random schemas and rows written by the image writer read back
// through the engine, in whole-image mode and in paged mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <set>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/tests/dbtestutil.h"
#include "tools/dbbuild/dbwriter.h"

namespace {

// Builds random tables from a seed, writes them as one image and reads the tables, columns and
// values back twice: from an image loaded whole, then through small pages. One generator is passed
// by reference through the name and table builders, so the order of draws fixes the data, and an
// added draw changes what is generated after it for that seed. The checker puts the source rows
// into the image's key order before comparing them, and folds the decoded words into a digest that
// must match between the two modes.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    x_ = x_ * 214013u + 2531011u;
    uint32_t hi = (x_ >> 16) & 0x7FFF;
    x_ = x_ * 214013u + 2531011u;
    // Two steps fill one 32-bit word: 15 bits of the first go to bits 17-31, 15 bits of the second
    // to bits 2-16, and its top two bits to bits 0-1.
    return hi << 17 ^ ((x_ >> 16) & 0x7FFF) << 2 ^ (x_ >> 30);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t x_;
};

std::string RandomName(Lcg& rng) {
  // Letters, digits and a few bytes above 127 (signed characters).
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz_0123456789\xC3\xA9\xE2\x82\xAC";
  std::string s;
  int length = 1 + rng.Below(12);
  // sizeof counts the terminating zero, so the - 1 keeps it out of names. Bytes are drawn singly,
  // so a name can hold part of a UTF-8 sequence.
  for (int i = 0; i < length; ++i) s += kChars[rng.Below(sizeof kChars - 1)];
  if (s[0] == '_') s[0] = 'x';
  return s;
}

dbbuild::Table RandomTable(Lcg& rng, std::set<std::string>& tableNames, int rows) {
  dbbuild::Table t;
  do t.name = RandomName(rng);
  while (!tableNames.insert(t.name).second);
  std::set<std::string> names;
  int columns = 1 + rng.Below(12);
  for (int c = 0; c < columns; ++c) {
    dbbuild::Column col;
    do col.name = RandomName(rng);
    while (!names.insert(col.name).second);
    col.kind = static_cast<dbbuild::ColumnKind>(rng.Below(4));
    if (col.kind == dbbuild::kPacked) {
      int width = 1 + rng.Below(31);
      // The span needs exactly width bits: for width 3 it is 4 plus 0 to 3, so 4 to 7. Width 1
      // also allows span 0, a range of a single value.
      uint32_t span = width == 1 ? rng.Below(2) : (1u << (width - 1)) + rng.Next() % (1u << (width - 1));
      col.hasRange = true;
      // The remainder is an offset from INT32_MIN. With span 7 it is at most 0xFFFFFFF7, so the
      // maximum lies at most 0xFFFFFFFE above INT32_MIN, at 2147483646.
      col.minimum = static_cast<int32_t>(rng.Next() % (0xFFFFFFFFu - span) + 0x80000000u);  // min + span fits
      col.maximum = static_cast<int32_t>(static_cast<uint32_t>(col.minimum) + span);
    }
    t.columns.push_back(col);
  }
  for (int r = 0; r < rows; ++r) {
    std::vector<dbbuild::Value> row(columns);
    for (int c = 0; c < columns; ++c) {
      const dbbuild::Column& col = t.columns[c];
      dbbuild::Value& v = row[c];
      switch (col.kind) {
        case dbbuild::kInt:
          v.i =
              rng.Below(4) == 0 ? static_cast<int32_t>(rng.Next()) : rng.Below(20) - 5;  // repeated keys too
          break;
        case dbbuild::kFloat: {
          // Any bit pattern may come up, NaNs included, so CheckImage compares floats by their
          // bits.
          uint32_t bits = rng.Next();
          std::memcpy(&v.f, &bits, 4);
          break;
        }
        case dbbuild::kString:
          for (int n = rng.Below(40); n > 0; --n) v.s += static_cast<char>(rng.Below(256));
          break;
        case dbbuild::kPacked: {
          uint32_t span = static_cast<uint32_t>(col.maximum) - static_cast<uint32_t>(col.minimum);
          int pick = rng.Below(4);
          uint32_t offset = pick == 0 ? 0 : pick == 1 ? span : rng.Next() % (span + 1u);
          v.i = static_cast<int32_t>(static_cast<uint32_t>(col.minimum) + offset);
          break;
        }
      }
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

// The rows in the order the image keeps them: sorted by the int columns in
// order, ties in source order.
std::vector<size_t> KeyOrder(const dbbuild::Table& t) {
  std::vector<int> keys;
  for (size_t c = 0; c < t.columns.size(); ++c)
    if (t.columns[c].kind == dbbuild::kInt) keys.push_back(static_cast<int>(c));
  std::vector<size_t> order(t.rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (int k : keys)
      if (t.rows[a][k].i != t.rows[b][k].i) return t.rows[a][k].i < t.rows[b][k].i;
    // In a table without int columns every pair gets here, so the rows keep their source order.
    return false;
  });
  return order;
}

// Checks every table, attribute and value of the image against the source
// tables; *digest sums up the decoded words to compare modes.
void CheckImage(REDUX::Database& db, const std::vector<dbbuild::Table>& tables, uint64_t* digest) {
  *digest = 0;
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const dbbuild::Table& t = tables[ti];
    SCOPED_TRACE("table " + t.name);
    EXPECT_EQ(db.FindTable(t.name.c_str()), static_cast<int>(ti));
    EXPECT_EQ(db.FindTable((t.name + "x").c_str()), -1);
    // Lengthened and shortened names must both miss, which a look-up comparing only a prefix would
    // get wrong. A one-byte name would become empty, so it is not shortened.
    if (t.name.size() > 1) {
      EXPECT_EQ(db.FindTable(t.name.substr(0, t.name.size() - 1).c_str()), -1);
    }
    DbRecordBlock block{db.GetBlock(t.name.c_str())};
    DbTableHeader header{db.GetTableHeader(t.name.c_str())};
    // DbString is given a handle but no database, so the database under test has to be the current
    // one; the caller ends up with two alive at once.
    DbPageStore* store = db.MakeCurrent();
    EXPECT_EQ(header.GetAttributeCount(), static_cast<int>(t.columns.size()));
    EXPECT_EQ(block.GetCount(), static_cast<int>(t.rows.size()));

    std::set<std::string> names;
    for (const auto& c : t.columns) names.insert(c.name);
    std::vector<DbAttribute> attributes;
    for (const auto& col : t.columns) {
      int a = header.FindAttribute(col.name.c_str());
      EXPECT_GE(a, 0) << col.name;
      EXPECT_EQ(header.GetAttributeKind(col.name.c_str()), static_cast<int>(col.kind)) << col.name;
      attributes.push_back(header.GetAttribute(col.name.c_str()));
      if (col.kind == dbbuild::kPacked) {
        EXPECT_EQ(attributes.back().minimum, col.minimum);
        EXPECT_EQ(attributes.back().maximum, col.maximum);
      }
      for (std::string other : {col.name + "x", col.name.substr(0, col.name.size() - 1), "zz" + col.name}) {
        // A near miss may happen to be another column of this table, so only names outside the set
        // must be absent.
        if (!names.count(other)) {
          EXPECT_EQ(header.FindAttribute(other.c_str()), -1) << other;
        }
      }
    }

    std::vector<size_t> order = KeyOrder(t);
    for (size_t r = 0; r < order.size(); ++r) {
      DbHandle record = block.GetRecord(static_cast<int>(r));
      const std::vector<dbbuild::Value>& row = t.rows[order[r]];
      for (size_t c = 0; c < t.columns.size(); ++c) {
        // Each kind decodes to one 32-bit word: the number itself, a float's bits or a string's
        // handle. The digest therefore also requires equal string handles in both modes.
        int32_t v = attributes[c].Decode(record);
        *digest = *digest * 31 + static_cast<uint32_t>(v);
        switch (t.columns[c].kind) {
          case dbbuild::kFloat: {
            uint32_t bits;
            std::memcpy(&bits, &row[c].f, 4);
            ASSERT_EQ(static_cast<uint32_t>(v), bits) << "row " << r;
            break;
          }
          case dbbuild::kString: {
            DbString s{static_cast<DbHandle>(v)};
            ASSERT_EQ(s.GetLength(), static_cast<int>(row[c].s.size())) << "row " << r;
            std::string text(row[c].s.size(), '\0');
            // The text starts two bytes past the handle, behind the length.
            ASSERT_TRUE(store->ReadBytes(DB_offsetHandle(s.handle, 2), static_cast<uint32_t>(text.size()),
                                         text.data()));
            ASSERT_EQ(text, row[c].s) << "row " << r;
            // Equals takes a C string, which ends at the first zero byte, so a text holding one is
            // compared only by the bytes read above.
            if (row[c].s.find('\0') == std::string::npos) {
              ASSERT_TRUE(s.Equals(row[c].s.c_str()));
            }
            break;
          }
          default:
            ASSERT_EQ(v, row[c].i) << "row " << r << " column " << t.columns[c].name;
        }
      }
    }
  }
}

TEST(DbRoundTrip, RandomSchemasReadBackInBothModes) {
  int pagedRuns = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Lcg rng(seed);
    std::set<std::string> tableNames;
    std::vector<dbbuild::Table> tables;
    int count = 1 + rng.Below(7);
    // Every fourth seed allows up to 1499 rows in a table, the others up to 119; a table may also
    // be empty.
    for (int i = 0; i < count; ++i)
      tables.push_back(RandomTable(rng, tableNames, rng.Below(seed % 4 ? 120 : 1500)));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(dbbuild::WriteImage(tables, &image, &error, seed)) << error;

    TestDb whole(image);
    // CheckImage resets both digests; the different start values keep them from matching if it did
    // not.
    uint64_t a = 0, b = 1;
    CheckImage(whole.db(), tables, &a);
    TestDb paged(image, 256, 32 * 1024);
    CheckImage(paged.db(), tables, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(whole.store().FaultCount(), 1);
    // Asking for pages does not guarantee them: a small image can still end up held whole, and
    // then there is no paging to check.
    if (!paged.store().IsWholeImage()) {
      ++pagedRuns;
      std::printf("seed %u: %zu-byte image, paged run: %d page faults, %d reads\n", seed, image.size(),
                  paged.store().FaultCount(), paged.reader().Reads());
      EXPECT_GT(paged.store().FaultCount(), 1);
    }
  }
  EXPECT_GT(pagedRuns, 0);  // some images are larger than the 32 KB buffer
}

}  // namespace
