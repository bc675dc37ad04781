// The looks of the 25 figures: officials, players from the match set-up and
// the kits, body scale, sleeves, collars, socks and game faces.
#include "render/rm/appearance.h"

#include <gtest/gtest.h>

#include <string>

#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "render/rm/kits.h"
#include "render/rm/playerhair.h"
#include "render/rm/rmplayer.h"
#include "render/rm/tests/kits_fixture.h"
#include "render/rmrand.h"
#include "render/face/gameface.h"
#include "tools/rmart/art.h"

using namespace kitfix;

namespace {

// Gives every set-up slot of both teams a known player, so that expected values follow from the
// indices: slot 2 of team 1 has id 100 * 2 + 2 = 202 and asset 5202. Tests then change single
// slots or settings and build one figure's look from them.
class AppearanceTest : public KitsTest {
 protected:
  void SetUp() override {
    KitsTest::SetUp();
    Teams(kFullTeam, kNoKeeperTeam);
    MatchSetup* setup = MatchSetup::Instance();
    for (int t = 0; t < 2; ++t) {
      MatchSetupTeam& team = setup->teams[t];
      for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
        MatchSetupPlayer& p = team.players[i];
        // Reset first, so that the fields not set below hold their defaults whatever the slot held
        // before.
        p = MatchSetupPlayer();
        p.playerId = 100 * (t + 1) + i;
        p.assetId = 5000 + p.playerId;
        p.jerseyNumber = i + 1;
        p.surname.Assign(("Sur" + std::to_string(p.playerId)).c_str());
        p.fullName.Assign(("Full " + std::to_string(p.playerId)).c_str());
        p.position = p.currentPosition = i == 0 ? 0 : i;
        // 178 and 72 are the size for which the scale test below expects both scales to be exactly
        // 1.
        p.height = 178;
        p.weight = 72;
        p.legTypeId = 4;
        p.faceTypeId = 3;
        p.hairTypeId = 9;
        p.hairColorId = 2;
        p.facialHairStyleId = 5;
      }
      // Slot 2 is captain in both teams; the sleeve cases below rely on it.
      team.SetCaptainIndex(2);
    }
    // Comes last, once the teams and their players are in place.
    RM_setupMatchKits();
  }
  static RMPlayerRecord* Figure(int team, int index) {
    // Records run home 0..10, away 11..21, then officials from 22: team 1 index 2 is record 13,
    // and official 1 is record 23.
    RMPlayerRecord* r = &RM_vars.player[team == RM_TEAM_OFFICIALS ? 22 + index : team * 11 + index];
    r->team = team;
    r->indexInTeam = index;
    return r;
  }
  static MatchSetupPlayer& Slot(int team, int index) {
    return MatchSetup::Instance()->teams[team].players[index];
  }
};

// Gathers a record's six sleeve flags into one value, so that a single comparison also catches a
// flag that should have been cleared.
struct Sleeves {
  int shortCaptain, shortLeft, shortRight, longCaptain, longLeft, longRight;
  bool operator==(const Sleeves&) const = default;
};
Sleeves SleevesOf(const RMPlayerRecord& r) {
  return {r.bSleeveShortCaptain, r.bSleeveShortLeft, r.bSleeveShortRight,
          r.bSleeveLongCaptain,  r.bSleeveLongLeft,  r.bSleeveLongRight};
}
// In a failure message the flags print as digits, such as 000/101 for a captain in long sleeves.
std::ostream& operator<<(std::ostream& os, const Sleeves& s) {
  return os << s.shortCaptain << s.shortLeft << s.shortRight << "/" << s.longCaptain << s.longLeft
            << s.longRight;
}

}  // namespace

TEST_F(AppearanceTest, ScaleFromHeightAndWeightWithinTheLimits) {
  struct Case {
    int height, weight;
    float vertical, horizontal;
  };
  // In the first row, 12 cm above 178 at 0.0064 each give 1.0768, and 14 kg above the expected 76
  // at 0.001 each add 0.014, making 1.0908. In the last two rows the weight is 128 above and 62
  // below 72, and both differences are held to 0.06.
  const Case cases[] = {
      {190, 90, 1.0768f, 1.0908f},                                  // expected weight 76
      {150, 60, 0.98f, 0.98f},                                      // the lower limit; expected weight 60
      {178, 72, 1.0f, 1.0f},       {230, 80, 1.1f, 1.1f - 0.013f},  // the upper limit; expected weight 93
      {178, 200, 1.0f, 1.06f},                                      // the horizontal limit both ways
      {178, 10, 1.0f, 0.94f},
  };
  for (const Case& c : cases) {
    RMPlayerRecord r{};
    r.height = c.height;
    r.weight = c.weight;
    RM_setPlayerScale(&r);
    EXPECT_FLOAT_EQ(r.verticalScale, c.vertical) << c.height << "/" << c.weight;
    EXPECT_FLOAT_EQ(r.horizontalScale, c.horizontal) << c.height << "/" << c.weight;
    EXPECT_EQ(r.depthScale, 1.0f);
  }
}

TEST_F(AppearanceTest, ScaleSettingsChangeTheComputation) {
  RMPlayerRecord r{};
  r.height = 190;
  r.weight = 90;
  S()->SetFloat("PLAYERSCALE_VSCALE_PER_CM", 0.01f);
  S()->SetFloat("PLAYERSCALE_HSCALE_PER_KG", 0.002f);
  RM_setPlayerScale(&r);
  EXPECT_FLOAT_EQ(r.verticalScale, 1.1f);  // 0.12, limited to 0.1
  // The 14 kg above the expected 76 now count 0.002 each, and they are added to the limited 1.1,
  // not to the raw 1.12.
  EXPECT_FLOAT_EQ(r.horizontalScale, 1.1f + 0.028f);
  S()->SetFloat("PLAYER_VERTICAL_SCALE_OVERRIDE", 2.0f);
  RM_setPlayerScale(&r);
  EXPECT_EQ(r.verticalScale, 2.0f);
  EXPECT_FLOAT_EQ(r.horizontalScale, 1.128f);  // keeps its own value
  // The extremes stand in for the figure's own size, not into the record.
  S()->SetInt("PLAYER_SCALE_USE_EXTREMES", 1);
  // Index 3 is a place in the team whose extreme is the tall and heavy one.
  r.indexInTeam = 3;
  RM_setPlayerScale(&r);
  EXPECT_EQ(r.height, 190);
  // Both limits are reached: 0.1 for the height and 0.06 for the weight.
  EXPECT_FLOAT_EQ(r.horizontalScale, 1.1f + 0.06f);  // 240 cm and 150 kg
}

TEST_F(AppearanceTest, OfficialsShowShortSleevesHandsWristTapesAndNoBoot) {
  SIMRAND_seed(3);
  // The match simulation's generator is compared before and after, so a single draw from it while
  // an official is dressed fails the test.
  const SimRandState before = SIMRAND_getState();
  for (int index = 0; index < 3; ++index) {
    RMPlayerRecord* r = Figure(RM_TEAM_OFFICIALS, index);
    RM_setupPlayerAppearance(r);
    SCOPED_TRACE(index);
    EXPECT_EQ(SleevesOf(*r), (Sleeves{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(r->bHandsEnabled, 1);
    EXPECT_EQ(r->bGlovesEnabled, 0);
    EXPECT_EQ(r->nAccsWristtapeLColourAndEnable, 2);
    EXPECT_EQ(r->nAccsWristtapeRColourAndEnable, 2);
    EXPECT_EQ(r->iCleatID, -1);
    EXPECT_STREQ(r->shirtName, "Ref");
    EXPECT_STREQ(r->fullName, "Ref");
    EXPECT_EQ(std::u16string(r->shirtNumberText), u"00");
    EXPECT_EQ(r->nJerseyNumber, -1);
    EXPECT_EQ(r->kitIndex, WV_KIT_REF);
    EXPECT_EQ(r->iRenderingKit, 5);
    EXPECT_EQ(r->iCrowdKit, 8);
    EXPECT_EQ(r->height, 178);
    EXPECT_EQ(r->weight, 72);
    EXPECT_EQ(r->bRCollar, 1);
    EXPECT_EQ(r->bLoSocks_Slim, 1);
    EXPECT_EQ(r->bOnField, 1);
    EXPECT_EQ(r->nHeadTypeID, index == 0 ? RM_HEAD_REFEREE : RM_HEAD_LINESMAN);
    // Each linesman carries exactly one flag; the test leaves open in which hand.
    if (index > 0) EXPECT_EQ(r->bFlagLeft + r->bFlagRight, 1);
  }
  EXPECT_EQ(SIMRAND_getState(), before);
  S()->SetInt("REF_HEAD_OVERRIDE", -7);
  RMPlayerRecord* referee = Figure(RM_TEAM_OFFICIALS, 0);
  RM_setupPlayerAppearance(referee);
  // The override reaches the head and the hair texture alike, and is taken over as it stands even
  // when negative.
  EXPECT_EQ(referee->nHeadTypeID, -7);
  EXPECT_EQ(referee->nHairTextureID, -7);
}

// Sleeves: long for a goalkeeper without a game face or for a game face
// with long sleeves; the captain's band replaces the left sleeve.
TEST_F(AppearanceTest, CaptainSleevesFollowTheGameFaceAndSleeveLength) {
  struct Case {
    int index;  // 0 goalkeeper, 2 captain, 3 another
    const char* face;
    int sleeveLength;
    Sleeves sleeves;
  };
  // The sleeve length counts only with a game face: the captain with length 1 has long sleeves
  // with "face" but short ones with "". The goalkeeper is the other way round without a face, long
  // even at length 0.
  const Case cases[] = {
      {2, "face", 1, {0, 0, 0, 1, 0, 1}}, {2, "", 1, {1, 0, 1, 0, 0, 0}}, {2, "face", 0, {1, 0, 1, 0, 0, 0}},
      {3, "face", 1, {0, 0, 0, 0, 1, 1}}, {3, "", 1, {0, 1, 1, 0, 0, 0}}, {0, "", 0, {0, 0, 0, 0, 1, 1}},
      {0, "face", 0, {0, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A non-empty dna text is what makes a game face here. Rows share slots, so both fields are
    // set anew for each row.
    Slot(0, c.index).dna.Assign(c.face);
    Slot(0, c.index).sleeveLength = c.sleeveLength;
    RMPlayerRecord* r = Figure(0, c.index);
    RM_setupPlayerAppearance(r);
    EXPECT_EQ(SleevesOf(*r), c.sleeves) << c.index << " '" << c.face << "' " << c.sleeveLength;
    EXPECT_EQ(r->gameFace, c.face[0] ? 1 : 0);
    EXPECT_EQ(r->headMorphInfo.nNumHeadMorphWeights, c.face[0] ? 65 : 0);
    // Without a game face the head is looked up by the player's asset id.
    EXPECT_EQ(r->nHeadTypeID, c.face[0] ? RM_HEAD_GAME_FACE : Slot(0, c.index).assetId);
  }
}

TEST_F(AppearanceTest, PlayerLookFromTheSetUpAndTheKits) {
  MatchSetupPlayer& keeper = Slot(1, 0);
  // Accessory 7 is the left wrist tape, so its colour 12 must turn up in that word below.
  keeper.accessoryId[0] = 7;
  keeper.accessoryColor[0] = 12;
  keeper.accessoryId[1] = 99;  // no such accessory
  keeper.accessoryColor[1] = 3;
  keeper.shoeColor = 6;
  keeper.jerseyNumber = 123;
  // Expected to come through as forceGeneric, while the head ids still name the player's own
  // asset.
  keeper.starHeadDisabled = 1;
  keeper.surname.Assign(std::string(100, 'x').c_str());  // longer than the record holds
  RMPlayerRecord* r = Figure(1, 0);
  RM_setupPlayerAppearance(r);
  EXPECT_EQ(r->goalkeeper, 1);
  EXPECT_EQ(r->kitIndex, WV_KIT_AWAYGOALIE);
  EXPECT_EQ(r->iRenderingKit, RMKIT_GOALIE);
  EXPECT_EQ(r->collarType, Kit(WV_KIT_AWAYGOALIE).collarGeometry);
  // Sock type 4 is the fourth flag of the sock table tested further down, bLoSocks.
  EXPECT_EQ(r->sockType, 4);
  EXPECT_EQ(r->bLoSocks, 1);
  EXPECT_EQ(r->nAccsWristtapeLColourAndEnable, 12);
  EXPECT_EQ(r->iCleatID, 6);
  EXPECT_EQ(r->iCrowdKit, 8);
  EXPECT_EQ(r->bGlovesEnabled, 1);
  EXPECT_EQ(r->bHandsEnabled, 0);
  EXPECT_EQ(r->nJerseyNumber, 123);
  EXPECT_EQ(std::u16string(r->shirtNumberText), u"123");
  // The name is cut to 63 characters, which leaves the last place for the terminator.
  EXPECT_EQ(std::string(r->shirtName), std::string(63, 'x'));
  EXPECT_STREQ(r->fullName, "Full 200");
  EXPECT_EQ(r->playerKey, 200);
  EXPECT_EQ(r->forceGeneric, 1);
  const int32_t head[6] = {r->nHeadTypeID,    r->nHairTypeHiDetID, r->nHairTypeID,
                           r->nHairTextureID, r->nHairColourID,    r->nFacialHairStyleID};
  const int32_t asset = keeper.assetId;
  // The player's own look uses asset 5200 for head, hair and hair texture, with 0 in the other
  // three places.
  EXPECT_EQ(std::vector<int32_t>(head, head + 6), (std::vector<int32_t>{asset, 0, asset, asset, 0, 0}));
  // The generic look comes from face 3, hair 9, colour 2 and facial hair 5. The face, hair type
  // and hair texture are stored negated, while the high-detail hair keeps its sign.
  EXPECT_EQ(std::vector<int32_t>(r->genericHead, r->genericHead + 6),
            (std::vector<int32_t>{-3, 9, -9, -9, 2, 5}));

  // The settings that force the look.
  S()->SetInt("FORCE_SHOWACCS", 1);
  S()->SetInt("FORCE_SOCKTYPE", 2);
  S()->SetInt("FORCE_COLLARTYPE", 5);
  RM_setupPlayerAppearance(r);
  // Each forced accessory counts 1, so a sum of 3 also shows that the wrist tape's earlier 12 was
  // replaced.
  EXPECT_EQ(
      r->nAccsNecklaceColourAndEnable + r->nAccsBraceletRColourAndEnable + r->nAccsWristtapeLColourAndEnable,
      3);
  EXPECT_EQ(r->bSSocks_Slim, 1);
  EXPECT_EQ(r->bPCollar, 1);
}

TEST_F(AppearanceTest, GenericAndRandomFacesDrawFromTheRenderGeneratorOnly) {
  S()->SetInt("FORCE_ALL_PLAYERS_GENERIC", 1);
  S()->SetInt("FORCE_ALL_PLAYERS_GAME_FACE_RANDOM", 1);
  S()->SetFloat("FORCE_ALL_PLAYERS_GAME_FACE_RANDOM_MULTIPLIER", 0.5f);
  // The set must exist before the figure is built, so that the face's dirty mark can be watched.
  // Entry 4 belongs to home figure 4 and is cleared first.
  GAMEFACE_createSet();
  GAMEFACE_getSet()[4].dirty = 0;
  SIMRAND_seed(9);
  const SimRandState before = SIMRAND_getState();
  // A fixed seed makes the random face repeatable for the second half of the test.
  RMRAND_seed(1234);
  RMPlayerRecord* r = Figure(0, 4);
  RM_setupPlayerAppearance(r);
  EXPECT_EQ(SIMRAND_getState(), before);
  EXPECT_EQ(r->collarType, 1);
  EXPECT_GE(r->sockType, 1);
  EXPECT_LE(r->sockType, 6);
  EXPECT_EQ(r->gameFace, 1);
  EXPECT_EQ(r->nHeadTypeID, RM_HEAD_GAME_FACE);
  const RMHeadMorphInfo& face = r->headMorphInfo;
  for (float w : face.aHeadMorphWeights) {
    EXPECT_GE(w, 0.0f);
    // The upper end is 0.99 times the multiplier 0.5, with a small margin for rounding.
    EXPECT_LE(w, 0.495f + 1e-6f);
  }
  for (int kind = 0; kind < 9; ++kind) {
    const int count = kitfix::FacePieceCount(kind, face.skinToneMod);
    // A kind without pieces has to choose 0, which the substitute count of 1 expresses.
    EXPECT_LT(face.pieceChoices[kind], count > 0 ? count : 1) << kind;
  }
  // The remainders 0, 1 and 2 give skin tones 1, 2 and 1.
  EXPECT_EQ(face.skinToneMod, ((r->skinValue % 3) & 1) + 1);
  // Skin tone and hair texture count from 1, the table from 0. The hair drawn must be one that is
  // enabled for the tone drawn.
  EXPECT_EQ(face.bEnableHairGeo[face.skinToneMod - 1][r->nHairTextureID - 1], 1);
  EXPECT_EQ(GAMEFACE_getSet()[4].dirty, 1);  // a new player: his face is rebuilt

  // The same seed gives the same face; the look repeats, and the same
  // player's face is not built again.
  RMPlayerRecord first = *r;
  GAMEFACE_getSet()[4].dirty = 0;
  RMRAND_seed(1234);
  RM_setupPlayerAppearance(r);
  // The whole structure is compared byte for byte, so a difference in a weight, a piece or a hair
  // flag is caught.
  EXPECT_EQ(std::memcmp(&first.headMorphInfo, &r->headMorphInfo, sizeof first.headMorphInfo), 0);
  EXPECT_EQ(first.sockType, r->sockType);
  EXPECT_EQ(GAMEFACE_getSet()[4].dirty, 0);
  GAMEFACE_destroySet();
}

TEST_F(AppearanceTest, RefreshRebuildsOnlyFlaggedPlayerRecords) {
  // Record 13 is away index 2, hence player 202; record 5 is home index 5; record 22 is the
  // referee.
  RMPlayerRecord& flagged = RM_vars.player[13];
  RMPlayerRecord& kept = RM_vars.player[5];
  RMPlayerRecord& referee = RM_vars.player[22];
  flagged.appearanceChanged = 1;
  referee.appearanceChanged = 1;
  RM_refreshPlayerAppearances();
  EXPECT_EQ(flagged.team, 1);
  EXPECT_EQ(flagged.indexInTeam, 2);
  EXPECT_EQ(flagged.playerKey, 202);
  EXPECT_EQ(flagged.appearanceChanged, 0);
  // The unflagged record still carries its team and index; only its look is left alone, as the key
  // of 0 shows.
  EXPECT_EQ(kept.team, 0);
  EXPECT_EQ(kept.indexInTeam, 5);
  EXPECT_EQ(kept.playerKey, 0);  // not rebuilt
  // Officials are passed over: the flag stays set and the name stays empty.
  EXPECT_EQ(referee.appearanceChanged, 1);
  EXPECT_EQ(referee.shirtName[0], 0);

  // The search gives the record number, not the index in the team. Key 202 belongs to team 1, so
  // the same key under team 0 finds nothing.
  EXPECT_EQ(RM_findPlayerRecordByModel(1, 202), 13);
  EXPECT_EQ(RM_findPlayerRecordByModel(0, 202), -1);
  EXPECT_EQ(RM_findPlayerRecordByModel(2, 0), -1);
}

TEST(PlayerPieces, CollarSockAccessoryAndSleeveTables) {
  RMPlayerRecord r{};
  const int32_t* collars[] = {&r.bRCollar, &r.bSCollar, &r.bVCollar, &r.bSRCollar, &r.bPCollar};
  // Types 0 and 6 lie just outside the valid 1..5 and must clear every flag, including those set
  // by the type before.
  for (int type = 0; type <= 6; ++type) {
    RM_setCollarType(&r, type);
    EXPECT_EQ(r.collarType, type);
    const int set =
        r.bVCollar + r.bPCollar + r.bSCollar + r.bSCollar2 + r.bRCollar + r.bSRCollar + r.bSRCollar2;
    // Types 2 and 4 set a second flag besides their main one: bSCollar2 and bSRCollar2.
    EXPECT_EQ(set, type == 2 || type == 4 ? 2 : (type >= 1 && type <= 5 ? 1 : 0)) << type;
    if (type >= 1 && type <= 5) EXPECT_EQ(*collars[type - 1], 1) << type;
  }
  // The loop ended with type 6, so the second flags must be clear again as well.
  EXPECT_EQ(r.bSCollar2 + r.bSRCollar2, 0);
  RM_setCollarType(&r, 4);
  EXPECT_EQ(r.bSRCollar2, 1);

  const int32_t* socks[] = {&r.bLoSocks_Slim, &r.bSSocks_Slim, &r.bHSocks_Slim,
                            &r.bLoSocks,      &r.bSSocks,      &r.bHiSocks};
  for (int type = 0; type <= 7; ++type) {
    RM_setSockType(&r, type);
    int set = 0;
    // Each flag is weighted by its place in the list, so for type 5 the fifth flag alone gives 5,
    // and for types 0 and 7 nothing may be set.
    for (int k = 0; k < 6; ++k) set += *socks[k] * (k + 1);
    EXPECT_EQ(set, type >= 1 && type <= 6 ? type : 0) << type;
  }

  const int32_t* words[] = {&r.nAccsHeadbandColourAndEnable,    &r.nAccsNecklaceColourAndEnable,
                            &r.nAccsGogglesColourAndEnable,     &r.nAccsAnklesockColourAndEnable,
                            &r.nAccsKneesockLColourAndEnable,   &r.nAccsKneesockRColourAndEnable,
                            &r.nAccsWristtapeLColourAndEnable,  &r.nAccsWristtapeRColourAndEnable,
                            &r.nAccsFingertapeLColourAndEnable, &r.nAccsFingertapeRColourAndEnable,
                            &r.nAccsEarringLColourAndEnable,    &r.nAccsEarringRColourAndEnable,
                            &r.nAccsBraceletLColourAndEnable,   &r.nAccsBraceletRColourAndEnable};
  // Each id gets its own colour, 21 to 34, so two ids writing to the same word would show.
  for (int id = 1; id <= 14; ++id) RM_setAccessory(&r, id, 20 + id);
  for (int id = 1; id <= 14; ++id) EXPECT_EQ(*words[id - 1], 20 + id) << id;
  // Ids 0 and 15 are the first on either side of 1..14; their colour 99 must not reach a word.
  RM_setAccessory(&r, 0, 99);
  RM_setAccessory(&r, 15, 99);
  for (const int32_t* w : words) EXPECT_NE(*w, 99);

  RM_setPlayerKitType(&r, 3);
  EXPECT_EQ(SleevesOf(r), (Sleeves{0, 0, 0, 1, 0, 1}));
  // Type 7 sets no sleeve at all, and it must also clear the two flags that type 3 set just
  // before.
  RM_setPlayerKitType(&r, 7);
  EXPECT_EQ(SleevesOf(r), (Sleeves{0, 0, 0, 0, 0, 0}));
}

TEST_F(AppearanceTest, NumberFontFlagsFromTheKitsPlacements) {
  struct Case {
    int shorts, name;
    int32_t flags[4];  // shorts 1 and 2, name 1 and 2 (from 9s)
  };
  // A placement of 1 or 2 sets the matching flag of its pair and clears the other, while 0 clears
  // both. The last row holds values outside 0..2, which leave all four flags untouched.
  const Case cases[] = {
      {0, 0, {0, 0, 0, 0}},
      {1, 2, {1, 0, 0, 1}},
      {2, 1, {0, 1, 1, 0}},
      {3, 7, {9, 9, 9, 9}},
  };
  RMPlayerRecord r{};
  r.kitIndex = WV_KIT_HOME;
  for (const Case& c : cases) {
    Kit(WV_KIT_HOME).shortNumberPlacement = c.shorts;
    Kit(WV_KIT_HOME).namePlacement = c.name;
    Kit(WV_KIT_HOME).numberPlacementBack = 1;
    Kit(WV_KIT_HOME).numberPlacementFront = 2;
    // Filling with 9 tells a flag that was written as 0 from one that was not written.
    for (int32_t& f : r.fontPlacement) f = 9;
    RM_applyKitNumberFont(&r);
    EXPECT_EQ(r.fontPlacement[0], 1);
    EXPECT_EQ(r.fontPlacement[1], 2);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.fontPlacement[2 + k], c.flags[k]) << c.shorts << "/" << c.name;
  }
  S()->SetInt("FONTS_DEBUG_PLACEMENT", 1);
  RM_applyKitNumberFont(&r);
  // The debug setting overrides the kit: its last placements, 3 and 7, would have left the flags
  // alone.
  for (int32_t f : r.fontPlacement) EXPECT_EQ(f, 1);
}

// Once the match has its teams, a figure shows the AI's player at its place
// in the line-up, whichever set-up slot holds him (a substitute here).
TEST_F(AppearanceTest, FigureFollowsTheMatchPlayerAtItsPlaceNotTheSlotOfTheSameIndex) {
  MatchPlayer substitute{};
  // Only the id is filled in, so the name and number expected below can come only from set-up slot
  // 13, which has the same id 113.
  substitute.playerId = Slot(0, 13).playerId;
  Slot(0, 13).jerseyNumber = 14;
  MatchPlayer* const saved = AI_teams[0].players[6];
  AI_teams[0].players[6] = &substitute;
  RMPlayerRecord* r = Figure(0, 6);
  RM_setupPlayerAppearance(r);
  // The team table is global and the substitute is local, so the saved pointer goes back before
  // the function ends.
  AI_teams[0].players[6] = saved;
  EXPECT_EQ(r->playerKey, 113);
  EXPECT_STREQ(r->shirtName, "Sur113");
  EXPECT_EQ(r->nJerseyNumber, 14);
  // The figure is found at its place in the line-up, 6, not at slot 13.
  EXPECT_EQ(RM_findPlayerRecordByModel(0, 113), 6);
}

// The database's looks past the heads the art ships fold onto them; a
// player's generic head set carries the folded ids.
TEST_F(AppearanceTest, DatabaseLooksFoldOntoTheShippedGenericHeads) {
  const struct {
    int id, face, hair, colour;
  } cases[] = {
      {0, 25, 0, 0},   {1, 1, 1, 1},    {10, 10, 10, 10}, {11, 11, 1, 11}, {12, 12, 2, 12}, {13, 13, 3, 0},
      {25, 25, 5, 12}, {26, 1, 6, 0},   {40, 15, 10, 1},  {60, 10, 10, 8}, {-3, 22, 7, 10},
  };
  // Faces wrap within 1..25, hair styles above 10 within 1..10, and colours within 0..12. So 60
  // gives face 60 - 50 = 10, hair 10 and colour 60 - 52 = 8, and -3 wraps upwards to 22, 7 and 10.
  for (const auto& c : cases) {
    EXPECT_EQ(RM_genericFace(c.id), c.face) << c.id;
    EXPECT_EQ(RM_genericHairStyle(c.id), c.hair) << c.id;
    EXPECT_EQ(RM_genericHairColour(c.id), c.colour) << c.id;
  }
  MatchSetupPlayer& p = Slot(0, 4);
  p.faceTypeId = 33;
  p.hairTypeId = 47;
  p.hairColorId = 13;
  p.facialHairStyleId = 8;
  RMPlayerRecord* r = Figure(0, 4);
  RM_setupPlayerAppearance(r);
  // Face 33 folds to 8, hair 47 to 7 and colour 13 to 0; the facial hair 8 is carried over as it
  // is.
  EXPECT_EQ(std::vector<int32_t>(r->genericHead, r->genericHead + 6),
            (std::vector<int32_t>{-8, 7, -7, -7, 0, 8}));
}

// An official's generic head is his own: a referee's head override that
// names no head file gives the referee's head back at the asset query.
TEST_F(AppearanceTest, AnOfficialsMissingHeadFallsBackToHisOwn) {
  S()->SetInt("REF_HEAD_OVERRIDE", 4242);
  RMPlayerRecord* referee = Figure(RM_TEAM_OFFICIALS, 0);
  RMPlayerRecord* linesman = Figure(RM_TEAM_OFFICIALS, 2);
  RM_setupPlayerAppearance(referee);
  RM_setupPlayerAppearance(linesman);
  // Building the look takes the override without asking whether a file exists; only the query
  // further down does that.
  EXPECT_EQ(referee->nHeadTypeID, 4242);
  EXPECT_EQ(referee->nHairTextureID, 4242);
  RMPLAYER_queryHeadAssets(nullptr);  // no scene: no file exists
  EXPECT_EQ(referee->nHeadTypeID, RM_HEAD_REFEREE);
  EXPECT_EQ(referee->nHairTextureID, RM_HEAD_REFEREE);
  EXPECT_EQ(referee->nHairTypeHiDetID, 0);
  EXPECT_EQ(linesman->nHeadTypeID, RM_HEAD_LINESMAN);
  // The linesman's own head goes with hair 1, the referee's with hair 0, the same pairs that the
  // head file test below looks for.
  EXPECT_EQ(linesman->nHairTypeHiDetID, 1);
  EXPECT_EQ(linesman->nHairColourID, 1);
}

// Every look the database can hold (faces 0..40, hair styles 0..60, hair
// colours 0..12), the officials' heads and the game face name head and hair
// files the art ships, at each level.
TEST(GenericHeads, EveryLookNamesAShippedHead) {
  // The art tool and the renderer each have their own constants. They must agree, or the renderer
  // would ask for files the tool does not make.
  EXPECT_EQ(rmart::RMART_GENERIC_FACES, RM_GENERIC_FACES);
  EXPECT_EQ(rmart::RMART_HAIR_STYLES, RM_GENERIC_HAIR_STYLES);
  EXPECT_EQ(rmart::RMART_HAIR_COLOURS, RM_HAIR_COLOURS);
  EXPECT_EQ(rmart::RMART_HEAD_REFEREE, RM_HEAD_REFEREE);
  EXPECT_EQ(rmart::RMART_HEAD_GAME_FACE, RM_HEAD_GAME_FACE);
  // The source lists thirteen hair colours, one for each colour 0..12 whose page is searched for
  // below.
  const std::string source =
      "skins 0xFFF0C8A0 0xFFDDAA86 0xFFBE8A62 0xFF8F5E3C 0xFF5A3A26\n"
      "referee-skin 0xFFD8A882\ngame-face-skin 0xFFD2A07C\neyes 0xFF20201C\nlips 0xFF98524A\n"
      "hair-colours 0xFF141210 0xFF2E1C12 0xFF4E3220 0xFF7A5634 0xFFA88452 0xFFD8BC7C 0xFFECE0B8 0xFF8C2C14 "
      "0xFF6A2A1A 0xFFB85C24 0xFF8A8A86 0xFFDCDCD8 0xFF2A4C8C\n";
  rmart::Outputs out;
  std::string error;
  // The tool writes into memory, and a failed run stops the test here, since the checks below
  // would have no output to look at.
  ASSERT_TRUE(rmart::Run(*rmart::FindCommand("heads"), source, "heads.txt", &out, &error)) << error;
  auto ships = [&](int level, int head, int hair) {
    return out.texts.count(rmart::HeadFileName(level, head, hair) + ".txt") == 1;
  };
  // Level 0 is checked with the hair style asked for; levels 1 and 2 are checked with hair 0,
  // whatever the style.
  auto shipsAll = [&](int head, int hair) { return ships(0, head, hair) && ships(1, head, 0) && ships(2, head, 0); };
  // Generic faces are passed negated, as negative head ids. The two loops cover 41 * 61 = 2501
  // looks, which fold onto far fewer files.
  for (int face = 0; face <= 40; ++face)
    for (int hair = 0; hair <= 60; ++hair)
      EXPECT_TRUE(shipsAll(-RM_genericFace(face), RM_genericHairStyle(hair))) << face << " " << hair;
  // One page a colour in the hair colours' file, named by its code.
  ASSERT_EQ(out.shapes.count("hair.fsh"), 1u);
  const std::vector<uint8_t>& file = out.shapes.at("hair.fsh");
  const std::string bytes(file.begin(), file.end());
  for (int colour = 0; colour <= 12; ++colour) {
    const uint32_t code = RMPLAYER_hairPageCode(RM_genericHairColour(colour));
    // The code holds its first character in the top byte, so shifts of 24, 16, 8 and 0 spell it in
    // reading order; the closing 0 ends the text.
    const char name[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                          static_cast<char>(code), 0};
    EXPECT_NE(bytes.find(name), std::string::npos) << colour;
  }
  EXPECT_TRUE(shipsAll(RM_HEAD_REFEREE, 0));
  EXPECT_TRUE(shipsAll(RM_HEAD_LINESMAN, 1));
  EXPECT_TRUE(shipsAll(RM_HEAD_GAME_FACE, 0));
  // Nothing outside the folded ranges is made.
  EXPECT_FALSE(ships(0, -26, 0));
  // Styles count from 0, so the number of styles is itself the first style past the end.
  EXPECT_FALSE(ships(0, -1, RM_GENERIC_HAIR_STYLES));
}
