// The light manager's loads through the asynchronous loader: which files a
// stadium and condition ask for, what each arrival changes, and the answer
// the render manager's callers read afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "platform/tweaker.h"
#include "render/rm/lightman.h"
#include "render/rm/rmlight.h"
#include "render/rm/tests/manager_fixture.h"
#include "render/sgr/frame.h"
#include "render/sgr/lighting.h"

namespace {

// An irradiance text whose row 0 red is `red` in every block, with
// irradianceScale `scale`.
std::string Irradiance(float red, float scale) {
  std::string t =
      "irradMultiplierLow 1\nirradMultiplierHigh 1\nirradMultiplierLowPos 0\nirradMultiplierHighPos 0\n"
      "rimShadowBias 0\nshadowScaleR 0\nshadowScaleG 0\nshadowScaleB 0\nshadowToneDown 1\nirradianceScale " +
      std::to_string(scale) + "\nx0 -2200\nx1 2200\nz0 -3000\nz1 0\nz2 3000\ngrid\n";
  for (int b = 0; b < 6; ++b) {
    t += std::to_string(red) + ", 0.5, 0.5\n";
    for (int r = 1; r < 10; ++r) t += "0, 0, 0\n";
    t += "--\n";
  }
  for (int r = 0; r < 10; ++r) t += "0\n";
  return t;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A 2 x 1 cover map: row 0 (x < 0 on the pitch) dark, row 1 open.
std::vector<uint8_t> CoverMap() {
  std::vector<uint8_t> f(48 + 2, 0);
  std::memcpy(f.data(), "SHPI", 4);
  f[4] = static_cast<uint8_t>(f.size());
  f[8] = 1;
  f[20] = 32;
  auto* s = reinterpret_cast<NuvelShape::Shape*>(f.data() + 32);
  s->SetType(SHAPE_A8);
  s->SetWidth(1);
  s->SetHeight(2);
  f[48] = 10;
  f[49] = 250;
  return f;
}

class LightLoads : public RenderManagerTest {
 protected:
  void SetUp() override {
    RenderManagerTest::SetUp();
    RMLIGHT_freeCoverMap();
    RMLIGHT_clearScriptLights();
    RM::TheLightMan().SetCoverExtent(2000.0f, 3000.0f);
  }
  void TearDown() override {
    RMLIGHT_freeCoverMap();
    SGR_setBakedLighting(false);
    RenderManagerTest::TearDown();
  }
  void Load(int stadium, int condition) {
    AsynchLoader* loader = AsynchLoader::Instance();
    ASSERT_TRUE(loader->InitRequests(16));
    RMLIGHT_loadLightingFor(stadium, condition);
    loader->Flush(nullptr, true);
    loader->FreeRequests();
  }
};

TEST_F(LightLoads, EachStadiumAndConditionReadsItsFiles) {
  WriteFile("covmap05.fsh", CoverMap());
  WriteFile("i_5_1.irr", Bytes(Irradiance(2.0f, 0.7f)));
  WriteFile("i_xx_6.irr", Bytes(Irradiance(3.0f, 0.9f)));
  WriteFile("direct_sd.ini", Bytes("[LIGHTS]\nCOL_1_0_0 = 0.25\n"));
  WriteFile("direct_gf.ini", Bytes("[LIGHTS]\nCOL_1_0_0 = 0.125\n"));
  WriteFile("baked.ini", Bytes("[LIGHTS]\nCOL_1_0_0 = 0.0625\n"));
  struct Case {
    const char* name;
    int stadium, condition;
    bool baked;
    float red;     // row 0 red in the open (no shade, multiplier 1)
    float scale;   // irradianceScale
    float colour;  // set 1, light 0, red
    bool cover;
  } cases[] = {
      {"the stadium's own files", 5, 1, false, 2.0f, 0.7f, 0.25f, true},
      {"the front end: the condition-only irradiance, no map", -1111, 6, false, 3.0f, 0.9f, 0.125f, false},
      {"baked lighting takes baked.ini", -1111, 6, true, 3.0f, 0.9f, 0.0625f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RMLIGHT_freeCoverMap();
    SGR_setBakedLighting(c.baked);
    Load(c.stadium, c.condition);
    EXPECT_TRUE(RMLIGHT_isLoaded());
    EXPECT_FLOAT_EQ(RMLIGHT_getIrradianceScale(), c.scale);
    const float open[3] = {1500, 0, 0}, shaded[3] = {-1500, 0, 0};
    EXPECT_FLOAT_EQ(RMLIGHT_getLighting(open, -1.0f, 1)[0], c.red);
    // The sets go to the scene renderer's light colours (alpha first).
    EXPECT_FLOAT_EQ(SGR_getLightColour(1, 0)[1], c.colour);
    EXPECT_EQ(RMLIGHT_getCoverShade(shaded), c.cover ? 1.0f : 0.0f);
    // In the stands' shade the record darkens, unless the cover is not used.
    EXPECT_FLOAT_EQ(RMLIGHT_getLighting(shaded, -1.0f, 1)[0], c.cover ? 0.0f : c.red);
    EXPECT_FLOAT_EQ(RMLIGHT_getLighting(shaded, -1.0f, 0)[0], c.red);
  }
  // The map goes back to the loader with the match.
  Load(5, 1);
  EXPECT_EQ(AsynchLoader::Instance()->References("covmap05.fsh"), 1);
  RMLIGHT_freeCoverMap();
  EXPECT_EQ(AsynchLoader::Instance()->References("covmap05.fsh"), 0);
  const float shaded[3] = {-1500, 0, 0};
  EXPECT_EQ(RMLIGHT_getCoverShade(shaded), 0.0f);
}

TEST_F(LightLoads, AnIrradianceFileCutShortKeepsWhatItReadAndSaysSo) {
  Tweaker::Instance()->ShowMessage("");
  std::string text = Irradiance(4.0f, 0.6f);
  text.pop_back();  // the last line lacks its line feed
  WriteFile("i_xx_0.irr", Bytes(text));
  Load(7, 0);
  EXPECT_STREQ(Tweaker::Instance()->Message(), "Could not load irradiance file");
  EXPECT_FLOAT_EQ(RMLIGHT_getIrradianceScale(), 0.6f);
  const float p[3] = {0, 0, 0};
  EXPECT_FLOAT_EQ(RMLIGHT_getLighting(p, -1.0f, 1)[0], 4.0f);
}

TEST_F(LightLoads, AScriptRecordHoldsUntilCleared) {
  float script[RMLIGHT_RECORD_FLOATS];
  for (int i = 0; i < RMLIGHT_RECORD_FLOATS; ++i) script[i] = 0.01f * static_cast<float>(i);
  RMLIGHT_setScriptLights(script);
  const float p[3] = {-900, 0, 2500};
  EXPECT_EQ(std::memcmp(RMLIGHT_getLighting(p, -1.0f, 1), script, sizeof script), 0);
  RMLIGHT_clearScriptLights();
  EXPECT_NE(std::memcmp(RMLIGHT_getLighting(p, -1.0f, 1), script, sizeof script), 0);
}

}  // namespace
