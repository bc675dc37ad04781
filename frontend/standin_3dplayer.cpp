/*
 * Passes the player screen's start, frame and end on to the render manager, logging each; the
 * frame function is reached only through the pointer GUI_find3DObject returns.
 */
#include "frontend/standin_3dplayer.h"

#include <cstring>

#include "render/feplayer/feplayer.h"
#include "shell/standin_log.h"

namespace {

void Update3DPlayer() {
  STANDIN_call("3D_player");
  RM_updateFEPlayer();
}

}  // namespace

void GuiInit3DPlayer() {
  STANDIN_call("GuiInit3DPlayer");
  RM_initFEPlayer();
}

void GuiShutdown3DPlayer() {
  STANDIN_call("GuiShutdown3DPlayer");
  RM_freeFEPlayer();
}

Gui3DObjectFn GUI_find3DObject(const char* name) {
  return name && std::strcmp(name, "3D_player") == 0 ? Update3DPlayer : nullptr;
}
