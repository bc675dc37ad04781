/*
 * Checks how an archive's companion header is found and read: a path is derived from the archive's
 * name, then a parsed block yields a row count and table pointer for the row reader to index.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bigheader.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(BigHeaderFile, PathBesideTheArchive) {
  char out[64];
  ASSERT_TRUE(BigHeader_pathof("data/cmn/ini.big", out, sizeof(out)));
  EXPECT_STREQ(out, "data\\cmn\\ini.bh");
  EXPECT_FALSE(BigHeader_pathof("big", out, sizeof(out)));
  EXPECT_FALSE(BigHeader_pathof("data/cmn/ini.big", out, 15));
  // The result is 15 characters, so 16 bytes is the smallest buffer that also holds the
  // terminator.
  EXPECT_TRUE(BigHeader_pathof("data/cmn/ini.big", out, 16));
}

TEST(BigHeaderFile, TableRowsAndBounds) {
  const Bytes block = {'B', 'I', 'G', 'H',  0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0,
                       0,   0,   0,   0x40, 0, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0};
  uint32_t count = 0, offset = 0, size = 0;
  const uint8_t* table = nullptr;
  ASSERT_TRUE(BigHeader_parse(block.data(), block.size(), &count, &table));
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(BigHeader_row(table, count, 1, &offset, &size));
  EXPECT_EQ(offset, 0x10000u);
  EXPECT_EQ(size, 0x100u);
  EXPECT_FALSE(BigHeader_row(table, count, 2, &offset, &size));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(size, 0u);

  // A count whose rows run past the block, and every cut block.
  Bytes bad = block;
  // Three rows need 16 + 3 * 8 = 40 bytes and the block has 32; a refused parse also clears both
  // outputs.
  bad[11] = 3;
  EXPECT_FALSE(BigHeader_parse(bad.data(), bad.size(), &count, &table));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(table, nullptr);
  bad[8] = 0x80;
  EXPECT_FALSE(BigHeader_parse(bad.data(), bad.size(), &count, &table));
  for (size_t n = 0; n < block.size(); ++n) {
    Bytes cut(block.begin(), block.begin() + n);
    cut.shrink_to_fit();
    EXPECT_FALSE(BigHeader_parse(cut.data(), cut.size(), &count, &table)) << n;
  }
}

}  // namespace
