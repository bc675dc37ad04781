// The front end's figure in its kit: the kit lookup with the generic
// goalkeeper's id turned by the team's asset id, and the look set up for
// the view with its saved copies.
#include <gtest/gtest.h>

#include <cstring>

#include "render/feplayer/feplayer.h"
#include "render/rm/tests/kits_fixture.h"

namespace {

class FEPlayerKit : public KitsTest {};

TEST_F(FEPlayerKit, KitIdsOfTheGenericRangeFollowTheAssetId) {
  const struct {
    uint8_t goalkeeper;
    int team;
    int32_t kitId;  // -1: the team's own id
  } cases[] = {
      {0, kitfix::kFullTeam, -1},
      // No goalkeeper row: the generic goalkeeper's kit, its id 5000 + the
      // asset id mod 16.
      {1, kitfix::kNoKeeperTeam, 5000 + kitfix::AssetOf(kitfix::kNoKeeperTeam) % 16},
  };
  for (const auto& c : cases) {
    KitRecord kit{};
    kit.nDryWet = 1;
    RM_setFEPlayerKit(c.goalkeeper, kitfix::AssetOf(c.team), &kit);
    EXPECT_EQ(kit.kitID, c.kitId < 0 ? kitfix::AssetOf(c.team) : c.kitId) << c.team;
    EXPECT_EQ(kit.nDryWet, 0);
  }
}

TEST_F(FEPlayerKit, LookForTheViewAndItsSavedCopies) {
  RM_vars.player[0].headMorphInfo.aHeadMorphWeights[3] = 0.5f;
  RM_vars.player[0].nAccsGogglesColourAndEnable = 4;
  RM_setupFEPlayerKit();
  const RMPlayerRecord& r = RM_vars.player[0];
  EXPECT_EQ(r.gameFace, 1);
  EXPECT_EQ(r.headMorphInfo.aHeadMorphWeights[3], 0.0f);
  EXPECT_EQ(r.headMorphInfo.nNumHeadMorphWeights, 65);
  EXPECT_EQ(r.nAccsGogglesColourAndEnable, 0);
  EXPECT_EQ(r.collarType, 1);
  EXPECT_EQ(r.sockType, 1);
  EXPECT_EQ(r.nJerseyNumber, 1);
  EXPECT_EQ(r.shirtNumberText[0], u'1');
  EXPECT_EQ(r.shirtNumberText[1], 0);
  EXPECT_EQ(r.bOnField, 1);
  EXPECT_EQ(r.transform.m[3][3], 1.0f);
  EXPECT_EQ(std::memcmp(RM_getFEPlayerCopy(), &r, sizeof r), 0);
  EXPECT_EQ(std::memcmp(RM_getFEKitCopy(), RM_vars.kit, sizeof(KitRecord) * RM_FE_KITS), 0);
  // An edit of the copies waits for a refresh request.
  RM_getFEPlayerCopy()->skinValue = 2;
  EXPECT_NE(RM_vars.player[0].skinValue, 2);
  RM_requestFEPlayerRefresh();
  EXPECT_EQ(RM_fePlayerState().refreshPending, 1);
}

}  // namespace
