/*
 * Checks the light manager by itself, with its irradiance texts, cover maps and colour settings
 * built in memory instead of read through a loader. Most tests make a fresh manager, feed it one
 * input and read the result through the lighting record: ten rows of four floats, red, green, blue
 * and the rim term. The inputs are chosen so that a single number shows which block, pixel or key
 * was used. The colour test also passes through the settings store, a singleton, so it has a
 * fixture that starts the store when needed.
 */
#include "render/rm/lightman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/shape.h"

namespace {

using RM::LightMan;

// View axes equal to world axes, for the tests that are not about turning the rim.
const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// An irradiance text over the given scalar lines, whose block b has every
// row (b + 1, 10 (b + 1), 100 (b + 1)) and whose rim rows are 0.1 r.
std::string IrrText(const char* head) {
  std::string t = head;
  t += "grid\n";
  for (int b = 0; b < 6; ++b) {
    for (int r = 0; r < 10; ++r)
      t += std::to_string(b + 1) + ", " + std::to_string(10 * (b + 1)) + ", " + std::to_string(100 * (b + 1)) + "\n";
    t += "--\n";
  }
  for (int r = 0; r < 10; ++r) t += std::to_string(0.1 * r) + "\n";
  return t;
}

// Both multipliers are 1 and the shadow scales 0, so the camera height does not change the block
// values. The scalar lines come in the order the parser test relies on, with the grid bounds last.
const char* const kHead =
    "irradMultiplierLow 1\nirradMultiplierHigh 1\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n"
    "rimShadowBias 0\nshadowScaleR 0\nshadowScaleG 0\nshadowScaleB 0\nshadowToneDown 1\nirradianceScale 0.8\n"
    "x0 -2200\nx1 2200\nz0 -3000\nz1 0\nz2 3000\n";

// A shape file holding one 8-bit image, rows top to bottom.
std::vector<uint8_t> CoverFile(int w, int h, const std::vector<uint8_t>& pixels) {
  // A 16-byte header, one directory entry padded to 32 bytes, a 16-byte shape header and then the
  // pixels at 48. A 2 x 2 image therefore makes a 52-byte file.
  std::vector<uint8_t> f(32 + 16 + pixels.size(), 0);
  std::memcpy(f.data(), "SHPI", 4);
  // Numbers are stored low byte first, whatever the byte order of the host.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, static_cast<uint32_t>(f.size()));
  put32(8, 1);
  std::memcpy(f.data() + 16, "cov0", 4);
  // The directory entry's second half is the offset of the shape, counted from the start of the
  // file.
  put32(20, 32);
  auto* s = reinterpret_cast<NuvelShape::Shape*>(f.data() + 32);
  s->SetType(SHAPE_A8);
  s->SetWidth(w);
  s->SetHeight(h);
  std::memcpy(f.data() + 48, pixels.data(), pixels.size());
  return f;
}

TEST(LightMan, AnswersBeforeAnyFileAreTheDefaultTableWithNoRim) {
  LightMan lm;
  lm.ResetDefaults();
  const float p[3] = {500, 0, -700};
  // Cover is asked for although no map is set; the shade is then 0 and the table comes back
  // undarkened.
  const float* r = lm.GetLighting(p, true, kIdentity, 1100.0f);
  EXPECT_FLOAT_EQ(r[0], 1.083373f);
  EXPECT_FLOAT_EQ(r[4 * 9 + 2], 0.721652f);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(r[4 * row + 3], 0.0f) << row;
  EXPECT_FALSE(lm.HasCoverMap());
  EXPECT_EQ(lm.CoverShadeAt(p), 0.0f);
  EXPECT_FLOAT_EQ(lm.Set(0).colour[1][1], 1.0f);
  EXPECT_FLOAT_EQ(lm.Set(1).colour[3][0], 0.1f);
  EXPECT_EQ(lm.Set(1).colour[3][3], 1.0f);
}

// Which blocks a position sums (red = the sum of weight x (b + 1)).
TEST(LightMan, GridWeightsByPosition) {
  // Blocks run along z first: 0, 1, 2 lie at x0 and 3, 4, 5 at x1. Positions outside the bounds
  // clamp to the nearest edge, so x -5000, z 4000 reads block 2 alone, red 3.
  LightMan lm;
  const std::string t = IrrText(kHead);
  ASSERT_TRUE(lm.ParseIrradiance(t.data(), t.size()));
  struct Case {
    const char* name;
    float x, z, red;
  } cases[] = {
      {"left of x0, beyond z2: block 2 alone", -5000, 4000, 3},
      {"right of x1, before z0: block 3 alone", 5000, -4000, 4},
      {"centre: blocks 1 and 4 half each", 0, 0, 3.5f},
      {"x0, halfway to z1: blocks 0 and 1", -2200, -1500, 1.5f},
      {"x1, z2: block 5", 2200, 3000, 6},
  };
  for (const Case& c : cases) {
    const float p[3] = {c.x, 0, c.z};
    EXPECT_NEAR(lm.GetLighting(p, false, kIdentity, 10.0f)[0], c.red, 1e-4f) << c.name;
  }
}

// The factor is linear between the two positions: at height 200 it is 0.5 + (200 - 100) / (300 -
// 100) x (2 - 0.5) = 1.25. With both positions at 0 the span is empty, and a height just above it
// must still give High, not a division by zero.
TEST(LightMan, CameraHeightPicksTheMultiplier) {
  struct Case {
    const char* name;
    const char* head;
    float height, factor;
  } cases[] = {
      {"at LowPos: Low", "irradMultiplierLow 0.5\nirradMultiplierHigh 2\nirradMultiplierLowPos 100\nirradMultiplierHighPos 300\n", 100, 0.5f},
      {"at HighPos: High", "irradMultiplierLow 0.5\nirradMultiplierHigh 2\nirradMultiplierLowPos 100\nirradMultiplierHighPos 300\n", 300, 2},
      {"between: linear", "irradMultiplierLow 0.5\nirradMultiplierHigh 2\nirradMultiplierLowPos 100\nirradMultiplierHighPos 300\n", 200, 1.25f},
      {"both positions 0: High above 0", "irradMultiplierLow 0.5\nirradMultiplierHigh 2\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n", 0.01f, 2},
  };
  for (const Case& c : cases) {
    LightMan lm;
    lm.ResetDefaults();
    const std::string t = c.head;
    // The result is ignored because a text without its grid is not a whole file; the four
    // multiplier lines count all the same.
    lm.ParseIrradiance(t.data(), t.size());  // stops after the four lines
    const float p[3] = {0, 0, 0};
    EXPECT_NEAR(lm.GetLighting(p, false, kIdentity, c.height)[0], c.factor * 1.083373f, 1e-5f) << c.name;
  }
}

TEST(LightMan, ParseKeepsFieldsItCannotRead) {
  struct Case {
    const char* name;
    std::string text;
    bool whole;
    float scaleR, scaleG, scaleB, toneDown, x0;
  } cases[] = {
      {"a bad line keeps its field",
       "irradMultiplierLow 1\nirradMultiplierHigh 1\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n"
       "rimShadowBias 0\nshadowScaleR 0.3\nshadowScaleG 0.2\nshadowScaleB 0.1\nshadowToneDown oops\n",
       false, 0.3f, 0.2f, 0.1f, 1.0f, -2200},
      {"an unreadable green repeats red",
       "irradMultiplierLow 1\nirradMultiplierHigh 1\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n"
       "rimShadowBias 0\nshadowScaleR 0.3\nshadowScaleG ?\nshadowScaleB 0.1\nshadowToneDown 0.5\n",
       false, 0.3f, 0.3f, 0.1f, 0.5f, -2200},
      {"an unreadable red gives 0",
       "irradMultiplierLow 1\nirradMultiplierHigh 1\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n"
       "rimShadowBias 0\nshadowScaleR\nshadowScaleG\nshadowScaleB 0.1\n",
       false, 0, 0, 0.1f, 1.0f, -2200},
      {"NUL stops the parse",
       std::string("irradMultiplierLow 1\nirradMultiplierHigh 1\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n"
                   "rimShadowBias 0\nshadowScaleR 0.3\nshadowScaleG 0.2\nshadowScaleB 0.1\nshadowToneDown 0.5") +
           std::string(1, '\0') + "\nirradianceScale 3\n",
       false, 0.3f, 0.2f, 0.1f, 1.0f, -2200},
      {"bounds out of order keep the previous grid", std::string(kHead).replace(std::string(kHead).find("x1 2200"), 7, "x1 -9000") + "\n",
       false, 0, 0, 0, 1, -2200},
      {"a whole file", IrrText(kHead), true, 0, 0, 0, 1, -2200},
      {"missing final line feed fails", IrrText(kHead).substr(0, IrrText(kHead).size() - 1), false, 0, 0, 0, 1, -2200},
  };
  for (const Case& c : cases) {
    LightMan lm;
    EXPECT_EQ(lm.ParseIrradiance(c.text.data(), c.text.size()), c.whole) << c.name;
    const LightMan::Scalars s = lm.GetScalars();
    EXPECT_FLOAT_EQ(s.shadowScale[0], c.scaleR) << c.name;
    EXPECT_FLOAT_EQ(s.shadowScale[1], c.scaleG) << c.name;
    EXPECT_FLOAT_EQ(s.shadowScale[2], c.scaleB) << c.name;
    EXPECT_FLOAT_EQ(s.shadowToneDown, c.toneDown) << c.name;
    EXPECT_FLOAT_EQ(s.x0, c.x0) << c.name;
    // This check catches the out-of-order case: x0 is -2200 both in that text and in the expected
    // result, so only a kept x1 of -9000 would make it fail.
    EXPECT_LT(s.x0, s.x1) << c.name;
  }
}

TEST(LightMan, NulBeforeTheLineFeedLeavesTheRestAlone) {
  LightMan lm;
  // The NUL is appended as a separate string because a literal converted to std::string ends at
  // its first NUL. The line holding it is never completed, so High stays 1 and does not become 3.
  const std::string t = std::string("irradMultiplierLow 0.25\nirradMultiplierHigh 3") + std::string(1, '\0') + "\n";
  EXPECT_FALSE(lm.ParseIrradiance(t.data(), t.size()));
  EXPECT_FLOAT_EQ(lm.GetScalars().multLow, 0.25f);
  EXPECT_FLOAT_EQ(lm.GetScalars().multHigh, 1.0f);
}

TEST(LightMan, RimIsRotatedIntoView) {
  LightMan lm;
  std::string t = IrrText(kHead);
  ASSERT_TRUE(lm.ParseIrradiance(t.data(), t.size()));
  // A quarter turn about y: view x = world z, view z = -world x.
  const float turn[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  const float p[3] = {0, 0, 0};
  const float* r = lm.GetLighting(p, false, turn, 10.0f);
  EXPECT_NEAR(r[4 * 0 + 3], 0.0f, 1e-6f);
  EXPECT_NEAR(r[4 * 1 + 3], 0.3f, 1e-5f);  // xx takes the old zz
  EXPECT_NEAR(r[4 * 3 + 3], 0.1f, 1e-5f);  // zz takes the old xx
  EXPECT_NEAR(r[4 * 7 + 3], 0.9f, 1e-5f);  // x takes the old z
  EXPECT_NEAR(r[4 * 9 + 3], -0.7f, 1e-5f);
  // Cross terms in the graphics library's rows (xy, xz, yz): d -> (-z, y, x).
  EXPECT_NEAR(r[4 * 4 + 3], 0.6f, 1e-5f);   // xy takes the old yz
  EXPECT_NEAR(r[4 * 5 + 3], -0.5f, 1e-5f);  // xz: the old xz, turned over
  EXPECT_NEAR(r[4 * 6 + 3], -0.4f, 1e-5f);  // yz takes the old xy, turned over
}

// Shade is scaled between the map's own extremes, here 10 and 210: pixel 110 gives (210 - 110) /
// 200 = 0.5. Position (1000, 1000) falls in row 1, column 0, which is that pixel.
TEST(LightMan, CoverMapShade) {
  LightMan lm;
  lm.ResetDefaults();
  lm.SetCoverExtent(3600, 2300);
  // 2 x 2: rows run along x, columns along -z.
  std::vector<uint8_t> map = CoverFile(2, 2, {10, 210, 110, 10});
  ASSERT_TRUE(lm.SetCoverMap(map.data(), map.size()));
  struct Case {
    const char* name;
    float x, z, shade;
  } cases[] = {
      {"darkest pixel: full shade", -1000, 1000, 1.0f},
      {"brightest: open", -1000, -1000, 0.0f},
      {"middle value", 1000, 1000, 0.5f},
      {"far off the pitch clamps to the edge pixel", 90000, -90000, 1.0f},
      {"far the other way", -90000, -90000, 0.0f},
  };
  for (const Case& c : cases) {
    const float p[3] = {c.x, 0, c.z};
    EXPECT_NEAR(lm.CoverShadeAt(p), c.shade, 1e-6f) << c.name;
  }
  // The shade darkens the answer and moves the shadow colour onto row 0.
  const float p[3] = {-1000, 0, 1000};
  // Index 4 is the red of row 1, the first directional row; full shade takes it to 0.
  EXPECT_NEAR(lm.GetLighting(p, true, kIdentity, 10)[4], 0.0f, 1e-6f);

  // One value everywhere leaves no range to scale by; the map then counts as full shade.
  std::vector<uint8_t> flat = CoverFile(2, 2, {77, 77, 77, 77});
  ASSERT_TRUE(lm.SetCoverMap(flat.data(), flat.size()));
  EXPECT_EQ(lm.CoverShadeAt(p), 1.0f);

  std::vector<uint8_t> cut = CoverFile(4, 4, std::vector<uint8_t>(16, 1));
  // Cuts the 64-byte file inside its shape header. The refused map also drops the flat one before
  // it, since the shade returns to 0 instead of staying at 1.
  cut.resize(40);
  EXPECT_FALSE(lm.SetCoverMap(cut.data(), cut.size()));
  EXPECT_EQ(lm.CoverShadeAt(p), 0.0f);
}

// The byte comparison proves that neither position, multiplier nor rim turning touches a script
// record, even outside the grid. Clearing it brings the table back without another reset.
TEST(LightMan, OverrideAnswersTheScriptRecordAnywhere) {
  LightMan lm;
  lm.ResetDefaults();
  float script[40];
  for (int i = 0; i < 40; ++i) script[i] = 0.5f * i;
  lm.SetOverrideLights(script);
  for (float x : {-9000.0f, 0.0f, 9000.0f}) {
    const float p[3] = {x, 0, x};
    EXPECT_EQ(std::memcmp(lm.GetLighting(p, true, kIdentity, 10), script, sizeof script), 0) << x;
  }
  lm.ClearOverrideLights();
  const float p[3] = {0, 0, 0};
  EXPECT_FLOAT_EQ(lm.GetLighting(p, true, kIdentity, 10)[0], 1.083373f);
}

class LightManColours : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = SettingsStore::Instance();
    if (!store_->IsInitialised()) {
      // The store's block must lie below 2 GiB: a static one does.
      static uint8_t block[1 << 16];
      store_->Init(512, block, sizeof block);
      owned_ = true;
    }
  }
  void TearDown() override {
    // Only a store started here is shut down; one that was already running belongs to someone
    // else.
    if (owned_) store_->Shutdown();
  }
  SettingsStore* store_ = nullptr;
  bool owned_ = false;
};

// A key names set, light and channel, so COL_0_1_0 is the red of light 1 in set 0. The refused
// keys leave the defaults in place: 1.0 despite the 0.5 under GAME, and 0.2 despite the 1 with a
// handler suffix.
TEST_F(LightManColours, OnlyColourKeysEnterTheStore) {
  LightMan lm;
  lm.ResetDefaults();
  const char text[] =
      "[LIGHTS]\nCOL_0_1_0 = 0.25\nCOL_1_3_2=0.75\nCOL_0_2_1:RUN = 1\nOTHER = 4\nCOL_9_0_0 = 2\n"
      "[GAME]\nCOL_0_0_0 = 0.5\nHALF_SECONDS = 1\n";
  // The size leaves out the literal's closing NUL.
  lm.LoadColourText(*store_, text, sizeof text - 1);
  EXPECT_FLOAT_EQ(lm.Set(0).colour[1][0], 0.25f);
  EXPECT_FLOAT_EQ(lm.Set(1).colour[3][2], 0.75f);
  EXPECT_FLOAT_EQ(lm.Set(0).colour[0][0], 1.0f);  // another section's key
  EXPECT_FLOAT_EQ(lm.Set(0).colour[2][1], 0.2f);  // handler syntax refused
  EXPECT_FALSE(store_->Exists("LIGHTS/OTHER"));
  EXPECT_FALSE(store_->Exists("GAME/HALF_SECONDS"));
  EXPECT_FALSE(store_->Exists("GAME/COL_0_0_0"));
}

TEST(LightMan, ConditionCodes) {
  const char* const codes[] = {"od", "sd", "rd", "cn", "ss", "rn", "gf"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(RM::LightConditionCode(i), codes[i]);
  // A condition outside the list, such as -1111, takes the first code.
  EXPECT_STREQ(RM::LightConditionCode(-1111), "od");
}

}  // namespace
