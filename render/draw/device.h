// The game's screen device for the stand-in render manager, until the
// render manager is built: what it does around the scene renderer, which
// opens the screen target itself (SGR_init). The match rendering library
// stays free of drawing (the match alone, matchrun, links no graphics
// device); the game installs this device with RENDER_installDevice before
// start-up.
//
// After the renderer started, on a display, it links the render-method
// module ("data\vornrm.big", member "vornrm.o") with the dynamic loader,
// keeping it until the renderer's shutdown, as the renderer's module load
// will. A frame of the match draws the match's plan view
// (render/draw/planview.h) into the renderer's frame, in 2-D. Without a
// display (a headless video driver) nothing opens: the renderer draws on
// the null device and the match draws no plan.
#pragma once

#include <cstdint>

#include "render/standin_device.h"

class DynamicLoader;

// Installs the device into the stand-in render manager.
void RENDER_installDevice();

struct RenderDevice {
  DynamicLoader* module = nullptr;
  uint8_t* moduleImage = nullptr;  // the member, copied to an aligned block
  uint32_t moduleBytes = 0;
  bool open = false;
  int planViews = 0;  // match frames with the plan view drawn
};
// The device's state (tests).
const RenderDevice& RENDER_deviceState();
