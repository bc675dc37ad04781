// rmart screenfx from the data set's table: every stadium number has a dry
// and a rain settings file that the game's reader takes whole, and the
// grain's page file holds one checked 64 x 64 image "noiz".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/shape.h"
#include "render/screenfx/settings.h"
#include "tools/rmart/rmart.h"

namespace {

namespace fs = std::filesystem;

TEST(RmartScreenFx, EveryStadiumHasBothFilesAndTheNoisePageChecksOut) {
  const char* root = std::getenv("KIVO_SOURCE_DIR");
  const fs::path source = fs::path(root ? root : "") / "tools" / "data_render" / "screenfx.txt";
  std::ifstream in(source, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rmart::Outputs out;
  std::string error;
  ASSERT_TRUE(rmart::Run(*rmart::FindCommand("screenfx"), text, "screenfx.txt", &out, &error)) << error;
  for (int n = 0; n <= 24; ++n) {
    for (const char* form : {"scfx%d.txt", "scfxR%d.txt"}) {
      char name[32];
      std::snprintf(name, sizeof name, form, n);
      ASSERT_EQ(out.texts.count(name), 1u) << name;
      // Every line reads: start from values no line holds, and each line's
      // part must have changed.
      const std::string& file = out.texts[name];
      ScreenFxSettings s = RMSCREENFX_defaults(0);
      s.grain.blendMode = s.sky.blendMode = -9;
      s.grain.scaleU = -9.0f;
      s.fog.mode = -9;
      s.fog.red = 999;
      RMSCREENFX_parseSettings(file.data(), file.size(), &s);
      EXPECT_NE(s.fog.red, 999) << name;
      EXPECT_NE(s.grain.blendMode, -9) << name;
      EXPECT_NE(s.sky.blendMode, -9) << name;
      EXPECT_GT(s.grain.scaleU, 0.0f) << name;
      EXPECT_EQ(s.sky.enable, 1) << name;
    }
  }
  EXPECT_NE(out.texts["scfx3.txt"], out.texts["scfxR3.txt"]);

  const std::vector<uint8_t>& page = out.shapes["noiz.fsh"];
  const char* why = nullptr;
  ASSERT_TRUE(SHAPEFILE_check(page.data(), page.size(), &why)) << why;
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(page.data());
  ASSERT_EQ(SHAPEFILE_count(file), 1u);
  const NuvelShape::Shape* image = SHAPEFILE_getshape(file, 0);
  EXPECT_EQ(image->Width(), 64);
  EXPECT_EQ(image->Height(), 64);
  uint32_t name = 0;
  SHAPEFILE_getname(file, 0, &name);
  EXPECT_EQ(std::memcmp(&name, "noiz", 4), 0);
}

}  // namespace
