// Sprite arrays: quads into the caller-side arrays, sprite corners and
// texture corners, and the on-field quads' quarter turns.
#include <gtest/gtest.h>

#include "render/rm/spritearray.h"

namespace {

// In triangles, so 220 quads fill the arrays.
constexpr int kCapacity = 440;
float g_coordinates[kCapacity * 3 * 4];
float g_uvs[kCapacity * 3 * 4];
uint32_t g_colours[kCapacity * 3];
// Size 10 x 20, then the texture corner (0.25, 0.5) and its extent (0.125, 0.0625), so the
// opposite corner is (0.375, 0.5625).
RMDASubImage g_images[1] = {{10, 20, 0.25f, 0.5f, 0.125f, 0.0625f}};

// An array over the static arrays with one 10 x 20 sub-image (no draw
// array: these cases only fill it).
SpriteArray MakeArray() {
  // Every array made here shares the same static buffers, so a new fill overwrites the last one's
  // vertices.
  SpriteArray a{};
  a.capacity = kCapacity;
  a.coordinates = g_coordinates;
  a.uvs = g_uvs;
  a.colours = g_colours;
  a.subImages = g_images;
  a.nameCount = 1;
  return a;
}

// The corner's position and texture coordinate as written: corner 0 is
// vertex 0, 1 vertex 4, 2 vertex 2, 3 vertex 1 of the two triangles
// (0, 3, 2), (0, 1, 3).
RMDAPoint Position(int corner) {
  static const int kVertex[4] = {0, 4, 2, 1};
  return {g_coordinates[4 * kVertex[corner]], g_coordinates[4 * kVertex[corner] + 1]};
}
RMDAPoint Uv(int corner) {
  static const int kVertex[4] = {0, 4, 2, 1};
  return {g_uvs[4 * kVertex[corner]], g_uvs[4 * kVertex[corner] + 1]};
}

TEST(SpriteArray, CapacityCountsTrianglesAndAFullArrayDropsQuads) {
  SpriteArray a = MakeArray();
  RMDA_begin(&a);
  // One quad more than fits: the 221st must be dropped whole, without writing past the buffers.
  for (int q = 0; q < 221; ++q) RMDA_addRect(&a, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFFFFu);
  EXPECT_EQ(a.used, 440);
  // One quad short of `used`: the mark holds the count from before the last quad that fitted, 440
  // - 2.
  EXPECT_EQ(a.mostUsed, 438);
  // A sprite needs two free triangles as well.
  RMDA_addSpriteColour(&a, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0);
  EXPECT_EQ(a.used, 440);
}

TEST(SpriteArray, SpriteCornersPlainCentredAndTurned) {
  const float vb = 0.5f + 0.0625f;
  struct Case {
    const char* name;
    float angle;
    int centred;
    RMDAPoint topLeft, bottomRight;
  } cases[] = {
      {"plain", 0.0f, 0, {100, 100}, {110, 120}},
      {"centred", 0.0f, 1, {95, 90}, {105, 110}},
      {"half a turn", 0.5f, 0, {105, 110}, {95, 90}},
  };
  for (const Case& c : cases) {
    SpriteArray a = MakeArray();
    RMDA_begin(&a);
    // The angle is in whole turns. A turned sprite is centred on its point even with `centred` at
    // 0: half a turn about (100, 100) takes the top left corner from (95, 90) to (105, 110).
    RMDA_addSpriteColour(&a, 100, 100, 0, 0xFF00FF00u, c.angle, c.centred, 0, 0);
    ASSERT_EQ(a.used, 2) << c.name;
    EXPECT_NEAR(Position(0).x, c.topLeft.x, 1e-4f) << c.name;
    EXPECT_NEAR(Position(0).y, c.topLeft.y, 1e-4f) << c.name;
    EXPECT_NEAR(Position(3).x, c.bottomRight.x, 1e-4f) << c.name;
    EXPECT_NEAR(Position(3).y, c.bottomRight.y, 1e-4f) << c.name;
    EXPECT_EQ(Uv(0).x, 0.25f) << c.name;
    EXPECT_EQ(Uv(3).y, vb) << c.name;
    EXPECT_EQ(g_colours[0], 0xFF00FF00u) << c.name;
  }
}

TEST(SpriteArray, MirrorsAndFillsChooseTheTextureCorners) {
  // Sums of powers of two, exact in binary, which is why the texture corners can be compared for
  // equality.
  const float ua = 0.25f, va = 0.5f, ub = 0.375f, vb = 0.5625f;
  const uint32_t white[4] = {~0u, ~0u, ~0u, ~0u};
  struct Case {
    const char* name;
    int mirrorU, mirrorV;
    float fill;
    RMDAPoint want[4];
  } cases[] = {
      {"both mirrors", 1, 1, 1.0f, {{ub, vb}, {ua, vb}, {ub, va}, {ua, va}}},
      {"mirror u", 1, 0, 1.0f, {{ub, va}, {ua, va}, {ub, vb}, {ua, vb}}},
      {"mirror v", 0, 1, 1.0f, {{ua, vb}, {ub, vb}, {ua, va}, {ub, va}}},
      {"plain", 0, 0, 1.0f, {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}}},
      // A half fill shows the sub-image's lowest half.
      {"half filled", 0, 0, 0.5f, {{ua, vb - 0.03125f}, {ub, vb - 0.03125f}, {ua, vb}, {ub, vb}}},
  };
  for (const Case& c : cases) {
    SpriteArray a = MakeArray();
    RMDA_begin(&a);
    // The last argument is the fill. It moves the top edge down and keeps the bottom one: half of
    // the 0.0625 height gives 0.5625 - 0.03125 = 0.53125.
    RMDA_addSprite(&a, 0, 0, 0, white, 0, 0, 0, 0, c.mirrorU, c.mirrorV, 1.0f, c.fill);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Uv(k).x, c.want[k].x) << c.name << " corner " << k;
      EXPECT_EQ(Uv(k).y, c.want[k].y) << c.name << " corner " << k;
    }
  }
  // An index outside the list adds nothing.
  SpriteArray a = MakeArray();
  // The list holds one sub-image, so index 1 is the first one outside it.
  RMDA_begin(&a);
  RMDA_addSprite(&a, 0, 0, 1, white, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
  EXPECT_EQ(a.used, 0);
}

TEST(SpriteArray, QuarterTurnsOfAnOnFieldQuad) {
  const float ua = 0.1f, ub = 0.9f, va = 0.2f, vb = 0.8f;
  // Each row moves the corners on by one quarter: after one turn corner 0 takes the texture corner
  // that 2 had, 1 that of 0, 3 that of 1 and 2 that of 3. Four turns give the plain quad again.
  const RMDAPoint want[5][4] = {
      {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}},
      {{ua, vb}, {ua, va}, {ub, vb}, {ub, va}},
      {{ub, vb}, {ua, vb}, {ub, va}, {ua, va}},  // upside down
      {{ub, va}, {ub, vb}, {ua, va}, {ua, vb}},
      {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}},
  };
  for (int turns = 0; turns < 5; ++turns) {
    RMDAPoint t[4];
    RMDA_turnCorners(turns, ua, ub, va, vb, t);
    for (int k = 0; k < 4; ++k) {
      // The corners are picked from the four inputs, not calculated, so even 0.1 and 0.9 must
      // match exactly.
      EXPECT_EQ(t[k].x, want[turns][k].x) << turns << " corner " << k;
      EXPECT_EQ(t[k].y, want[turns][k].y) << turns << " corner " << k;
    }
  }
}

}  // namespace
