// Set-play zones, the option zones of the four quarters and the option table.
#include "match/rules/setplayzone.h"

#include <gtest/gtest.h>

#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/rules/setplaytuning.h"
#include "platform/settings.h"

namespace {

class SetPlayZoneTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    FIELD_pitch = PitchRecord{};
    FIELD_pitch.halfWidth = GetParam();
    FIELD_pitch.halfLength = GetParam() * 1.55f;
    FIELD_pitch.length = FIELD_pitch.halfLength * 2.0f;
    SETPLAY_initZones();
  }
  float W() const { return FIELD_pitch.halfWidth; }
  float L() const { return FIELD_pitch.halfLength; }
};

// Spots given as insets from the touch line and goal line of the +x, +z
// quarter, then mirrored to every quarter.
TEST_P(SetPlayZoneTest, SpotToZone) {
  // The group is the value expected in the +x, +z quarter. Group 8 goes with weight 0, and zone -1
  // marks a spot that no zone covers.
  struct Case {
    float xIn, zIn;
    int zone;  // -1: none
    int group;
    float weight;
  } cases[] = {
      {10, 10, 0, 1, 1.0f},     {1000, 400, 0, 1, 1.0f},  {100, 600, 1, 1, 0.8f},    {100, 1000, 2, 2, 0.8f},
      {1000, 1800, 3, 2, 0.8f}, {800, 600, 4, 1, 0.8f},   {800, 1000, 5, 2, 0.7f},   {800, 1400, 6, 2, 0.8f},
      {1300, 1000, 7, 8, 0.0f}, {1700, 1000, 8, 8, 0.0f}, {1300, 1400, 9, 3, 0.5f},  {1700, 1400, 10, 3, 0.5f},
      {1300, 1800, 11, 3, 0.5f}, {1700, 1800, 12, 3, 0.5f}, {10, 2200, -1, 0, 0.0f}, {1200, 300, -1, 0, 0.0f},
  };
  for (const Case& c : cases)
    for (float sx : {1.0f, -1.0f})
      for (float sz : {1.0f, -1.0f}) {
        // Insets count inward from the lines: on the 1776 pitch, 100 and 600 give x = 1676 and z =
        // 2152.8, before the signs choose the quarter.
        const float spot[3] = {sx * (W() - c.xIn), 0.0f, sz * (L() - c.zIn)};
        // True for the two quarters where x and z have opposite signs.
        const bool flipped = sx * sz < 0.0f;
        const SetPlayZone* z = SETPLAY_findZone(spot);
        const std::string at = std::to_string(c.xIn) + "," + std::to_string(c.zIn) + (flipped ? " flipped" : "");
        if (c.zone < 0) {
          EXPECT_EQ(z, nullptr) << at;
          EXPECT_FALSE(SETPLAY_isInZone(spot)) << at;
          EXPECT_EQ(SETPLAY_getZoneOptionCount(spot), 0) << at;
          EXPECT_EQ(SETPLAY_getZoneWeight(spot), 0.0f) << at;
          float centre[3];
          EXPECT_FALSE(SETPLAY_getZoneCentre(spot, centre)) << at;
          // Without a zone there is nothing more to compare, and the checks below read through z.
          continue;
        }
        ASSERT_NE(z, nullptr) << at;
        EXPECT_EQ(z->id, c.zone) << at;
        EXPECT_FLOAT_EQ(SETPLAY_getZoneWeight(spot), c.weight) << at;
        // Groups 1 to 6 mirror to 7 minus the group in a flipped quarter, so 2 becomes 5 and 3
        // becomes 4. Group 8 has no mirror and stays 8.
        const int expected = c.group == 8 || !flipped ? c.group : 7 - c.group;
        EXPECT_EQ(SETPLAY_getZoneOptionCount(spot), expected) << at;
        float centre[3];
        ASSERT_TRUE(SETPLAY_getZoneCentre(spot, centre)) << at;
        // The zone's edges are held for the +x, +z quarter, outer edge first, so half the width is
        // taken off inward and the sign then carries the centre into the spot's own quarter.
        EXPECT_FLOAT_EQ(centre[0], sx * (z->outerX - z->width / 2)) << at;
        EXPECT_FLOAT_EQ(centre[2], sz * (z->outerZ - z->depth / 2)) << at;
        EXPECT_EQ(SETPLAY_findZone(centre), z) << at << ": the centre lies in its zone";
      }
}

// Pieces 4 to 6 mirror 3 to 1 in x while z stays at the +z end. On the 1776 pitch piece 1 runs
// from x = 680.16 to 1776 and piece 6 from -680.16 to -1776, so the first corner need not hold the
// smaller x. Piece 3 starts at 1776 - 2157.6 = -381.6, across the middle of the pitch.
TEST_P(SetPlayZoneTest, PracticeRegionsEncloseTheirGroup) {
  struct Case {
    int piece;
    float x0In, z0In, x1In, z1In;  // insets of from and to
    float sign;
  } cases[] = {
      {1, 1095.84f, 864, 0, 0, 1},       {2, 1092, 2112, 0, 864, 1},  {3, 2157.6f, 2112, 1092, 1248, 1},
      {4, 2157.6f, 2112, 1092, 1248, -1}, {5, 1092, 2112, 0, 864, -1}, {6, 1095.84f, 864, 0, 0, -1},
  };
  for (const Case& c : cases) {
    float x0, z0, x1, z1;
    ASSERT_TRUE(SETPLAY_getPracticeRegion(c.piece, &x0, &z0, &x1, &z1));
    EXPECT_NEAR(x0, c.sign * (W() - c.x0In), 1e-3f) << c.piece;
    EXPECT_NEAR(z0, L() - c.z0In, 1e-3f) << c.piece;
    EXPECT_NEAR(x1, c.sign * (W() - c.x1In), 1e-3f) << c.piece;
    EXPECT_NEAR(z1, L() - c.z1In, 1e-3f) << c.piece;
  }
  // A marker value: a refused piece must leave the caller's variable untouched. 0 and 7 lie just
  // outside the valid 1 to 6.
  float x0 = 7.0f, z0, x1, z1;
  EXPECT_FALSE(SETPLAY_getPracticeRegion(0, &x0, &z0, &x1, &z1));
  EXPECT_FALSE(SETPLAY_getPracticeRegion(7, &x0, &z0, &x1, &z1));
  EXPECT_EQ(x0, 7.0f);
}

// Two sizes show that the insets are fixed distances from the lines and do not scale with the
// pitch.
INSTANTIATE_TEST_SUITE_P(TwoPitches, SetPlayZoneTest, ::testing::Values(1776.0f, 2100.0f));

class SetPlayOptionTest : public ::testing::Test {
 protected:
  void SetUp() override { SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE); }
  void TearDown() override {
    // The match state is global and the option test switches it to online, so it is put back for
    // the tests that follow.
    AI_state.onlineMatch = 0;
    SettingsStore::Instance()->Shutdown();
  }
};

TEST_F(SetPlayOptionTest, OptionTableOverChoicesKeysAndOnline) {
  // The keys go in threes, one for each choice: PIECE0 to 2 serve zone 0, PIECE3 to 5 zone 7, and
  // PIECE6 to 8 zones 1 to 6. PIECE5 is left out on purpose, to show that a missing key counts as
  // option 0.
  Settings_SetInt("OPTIONS/PIECE0", 3);
  Settings_SetInt("OPTIONS/PIECE1", 9);
  Settings_SetInt("OPTIONS/PIECE2", 6);
  Settings_SetInt("OPTIONS/PIECE3", 2);
  Settings_SetInt("OPTIONS/PIECE4", 12);  // out of range: option 0
  Settings_SetInt("OPTIONS/PIECE6", 6);
  Settings_SetInt("OPTIONS/PIECE7", 8);
  Settings_SetInt("OPTIONS/PIECE8", 7);
  // For zones 1 to 6 the stored number is not the code: 6 yields 0x20008, 7 yields 0x10000 and 8
  // yields 0x10001. Online the keys are ignored: zone 0, choice 0 gives 0x0 although PIECE0 holds
  // 3. Different codes can share a text, as 0x6 and 0x20008 do.
  struct Case {
    int zone, choice;
    bool online;
    int32_t code;
    int text;
  } cases[] = {
      {0, 0, false, 0x3, 5090},      {0, 1, false, 0x9, 5077},      {0, 2, false, 0x6, 5075},
      {7, 0, false, 0x2, 5078},      {7, 1, false, 0x0, 5081},      {7, 2, false, 0x0, 5081},  // PIECE5 missing
      {1, 0, false, 0x20008, 5075},  {4, 1, false, 0x10001, 5084},  {6, 2, false, 0x10000, 5083},
      {0, 0, true, 0x0, 5081},       {7, 1, true, 0x1, 5082},       {0, 2, true, 0x6, 5075},
      {3, 0, true, 0x10000, 5083},   {5, 1, true, 0x20006, 5085},   {2, 2, true, 0x20008, 5075},
      {0, 5, false, 0x3, 5090},  // a choice outside 0-2 counts as 0
      {8, 0, false, -1, -1},         {-1, 0, false, -1, -1},
  };
  for (const Case& c : cases) {
    AI_state.onlineMatch = c.online ? 1 : 0;
    EXPECT_EQ(SETPLAY_getOptionCode(c.zone, c.choice), c.code) << c.zone << "/" << c.choice << " " << c.online;
    EXPECT_EQ(SETPLAY_getUserPlayId(c.zone, c.choice), c.text) << c.zone << "/" << c.choice << " " << c.online;
  }
}

// The tuning takes the keys the settings hold (an integer written for a
// float key converts) and keeps the defaults of the others; a second read
// starts from the defaults again.
TEST_F(SetPlayOptionTest, TuningTakesPresentKeysOnly) {
  Settings_SetInt("KICKTAKERCOUNTDOWNRUN", 70);
  Settings_SetInt("RUNMINSPEED", 7);
  SettingsStore::Instance()->SetFloat("JOSTLERSFULCRUM", 2.5f);
  SETPLAY_readTuning();
  EXPECT_EQ(SETPLAY_tuning.takerCountdownRun, 70);
  EXPECT_EQ(SETPLAY_tuning.runMinSpeed, 7.0f);
  EXPECT_EQ(SETPLAY_tuning.fulcrum, 2.5f);
  EXPECT_EQ(SETPLAY_tuning.takerCountdownJostle, 120) << "absent: the default";
  EXPECT_EQ(SETPLAY_tuning.bonusDetractor, 0.04f);
  // Restarting the store drops the keys written above. The tuning still holds 70 at this point, so
  // reading 50 afterwards proves that the defaults are restored first.
  SettingsStore::Instance()->Shutdown();
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  SETPLAY_readTuning();
  EXPECT_EQ(SETPLAY_tuning.takerCountdownRun, 50);
}

}  // namespace
