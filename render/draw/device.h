// The game's screen device for the stand-in render manager, until the
// render manager is built: what it does around the scene renderer, which
// opens the screen target itself (SGR_init). The match rendering library
// stays free of drawing (the match alone, matchrun, links no graphics
// device); the game installs this device with RENDER_installDevice before
// start-up.
//
// After the renderer started, on a display, it has the renderer load the
// render-method module (SGR_loadRenderMethodModule: "data\vornrm.big",
// member "vornrm.o", kept until SGR_shutdown). A frame of the match draws
// the match's plan view (render/draw/planview.h) into the renderer's frame,
// in 2-D. Without a display (a headless video driver) nothing opens: the
// renderer draws on the null device, loads no module and the match draws no
// plan.
#pragma once

#include <cstdint>

#include "render/standin_device.h"

// Installs the device into the stand-in render manager.
void RENDER_installDevice();

struct RenderDevice {
  bool open = false;
  int planViews = 0;  // match frames with the plan view drawn
};
// The device's state (tests).
const RenderDevice& RENDER_deviceState();
