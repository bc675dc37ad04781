// The world view's set-up: figures in their fixed records, ball, nets,
// level-of-detail table, banners, crowd colours and the three match events
// (wet kits at half time, crowd mood, depth of field).
#include "render/rm/worldview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "platform/settings.h"
#include "render/rm/appearance.h"
#include "render/rm/kits.h"
#include "render/rm/manager.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/tests/kits_fixture.h"
#include "render/rm/varblock.h"

using namespace kitfix;

namespace {

// The kits fixture's meta tables with the world view's own: stadium data
// with every column, goal posts, the colour mappings and the banner pairs.
// Home kit jersey colours are 2 and 3 (banner colours 5 and 6); jersey
// colours 12 and 13 give 7 and 8: the home pair is only listed the other way round, the away
// colours 7 and 8 only have (0, 8).
std::vector<dbbuild::Table> WorldMeta() {
  using dbbuild::Table;
  std::vector<Table> tables = MetaTables();
  // Removal goes by position, so this line depends on the order in which MetaTables() lists its
  // tables.
  tables.erase(tables.begin() + 2);
  Table data{"stadiumdata",
             {IntCol("id"), PackedCol("lighting", 0, 7), PackedCol("shadowleft", 0, 7),
              PackedCol("shadowright", 0, 7), PackedCol("mowpatterns", 0, 15), PackedCol("seatcolours", 0, 15)},
             {}};
  // Each model gets its own mow pattern, while the lighting code is 1 for model 4, 3 for model 7
  // and 0 for the rest. Shadow codes 2 and 3 differ so that a swap of left and right would show in
  // the nets.
  for (int model = 1; model <= 8; ++model)
    data.rows.push_back({I(model), I(model == 4 ? 1 : model == 7 ? 3 : 0), I(2), I(3), I(model), I(12)});
  Table posts{"goalpostdata", {IntCol("id"), PackedCol("netcolor", 0, 7)}, {}};
  // The net colour is the remainder by 4, so model 4, which the tests play in, has colour 0 and
  // model 5 has colour 1.
  for (int model = 1; model <= 8; ++model) posts.rows.push_back({I(model), I(model % 4)});
  Table colours{"stadiumcolours",
                {IntCol("id"), PackedCol("crowdmapping", 0, 15), PackedCol("aigenericbannercolours", 0, 31)},
                {}};
  for (const auto& [id, mapping, banner] : std::vector<std::tuple<int, int, int>>{
           {2, 9, 5}, {3, 1, 6}, {12, 4, 7}, {13, 2, 8}})
    colours.rows.push_back({I(id), I(mapping), I(banner)});
  Table pairs{"aigenericbannerids", {IntCol("primary"), IntCol("secondary")}, {}};
  for (const auto& [a, b] : std::vector<std::pair<int, int>>{{6, 5}, {0, 8}, {1, 2}})
    pairs.rows.push_back({I(a), I(b)});
  tables.push_back(data);
  tables.push_back(posts);
  tables.push_back(colours);
  tables.push_back(pairs);
  return tables;
}

// Builds a full match on top of the kits fixture but leaves WV_init to the tests, so that each can
// first change settings or teams. AI_teams and FIELD_pitch are globals, saved here and put back in
// TearDown.
class WorldViewTest : public KitsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, and the meta database is then replaced by the one with the world
    // view's tables.
    KitsTest::SetUp();
    meta_ = std::make_unique<QueryDb>(WorldMeta());
    DB_getMetaDatabaseFile()->SetDatabase(meta_->db());
    savedTeams_[0] = AI_teams[0];
    savedTeams_[1] = AI_teams[1];
    savedPitch_ = FIELD_pitch;
    FIELD_pitch.length = 5040.0f;
    FIELD_pitch.halfLength = 2520.0f;
    MatchSetup* setup = MatchSetup::Instance();
    for (int t = 0; t < 2; ++t) {
      AI_teams[t] = MatchTeam{};
      AI_teams[t].playerCount = TEAM_PLAYERS;
      for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
        MatchSetupPlayer& p = setup->teams[t].players[i];
        p = MatchSetupPlayer();
        // Ids are unique across both sides, 100 upwards at home and 200 upwards away, so a
        // figure's key tells its team and slot: away slot 3 is 203.
        p.playerId = 100 * (t + 1) + i;
        p.position = p.currentPosition = i;
        p.height = 178;
        p.weight = 72;
      }
      setup->teams[t].shortName.Assign(t == 0 ? "HOMEFC" : "AWY");
      setup->teams[t].ownBanner = 0;
      // Both sides own wet kits, which the half-time switch needs.
      setup->teams[t].wetKit = 1;
    }
    setup->ballType = 3;
    Settings_SetInt("STADIUM", 1);
    Settings_SetInt("LIGHTING", 0);
    Settings_SetInt("OPTIONS/WEATHER", 0);
    RM_resetState();
    // The kit records must be filled before WV_init or RM_setBannerColours, which work from the
    // jersey colours.
    RM_setupMatchKits();
  }
  void TearDown() override {
    AI_teams[0] = savedTeams_[0];
    AI_teams[1] = savedTeams_[1];
    FIELD_pitch = savedPitch_;
    KitsTest::TearDown();
  }
  MatchTeam savedTeams_[2];
  PitchRecord savedPitch_;
};

TEST_F(WorldViewTest, FiguresKeepTheirRecordsWhenASideIsShortOfMen) {
  // With ten home men, record 10 is left off the field and the away side still starts at record
  // 11.
  AI_teams[0].playerCount = 10;
  WV_init();
  EXPECT_EQ(WV_state.ready, 1);
  EXPECT_EQ(WV_state.figuresSetUp, 1);
  EXPECT_EQ(WV_state.figureCount, 25);
  EXPECT_EQ(WV_state.figuresMinusOfficials, 3);
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    const RMPlayerRecord& r = RM_vars.player[i];
    // Record 13 is away index 2 with key 202, and record 24 is index 2 of the officials. Record 10
    // keeps its team, index and key 110 although nobody stands there.
    const int team = i < 22 ? i / 11 : RM_TEAM_OFFICIALS;
    const int index = i < 22 ? i % 11 : i - 22;
    EXPECT_EQ(r.team, team) << i;
    EXPECT_EQ(r.indexInTeam, index) << i;
    EXPECT_EQ(r.bOnField, i == 10 ? 0 : 1) << i;
    if (team < 2) EXPECT_EQ(r.playerKey, 100 * (team + 1) + index) << i;
  }
  EXPECT_STREQ(RM_vars.player[22].shirtName, "Ref");
  // The six letters of HOMEFC are cut to five, while the shorter AWY stays whole.
  EXPECT_STREQ(WV_state.teamShortName[0], "HOMEF");
  EXPECT_STREQ(WV_state.teamShortName[1], "AWY");
}

TEST_F(WorldViewTest, StadiumNetsPitchBallAndDistances) {
  Settings_SetInt("UNLOCK/BALL2", 0);
  MatchSetup::Instance()->ballType = 12;  // unlockable ball 2, still locked
  Settings_SetInt("OPTIONS/PITCHWEAR", 3);
  WV_init();
  // Stadium 1 in the day is model 4, whose lighting code is 1.
  EXPECT_EQ(RM_vars.stadium.nWhichStadium, 4);
  EXPECT_EQ(RM_vars.stadium.nWhichBigFile, 4);
  EXPECT_EQ(WV_state.lighting, 1);
  EXPECT_EQ(RM_vars.ball.nWhichBall, 1);
  // The goal line lies at half the pitch length, and the nets stand 4.8 inside it, home at plus z
  // and away at minus z. The sum is done in float because the comparison is exact.
  const float z = 2520.0f - 4.8f;
  EXPECT_EQ(RM_vars.net[WV_TEAM_HOME].transform.m[3][2], z);
  EXPECT_EQ(RM_vars.net[WV_TEAM_AWAY].transform.m[3][2], -z);
  for (const RMNetVars& net : RM_vars.net) {
    EXPECT_EQ(net.k, -124);
    EXPECT_EQ(net.bEnable, 1);
    EXPECT_EQ(net.nLightType, 0);  // lighting code 1
  }
  // Home takes the left shadow code and away the right one from the stadium's row.
  EXPECT_EQ(RM_vars.net[WV_TEAM_HOME].nShadowType, 2);
  EXPECT_EQ(RM_vars.net[WV_TEAM_AWAY].nShadowType, 3);
  EXPECT_EQ(RM_vars.stadium.nNettingColor, 0);
  EXPECT_EQ(RM_vars.pitch.nMowPattern, 4);
  EXPECT_EQ(RM_vars.pitch.nLevelOfWear, 3);
  EXPECT_EQ(RM_vars.pitch.nLightType, 1);
  EXPECT_EQ(RM_vars.trophy.transform.m[3][0], 25.0f);
  EXPECT_EQ(RM_vars.trophy.transform.m[3][2], -50.0f);
  EXPECT_EQ(RM_vars.allplayers.medium.fNear, 1.2f);
  EXPECT_EQ(RM_vars.allplayers.shadowLow.fNear, -0.8f);
  EXPECT_EQ(RM_vars.ball.low.fNear, 4.7f);
  EXPECT_EQ(RM_vars.allplayers.nPS2KValue, -1000);
  EXPECT_EQ(RM_vars.stadium.nBannerAssignment[WV_TEAM_AWAY][WV_BANNER_BANNERA], 0x5f626e61);
  EXPECT_EQ(RM_vars.stadium.nBannerAssignment[WV_TEAM_HOME][WV_BANNER_LOGOB], 0x5f6c6762);
  EXPECT_EQ(WV_state.hudColours[1], 0xff2f3986u);

  // The same ball choice is kept once the unlock is set, so the set-up must read the setting anew.
  Settings_SetInt("UNLOCK/BALL2", 1);
  RM_setupMatchKits();
  WV_init();
  EXPECT_EQ(RM_vars.ball.nWhichBall, 12);
}

TEST_F(WorldViewTest, BannerColoursTryBothOrdersThenOneColour) {
  // The away colours go straight into the filled kit record; another kit set-up before the calls
  // below could overwrite them.
  RM_vars.kit[WV_KIT_AWAY].jerseyColor1 = 12;
  RM_vars.kit[WV_KIT_AWAY].jerseyColor2 = 13;
  RM_setBannerColours(WV_TEAM_HOME);
  RM_setBannerColours(WV_TEAM_AWAY);
  // Home colours 5 and 6 find no pair (5, 6) but do find (6, 5), so they are stored swapped. Away
  // finds neither (7, 8) nor (8, 7) and falls back to 0 with its second colour, 8.
  EXPECT_EQ(RM_vars.stadium.nBannerColour[WV_TEAM_HOME][0], 6);
  EXPECT_EQ(RM_vars.stadium.nBannerColour[WV_TEAM_HOME][1], 5);
  EXPECT_EQ(RM_vars.stadium.nBannerColour[WV_TEAM_AWAY][0], 0);
  EXPECT_EQ(RM_vars.stadium.nBannerColour[WV_TEAM_AWAY][1], 8);
  // The lookup respects order, which is why the caller has to try a pair both ways round.
  EXPECT_TRUE(RM_hasGenericBannerPair(1, 2));
  EXPECT_FALSE(RM_hasGenericBannerPair(2, 1));
}

TEST_F(WorldViewTest, CrowdColoursAndTheRenderGeneratorRestartWithTheMatch) {
  WV_init();
  for (int g = 0; g < WV_CROWD_COUNT; ++g) {
    EXPECT_EQ(WV_state.crowdMapping[g], 9);  // the home jersey's colour 2
    EXPECT_EQ(WV_state.crowdMode[g], 2);
    EXPECT_EQ(WV_state.seatColour[g], 1);  // 12 is read as 1
    EXPECT_EQ(RM_vars.crowd.group[g].nAnimationFrame[0], 0x6c6f3030);
    EXPECT_EQ(RM_scene.groupSet[g], RM_CROWD_CHEER);
  }
  float first[RM_PLAYER_RECORDS];
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) first[i] = RM_vars.player[i].randomValue;
  // A repeated set-up must give every figure the same random value as before.
  RM_setupMatchKits();
  WV_init();
  // Without this check a generator that returned one constant would also pass the comparison.
  bool someDiffer = false;
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    EXPECT_EQ(RM_vars.player[i].randomValue, first[i]) << i;
    EXPECT_GE(first[i], 0.0f);
    EXPECT_LE(first[i], 1.0f);
    someDiffer = someDiffer || first[i] != first[0];
  }
  EXPECT_TRUE(someDiffer);
}

TEST_F(WorldViewTest, AHalfTimeMenuInRainSwitchesToWetKitsOnce) {
  Settings_SetInt("OPTIONS/WEATHER", 1);
  WV_init();
  ASSERT_EQ(WV_state.weather, 1);
  // The first payload word tells the half-time menu, 1, from others; a 0 leaves the wet-kit
  // decision open at state 0.
  const int32_t otherMenu[5] = {0, 0, 0, 0, 0};
  RM_onHalfTimeMenu(175, otherMenu);
  EXPECT_EQ(WV_state.wetKitState, 0);
  // Cleared so that the 1 expected below can only come from the handler.
  RM_state.appearanceRefresh = 0;
  const int32_t halfTime[5] = {1, 0, 0, 0, 0};
  RM_onHalfTimeMenu(175, halfTime);
  EXPECT_EQ(WV_state.wetKitState, 2);
  EXPECT_EQ(RM_state.appearanceRefresh, 1);
  for (const KitRecord& kit : RM_vars.kit) EXPECT_EQ(kit.nDryWet, 1);
  // Cleared by hand so that a second switch would show; state 2 means the change is done, and the
  // repeated event leaves the kits alone.
  for (KitRecord& kit : RM_vars.kit) kit.nDryWet = 0;
  RM_onHalfTimeMenu(175, halfTime);
  for (const KitRecord& kit : RM_vars.kit) EXPECT_EQ(kit.nDryWet, 0);

  // Dry, or one team without wet kits: decided, nothing changes.
  Settings_SetInt("OPTIONS/WEATHER", 0);
  RM_setupMatchKits();
  WV_init();
  RM_onHalfTimeMenu(175, halfTime);
  // State 1 records a decision to keep the dry kits, against 2 for a switch. Reaching it also
  // shows that the new set-up dropped the earlier 2.
  EXPECT_EQ(WV_state.wetKitState, 1);
  for (const KitRecord& kit : RM_vars.kit) EXPECT_EQ(kit.nDryWet, 0);
}

TEST_F(WorldViewTest, DepthOfFieldCommandsReachTheSceneOrAFigure) {
  WV_init();
  // Static because the payload carries its address in 32 bits, which a stack address might not
  // fit.
  static WVDepthOfFieldValues values;
  uint8_t payload[24] = {};
  // The payload holds the command text from byte 0 and the address of the values at byte 20. The
  // longest command takes 13 bytes with its terminator, so the two do not overlap.
  const auto send = [&](const char* command, int32_t target, int32_t value) {
    std::memset(payload, 0, sizeof payload);
    std::memcpy(payload, command, std::strlen(command) + 1);
    values = {target, value};
    const uint32_t word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&values));
    std::memcpy(payload + 20, &word, sizeof word);
    RM_onDepthOfField(143, payload);
  };
  // Values are 16.16 fixed point: 0x18000 is 98304, and divided by 65536 gives 1.5. Targets from 0
  // pick a figure's record, and -3 means the whole scene.
  send("depthoffield", 5, 0x18000);
  EXPECT_EQ(RM_vars.player[5].depthOfField, 1.5f);
  send("depthoffield", -3, 0x28000);
  EXPECT_EQ(WV_state.sceneDepthOfField, 2.5f);
  // Target 25 is one past the last record, -1 is neither a figure nor the scene, and the third
  // command is misspelt. All carry 1.0, so the unchanged 0.0 and 2.5 show that they were ignored.
  send("depthoffield", 25, 0x10000);
  send("depthoffield", -1, 0x10000);
  send("depthoffielx", 6, 0x10000);
  EXPECT_EQ(RM_vars.player[6].depthOfField, 0.0f);
  EXPECT_EQ(WV_state.sceneDepthOfField, 2.5f);
  // The handlers were called directly above, so these counts check separately that the events are
  // connected to the bus.
  EXPECT_GE(EVENT_entry(143).handlers, 1);
  EXPECT_GE(EVENT_entry(138).handlers, 1);
  EXPECT_GE(EVENT_entry(175).handlers, 1);
}

}  // namespace
