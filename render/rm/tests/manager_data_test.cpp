// The shipped match scene (data/BEscene.cs of the built data set) entered
// through the render manager: every name resolves, every object is made and
// frames walk its slots. Skips without a built data set (KIVO_BINARY_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "render/rm/manager.h"
#include "render/rm/rmplayer.h"
#include "render/rm/tests/manager_fixture.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"
#include "shell/feloop.h"

namespace {

TEST_F(RenderManagerTest, TheShippedMatchSceneLoadsWholeThroughTheSymbolTable) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  const std::filesystem::path shipped = std::filesystem::path(root ? root : "") / "data" / "BEscene.cs";
  if (!root || !std::filesystem::exists(shipped)) GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/BEscene.cs)";
  std::filesystem::copy_file(shipped, "data/BEscene.cs");
  // The body bands as a render configuration gives them.
  const struct {
    const char* key;
    float value;
  } bands[] = {{"RMCONFIG_DATA/PLAYER_LOD_HIGH_NEAR", -1.0f}, {"RMCONFIG_DATA/PLAYER_LOD_HIGH_FAR", 1.2f},
               {"RMCONFIG_DATA/PLAYER_LOD_MED_NEAR", 1.2f},   {"RMCONFIG_DATA/PLAYER_LOD_MED_FAR", 0.5f},
               {"RMCONFIG_DATA/PLAYER_LOD_LOW_NEAR", 0.5f},   {"RMCONFIG_DATA/PLAYER_LOD_LOW_FAR", 0.25f},
               {"RMCONFIG_DATA/PLAYER_LOD_SLOW_NEAR", 0.25f}, {"RMCONFIG_DATA/PLAYER_LOD_SLOW_FAR", -1.0f}};
  for (const auto& b : bands) SettingsStore::Instance()->SetFloat(b.key, b.value);
  FE_setRunning(false);  // a match, not the front end's figure
  Enter();
  ASSERT_NE(RM_state.scene, nullptr);
  // The sky, the stands, the crowd, the pitch, 25 figures, the ball and the
  // nets.
  for (int i = 0; i < 31; ++i) EXPECT_NE(SGSM_getSceneObject(RM_state.scene, i), nullptr) << i;
  EXPECT_EQ(SGSM_getSceneObject(RM_state.scene, 31), nullptr);
  EXPECT_GT(SGSM_getRenderSlotCount(), 0);
  for (int i = 0; i < SGR_getLogLineCount(); ++i)
    EXPECT_EQ(std::string(SGR_getLogLine(i)).find("RM: no scene"), std::string::npos) << SGR_getLogLine(i);
  // Each figure object was handed to the player figures as the first pass
  // made it, and its init found its four bodies at the four levels the
  // render configuration's bands give (in the order their files arrived).
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    EXPECT_NE(RMPLAYER_getModel(i), nullptr) << i;
    SGRObject* o = RMPLAYER_getModel(i);
    if (!o) continue;
    for (int k = 0; k < RMPLAYER_BODY_LEVELS; ++k) {
      const int level = RMPLAYER_state().bodyLevels[i][k];
      ASSERT_GE(level, 0) << i;
      ASSERT_LT(level, o->levelGroups[0].count) << i;
      EXPECT_EQ(o->levelGroups[0].levels[level][0], bands[2 * k].value) << i << " level " << k;
      EXPECT_EQ(o->levelGroups[0].levels[level][1], bands[2 * k + 1].value) << i << " level " << k;
    }
  }
  RM_renderBE(true);
  RM_renderBE(false);
}

}  // namespace
