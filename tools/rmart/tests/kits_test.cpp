// rmart kits over a small database text: one page file a kit id, one page a
// kit type, each cell in the colour its "teamkits" column names through
// "coloridtorgb"; the kits no team owns beside a team's pages; broken
// database texts and sources refused with what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/rmart/rmart.h"
#include "tools/shapetool/shapetool.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] =
    "teamid,kittype,jerseycolor1,jerseycolor2,jerseycolor3,numbercolor,namecolor,shortcolor1,shortcolor2,"
    "shortcolor3,shortnumbercolor,sockcolor1,sockcolor2,collargeometry\n";
// Colour ids: 3 red, 4 green, 5 blue, 6 yellow, 7 grey; 9 has no row.
constexpr char kColours[] = "colorid,red,green,blue\n3,255,0,0\n4,0,255,0\n5,0,0,255\n6,255,255,0\n7,128,128,128\n";

std::string KitSourceText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KitPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("rmart_kits_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // The data set's own source text, its database paths filled in (as the
    // build does) with the fixture's.
    const char* dir = std::getenv("KIVO_SOURCE_DIR");
    if (!dir) GTEST_SKIP() << "KIVO_SOURCE_DIR is not set";
    source_ = KitSourceText(fs::path(dir) / "tools" / "data_render" / "kits.txt");
    ASSERT_FALSE(source_.empty());
    Replace("@KIT_TEAMKITS@", (folder_ / "teamkits.csv").string());
    Replace("@KIT_COLOURS@", (folder_ / "colours.csv").string());
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Replace(const std::string& from, const std::string& to) {
    const size_t at = source_.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    source_.replace(at, from.size(), to);
  }
  bool Run(const std::string& kits, const std::string& colours, rmart::Outputs* out, std::string* error) {
    std::ofstream(folder_ / "teamkits.csv") << kits;
    std::ofstream(folder_ / "colours.csv") << colours;
    const rmart::Command* c = rmart::FindCommand("kits");
    EXPECT_NE(c, nullptr);
    return c && rmart::Run(*c, source_, "kits.txt", out, error);
  }
  // The pages of a page file by code, as images.
  static std::map<std::string, shapetool::Image> Pages(const std::vector<uint8_t>& file) {
    std::map<std::string, shapetool::Image> pages;
    EXPECT_GE(file.size(), 16u);
    if (file.size() < 16) return pages;
    uint32_t count;
    std::memcpy(&count, file.data() + 8, 4);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = file.data() + 16 + 8 * i;
      uint32_t at;
      std::memcpy(&at, entry + 4, 4);
      shapetool::Image image;
      std::string error;
      EXPECT_TRUE(shapetool::ShapeToImage(reinterpret_cast<const NuvelShape::Shape*>(file.data() + at), 0, &image,
                                          &error))
          << error;
      pages[std::string(reinterpret_cast<const char*>(entry), 4)] = image;
    }
    return pages;
  }
  // The colour at the centre of a cell.
  static uint32_t Cell(const shapetool::Image& page, int cell) {
    float uv[4];
    rmart::KitCellUv(cell, uv);
    const int x = static_cast<int>((uv[0] + uv[2]) / 2 * static_cast<float>(page.width));
    const int y = static_cast<int>((uv[1] + uv[3]) / 2 * static_cast<float>(page.height));
    return page.pixels[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)];
  }

  fs::path folder_;
  std::string source_;
};

TEST_F(KitPagesTest, APageAKitTypeInTheDatabasesColours) {
  // Team 101's three kits (a second home row is not read, as the game reads
  // the first); team 554 owns the home training kit's id too.
  const std::string kits = std::string(kHeader) +
                           "101,0,3,4,5,0,0,6,7,0,0,4,3,1\n"
                           "101,1,4,3,4,0,0,3,3,0,0,9,3,1\n"
                           "101,2,7,7,7,0,0,7,7,0,0,7,7,1\n"
                           "101,0,5,5,5,0,0,5,5,0,0,5,5,1\n"
                           "554,0,6,6,6,0,0,6,6,0,0,6,6,1\n";
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(Run(kits, kColours, &out, &error)) << error;
  struct File {
    const char* stem;
    std::vector<std::string> codes;
  } files[] = {
      {"kit0101", {"kt00", "kt01", "kt02"}},
      {"kit0554", {"kt00", "kt06"}},
      {"kit0555", {"kt06"}},
      {"kit5001", {"kt02"}},
      {"kit6078", {"kt05"}},
      {"kit6005", {"kt05"}},
  };
  for (const File& f : files)
    for (const char* wet : {"_0.fsh", "_1.fsh"}) {
      const std::string name = std::string(f.stem) + wet;
      ASSERT_TRUE(out.shapes.count(name)) << name;
      const auto pages = Pages(out.shapes[name]);
      ASSERT_EQ(pages.size(), f.codes.size()) << name;
      for (const std::string& code : f.codes) EXPECT_TRUE(pages.count(code)) << name << " " << code;
    }
  // Each cell in its column's colour; an id without a colour row is black;
  // the blank cell is white for the bare parts' own colours.
  const auto team = Pages(out.shapes["kit0101_0.fsh"]);
  struct Want {
    const char* code;
    int cell;
    uint32_t colour;
  } want[] = {
      {"kt00", rmart::RMART_KIT_SHIRT, 0xFFFF0000},       {"kt00", rmart::RMART_KIT_TRIM, 0xFF00FF00},
      {"kt00", rmart::RMART_KIT_SLEEVE, 0xFF0000FF},      {"kt00", rmart::RMART_KIT_SHORTS, 0xFFFFFF00},
      {"kt00", rmart::RMART_KIT_SHORTS_TRIM, 0xFF808080}, {"kt00", rmart::RMART_KIT_SOCKS, 0xFF00FF00},
      {"kt00", rmart::RMART_KIT_SOCK_TOP, 0xFFFF0000},    {"kt00", rmart::RMART_KIT_BLANK, 0xFFFFFFFF},
      {"kt01", rmart::RMART_KIT_SHIRT, 0xFF00FF00},       {"kt01", rmart::RMART_KIT_SOCKS, 0xFF000000},
      {"kt02", rmart::RMART_KIT_SHIRT, 0xFF808080},
  };
  for (const Want& w : want) EXPECT_EQ(Cell(team.at(w.code), w.cell), w.colour) << w.code << " cell " << w.cell;
  // Wet, the kit is darker by the source's shade (0.7); the bare parts' blank
  // cell stays white.
  const auto wet = Pages(out.shapes["kit0101_1.fsh"]);
  EXPECT_EQ(Cell(wet.at("kt00"), rmart::RMART_KIT_SHIRT), 0xFFB30000u);
  EXPECT_EQ(Cell(wet.at("kt00"), rmart::RMART_KIT_SHORTS_TRIM), 0xFF5A5A5Au);
  EXPECT_EQ(Cell(wet.at("kt00"), rmart::RMART_KIT_BLANK), 0xFFFFFFFFu);
  // The kits no team owns take the source text's colours: the referee's
  // black shirt, the training kit's orange beside team 554's yellow.
  EXPECT_EQ(Cell(Pages(out.shapes["kit6078_0.fsh"]).at("kt05"), rmart::RMART_KIT_SHIRT), 0xFF141414u);
  const auto training = Pages(out.shapes["kit0554_0.fsh"]);
  EXPECT_EQ(Cell(training.at("kt06"), rmart::RMART_KIT_SHIRT), 0xFFF07818u);
  EXPECT_EQ(Cell(training.at("kt00"), rmart::RMART_KIT_SHIRT), 0xFFFFFF00u);
}

// The digits of every colour a kit's numbers may take, shirt (JNum, 16 x 32
// a digit) and shorts (SNum, 8 x 16), each digit opaque in the colour on
// clear within its cell, no two alike; an id without a colour row has no
// file but 0 has (black). The figures' dirt: a clear blank and six dirt
// pages, the second level dirtier than the first.
TEST_F(KitPagesTest, DigitPagesForEachNumberColourAndTheFiguresDirt) {
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(Run(std::string(kHeader) + "101,0,3,4,5,0,0,6,7,0,0,4,3,1\n", kColours, &out, &error)) << error;
  EXPECT_FALSE(out.shapes.count("jnum0009.fsh"));
  const struct {
    const char* file;
    const char* code;
    int cell;
    uint32_t colour;
  } files[] = {{"jnum0003.fsh", "JNum", rmart::RMART_SHIRT_DIGIT_W, 0xFFFF0000},
               {"snum0005.fsh", "SNum", rmart::RMART_SHORTS_DIGIT_W, 0xFF0000FF},
               {"jnum0000.fsh", "JNum", rmart::RMART_SHIRT_DIGIT_W, 0xFF000000}};
  for (const auto& f : files) {
    ASSERT_TRUE(out.shapes.count(f.file)) << f.file;
    const auto pages = Pages(out.shapes[f.file]);
    ASSERT_EQ(pages.count(f.code), 1u) << f.file;
    const shapetool::Image& page = pages.at(f.code);
    std::vector<std::vector<bool>> digits;
    for (int d = 0; d < 10; ++d) {
      std::vector<bool> lit;
      for (int y = 0; y < page.height; ++y)
        for (int x = d * f.cell; x < (d + 1) * f.cell; ++x) {
          const uint32_t p = page.pixels[static_cast<size_t>(y * page.width + x)];
          const bool opaque = (p >> 28) == 0xF;
          lit.push_back(opaque);
          if (opaque) {
            EXPECT_EQ(p & 0xF0F0F0, f.colour & 0xF0F0F0) << f.file << " digit " << d;
          } else {
            EXPECT_EQ(p >> 24, 0u) << f.file << " digit " << d;
          }
          // A clear margin round each digit.
          if (x == d * f.cell || y == 0 || y == page.height - 1) EXPECT_FALSE(opaque) << f.file << " " << x << "," << y;
        }
      EXPECT_GT(std::count(lit.begin(), lit.end(), true), 8) << f.file << " digit " << d;
      for (const auto& other : digits) EXPECT_NE(other, lit) << f.file << " digit " << d;
      digits.push_back(lit);
    }
  }
  ASSERT_TRUE(out.shapes.count("plrdirt.fsh"));
  const auto dirt = Pages(out.shapes["plrdirt.fsh"]);
  ASSERT_EQ(dirt.size(), 7u);
  for (uint32_t p : dirt.at("blnk").pixels) EXPECT_EQ(p >> 24, 0u);
  for (char variant : {'1', '2', '3'}) {
    int covered[2] = {};
    for (int level = 1; level <= 2; ++level) {
      const std::string code = std::string("DT") + variant + static_cast<char>('0' + level);
      ASSERT_EQ(dirt.count(code), 1u) << code;
      for (uint32_t p : dirt.at(code).pixels) covered[level - 1] += (p >> 24) != 0;
    }
    EXPECT_GT(covered[0], 0) << variant;
    EXPECT_GT(covered[1], covered[0]) << variant;
  }
}

TEST_F(KitPagesTest, BrokenDatabaseTextsAreRefusedWithWhatIsWrong) {
  struct Case {
    std::string kits, colours;
    const char* error;
  } cases[] = {
      {std::string(kHeader) + "101,0,3\n", kColours, "3 values, the header has 14"},
      {std::string(kHeader) + "101,0,3,4,5,0,0,6,7,0,0,4,x,1\n", kColours, "x is not a number"},
      {"teamid,kittype\n101,0\n", kColours, "no column jerseycolor1"},
      {std::string(kHeader) + "101,0,3,4,5,0,0,6,7,0,0,4,3,1\n", "colorid,red\n1,2\n", "colorid, red, green, blue"},
      {std::string(kHeader) + "101,-1,3,4,5,0,0,6,7,0,0,4,3,1\n", kColours, "out of range"},
      // A team owning the referee's kit id with a referee's kit type.
      {std::string(kHeader) + "6078,5,3,4,5,0,0,6,7,0,0,4,3,1\n", kColours, "kit id 6078 has a kit of type 5"},
      {"", kColours, "no header line"},
  };
  for (const Case& c : cases) {
    rmart::Outputs out;
    std::string error;
    EXPECT_FALSE(Run(c.kits, c.colours, &out, &error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  rmart::Outputs out;
  std::string error;
  std::ofstream(folder_ / "teamkits.csv") << kHeader;
  fs::remove(folder_ / "colours.csv");
  const rmart::Command* k = rmart::FindCommand("kits");
  EXPECT_FALSE(rmart::Run(*k, source_, "kits.txt", &out, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
