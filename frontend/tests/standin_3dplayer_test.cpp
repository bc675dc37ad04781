// The player screens' 3-D player calls run the render manager's view: the
// table's "3D_player" entry is its frame, any other name has none.
#include <gtest/gtest.h>

#include "frontend/standin_3dplayer.h"
#include "render/feplayer/feplayer.h"
#include "shell/standin_log.h"

namespace {

TEST(Standin3DPlayer, TheTableEntryAndTheScreenCallsRunTheView) {
  STANDIN_reset();
  for (const char* name : {"3d_player", "3D_player ", "", "ball"}) EXPECT_EQ(GUI_find3DObject(name), nullptr) << name;
  EXPECT_EQ(GUI_find3DObject(nullptr), nullptr);
  Gui3DObjectFn frame = GUI_find3DObject("3D_player");
  ASSERT_NE(frame, nullptr);
  GuiInit3DPlayer();  // no loader, no scene: the view starts without it
  frame();
  frame();
  EXPECT_FALSE(RM_isFEPlayerLoaded());
  GuiShutdown3DPlayer();
  EXPECT_EQ(STANDIN_log().Count("GuiInit3DPlayer"), 1);
  EXPECT_EQ(STANDIN_log().Count("3D_player"), 2);
  EXPECT_EQ(STANDIN_log().Count("GuiShutdown3DPlayer"), 1);
}

}  // namespace
