// Soft shadows: the settings file read by place, cut short and with bad
// lines; the switches from the render configuration; the quads of a frame
// (their numbers, where they lie, their alphas) over a caller-side array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/shadowsettings.h"
#include "render/rm/softshadow.h"
#include "render/rm/spritearray.h"
#include "render/rm/varblock.h"

namespace {

// A whole file: every value distinct, so a value in the wrong field shows.
std::string WholeFile() {
  RM::ShadowSettings s = RM::ShadowSettingsDefaults();
  s.numHard = 3;
  s.numSoft = 2;
  s.drawFoot = 1;
  s.softMinDistAlpha = 90;
  s.softMaxDistAlpha = 30;
  // Each value encodes its light k and component c, which the tests below rely on:
  // hardColour[2][3] is 0.3 + 0.03 = 0.33, hardPosition[1][2] is 200 + 2 = 202 and
  // softPosition[3][0] is -4000.
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 4; ++c) s.hardColour[k][c] = 0.1f * static_cast<float>(k + 1) + 0.01f * static_cast<float>(c);
    for (int c = 0; c < 3; ++c) {
      s.hardPosition[k][c] = 100.0f * static_cast<float>(k + 1) + static_cast<float>(c);
      s.softMult[k][c] = 1.0f + 0.1f * static_cast<float>(k) + 0.01f * static_cast<float>(c);
      s.softPosition[k][c] = -1000.0f * static_cast<float>(k + 1) - static_cast<float>(c);
    }
  }
  char text[4096];
  const size_t n = RM::FormatShadowSettings(s, text, sizeof text);
  return std::string(text, n);
}

// Expects a line feed after every line, as WholeFile gives; the feeds are dropped here and Join
// puts them back.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(ShadowSettingsFile, LinesFillTheirPlacesAndBadOnesKeepTheirValues) {
  const std::vector<std::string> whole = Lines(WholeFile());
  // 11 leading lines, then 4 hard lights of 7 values (4 colour, 3 position) from index 11, then 4
  // soft lights of 6 (3 multipliers, 3 position) from index 39: 11 + 28 + 24 = 63.
  ASSERT_EQ(whole.size(), 63u);
  EXPECT_EQ(whole[0], "Num_Hard_Shadows 3");
  EXPECT_EQ(whole[11], "Hard_Shadow_0_Col_r 0.1");
  EXPECT_EQ(whole[39], "Soft_Shadow_0_h_mult 1");

  // `whole` is the parser's result: a line with an unusable value still counts as read, so it
  // stays true in every case here.
  struct Case {
    const char* name;
    int line;  // 0-based, replaced by `text`
    const char* text;
    bool whole;
    int numHard;
    float colour00, softX3;
  } cases[] = {
      {"as written", -1, "", true, 3, 0.1f, -4000.0f},
      // The place decides, not the number in the key.
      {"another light's key", 11, "Hard_Shadow_3_Col_r 0.75", true, 3, 0.75f, -4000.0f},
      {"another key", 11, "Hard_Shadow_0_Col_g 0.75", true, 3, 0.0f, -4000.0f},
      {"no number", 0, "Num_Hard_Shadows many", true, 0, 0.1f, -4000.0f},
      {"not finite", 11, "Hard_Shadow_0_Col_r nan", true, 3, 0.0f, -4000.0f},
      {"beyond 32 bits", 0, "Num_Hard_Shadows 99999999999", true, 0, 0.1f, -4000.0f},
      {"spaced out", 0, "Num_Hard_Shadows     4", true, 4, 0.1f, -4000.0f},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = whole;
    if (c.line >= 0) lines[static_cast<size_t>(c.line)] = c.text;
    const std::string text = Join(lines);
    // Starts from zeros, so a line that sets nothing reads back as 0 rather than as the 3 or 0.1
    // of the file.
    RM::ShadowSettings s{};
    EXPECT_EQ(RM::ParseShadowSettings(text.data(), text.size(), &s), c.whole) << c.name;
    EXPECT_EQ(s.numHard, c.numHard) << c.name;
    EXPECT_FLOAT_EQ(s.hardColour[0][0], c.colour00) << c.name;
    EXPECT_FLOAT_EQ(s.softPosition[3][0], c.softX3) << c.name;
    // Lies on a line after every replaced one (1 + 0.1 + 0.02), so it shows that a bad line does
    // not shift the places of those that follow.
    EXPECT_FLOAT_EQ(s.softMult[1][2], 1.12f) << c.name;
  }
}

TEST(ShadowSettingsFile, ReadingStopsAtNulAnEarlyEndOrAMissingLineFeed) {
  const std::string whole = WholeFile();
  // A byte offset, the start of the line with index 12, which is the 13th. Adding 3 to it puts the
  // stray byte inside the key, after "Har".
  const size_t line12 = whole.find("Hard_Shadow_0_Col_g");
  struct Case {
    const char* name;
    std::string text;
    float colour00, colour01, softZ3;
  } cases[] = {
      {"NUL in line 13", whole.substr(0, line12 + 3) + '\0' + whole.substr(line12 + 3), 0.1f, 0.0f, 0.0f},
      {"0xFF in line 13", whole.substr(0, line12 + 3) + '\xFF' + whole.substr(line12 + 3), 0.1f, 0.0f, 0.0f},
      {"ends after line 12", whole.substr(0, line12), 0.1f, 0.0f, 0.0f},
      {"last line feed missing", whole.substr(0, whole.size() - 1), 0.1f, 0.11f, 0.0f},
  };
  for (const Case& c : cases) {
    RM::ShadowSettings s{};
    // All four cases must report an incomplete file, yet the lines before the stop keep their
    // values. Without its final line feed the last line does not count as read, so
    // softPosition[3][2] stays 0 instead of -4002.
    EXPECT_FALSE(RM::ParseShadowSettings(c.text.data(), c.text.size(), &s)) << c.name;
    EXPECT_EQ(s.numHard, 3) << c.name;
    EXPECT_FLOAT_EQ(s.hardColour[0][0], c.colour00) << c.name;
    EXPECT_FLOAT_EQ(s.hardColour[0][1], c.colour01) << c.name;
    EXPECT_FLOAT_EQ(s.softPosition[3][2], c.softZ3) << c.name;
  }
}

TEST(ShadowSwitches, FromTheRenderConfigurationAndTheFile) {
  RM::ShadowSettings file = RM::ShadowSettingsDefaults();
  file.numHard = 3;
  file.numSoft = 1;
  file.drawFoot = 1;
  // Counts out of range on both sides, to show the clamping: 9 becomes 4, -2 becomes 0 and a foot
  // switch of 5 becomes 1.
  RM::ShadowSettings many = file;
  many.numHard = 9;
  many.numSoft = -2;
  many.drawFoot = 5;
  // `enabled` at 0 clears all three switches. The low-end switch drops the hard shadows, and
  // `replace` moves them to the soft ones as the larger of the two counts: 3 hard and 1 soft give
  // 3 soft.
  struct Case {
    const char* name;
    int enabled, lowEnd, replace;
    const RM::ShadowSettings* s;
    RM::ShadowSwitches want;
  } cases[] = {
      {"all keys absent", 0, 0, 0, &file, {0, 0, 0}},
      {"off whatever else", 0, 1, 1, &file, {0, 0, 0}},
      {"low-end soft", 1, 1, 0, &file, {0, 1, 1}},
      {"hard kept", 1, 0, 0, &file, {3, 1, 1}},
      {"hard replaced by soft", 1, 0, 1, &file, {0, 3, 1}},
      {"counts beyond the four lights", 1, 0, 0, &many, {4, 0, 1}},
      {"replaced, the larger count", 1, 0, 1, &many, {0, 4, 1}},
  };
  for (const Case& c : cases) {
    const RM::ShadowSwitches got = RM::ShadowSwitchesFor(c.enabled, c.lowEnd, c.replace, *c.s);
    EXPECT_EQ(got.players, c.want.players) << c.name;
    EXPECT_EQ(got.soft, c.want.soft) << c.name;
    EXPECT_EQ(got.foot, c.want.foot) << c.name;
  }
}

// ---- the sub-module ----------------------------------------------------------------

constexpr int kShadowTriangles = 312;
// Capacity counts triangles: three vertices each, with four floats per vertex for the position and
// again for the texture coordinate, and one packed colour per vertex.
float g_shadowXyz[kShadowTriangles * 3 * 4];
float g_shadowUvs[kShadowTriangles * 3 * 4];
uint32_t g_shadowColours[kShadowTriangles * 3];

// Hands the module static arrays in place of a draw array, so buildQuads can run without a device
// and the tests read the vertices it wrote straight back.
class SoftShadows : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* settings = SettingsStore::Instance();
    // TearDown leaves the store running, so each test shuts it down and starts it again on the
    // shared block before setting its own keys.
    settings->Shutdown();
    settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_vars = RMVariableBlock{};
    RM_scene = RMSceneState{};
    RMSOFTSHADOW_reset();
    SpriteArray a{};
    a.capacity = kShadowTriangles;
    a.coordinates = g_shadowXyz;
    a.uvs = g_shadowUvs;
    a.colours = g_shadowColours;
    RMSOFTSHADOW_setArray(a);
    RMPLAYER_reset();
    // Far above every light: the ball casts only its (faint) blob.
    RM_scene.ballPosition[1] = 1e6f;
  }
  void TearDown() override {
    RMSOFTSHADOW_setArray(SpriteArray{});
    RMSOFTSHADOW_reset();
    RM_vars = RMVariableBlock{};
    RM_scene = RMSceneState{};
  }
  // Only writes the keys. The module's switches follow when a whole settings file is parsed or
  // RMSOFTSHADOW_applyConfig runs, so a test must do one of these afterwards.
  static void Configure(int enabled, int lowEnd, int replace) {
    SettingsStore* s = SettingsStore::Instance();
    s->SetInt("RMCONFIG_DATA/PLAYERSHADOW_ENABLED", enabled);
    s->SetInt("RMCONFIG_DATA/PLAYERSHADOW_USELOWENDSOFTSHADOWS", lowEnd);
    s->SetInt("RMCONFIG_DATA/PLAYERSHADOW_REPLACEHARDWITHSOFT", replace);
  }
  // One figure on the field and drawn, at the origin.
  static RMPlayerRecord& Figure(int i, int heightCm, float fade) {
    RMPlayerRecord& r = RM_vars.player[i];
    r.visible = 1;
    r.bOnField = 1;
    r.height = heightCm;
    r.randomValue = fade;
    return r;
  }
  // Vertices are numbered through the whole array, six to a quad, so quad q starts at vertex 6 *
  // q. A position is x, y, z and a fourth value of 1.
  static float X(int vertex) { return g_shadowXyz[4 * vertex]; }
  static float Z(int vertex) { return g_shadowXyz[4 * vertex + 2]; }
  static int Alpha(int vertex) { return static_cast<int>(g_shadowColours[vertex] >> 24); }
};

TEST_F(SoftShadows, AFileSetsTheSwitchesAndTheFiguresHardShadowFlags) {
  Configure(1, 0, 0);
  const std::string whole = WholeFile();
  RMSOFTSHADOW_parseSettings(const_cast<char*>(whole.data()), static_cast<uint32_t>(whole.size()), 0, 0);
  EXPECT_EQ(RMSOFTSHADOW_getPlayerShadowCount(), 3);
  EXPECT_EQ(RMSOFTSHADOW_getSoftShadowCount(), 2);
  EXPECT_EQ(RMSOFTSHADOW_getFootShadowSwitch(), 1);
  for (int k = 0; k < 4; ++k) {
    // Three hard shadows set the flags of lights 0 to 2 and clear that of light 3, on the figures'
    // records as well as on the ball.
    EXPECT_EQ(RM_vars.player[7].bDrawShadow[k], k < 3 ? 1 : 0) << k;
    EXPECT_EQ(RM_vars.ball.bDrawShadow[k], k < 3 ? 1 : 0) << k;
  }
  EXPECT_FLOAT_EQ(RM_vars.lighting.shadowColour[2][3], 0.33f);
  float light[3];
  RMSOFTSHADOW_getHardLightPosition(1, light);
  EXPECT_FLOAT_EQ(light[2], 202.0f);
  // Index 4 is past the four lights. light[0] still holds 200 from the call above, so reading 0
  // shows that the call wrote a zero rather than leaving the buffer alone.
  RMSOFTSHADOW_getHardLightPosition(4, light);
  EXPECT_EQ(light[0], 0.0f);

  // A file cut short keeps what it read but not its switches.
  Configure(1, 0, 1);
  // Two good lines and then the end: numHard becomes 1, while the hard count in use stays at the 3
  // of the earlier whole file.
  const std::string cut = "Num_Hard_Shadows 1\nNum_Soft_Shadows 0\n";
  RMSOFTSHADOW_parseSettings(const_cast<char*>(cut.data()), static_cast<uint32_t>(cut.size()), 0, 0);
  EXPECT_EQ(RMSOFTSHADOW_settings().numHard, 1);
  EXPECT_EQ(RMSOFTSHADOW_getPlayerShadowCount(), 3);
  // The configuration's reload recomputes them: hard replaced by soft.
  RMSOFTSHADOW_applyConfig();
  EXPECT_EQ(RMSOFTSHADOW_getPlayerShadowCount(), 0);
  // The larger of 1 hard and 0 soft, now drawn as soft.
  EXPECT_EQ(RMSOFTSHADOW_getSoftShadowCount(), 1);
  EXPECT_EQ(RM_vars.player[7].bDrawShadow[0], 0);
}

TEST_F(SoftShadows, AQuadLiesAwayFromItsLightWithTheFiguresHeight) {
  Configure(1, 1, 0);  // one soft light, foot blobs
  RMSOFTSHADOW_applyConfig();
  RM::ShadowSettings& s = RMSOFTSHADOW_settings();
  s.softMinDistAlpha = 200.0f;
  s.softMaxDistAlpha = 100.0f;
  s.softMult[0][0] = s.softMult[0][1] = s.softMult[0][2] = 1.0f;
  const float light[3] = {-1000.0f, 1000.0f, 0.0f};
  std::memcpy(s.softPosition[0], light, sizeof light);
  Figure(0, 0, 0.0f);  // height 0: 178 cm
  ASSERT_EQ(RMSOFTSHADOW_buildQuads(), 2 + 2);  // its soft quad, the ball's blob (no model: no foot blobs)
  // The top 178 x 0.5249344 = 93.44 up projects along +x, away from the light.
  const float top = 178.0f * 0.5249344f;
  // Where the ray from the light through the figure's top meets the ground: 1000 x 1000 / (1000 -
  // 93.44) - 1000, about 103.07 from the base.
  const float len = -1000.0f + 1000.0f * (-1000.0f / (top - 1000.0f));
  // The quad reaches a tenth of the length past both ends, and its half width follows the extended
  // length: e is about 10.31 and w about 41.81.
  const float e = 0.1f * len, w = (len + 2 * e) * 0.33802816f;
  // N1, N2 behind the base, F1, F2 beyond the tip, w to each side.
  EXPECT_NEAR(X(0), -e, 1e-3f);
  EXPECT_NEAR(Z(0), w, 1e-3f);
  EXPECT_NEAR(X(1), -e, 1e-3f);
  EXPECT_NEAR(Z(1), -w, 1e-3f);
  EXPECT_NEAR(X(5), len + e, 1e-3f);
  EXPECT_NEAR(Z(5), -w, 1e-3f);
  EXPECT_EQ(g_shadowUvs[4 * 5], 1.0f);
  EXPECT_EQ(g_shadowUvs[4 * 5 + 1], 1.0f);
  EXPECT_EQ(g_shadowXyz[4 * 5 + 1], 0.0f);
  EXPECT_EQ(g_shadowXyz[4 * 5 + 3], 1.0f);
  // K = len / (2 x 93.44); distance term |trunc(-1000)| / 60000.
  const float k = len / (2 * top);
  // The alpha blends from the near value to the far one by K, about 0.55 here: 200 - 55.15 - 0.005
  // = 144.84, cut to 144.
  const float alpha = (1 - k) * 200.0f + k * 100.0f - 0.3f * (1000.0f / 60000.0f);
  for (int v = 0; v < 6; ++v) EXPECT_EQ(Alpha(v), static_cast<int>(alpha)) << v;
  // The colour part stays white, so only the alpha byte carries the strength.
  EXPECT_EQ(g_shadowColours[0] & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(SoftShadows, QuadAlphasAndBlobs) {
  Configure(1, 1, 0);
  RMSOFTSHADOW_applyConfig();
  RM::ShadowSettings& s = RMSOFTSHADOW_settings();
  // Equal near and far alphas make the blend 100.2 for any K, so the cases show only the fade and
  // the distance term. At 60000 that term takes 0.3, leaving 99.9, which is cut to 99.
  s.softMinDistAlpha = 100.2f;
  s.softMaxDistAlpha = 100.2f;
  s.softMult[0][0] = s.softMult[0][1] = s.softMult[0][2] = 1.0f;
  struct Case {
    const char* name;
    float light[3];
    float fade;
    int quads;  // the figure's
    int alpha;
  } cases[] = {
      {"plain", {-500, 3000, 0}, 0.0f, 1, 100},
      {"a full fade takes a quarter", {-500, 3000, 0}, 1.0f, 1, 75},
      {"60000 along x + z takes 0.3", {-70000, 3000, 10000}, 0.0f, 1, 99},
      {"a light below the top casts none", {-500, 60, 0}, 0.0f, 0, 0},
      {"a light straight above casts none", {0, 3000, 0}, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    std::memcpy(s.softPosition[0], c.light, sizeof c.light);
    Figure(3, 180, c.fade);
    const int triangles = RMSOFTSHADOW_buildQuads();
    EXPECT_EQ(triangles, 2 * c.quads + 2) << c.name;
    // Without a quad of the figure, vertex 0 belongs to the ball's blob, so its alpha is not
    // compared.
    if (c.quads) EXPECT_EQ(Alpha(0), c.alpha) << c.name;
  }

  // Foot blobs: the ball's, by its height, centred on it.
  struct Blob {
    float y;
    int alpha;
    float width;
  } blobs[] = {{0.0f, 42, 6.4f}, {7.4f, 42, 6.4f}, {19.675f, 31, 16.8f}, {56.5f, 0, 48.0f}, {500.0f, 0, 48.0f}};
  // Takes the figure off, so the ball's quads are the only ones left in the array.
  RM_vars.player[3] = RMPlayerRecord{};
  // The blob fades and widens linearly between heights 7.4 and 56.5 and holds its end values
  // outside them. At 19.675 it is a quarter of the way, 12.275 / 49.1: the width is 6.4 + 0.25 x
  // 41.6 = 16.8 and the alpha three quarters of 42, cut to 31.
  for (const Blob& b : blobs) {
    RM_scene.ballPosition[0] = 100.0f;
    RM_scene.ballPosition[1] = b.y;
    RM_scene.ballPosition[2] = -40.0f;
    // The last case above left the light at x = 0; this puts it back to the side at (-500, 3000,
    // 0).
    std::memcpy(s.softPosition[0], cases[0].light, sizeof cases[0].light);
    const int triangles = RMSOFTSHADOW_buildQuads();
    // The ball's soft quad (when its light is above it) comes first.
    const int first = triangles == 4 ? 6 : 0;
    EXPECT_EQ(Alpha(first), b.alpha) << b.y;
    // Vertices 0 and 5 of a quad are opposite corners, so their difference gives the width and
    // their mean the centre.
    EXPECT_NEAR(X(first + 5) - X(first), b.width, 1e-3f) << b.y;
    EXPECT_NEAR(0.5f * (X(first) + X(first + 5)), 100.0f, 1e-3f) << b.y;
    EXPECT_NEAR(0.5f * (Z(first) + Z(first + 5)), -40.0f, 1e-3f) << b.y;
  }
}

TEST_F(SoftShadows, TheWorstFrameFitsAndOffFiguresCastNothing) {
  Configure(1, 0, 0);
  RM::ShadowSettings& s = RMSOFTSHADOW_settings();
  s.numHard = 0;
  s.numSoft = 4;
  s.drawFoot = 1;
  // Must follow the counts set above, since it derives the switches from them. The light positions
  // can come later because buildQuads reads them.
  RMSOFTSHADOW_applyConfig();
  for (int k = 0; k < 4; ++k) {
    s.softMult[k][0] = s.softMult[k][1] = s.softMult[k][2] = 1.0f;
    s.softPosition[k][0] = -300.0f * static_cast<float>(k + 1);
    s.softPosition[k][1] = 4000.0f;
  }
  // Low enough to lie below all four lights, so the ball casts a soft quad from each besides its
  // blob.
  RM_scene.ballPosition[1] = 6.75f;
  // With all 25 records on, 25 x 4 figure quads, the ball's 4 and its blob make 105 quads or 210
  // triangles, within the 312 of the array.
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) Figure(i, 175, 0.5f);
  // No figure models here: every figure reads level 3, so no foot blobs.
  EXPECT_EQ(RMSOFTSHADOW_buildQuads(), 2 * (25 * 4 + 4 + 1));
  RM_vars.player[4].bOnField = 0;
  RM_vars.player[9].visible = 0;
  // Either flag at 0 is enough to drop a figure: two fewer leave 97 quads, 194 triangles.
  EXPECT_EQ(RMSOFTSHADOW_buildQuads(), 2 * (23 * 4 + 4 + 1));
}

}  // namespace
