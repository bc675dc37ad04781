// Image layout: name hashes, table look-up, attribute descriptions, packed
// fields and strings, pinned on hand-made images.
#include "shell/db/dbimage.h"

#include <gtest/gtest.h>

#include "shell/db/database.h"
#include "shell/db/tests/dbtestutil.h"
#include "tools/dbbuild/dbwriter.h"

namespace {

// Holds the engine's hash and the image writer's hash to the same values. A table the writer
// places by its hash can be found by the engine only while both agree.
TEST(DbPerfectHash, HashNameVectors) {
  struct {
    const char* name;
    uint32_t seed, size, expected;
  } cases[] = {
      {"", 7, 5, 2},  // (0 xor seed) mod size
      {"a", 0, 1000, 752},
      {"id", 12345, 97, 66},
      {"players", 1, 4294967295u, 2627764310u},
      {"\xE9t\xE9", 99, 1000003, 543897},  // characters are signed
      {"teamid", 0xDEADBEEF, 13, 6},
  };
  for (auto c : cases) {
    EXPECT_EQ(DbPerfectHash::HashName(c.name, c.seed, c.size), c.expected) << c.name;
    EXPECT_EQ(dbbuild::HashName(c.name, c.seed, c.size), c.expected) << c.name;
  }
  EXPECT_EQ(DbPerfectHash::HashName("abc", 3, 0), 0u);  // an empty hash never divides
}

// One table "t": int attributes a and b, packed p3 (0..7), p7 (0..100),
// p12 (-5..4090) and p1 (7..7). Both name hashes have a single displacement
// value, so every name hashes to index 0.
constexpr DbHandle kHeader = 36, kBlock = 136, kRecord0 = 144, kRecord1 = 156, kAbc = 194;

// Lays out a 200-byte image by hand. The word at 12 points to the table-name hash, and the
// directory from 16 on gives the record block of each table. A name hash keeps its size in its
// third word, here 1. A string is a two-byte length, low byte first, followed by its characters
// without a terminator, so "t" at 168 takes three bytes and "a" starts at 171.
std::vector<uint8_t> HandImage() {
  ImageBuilder b(200);
  b.Word(12, 20).Word(16, kBlock);                      // directory
  b.Word(20, 0).Word(24, 0).Word(28, 1).Word(32, 0);    // table-name hash
  b.Word(36, 168).Word(40, 120).Word(44, 12);           // name, attribute hash, record size
  b.Word(48, 2).Word(52, 0).Word(56, 0).Word(60, 4);    // counts
  b.Word(64, 0).Word(68, 7).Word(72, 0).Word(76, 100);  // ranges
  b.Word(80, static_cast<uint32_t>(-5)).Word(84, 4090).Word(88, 7).Word(92, 7);
  b.Word(96, 171).Word(100, 174).Word(104, 177).Word(108, 181).Word(112, 185).Word(116, 190);  // names
  b.Word(120, 0).Word(124, 0).Word(128, 1).Word(132, 0);  // attribute-name hash
  b.Word(136, 2).Word(140, kHeader);                      // record block
  // The packed bits run from the high bit of each byte down: 101 is 5, 1001101 is 77, 101010111100
  // is 2748 and with the minimum -5 gives 2743, then 0 with the minimum 7 gives 7. That makes 23
  // bits, and the last bytes are filled with zeros.
  b.Word(144, 1).Word(148, 2).Bytes(152, {0xB3, 0x6A, 0xF0, 0x00});
  // The packed bytes stay zero, so each packed field of this record decodes to its minimum: 0, 0,
  // -5 and 7.
  b.Word(156, 3).Word(160, 4);
  b.String(168, "t").String(171, "a").String(174, "b").String(177, "p3").String(181, "p7");
  b.String(185, "p12").String(190, "p1").String(kAbc, "abc");
  return b.Build();
}

// Runs each test below on a whole image and on paged ones, so the results must not depend on how
// the bytes are loaded.
class DbImageModes : public ::testing::TestWithParam<int> {
 protected:
  // 0: whole image; otherwise paged with pages of that size in 32 bytes.
  TestDb Open(std::vector<uint8_t> image) {
    // 32 bytes hold two pages of 16 or eight pages of 4, far less than the 200-byte image, so
    // pages have to be replaced while a test runs. With 16-byte pages the last one is only half
    // filled by the image.
    return TestDb(std::move(image), GetParam(), GetParam() ? 32 : 0);
  }
};

TEST_P(DbImageModes, TablesAreFoundByTheirOwnNameOnly) {
  TestDb t = Open(HandImage());
  REDUX::Database& db = t.db();
  // This is an index, so 0 means found and -1 means not found.
  EXPECT_EQ(db.FindTable("t"), 0);
  EXPECT_EQ(db.GetBlock("t"), kBlock);
  EXPECT_EQ(db.GetTableHeader("t"), kHeader);
  // The hash sends every name to index 0; the header's name refuses others.
  for (const char* name : {"u", "tt", "", "T"}) {
    EXPECT_EQ(db.FindTable(name), -1) << name;
    EXPECT_EQ(db.GetTableHeader(name), DB_NOHANDLE) << name;
    EXPECT_EQ(db.GetTable(name), nullptr) << name;
  }
}

TEST_P(DbImageModes, PackedAttributesFollowTheWords) {
  TestDb t = Open(HandImage());
  // The header object is built from an offset alone; its reads go to the current database, so that
  // has to be set first.
  t.db().MakeCurrent();
  DbTableHeader h{kHeader};
  EXPECT_EQ(h.GetAttributeCount(), 6);
  EXPECT_EQ(h.GetKindCount(DB_KIND_INT), 2);
  EXPECT_EQ(h.GetKindCount(DB_KIND_FLOAT), 0);
  EXPECT_EQ(h.GetKindCount(DB_KIND_PACKED), 4);
  // The index counts packed attributes only, so 2 is p12. Its range from -5 to 4090 has 4096
  // values and needs 12 bits.
  EXPECT_EQ(h.GetPackedRange(2).GetWidth(), 12);
  struct {
    int a;
    DbAttribute expected;
  } cases[] = {
      {0, {0, 0, 32, 0, 0, DB_KIND_INT}},
      {1, {4, 0, 32, 0, 0, DB_KIND_INT}},
      {2, {8, 0, 3, 0, 7, DB_KIND_PACKED}},
      {3, {8, 3, 7, 0, 100, DB_KIND_PACKED}},
      {4, {9, 2, 12, -5, 4090, DB_KIND_PACKED}},  // spans bits 2-7 of byte 9 and 0-5 of byte 10
      {5, {10, 6, 1, 7, 7, DB_KIND_PACKED}},      // minimum = maximum: one bit
      {6, DbAttribute::Absent()},
      {-1, DbAttribute::Absent()},
  };
  for (auto c : cases) {
    DbAttribute d = h.GetAttributeByIndex(c.a);
    // Compares all six fields at once, so an attribute that is out of range must match Absent()
    // completely.
    EXPECT_EQ(std::make_tuple(d.byteOffset, d.bitOffset, d.width, d.minimum, d.maximum, d.kind),
              std::make_tuple(c.expected.byteOffset, c.expected.bitOffset, c.expected.width,
                              c.expected.minimum, c.expected.maximum, c.expected.kind))
        << "attribute " << c.a;
  }
  const int32_t row0[] = {1, 2, 5, 77, 2743, 7}, row1[] = {3, 4, 0, 0, -5, 7};
  for (int a = 0; a < 6; ++a) {
    EXPECT_EQ(h.GetAttributeByIndex(a).Decode(kRecord0), row0[a]) << a;
    EXPECT_EQ(h.GetAttributeByIndex(a).Decode(kRecord1), row1[a]) << a;
  }
  // The same bits as p12 read with a minimum of 0, which gives the raw 2748 instead of 2743.
  EXPECT_EQ(DbAttribute::DecodeBits(kRecord0, 9, 2, 12, 0), 0xABC);
  EXPECT_EQ(DbAttribute::DecodeBits(kRecord0, 8, 0, 3, 0), 5);
  // Fields in the image's last eight bytes ("p1" at 192, then 3, 0, "abc"
  // and a zero byte at 199) read the same as anywhere else, and a field
  // running past the end reads 0.
  struct {
    DbHandle at;
    int32_t bitOffset, width, minimum, expected;
  } tail[] = {
      {192, 0, 16, 0, 0x7031},  {193, 4, 12, 0, 0x103},    {196, 0, 24, 0, 0x616263},
      {197, 4, 8, 0, 0x26},     {198, 0, 16, 0, 0x6300},    {196, 0, 8, -100, -3},
      {199, 0, 8, 0, 0},        {199, 0, 9, 0, 0},          {199, 7, 2, 0, 0},
  };
  // The bit offset may start inside a byte: at 197 with offset 4, the low half of 0x62 and the
  // high half of 0x63 join to 0x26. At 199 eight bits still fit, while nine would need a byte at
  // 200.
  for (auto c : tail)
    EXPECT_EQ(DbAttribute::DecodeBits(c.at, 0, c.bitOffset, c.width, c.minimum), c.expected)
        << c.at << " " << c.bitOffset << " " << c.width;
  EXPECT_EQ(DbAttribute::Absent().Decode(kRecord0), 0);
  EXPECT_EQ(h.GetAttributeByIndex(0).Decode(DB_NOHANDLE), 0);
  // Four bytes from 197 would reach 200, one past the last byte of the image.
  EXPECT_EQ(h.GetAttributeByIndex(0).Decode(197), 0);  // runs past the image
}

TEST_P(DbImageModes, AttributeNamesAreConfirmed) {
  TestDb t = Open(HandImage());
  t.db().MakeCurrent();
  DbTableHeader h{kHeader};
  EXPECT_EQ(h.FindAttribute("a"), 0);
  EXPECT_EQ(h.GetAttributeKind("a"), DB_KIND_INT);
  // "b" hashes to index 0, a's slot: not found.
  EXPECT_EQ(h.FindAttribute("b"), -1);
  EXPECT_EQ(h.GetAttributeKind("b"), DB_KIND_ABSENT);
  DbAttribute absent = h.GetAttribute("zz");
  EXPECT_TRUE(absent.IsAbsent());
  // Offset and width are both -1, so an absent attribute cannot be taken for a field at offset 0.
  EXPECT_EQ(absent.byteOffset, -1);
  EXPECT_EQ(absent.width, -1);
  // Neither the successful look-ups nor the failed ones may leave an entry on the store's stack.
  EXPECT_EQ(t.store().StackDepth(), 0);
}

TEST_P(DbImageModes, StringsCompareWholeTexts) {
  TestDb t = Open(HandImage());
  t.db().MakeCurrent();
  DbString abc{kAbc};
  EXPECT_TRUE(abc.Equals("abc"));
  // Covers a longer text, a shorter one, an empty one, a different last character and different
  // case.
  for (const char* other : {"abcd", "ab", "", "abd", "ABC"}) EXPECT_FALSE(abc.Equals(other)) << other;
  EXPECT_FALSE(abc.Equals(nullptr));
  char text[8];
  EXPECT_EQ(abc.CopyTo(text, sizeof text), 3);
  EXPECT_STREQ(text, "abc");
  // With room for 3, two characters and the terminator are written, but the full length 3 is still
  // returned. A result that is not below the room therefore tells the caller the text was cut.
  EXPECT_EQ(abc.CopyTo(text, 3), 3);  // cut to the room
  EXPECT_STREQ(text, "ab");
  // The two-byte length would need the byte at 200, so the string cannot be read; it gives -1 and
  // does not equal even an empty text.
  EXPECT_EQ(DbString{199}.GetLength(), -1);
  EXPECT_FALSE(DbString{199}.Equals(""));
}

TEST_P(DbImageModes, RecordsAndHiddenImageRecords) {
  TestDb t = Open(HandImage());
  REDUX::Database& db = t.db();
  db.MakeCurrent();
  DbRecordBlock block{kBlock};
  EXPECT_EQ(block.GetCount(), 2);
  EXPECT_EQ(block.GetRecord(0), kRecord0);
  EXPECT_EQ(block.GetRecord(1), kRecord1);
  // An index past either end gives DB_NOHANDLE, not an address outside the block.
  EXPECT_EQ(block.GetRecord(2), DB_NOHANDLE);
  EXPECT_EQ(block.GetRecord(-1), DB_NOHANDLE);
  EXPECT_EQ(block.IndexOf(kRecord1), 1);

  DbTable* overlay = DbTable::Create(1, kHeader, 2);
  ASSERT_NE(overlay, nullptr);
  // Hides record 1 through the overlay only; the image bytes are not changed.
  overlay->SetImageRecordDeleted(1, true);
  db.InstallOverlay(overlay);
  // Gives up the reference from Create. The database keeps its own, so the overlay pointer stays
  // usable below.
  overlay->Release();
  db.MakeCurrent();
  EXPECT_EQ(block.GetLiveRecord(0), kRecord0);
  // GetLiveRecord takes the overlay into account, so the hidden record has no handle here although
  // GetRecord(1) found it before.
  EXPECT_EQ(block.GetLiveRecord(1), DB_NOHANDLE);
  EXPECT_TRUE(db.IsImageRecordDeleted(kBlock, 1));
  EXPECT_FALSE(db.IsImageRecordDeleted(kBlock, 0));
  EXPECT_EQ(db.FindOverlay(kHeader), overlay);
  DbTable* again = db.GetTable("t");
  EXPECT_EQ(again, overlay);
  // One reference belongs to the database and one to the GetTable call above; FindOverlay added
  // none. The caller of GetTable has to release its own.
  EXPECT_EQ(overlay->RefCount(), 2);
  again->Release();
}

TEST_P(DbImageModes, EmptyImagesHaveNoTables) {
  ImageBuilder noTables(32);
  // Without directory entries the hash starts right at 16, so its size is the word at 24.
  noTables.Word(12, 16).Word(16, 0).Word(20, 0).Word(24, 0);  // a hash of size 0
  std::vector<uint8_t> written;
  std::string error;
  ASSERT_TRUE(dbbuild::WriteImage({}, &written, &error)) << error;
  // The 15-byte image is one byte too short for the word at 12, so even the pointer to the hash
  // cannot be read.
  for (auto image : {noTables.Build(), written, std::vector<uint8_t>(), std::vector<uint8_t>(15, 0)}) {
    TestDb t = Open(image);
    EXPECT_EQ(t.db().FindTable("t"), -1);
    EXPECT_EQ(t.db().FindTable(""), -1);
    EXPECT_EQ(t.db().GetTable("t"), nullptr);
  }
}

// The parameter is the page size, and 0 stands for the whole image. The suites are named Whole,
// Paged16 and Paged4, using only characters that gtest allows in a name.
INSTANTIATE_TEST_SUITE_P(Modes, DbImageModes, ::testing::Values(0, 16, 4), [](const auto& info) {
  return info.param ? "Paged" + std::to_string(info.param) : std::string("Whole");
});

// Builds the first record of HandImage with the real writer and compares the bytes, so the writer
// and the hand-made layout cannot drift apart.
TEST(DbImageWriter, PacksTheWorkedExampleTheSameWay) {
  dbbuild::Table table;
  table.name = "t";
  auto packed = [](const char* name, int32_t lo, int32_t hi) {
    dbbuild::Column c{name, dbbuild::kPacked, true, lo, hi};
    return c;
  };
  table.columns = {{"a", dbbuild::kInt}, {"b", dbbuild::kInt},    packed("p3", 0, 7),
                   packed("p7", 0, 100), packed("p12", -5, 4090), packed("p1", 7, 7)};
  table.rows.push_back(std::vector<dbbuild::Value>(6));
  const int32_t values[] = {1, 2, 5, 77, 2743, 7};
  for (int c = 0; c < 6; ++c) table.rows[0][c].i = values[c];
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(dbbuild::WriteImage({table}, &image, &error)) << error;
  TestDb t(image);
  // The block is found by name because the writer chooses the offsets itself, so the constants of
  // HandImage do not apply.
  DbRecordBlock block{t.db().GetBlock("t")};
  t.db().MakeCurrent();
  // Two words take 8 bytes, and the 23 packed bits are rounded up to a full 4-byte word, which
  // gives 12.
  EXPECT_EQ(DbTableHeader{block.GetHeader()}.GetRecordSize(), 12);
  uint8_t bytes[12];
  ASSERT_TRUE(t.store().ReadBytes(block.GetRecord(0), 12, bytes));
  // The integers are stored low byte first. The packed fields are stored less their minimum, as 5,
  // 77, 2748 and 0, and one spare bit completes 0xF0.
  const uint8_t expected[12] = {1, 0, 0, 0, 2, 0, 0, 0, 0xB3, 0x6A, 0xF0, 0x00};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 12));
}

}  // namespace
