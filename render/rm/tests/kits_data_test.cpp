// The shipped databases give the kit and look code something to show: some
// teams have wet kits, the kits use every collar and both kit fonts, the
// players every sock type, and the training clash table names real teams.
// Skips without a built data set (KIVO_BINARY_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "shell/db/dbquery.h"
#include "shell/db/dbresult.h"
#include "shell/db/tests/dbtestutil.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TestDb> OpenImage(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::make_unique<TestDb>(bytes);
}

std::set<int32_t> Values(REDUX::Database& db, const char* table, const char* column) {
  DbResultRef rows(db.Select(table).Run());
  std::set<int32_t> out;
  for (int i = 0; i < rows->GetRowCount(); ++i) out.insert(rows->GetRow(i).GetInt(column));
  return out;
}

}  // namespace

TEST(ShippedKits, WetKitsEveryCollarSockAndFontAndClashRowsOfRealTeams) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  if (!root || !fs::exists(fs::path(root) / "data/cmn/kivo.db"))
    GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/cmn/kivo.db)";
  auto main = OpenImage(fs::path(root) / "data/cmn/kivo.db");
  auto meta = OpenImage(fs::path(root) / "data/cmn/meta.db");

  EXPECT_EQ(Values(main->db(), "teamkits", "wetkit"), (std::set<int32_t>{0, 1}));
  EXPECT_EQ(Values(main->db(), "teamkits", "collargeometry"), (std::set<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Values(main->db(), "teamkits", "kitfont"), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(Values(main->db(), "players", "legtypeid"), (std::set<int32_t>{1, 2, 3, 4, 5, 6}));

  const std::set<int32_t> assets = Values(main->db(), "teams", "assetid");
  const std::set<int32_t> clashing = Values(meta->db(), "trainingkitclashtable", "homekitid");
  EXPECT_FALSE(clashing.empty());
  for (int32_t kit : clashing) EXPECT_TRUE(assets.count(kit)) << kit;
  EXPECT_EQ(Values(meta->db(), "trainingkitclashtable", "awaykitid"), (std::set<int32_t>{554, 555}));
  // Every colour id the kits use has its colour.
  const std::set<int32_t> colours = Values(main->db(), "coloridtorgb", "colorid");
  for (const char* column : {"jerseycolor1", "numbercolor", "sockcolor2"})
    for (int32_t id : Values(main->db(), "teamkits", column))
      EXPECT_TRUE(colours.count(id)) << column << " " << id;
}
