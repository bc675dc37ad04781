// Stand-ins for the player screens' 3-D player calls: the screens'
// initialisation, the 3-D object table's entry "3D_player" and the screens'
// shutdown run the render manager's front-end view (render/feplayer/). The
// front end's screens replace them; each counts its calls in the stand-in
// log (shell/standin_log.h).
#pragma once

// The screen's initialisation: the view starts (RM_initFEPlayer).
void GuiInit3DPlayer();
// The screen's shutdown: the view ends (RM_freeFEPlayer).
void GuiShutdown3DPlayer();
// The 3-D object table: the frame function of the entry called name, or
// null; "3D_player" runs the view's frame (RM_updateFEPlayer).
using Gui3DObjectFn = void (*)();
Gui3DObjectFn GUI_find3DObject(const char* name);
