// The shipped match scene (data/BEscene.cs of the built data set) entered
// through the render manager: every name resolves, every object is made and
// frames walk its slots. Skips without a built data set (KIVO_BINARY_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "render/rm/manager.h"
#include "render/rm/tests/manager_fixture.h"
#include "render/sgr/objects.h"
#include "render/sgr/scene.h"

namespace {

TEST_F(RenderManagerTest, TheShippedMatchSceneLoadsWholeThroughTheSymbolTable) {
  const char* root = std::getenv("KIVO_BINARY_DIR");
  const std::filesystem::path shipped = std::filesystem::path(root ? root : "") / "data" / "BEscene.cs";
  if (!root || !std::filesystem::exists(shipped)) GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/BEscene.cs)";
  std::filesystem::copy_file(shipped, "data/BEscene.cs");
  Enter();
  ASSERT_NE(RM_state.scene, nullptr);
  // The sky, the stands, the pitch, 25 figures, the ball and the nets.
  for (int i = 0; i < 30; ++i) EXPECT_NE(SGSM_getSceneObject(RM_state.scene, i), nullptr) << i;
  EXPECT_EQ(SGSM_getSceneObject(RM_state.scene, 30), nullptr);
  EXPECT_GT(SGSM_getRenderSlotCount(), 0);
  for (int i = 0; i < SGR_getLogLineCount(); ++i)
    EXPECT_EQ(std::string(SGR_getLogLine(i)).find("RM: no scene"), std::string::npos) << SGR_getLogLine(i);
  RM_renderBE(true);
  RM_renderBE(false);
}

}  // namespace
