// The stand-in renderer's device, until the scene renderer is built.
//
// The render manager's start-up (RM_initRenderer) makes the graphics
// library's context, opens the screen target windowed in the game's window
// (display mode 3: the host's window) and links the render-method module
// ("data\vornrm.big", member "vornrm.o") with the dynamic loader, keeping it
// until RM_shutdown, as the scene renderer's module load will. Each frame
// (SGR_beginFrame, SGR_endFrame) clears the back buffer and presents it.
// Without a display (no window, a headless video driver) or when the device
// cannot be made, nothing is opened and frames draw nothing, as before.
//
// Test hook: the environment variable KIVO_FRAME_PNG="N:PATH" saves the
// back buffer of the Nth presented frame (from 1) as a PNG before it is
// presented.
#pragma once

#include <cstdint>

class DynamicLoader;
namespace VORN {
class Context;
class RenderTarget;
}  // namespace VORN

// True when the target opened; the module is linked when it could be read.
bool RENDER_openDevice();
void RENDER_beginDeviceFrame(bool clear);
void RENDER_endDeviceFrame();
// Unloads the module, closes the target and the context.
void RENDER_closeDevice();

struct RenderDeviceStandin {
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  DynamicLoader* module = nullptr;
  uint8_t* moduleImage = nullptr;  // the member, copied to an aligned block
  uint32_t moduleBytes = 0;
  bool inFrame = false;
  int framesPresented = 0;
  uint32_t clearColour = 0xFF1E3C28;  // a dark pitch green
};
RenderDeviceStandin& RENDER_deviceStandin();
