// The match kits, the colour tables and the stadium choice, on small
// databases written for each case.
#include "render/rm/kits.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "match/core/simrand.h"
#include "render/rm/tests/kits_fixture.h"
#include "shell/db/dbresult.h"
#include "shell/inputsys.h"

using namespace kitfix;

namespace {

// A team's colours as the fixture's rows give them.
void ExpectRowColours(const KitRecord& k, int type) {
  const int32_t got[11] = {k.jerseyColor1,     k.jerseyColor2, k.jerseyColor3, k.numberColor,
                           k.nameColor,        k.shortColor1,  k.shortColor2,  k.shortColor3,
                           k.shortNumberColor, k.sockColor1,   k.sockColor2};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(got[c], (10 * type + c + 2) % 64) << "colour " << c;
}

void ExpectTrainingDefaults(const KitRecord& k) {
  EXPECT_EQ(k.jerseyColor1 | k.jerseyColor2 | k.shortColor1 | k.sockColor2 | k.numberColor, 0);
  EXPECT_EQ(k.collarGeometry, 1);
  EXPECT_EQ(k.kitFont, 1);
  EXPECT_EQ(k.numberPlacementBack, 1);
  EXPECT_EQ(k.numberPlacementFront, 0);
  EXPECT_EQ(k.namePlacement | k.shortNumberPlacement | k.shortsNumberHotSpot, 0);
  EXPECT_EQ(k.flagBytes[0], 0);
  EXPECT_EQ(k.flagBytes[1], 1);
  EXPECT_EQ(k.kitType, RMKIT_TRAINING);
}

}  // namespace

TEST_F(KitsTest, MatchKitsFromTheRowsClearTheBlockAndLeaveTheMatchGeneratorAlone) {
  RM_vars.player[3].bOnField = 1;
  RM_vars.general.nProductID = 7;
  S()->SetInt("AWAY_TEAM_KIT", 1);
  SIMRAND_seed(5);
  const SimRandState before = SIMRAND_getState();
  Teams(kFullTeam, kNoKeeperTeam, 99);
  RM_setupMatchKits();
  EXPECT_EQ(SIMRAND_getState(), before);
  EXPECT_EQ(RM_vars.player[3].bOnField, 0);
  EXPECT_EQ(RM_vars.general.nProductID, 0);

  const KitRecord& home = Kit(WV_KIT_HOME);
  EXPECT_EQ(home.kitID, AssetOf(kFullTeam));
  EXPECT_EQ(home.kitType, RMKIT_HOME);
  EXPECT_EQ(home.isHome, 1);
  EXPECT_EQ(home.transitionId, home.kitID);
  EXPECT_EQ(home.wetKit, 1);
  EXPECT_EQ(home.crowdKitID, RMKIT_DEFAULT_CROWD_ID);
  ExpectRowColours(home, 0);
  EXPECT_EQ(home.collarGeometry, 3);
  EXPECT_EQ(home.kitFont, 2);
  EXPECT_EQ(home.numberPlacementFront, 2);
  EXPECT_EQ(home.numberPlacementBack, 1);
  EXPECT_EQ(home.jerseyNumberColorID, 7);
  EXPECT_EQ(home.shortsNumberColorID, 8);
  EXPECT_EQ(home.shortsNumberHotSpot, 4);

  const KitRecord& homeKeeper = Kit(WV_KIT_HOMEGOALIE);
  EXPECT_EQ(homeKeeper.kitType, RMKIT_GOALIE);
  ExpectRowColours(homeKeeper, 2);
  EXPECT_EQ(homeKeeper.crowdKitID, RMKIT_DEFAULT_CROWD_ID);

  const KitRecord& away = Kit(WV_KIT_AWAY);
  EXPECT_EQ(away.kitType, RMKIT_AWAY);
  EXPECT_EQ(away.isHome, 0);
  ExpectRowColours(away, 1);
  EXPECT_EQ(Kit(WV_KIT_REF).kitID, RMKIT_DEFAULT_REFEREE_ID);  // league 99 is in no row
  EXPECT_EQ(Kit(WV_KIT_REF).kitType, RMKIT_REFEREE);
}

// A goalkeeper kit missing from the rows: the generic kit over the outfield
// colours, with white-coded number, name and shorts number.
TEST_F(KitsTest, MissingGoalkeeperKitTakesTheOutfieldColoursWithColourOneNumbers) {
  Teams(kFullTeam, kNoKeeperTeam);
  RM_setupMatchKits();
  const KitRecord& outfield = Kit(WV_KIT_AWAY);
  const KitRecord& keeper = Kit(WV_KIT_AWAYGOALIE);
  EXPECT_EQ(keeper.kitID, RMKIT_GENERIC_GOALIE_ID);
  EXPECT_EQ(keeper.kitType, RMKIT_GOALIE);
  EXPECT_EQ(keeper.jerseyColor1, outfield.jerseyColor1);
  EXPECT_EQ(keeper.shortColor2, outfield.shortColor2);
  EXPECT_EQ(keeper.sockColor2, outfield.sockColor2);
  EXPECT_EQ(keeper.numberColor, 1);
  EXPECT_EQ(keeper.nameColor, 1);
  EXPECT_EQ(keeper.shortNumberColor, 1);
  EXPECT_EQ(keeper.collarGeometry, outfield.collarGeometry);
  EXPECT_EQ(keeper.kitFont, outfield.kitFont);
  EXPECT_EQ(keeper.namePlacement, outfield.namePlacement);
  EXPECT_EQ(keeper.shortsNumberHotSpot, outfield.shortsNumberHotSpot);
  EXPECT_EQ(keeper.wetKit, 0);

  // The override names another generic kit; without an outfield record the
  // placements are cleared and the collar is the round one.
  S()->SetInt("GENERIC_GOALIE_KIT_OVERRIDE", 5003);
  KitRecord alone{};
  alone.numberPlacementBack = alone.shortsNumberHotSpot = 9;
  EXPECT_EQ(RM_getTeamKit(&alone, nullptr, AssetOf(kNoRowsTeam), RMKIT_GOALIE_OR_OUTFIELD),
            RMKIT_GOALIE_OR_OUTFIELD);
  EXPECT_EQ(alone.kitID, 5003);
  EXPECT_EQ(alone.numberPlacementBack | alone.shortsNumberHotSpot, 0);
  EXPECT_EQ(alone.collarGeometry, 1);
  // Type 4 falls back to the team's goalkeeper row when there is one.
  KitRecord fallback{};
  EXPECT_EQ(RM_getTeamKit(&fallback, nullptr, AssetOf(kFullTeam), RMKIT_GOALIE_OR_OUTFIELD),
            RMKIT_GOALIE_OR_OUTFIELD);
  ExpectRowColours(fallback, 2);
}

// A team without rows still gets a complete plain kit: 10 for a requested
// home kit, 11 for anything else.
TEST_F(KitsTest, TeamWithoutRowsGetsThePlainKit) {
  struct Case {
    int type, result;
  };
  for (const Case c : {Case{0, RMKIT_PLAIN_HOME}, Case{1, RMKIT_PLAIN_OTHER}, Case{3, RMKIT_PLAIN_OTHER}}) {
    KitRecord k{};
    k.jerseyColor1 = k.wetKit = 5;
    EXPECT_EQ(RM_getTeamKit(&k, nullptr, AssetOf(kNoRowsTeam), c.type), c.result) << c.type;
    EXPECT_EQ(k.kitType, c.result);
    EXPECT_EQ(k.kitID, AssetOf(kNoRowsTeam));
    EXPECT_EQ(k.jerseyColor1 | k.wetKit | k.jerseyNumberColorID, 0);
    EXPECT_EQ(k.collarGeometry + k.kitFont + k.numberPlacementBack + k.numberPlacementFront +
                  k.namePlacement + k.shortNumberPlacement,
              6);
  }
  Teams(kNoRowsTeam, kUnlistedTeam);
  RM_setupMatchKits();
  EXPECT_EQ(Kit(WV_KIT_HOME).kitType, RMKIT_PLAIN_HOME);
  EXPECT_EQ(Kit(WV_KIT_AWAY).kitID, 0);  // no "teams" row: asset 0
  EXPECT_EQ(Kit(WV_KIT_HOMEGOALIE).kitID, RMKIT_GENERIC_GOALIE_ID);
}

// Home in training kit: the clash table decides who changes; without a row
// for either team both wear the default training kits.
TEST_F(KitsTest, TrainingKitsResolveTheClashByTheTable) {
  struct Case {
    int home, away;
    int32_t homeKit, awayKit;
    bool awayReset;  // else the away team keeps its own kit's colours
  };
  const Case cases[] = {
      {kFullTeam, kNoKeeperTeam, AssetOf(kFullTeam), 900, true},         // the home team's row
      {kNoKeeperTeam, kClashedTeam, 901, AssetOf(kClashedTeam), false},  // the away team's row
      {kNoKeeperTeam, kCrowdTeam, RMKIT_TRAINING_HOME_ID, RMKIT_TRAINING_AWAY_ID, true},
  };
  for (const Case& c : cases) {
    S()->SetInt("HOME_TEAM_KIT", RMKIT_TRAINING);
    Teams(c.home, c.away);
    RM_setupMatchKits();
    SCOPED_TRACE(c.home * 100 + c.away);
    EXPECT_EQ(Kit(WV_KIT_HOME).kitID, c.homeKit);
    EXPECT_EQ(Kit(WV_KIT_AWAY).kitID, c.awayKit);
    ExpectTrainingDefaults(Kit(WV_KIT_HOME));
    EXPECT_EQ(Kit(WV_KIT_AWAY).kitType, RMKIT_TRAINING);
    if (c.awayReset)
      ExpectTrainingDefaults(Kit(WV_KIT_AWAY));
    else
      ExpectRowColours(Kit(WV_KIT_AWAY), 0);
  }
}

TEST_F(KitsTest, RefereeKitByLeagueAndTheSettings) {
  struct Case {
    int league;
    int32_t kit;
  };
  for (const Case c : {Case{19, 6005}, Case{13, 6003}, Case{60, 6069}, Case{99, 6078}, Case{0, 6078}}) {
    Teams(kFullTeam, kNoKeeperTeam, c.league);
    RM_setupMatchKits();
    EXPECT_EQ(Kit(WV_KIT_REF).kitID, c.kit) << c.league;
  }
  S()->SetInt("REF_KIT_OVERRIDE", 6123);
  RM_setupMatchKits();
  EXPECT_EQ(Kit(WV_KIT_REF).kitID, 6123);

  // Practice: no transition; the special kits of their team only.
  S()->SetInt("PRACTICE_MODE", 1);
  S()->SetInt("SPECIAL_BELGIUM_KITS", 1);
  S()->SetInt("AWAY_TEAM_KIT", 1);
  Teams(kSpecialTeam, kCrowdTeam);
  RM_setupMatchKits();
  EXPECT_EQ(Kit(WV_KIT_HOME).transitionId, 0);
  EXPECT_EQ(Kit(WV_KIT_AWAY).transitionId, 0);
  EXPECT_EQ(Kit(WV_KIT_HOME).kitType, RMKIT_SPECIAL_HOME);
  EXPECT_EQ(Kit(WV_KIT_HOMEGOALIE).kitType, RMKIT_GOALIE);
  EXPECT_EQ(Kit(WV_KIT_AWAY).kitType, RMKIT_AWAY);
  EXPECT_EQ(Kit(WV_KIT_AWAY).crowdKitID, 219);
  EXPECT_EQ(Kit(WV_KIT_AWAYGOALIE).crowdKitID, 219);
  Teams(kCrowdTeam, kSpecialTeam);
  RM_setupMatchKits();
  EXPECT_EQ(Kit(WV_KIT_AWAY).kitType, RMKIT_SPECIAL_AWAY);
}

TEST_F(KitsTest, CrowdKitsAreTheListedTeamsOwn) {
  for (int32_t listed : {47, 64, 1474, 1, 5045, 66}) EXPECT_EQ(RM_getCrowdKitID(listed), listed);
  for (int32_t other : {0, 4, 1325, 5046, -47}) EXPECT_EQ(RM_getCrowdKitID(other), RMKIT_DEFAULT_CROWD_ID);
}

TEST_F(KitsTest, ColourTableFromTheRowsAndIdsOutsideItReadColourZeroWithOneLine) {
  RM_loadColourTable();
  EXPECT_EQ(RM_getColour(0), 0u);
  EXPECT_EQ(RM_getColour(1), 0xffffffffu);
  EXPECT_EQ(RM_getColour(2), 0xff123456u);
  EXPECT_EQ(RM_getColour(63), 0xff010203u);
  EXPECT_EQ(RM_getColour(3), 0u);  // no row
  EXPECT_TRUE(AlertLines().empty());
  EXPECT_EQ(RM_getColour(64), 0u);
  EXPECT_EQ(RM_getColour(-1), 0u);
  EXPECT_EQ(RM_getColour(1 << 30), 0u);
  ASSERT_EQ(AlertLines().size(), 1u);
  EXPECT_NE(AlertLines()[0].find("colour id 64"), std::string::npos);
}

TEST_F(KitsTest, IndicatorColoursAndControllerPorts) {
  EXPECT_EQ(RM_getIndicatorColour(0), 0xff000000u);
  EXPECT_EQ(RM_getIndicatorColour(3), 0xff2f3986u);
  EXPECT_EQ(RM_getIndicatorColour(10), 0xffa0a0a0u);
  EXPECT_EQ(RM_getIndicatorColour(11), 0xff000000u);
  EXPECT_EQ(RM_getIndicatorColour(-1), 0xff000000u);
  // No device records: each device is its own port.
  INPUTSYS_clearSideAssignments();
  static const int enable = 1;
  INPUTSYS_buildControllerTable(&enable);
  const int expected[] = {6, 3, 2, 4, 0, 8, 9, 7};
  for (int port = 0; port < 8; ++port) EXPECT_EQ(RM_getControllerColourIndex(port), expected[port]) << port;
  for (int outside : {8, 19, -1}) EXPECT_EQ(RM_getControllerColourIndex(outside), 1) << outside;
}

// The stadium model by stadium and lighting, and the conditions of the match.
TEST_F(KitsTest, StadiumModelByLightingWithItsFallbacks) {
  struct Case {
    int stadium, lighting;
    int model, lightingAfter;
  };
  const Case cases[] = {
      {1, 0, 4, 0}, {1, 1, 5, 1}, {1, 2, 6, 2}, {1, 3, 6, 3},  // 3 reads the night column
      {2, 0, 7, 2},                                            // only at night: the lighting follows
  };
  for (const Case& c : cases) {
    S()->SetInt("STADIUM", c.stadium);
    S()->SetInt("LIGHTING", c.lighting);
    EXPECT_EQ(RM_getStadiumModel(), c.model) << c.stadium << "/" << c.lighting;
    EXPECT_EQ(S()->GetInt("LIGHTING"), c.lightingAfter);
  }
  EXPECT_TRUE(AlertLines().empty());
  // A stadium with no model in any lighting, and one the map lacks.
  for (int stadium : {3, 3, 99}) {
    S()->SetInt("STADIUM", stadium);
    EXPECT_EQ(RM_getStadiumModel(), 1);
  }
  EXPECT_EQ(AlertLines().size(), 2u);  // once per stadium

  // A chosen model sets the stadium and lighting of its first column.
  S()->SetInt("STADIUM_MODEL", 7);
  S()->SetInt("STADIUM", 1);
  S()->SetInt("LIGHTING", 0);
  EXPECT_EQ(RM_getStadiumModel(), 7);
  EXPECT_EQ(S()->GetInt("STADIUM"), 2);
  EXPECT_EQ(S()->GetInt("LIGHTING"), 2);
  S()->SetInt("STADIUM_MODEL", 40);  // in no column: the answer all the same
  EXPECT_EQ(RM_getStadiumModel(), 40);
  // 0 behaves as missing.
  S()->SetInt("STADIUM_MODEL", 0);
  S()->SetInt("STADIUM", 1);
  S()->SetInt("LIGHTING", 1);
  EXPECT_EQ(RM_getStadiumModel(), 5);
}

TEST_F(KitsTest, ConditionsFromTheWeatherOptionAndTheModelsLighting) {
  struct Case {
    int stadium, lighting;  // model 4 (lighting code 0), 5 (1) or 7 (3)
    int weatherOption;      // -1: "WV_WEATHER" = 1 instead
    bool rain;
    int lightingCode, optionAfter;
  };
  const Case cases[] = {
      {1, 0, 0, false, 0, 0}, {1, 0, 1, true, 2, 1},  {1, 1, 1, true, 1, 1},
      {2, 2, 1, true, 5, 1},  {2, 2, 2, false, 3, 0},  // 2 is reset to dry
      {1, 0, -1, true, 2, 1},
  };
  for (const Case& c : cases) {
    S()->SetInt("STADIUM", c.stadium);
    S()->SetInt("LIGHTING", c.lighting);
    if (c.weatherOption >= 0)
      S()->SetInt("OPTIONS/WEATHER", c.weatherOption);
    else
      S()->SetInt("WV_WEATHER", 1);
    int model = 0, weather = -1, lighting = -1;
    EXPECT_EQ(RM_resolveStadiumConditions(&model, &weather, &lighting), c.rain);
    SCOPED_TRACE(testing::Message() << c.stadium << "/" << c.lighting << "/" << c.weatherOption);
    EXPECT_EQ(weather, c.rain ? 1 : 0);
    EXPECT_EQ(lighting, c.lightingCode);
    EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), c.optionAfter);
    EXPECT_EQ(RM_resolveStadiumConditions(nullptr, nullptr, nullptr), c.rain);  // outputs optional
  }
  RM_setWeatherOption(1);
  EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), 1);
  RM_setWeatherOption(2);
  EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), 1);
  RM_setWeatherOption(0);
  EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), 0);
}

// A chosen model no stadium has, in a luminosity smoke run: the run ends in
// order with exit code 1 (a failure, not success).
TEST_F(KitsTest, SmokeRunWithoutTheChosenStadiumEndsWithCodeOne) {
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "kits_smoke";
  std::filesystem::create_directories(scratch);
  S()->SetInt("STADIUM_MODEL", 40);
  S()->SetInt("SCRIPT_LUMINOSITY_SMOKE", 1);
  EXPECT_EXIT(
      {
        std::filesystem::current_path(scratch);  // the marker file lands here
        RM_getStadiumModel();
      },
      testing::ExitedWithCode(1), "");
  std::filesystem::remove_all(scratch);
}
