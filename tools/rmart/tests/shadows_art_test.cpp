// rmart shadows from the data set's table: each lighting condition's file
// reads back whole through the game's reader with the table's values, the
// soft page holds one image "soft" whose alpha falls from the centre to the
// rim, and a light given with too few numbers is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/shape.h"
#include "render/rm/shadowsettings.h"
#include "tools/rmart/rmart.h"

namespace {

namespace fs = std::filesystem;

std::string Table() {
  const char* root = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(fs::path(root ? root : "") / "tools" / "data_render" / "shadows.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RmartShadows, EveryConditionReadsBackWholeAndTheSoftPageFades) {
  const std::string text = Table();
  if (text.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(rmart::Run(*rmart::FindCommand("shadows"), text, "shadows.txt", &out, &error)) << error;
  for (int c = 0; c < 7; ++c) {
    const std::string name = "shad_" + std::to_string(c) + ".shd";
    ASSERT_EQ(out.texts.count(name), 1u) << name;
    const std::string& file = out.texts[name];
    RM::ShadowSettings s{};
    ASSERT_TRUE(RM::ParseShadowSettings(file.data(), file.size(), &s)) << name;
    EXPECT_EQ(s.drawFoot, 1) << name;
    EXPECT_FLOAT_EQ(s.footMaxSize, 48.0f) << name;
    // Every light in use stands above the pitch.
    for (int k = 0; k < s.numHard; ++k) EXPECT_GT(s.hardPosition[k][1], 500.0f) << name << " hard " << k;
    for (int k = 0; k < s.numSoft; ++k) EXPECT_GT(s.softPosition[k][1], 500.0f) << name << " soft " << k;
  }
  // The night conditions (cn 3, rn 5) use the four floodlights.
  RM::ShadowSettings night{};
  ASSERT_TRUE(RM::ParseShadowSettings(out.texts["shad_3.shd"].data(), out.texts["shad_3.shd"].size(), &night));
  EXPECT_EQ(night.numHard, 4);
  EXPECT_FLOAT_EQ(night.hardPosition[3][2], -3600.0f);

  ASSERT_EQ(out.images.count("soft"), 1u);
  const shapetool::Image& soft = out.images["soft"];
  ASSERT_EQ(soft.width, 64);
  auto alpha = [&soft](int x, int y) { return soft.pixels[static_cast<size_t>(y * soft.width + x)] >> 24; };
  EXPECT_GT(alpha(32, 32), 240u);
  EXPECT_GT(alpha(32, 32), alpha(48, 32));
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_EQ(soft.pixels[32 * 64 + 32] & 0xFFFFFFu, 0u);
  ASSERT_EQ(out.shapes.count("soft.fsh"), 1u);
  const std::vector<uint8_t>& fsh = out.shapes["soft.fsh"];
  const char* why = nullptr;
  ASSERT_TRUE(SHAPEFILE_check(fsh.data(), fsh.size(), &why)) << why;
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(fsh.data());
  ASSERT_EQ(SHAPEFILE_count(file), 1u);
  uint32_t name = 0;
  SHAPEFILE_getname(file, 0, &name);
  EXPECT_EQ(std::memcmp(&name, "soft", 4), 0);
}

TEST(RmartShadows, ALightWithTooFewNumbersIsRefused) {
  std::string text = Table();
  if (text.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  const size_t at = text.find("hard-sd ");
  text.insert(text.find('\n', at), " 0.5");
  rmart::Outputs out;
  std::string error;
  EXPECT_FALSE(rmart::Run(*rmart::FindCommand("shadows"), text, "shadows.txt", &out, &error));
  EXPECT_NE(error.find("7 numbers a light"), std::string::npos) << error;
}

}  // namespace
