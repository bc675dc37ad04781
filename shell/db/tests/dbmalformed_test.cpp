// Damaged images: truncated, corrupted and hand-made bad headers. Nothing
// may read outside the image (the sanitizer run checks), and the paged mode
// must read exactly what the whole-image mode reads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/db/database.h"
#include "shell/db/dbimage.h"
#include "shell/db/tests/dbtestutil.h"
#include "shell/db/tests/dbwalk.h"
#include "shell/db/tests/dbworkload.h"
#include "tools/dbbuild/dbsource.h"

namespace {

std::vector<uint8_t> SampleImage() {
  std::vector<dbbuild::Table> tables;
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(dbbuild::LoadSources({DB_sampleFolder()}, &tables, &error));
  EXPECT_TRUE(dbbuild::WriteImage(tables, &image, &error)) << error;
  return image;
}

uint64_t Walk(const std::vector<uint8_t>& image, int pageSize, int bufferSize) {
  TestDb t(image, pageSize, bufferSize);
  return DB_walkImage(t.db());
}

TEST(DbMalformed, TruncatedImages) {
  DB_SKIP_WITHOUT_SAMPLE();
  std::vector<uint8_t> image = SampleImage();
  ASSERT_FALSE(image.empty());
  {
    TestDb full(image);
    for (const char* name : {"leagues", "teams", "players"}) EXPECT_GE(full.db().FindTable(name), 0) << name;
  }
  for (size_t length = 0; length < image.size(); ++length) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + length);
    ASSERT_EQ(Walk(cut, 0, 0), Walk(cut, 16, 64)) << length;
    if (length < image.size() / 2) {  // the names are among the strings at the end
      TestDb t(cut, 16, 64);
      EXPECT_EQ(t.db().FindTable("leagues"), -1) << length;
    }
  }
}

TEST(DbMalformed, CorruptedBytes) {
  DB_SKIP_WITHOUT_SAMPLE();
  std::vector<uint8_t> image = SampleImage();
  for (size_t at = 0; at < image.size(); ++at) {
    for (uint8_t flip : {0xFF, 0x80, 0x01, 0x40}) {
      std::vector<uint8_t> bad = image;
      bad[at] ^= flip;
      ASSERT_EQ(Walk(bad, 0, 0), Walk(bad, 16, 64)) << at << " " << int(flip);
    }
  }
}

// A one-table image whose header fields can be spoiled one at a time.
struct BadHeader {
  int word;
  uint32_t value;
  const char* what;
};

std::vector<uint8_t> OneTable(const BadHeader* bad) {
  ImageBuilder b(128);
  b.Word(12, 20).Word(16, 84);                        // directory: hash at 20, block at 84
  b.Word(20, 0).Word(24, 0).Word(28, 1).Word(32, 0);  // table-name hash, size 1
  // Header at 36: name, attribute hash, record size 8, one int, one packed.
  b.Word(36, 110).Word(40, 68).Word(44, 8).Word(48, 1).Word(52, 0).Word(56, 0).Word(60, 1);
  b.Word(64, 0).Word(68, 0).Word(72, 0).Word(76, 1).Word(80, 0);  // ranges {0, 0}; hash at 68 overlaps
  b.Word(84, 2).Word(88, 36).Word(92, 7).Word(96, 0).Word(100, 8).Word(104, 0);  // block: 2 records
  b.String(110, "t");
  if (bad) b.Word(static_cast<size_t>(bad->word) * 4, bad->value);
  return b.Build();
}

TEST(DbMalformed, BadHeadersGiveNoTable) {
  {
    TestDb good(OneTable(nullptr));
    ASSERT_EQ(good.db().FindTable("t"), 0);
  }
  const BadHeader cases[] = {
      {4, 0xFC000000u | 84, "directory entry in overlay space"},
      {4, 0x3FFFFF0, "directory entry past the image"},
      {7, 0xFFFFFFF0u, "table hash seeds fine, size huge"},
      {3, 0x7FFFFFF0, "table hash past the image"},
      {9, 0x7FFFFFFF, "table name handle past the image"},
      {11, 0, "record size 0"},
      {11, 3, "record size below the attributes"},
      {12, 0xFFFFFFFFu, "negative int count"},
      {15, 0x7FFFFFFF, "packed count beyond the image"},
      {15, 0x40000000, "packed count that overflows 32-bit sums"},
      {12, 0x3FFFFFFF, "int count beyond the image"},
      {21, 0x7FFFFFFF, "record count beyond the image"},
      {21, 0x80000000u, "negative record count"},
      {22, 0x7FFFFFF0, "block's header past the image"},
  };
  for (const BadHeader& c : cases) {
    std::vector<uint8_t> image = OneTable(&c);
    TestDb t(image);
    EXPECT_EQ(t.db().FindTable("t"), -1) << c.what;
    EXPECT_EQ(t.db().GetTableHeader("t"), DB_NOHANDLE) << c.what;
    EXPECT_EQ(DB_walkImage(t.db()), Walk(image, 16, 32)) << c.what;
    // Reading through the spoiled header directly stays in bounds too.
    t.db().MakeCurrent();
    DbTableHeader h{36};
    DbRecordBlock block{84};
    for (int a = -1; a < 4; ++a) h.GetAttributeByIndex(a).Decode(block.GetRecord(0));
    h.FindAttribute("t");
    block.IndexOf(block.GetRecord(1));
  }
}

TEST(DbMalformed, WidePackedFieldsAndOddOffsets) {
  std::vector<uint8_t> image(64, 0xA5);
  TestDb t(image, 16, 32);
  t.db().MakeCurrent();
  // A 32-bit field at bit 3 spans five bytes.
  EXPECT_EQ(DbAttribute::DecodeBits(8, 0, 3, 32, 0), static_cast<int32_t>(0x2D2D2D2Du));
  EXPECT_EQ(DbAttribute::DecodeBits(8, 0, 3, 32, 1), static_cast<int32_t>(0x2D2D2D2Eu));
  // Nonsense descriptions read nothing.
  EXPECT_EQ(DbAttribute::DecodeBits(8, 0, 8, 4, 0), 0);
  EXPECT_EQ(DbAttribute::DecodeBits(8, 0, 0, 33, 0), 0);
  EXPECT_EQ(DbAttribute::DecodeBits(8, -9, 0, 4, 0), 0);
  EXPECT_EQ(DbAttribute::DecodeBits(60, 3, 0, 16, 0), 0);  // past the end
  EXPECT_EQ(DbAttribute::DecodeBits(DB_OFFSETMASK, 1, 0, 8, 0), 0);
  // An offset that would carry into the slot bits does not wrap.
  EXPECT_EQ(DB_offsetHandle(DB_OFFSETMASK, 1), DB_NOHANDLE);
  EXPECT_EQ(DB_offsetHandle(1u << DB_SLOTSHIFT, -1), DB_NOHANDLE);
  EXPECT_EQ(DB_offsetHandle((1u << DB_SLOTSHIFT) | 4, 8), (1u << DB_SLOTSHIFT) | 12);
}

}  // namespace

namespace {

uint64_t Workload(const std::vector<uint8_t>& image, int pageSize, int bufferSize) {
  TestDb t(image, pageSize, bufferSize);
  return DB_runWorkload(t.db());
}

TEST(DbMalformed, QueriesAndChangesOnDamagedImages) {
  DB_SKIP_WITHOUT_SAMPLE();
  std::vector<uint8_t> image = SampleImage();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(Workload(image, 0, 0), Workload(image, 32, 128));
  for (size_t length = 0; length < image.size(); length += 7) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + length);
    ASSERT_EQ(Workload(cut, 0, 0), Workload(cut, 16, 64)) << "length " << length;
  }
  uint32_t x = 99;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = image;
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      x = x * 214013u + 2531011u;
      size_t at = (x >> 8) % bad.size();
      x = x * 214013u + 2531011u;
      bad[at] = static_cast<uint8_t>(x >> 16);
    }
    ASSERT_EQ(Workload(bad, 0, 0), Workload(bad, 16, 64)) << "round " << round;
  }
}

}  // namespace
