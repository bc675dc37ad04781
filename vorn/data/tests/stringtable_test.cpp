// String tables: the layout pinned by a hand-assembled block, records joining
// the pool in place, duplicates, unloading, the slot limit and malformed
// blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/interned.h"
#include "vorn/data/stringtable.h"
#include "vorn/data/stringtable_writer.h"
#include "vorn/data/tests/three_record_table.h"

namespace {

using VORN::String;
using VORN::StringTable;

// Puts hand-assembled and freshly written blocks through writing, walking, loading, finding and
// unloading, and checks the status codes along with the effect on the string pool. A Block owns
// the heap memory that a loaded table and its pooled texts lie in, so a table has to be unloaded
// before its Block is destroyed. The pool and the table slots are shared by all tests in the
// process, so a test compares with counts taken at its start and unloads what it loaded.
constexpr uint32_t kKey = vorntest::kThreeRecordKey;
const std::vector<uint8_t>& kThreeRecords = vorntest::kThreeRecordTable;
const std::vector<std::string>& kTexts = vorntest::kThreeRecordTexts;

// A table block in the game heap (below 2 GiB, 16-byte aligned).
struct Block {
  // size is declared before data, so it is set first and the allocation can use it. The extra
  // bytes are left unwritten here.
  explicit Block(const std::vector<uint8_t>& bytes, size_t extra = 0)
      : size(bytes.size()), data(static_cast<uint8_t*>(MEM_allocaligned("test table", size + extra + 1, 16, 0, 0))) {
    std::memcpy(data, bytes.data(), size);
  }
  ~Block() { MEM_free(data); }
  StringTable* table() const { return reinterpret_cast<StringTable*>(data); }
  size_t size;
  uint8_t* data;
};

// The cast is unchecked, so user must point to exactly this vector type. The offset is that of the
// record, not of its text: 29 for the text at 34.
void Collect(void* user, uint32_t offset, const char* text) {
  static_cast<std::vector<std::pair<uint32_t, std::string>>*>(user)->emplace_back(offset, text);
}

TEST(VornStringTable, WriterMakesTheHandAssembledBlock) {
  std::vector<uint8_t> written;
  std::string error;
  ASSERT_TRUE(VORN::WriteStringTable(kTexts, kKey, &written, &error)) << error;
  EXPECT_EQ(written, kThreeRecords);
  std::vector<std::pair<uint32_t, std::string>> records;
  ASSERT_TRUE(VORN::WalkStringTable(written.data(), written.size(), Collect, &records));
  EXPECT_EQ(records, (std::vector<std::pair<uint32_t, std::string>>{{29, "tab:a"}, {41, "tab:bc"}, {53, "tab:xyz"}}));
  // The explicit length 3 keeps the inner NUL in the string. A record's text ends at its first
  // NUL, so the writer has to refuse this one.
  EXPECT_FALSE(VORN::WriteStringTable({std::string("a\0b", 3)}, kKey, &written, &error));
}

TEST(VornStringTable, RecordsJoinThePoolInPlaceUntilUnloaded) {
  Block b(kThreeRecords);
  const String before("tab:xyz");  // pooled already: the record becomes a duplicate
  // Counted after "tab:xyz" was pooled, so only two of the three records add an entry.
  const int entries = VORN::StringPool::CountEntries();
  ASSERT_EQ(VORN::LoadStringTable(b.table(), b.size), 1);
  EXPECT_EQ(VORN::StringPool::CountEntries(), entries + 2);
  StringTable* found = nullptr;
  EXPECT_EQ(VORN::FindStringTable(kKey, &found), 1);
  EXPECT_EQ(found, b.table());
  {
    const String bc("tab:bc");
    // The text starts five bytes into its record: 41 + 5 = 46, and likewise 53 + 5 = 58 for the
    // duplicate.
    EXPECT_EQ(bc.Text(), reinterpret_cast<const char*>(b.data + 46));
    EXPECT_EQ(bc.RefCount(), 1);  // counted on the table
    EXPECT_EQ(StringTable::OffsetOf(b.table(), bc), 46u);
    EXPECT_EQ(StringTable::OffsetOf(b.table(), before), 58u);  // through the duplicate list
    EXPECT_EQ(StringTable::OffsetOf(b.table(), String("tab:other")), 0u);
    // Refused while bc still refers to text in the block. The same call succeeds after the scope
    // ends, although the string made before loading is still alive.
    EXPECT_EQ(VORN::UnloadStringTable(b.table()), -202);
  }
  ASSERT_EQ(VORN::UnloadStringTable(b.table()), 1);
  EXPECT_EQ(VORN::UnloadStringTable(b.table()), -198);
  EXPECT_EQ(VORN::StringPool::CountEntries(), entries);
  EXPECT_EQ(VORN::FindStringTable(kKey, &found), -201);
  EXPECT_EQ(found, nullptr);
  // Unloading took the table's entry out of the pool, so the same text now gets its own heap copy
  // and must not point back into the block.
  const String bc("tab:bc");
  EXPECT_EQ(MEM_addressowner(bc.Text()), MEMOWNER_HEAP);
  EXPECT_TRUE(bc.Text() < reinterpret_cast<const char*>(b.data) ||
              bc.Text() >= reinterpret_cast<const char*>(b.data + b.size));
  EXPECT_EQ(before.RefCount(), 1);
}

TEST(VornStringTable, SlotsRunOutAt256AndATableLoadsOnce) {
  std::vector<uint8_t> empty;
  std::string error;
  ASSERT_TRUE(VORN::WriteStringTable({}, 7, &empty, &error));
  std::vector<std::unique_ptr<Block>> blocks;
  const int loaded = VORN::LoadedStringTables();
  // With no table loaded beforehand this makes 257 blocks: 256 fill the slots and the last one is
  // refused. They share key 7, which does not stop them from loading.
  for (int i = loaded; i < 257; ++i) blocks.push_back(std::make_unique<Block>(empty));
  for (int i = 0; i < 256 - loaded; ++i) ASSERT_EQ(VORN::LoadStringTable(blocks[i]->table(), blocks[i]->size), 1);
  EXPECT_EQ(VORN::LoadStringTable(blocks.back()->table(), blocks.back()->size), -200);
  // A slot is freed first, so the refusal of blocks[1] comes from its being loaded already and not
  // from a lack of slots. blocks[0] then goes back in, so that the last loop can unload the whole
  // range.
  ASSERT_EQ(VORN::UnloadStringTable(blocks[0]->table()), 1);
  ASSERT_EQ(VORN::LoadStringTable(blocks[1]->table(), blocks[1]->size), -199);
  ASSERT_EQ(VORN::LoadStringTable(blocks[0]->table(), blocks[0]->size), 1);
  for (int i = 0; i < 256 - loaded; ++i) ASSERT_EQ(VORN::UnloadStringTable(blocks[i]->table()), 1);
  EXPECT_EQ(VORN::LoadedStringTables(), loaded);
}

TEST(VornStringTable, MalformedBlocksAreRefusedUntouched) {
  struct Case {
    const char* what;
    size_t offset;  // the 32-bit field to overwrite
    uint32_t value;
    size_t available;  // 0: the block's size
    size_t shift = 0;  // bytes the block starts past an aligned address
  };
  // The numbers sit close to the limits of the 67-byte block. The header takes 29 bytes, leaving
  // 38; a record needs at least 6, so 7 records cannot fit, while 4 pass that bound but the fourth
  // would start at 67. A size of 65 cuts off just the NUL of "tab:xyz".
  const Case cases[] = {
      {"shorter than a header", 0, 3, 28},
      {"size past the block", 4, 68, 0},
      {"size below a header", 4, 28, 0},
      {"negative count", 0, 0xFFFFFFFF, 0},
      {"count past what the size holds", 0, 7, 0},
      {"a record past the size", 0, 4, 0},
      {"text running past the size", 4, 65, 0},
      {"stored references", 20, 1, 0},
      {"not 4-byte aligned", 0, 3, 0, 2},
  };
  const int entries = VORN::StringPool::CountEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = kThreeRecords;
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    // Done after the overwrite, so c.offset still counts from the table's start. Two bytes in
    // front put the table 2 past a 16-byte boundary.
    bytes.insert(bytes.begin(), c.shift, 0);
    Block b(bytes, 8);
    StringTable* table = reinterpret_cast<StringTable*>(b.data + c.shift);
    EXPECT_EQ(VORN::LoadStringTable(table, c.available ? c.available : kThreeRecords.size()), -203);
    // Compares the whole block, header included, so a refused load may not leave a slot number or
    // a changed record behind.
    EXPECT_EQ(std::memcmp(b.data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(VORN::StringPool::CountEntries(), entries);
    // Expects no loaded table at all, so tests that ran earlier must have unloaded theirs.
    EXPECT_EQ(VORN::LoadedStringTables(), 0);
  }
}

}  // namespace
