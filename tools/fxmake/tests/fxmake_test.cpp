// fxmake: the layer record's bytes at their offsets, an effect file the
// game's member reader takes back whole, the effect text and its
// refusals, and the sprites' cells.
#include "tools/fxmake/fxmake.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/fx/zilmlayer.h"

namespace {

// Puts the value together from the low byte up, independently of the encoder's own helpers. The
// bytes are widened to 32 bits first, so the shift by 24 cannot overflow an int.
float FloatAt(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t v =
      uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

TEST(FxMakeLayer, FieldsLandAtTheRecordsOffsets) {
  fxmake::Layer l;
  l.flags = 0xA2;
  l.count = 33;
  // The key bytes are all different, so a swapped channel or a wrong slot shows up in the checks
  // below.
  l.keys = {{0.0f, 1, 2, 3, 4}, {0.5f, 5, 6, 7, 8}, {1.0f, 9, 10, 11, 12}};
  l.frames = {{0.25f, 0.5f, 0.25f}, {0.75f, 0.0f, 0.125f}};
  l.spawnChance = 0.6f;
  l.wind[1] = -2.0f;
  l.windOn = 1;
  l.alphaFactor = 0.9f;
  const std::vector<uint8_t> b = fxmake::EncodeLayer(l);
  ASSERT_EQ(b.size(), 284u);
  EXPECT_EQ(b[0x00], 0xA2);
  EXPECT_EQ(FloatAt(b, 0x0c), 15.0f);  // the record's default speed
  EXPECT_EQ(FloatAt(b, 0x14), -9.8f);
  EXPECT_EQ(b[0x38], 33);
  EXPECT_EQ(b[0x3c], 3);
  // The second key starts at 0x40 + 8, with its red byte four further on at 0x4c. The last byte of
  // the third key, its alpha, is at 0x50 + 7.
  EXPECT_EQ(FloatAt(b, 0x48), 0.5f);
  EXPECT_EQ(b[0x4c], 5);
  EXPECT_EQ(b[0x57], 12);
  EXPECT_EQ(FloatAt(b, 0xa0), 1.0f);
  EXPECT_EQ(FloatAt(b, 0xb4), 0.6f);
  EXPECT_EQ(b[0xc8], 2);
  // Frames are 12 bytes apart, so 0xcc + 12 is the second frame's u and 0xcc + 20 its extent.
  EXPECT_EQ(FloatAt(b, 0xcc + 12), 0.75f);
  EXPECT_EQ(FloatAt(b, 0xcc + 20), 0.125f);
  EXPECT_EQ(FloatAt(b, 0x10c), -2.0f);
  EXPECT_EQ(b[0x114], 1);
  EXPECT_EQ(FloatAt(b, 0x118), 0.9f);

  // The game's reader takes the same values back.
  ZilmLayerDef d;
  ASSERT_TRUE(d.Read(b.data(), b.size()));
  EXPECT_EQ(d.flags, 0xA2u);
  EXPECT_EQ(d.keyCount, 3);
  EXPECT_EQ(d.keys[2].b, 11);
  EXPECT_EQ(d.frameCount, 2);
  EXPECT_EQ(d.frames[1].extent, 0.125f);
  EXPECT_EQ(d.wind[1], -2.0f);
  EXPECT_EQ(d.alphaFactor, 0.9f);
}

TEST(FxMakeEffect, TheMemberReaderFindsPlacementLayerAndPoints) {
  fxmake::Effect e;
  e.name = "fx_ST_test.zlm";
  e.position[0] = 1.5f;
  e.rotation[1] = 1.5707964f;  // a quarter turn about y
  e.layer.count = 9;
  e.points = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<uint8_t> file = fxmake::EffectFile(e);
  // Asks for a writable private block in the low 2 GB of the address space and copies the file
  // there before the reader gets it.
  void* block =
      mmap(nullptr, file.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  // Must stop the test here, since MAP_FAILED is not null and the copy below would write to it.
  ASSERT_NE(block, MAP_FAILED);
  std::memcpy(block, file.data(), file.size());
  ZilmMember m;
  ASSERT_TRUE(ZILM_readMember(e.name.c_str(), block, file.size(), &m));
  ASSERT_NE(m.placement, nullptr);
  // The placement's floats are the position at 0 to 2, the rotation at 3 to 5 and the matrix from
  // 6 on, so index 4 is the turn about y.
  EXPECT_EQ(m.placement[0], 1.5f);
  EXPECT_EQ(m.placement[4], 1.5707964f);
  // Row-vector matrix: x turns to -z... its row 0 is (cos, 0, -sin).
  EXPECT_NEAR(m.placement[6 + 2], -1.0f, 1e-6f);
  // Row 2, column 0 of the matrix is the sine of the turn. Index 12 begins the last row, which
  // holds the position.
  EXPECT_NEAR(m.placement[6 + 8], 1.0f, 1e-6f);
  EXPECT_EQ(m.placement[6 + 12], 1.5f);
  EXPECT_TRUE(m.hasLayer);
  EXPECT_EQ(m.layer.count, 9);
  EXPECT_EQ(m.pointCount, 3);
  // Index 0 is the point count that EffectFile puts first, so the ninth coordinate is at 1 + 8.
  EXPECT_EQ(m.points[1 + 8], 9.0f);
  munmap(block, file.size());
}

TEST(FxMakeText, ReadsEffectsAndRefusesBadLines) {
  const char* good =
      "# two effects\n"
      "effect fx_AT_a.zlm\n"
      "  flags 0x82\n"
      "  particle-life 2.5   # seconds\n"
      "  count 7\n"
      "  key 0 1 2 3 4\n"
      "  key 1 5 6 7 8\n"
      "  sprite 5\n"
      "  size-boost 10 0.5\n"
      "  wind 1 2 3\n"
      "  line 0 0 0 10 0 0 3\n"
      "end\n"
      "effect fx_light.fx_rain.zlm\n"
      "  no-layer\n"
      "  point 1 2 3\n"
      "end\n";
  std::vector<fxmake::Effect> effects;
  std::string error;
  ASSERT_TRUE(fxmake::Parse(good, &effects, &error)) << error;
  ASSERT_EQ(effects.size(), 2u);
  const fxmake::Layer& l = effects[0].layer;
  EXPECT_EQ(l.flags, 0x82u);
  EXPECT_EQ(l.particleLife, 2.5f);
  EXPECT_EQ(l.count, 7);
  // Two keys, not four: the text's keys have replaced the layer's two defaults. The alpha of 8
  // shows whose they are.
  ASSERT_EQ(l.keys.size(), 2u);
  EXPECT_EQ(l.keys[1].a, 8);
  ASSERT_EQ(l.frames.size(), 1u);
  EXPECT_EQ(l.frames[0].u, 0.25f);  // cell 5: second column, second row
  EXPECT_EQ(l.frames[0].v, 0.25f);
  EXPECT_EQ(l.frames[0].extent, 0.25f);
  EXPECT_EQ(l.sizeBoostThreshold, 0.5f);
  EXPECT_EQ(l.windOn, 1);
  // Three points over a length of 10 fall at 0, 5 and 10, with both ends included.
  EXPECT_EQ(effects[0].points, (std::vector<float>{0, 0, 0, 5, 0, 0, 10, 0, 0}));
  EXPECT_FALSE(effects[1].hasLayer);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"count 3\n", "1: 'count' outside an effect"},
      {"effect fx_a.zlm\n", "1: effect fx_a.zlm has no end"},
      {"effect a.zlm\nend\n", "1: effect NAME: the name is fx_....zlm"},
      {"effect fx_a.zlm\n  colour 3\nend\n", "2: unknown statement 'colour'"},
      {"effect fx_a.zlm\n  speed fast\nend\n", "2: bad values for 'speed'"},
      {"effect fx_a.zlm\n  accel 1 2\nend\n", "2: bad values for 'accel'"},
      {"effect fx_a.zlm\n  key 0 1 2 3 300\nend\n", "2: bad values for 'key'"},
      {"effect fx_a.zlm\n  sprite 16\nend\n", "2: bad values for 'sprite'"},
      {"effect fx_a.zlm\neffect fx_b.zlm\n", "2: an effect is open: end it first"},
      {"effect fx_a.zlm\n  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 "
       "1\n"
       "  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 1\n  key 0 1 1 1 "
       "1\nend\n",
       "12: at most 10 keys"},
  };
  for (const auto& c : bad) {
    // A fresh vector for each case, because a refused text leaves its half-read effect behind.
    std::vector<fxmake::Effect> out;
    std::string why;
    EXPECT_FALSE(fxmake::Parse(c.text, &out, &why)) << c.text;
    EXPECT_EQ(why, c.error) << c.text;
  }
}

TEST(FxMakeSprites, FiveShapesInTheirCellsAndNothingElse) {
  const int side = 64, cell = side / fxmake::kSpriteCells;
  const std::vector<uint32_t> p = fxmake::Sprites(side);
  ASSERT_EQ(p.size(), static_cast<size_t>(side * side));
  auto alpha = [&](int x, int y) { return p[static_cast<size_t>(y * side + x)] >> 24; };
  for (int c = 0; c < fxmake::kSpriteCells * fxmake::kSpriteCells; ++c) {
    const int ox = (c % 4) * cell, oy = (c / 4) * cell;
    // With 16 texels to a cell, index 8 lies at 0.0625 from the middle on both axes. The smoke
    // puff is the faintest there: even its lowest noise leaves an alpha of about 148, above the
    // bound of 128.
    const uint32_t middle = alpha(ox + cell / 2, oy + cell / 2);
    SCOPED_TRACE(c);
    if (c < 5) {
      EXPECT_GT(middle, 128u);
      EXPECT_LT(alpha(ox, oy), 16u);  // soft to the corner: no seam with the next cell
    } else {
      EXPECT_EQ(middle, 0u);
    }
    // Colour stays white even where alpha is 0, in used and empty cells alike.
    EXPECT_EQ(p[static_cast<size_t>(oy * side + ox)] & 0xFFFFFFu, 0xFFFFFFu);
  }
}

}  // namespace
