// The game's screen device for the stand-in scene renderer, until the scene
// renderer is built: the graphics library's screen target in the game's
// window. The match rendering library itself stays free of drawing (the
// match alone, matchrun, links no graphics device); the game installs this
// device with RENDER_installDevice before start-up.
//
// At the renderer's start-up it makes the library's context, opens the
// screen target windowed in the game's window (display mode 3: the host's
// window) and links the render-method module ("data\vornrm.big", member
// "vornrm.o") with the dynamic loader, keeping it until the renderer's
// shutdown, as the scene renderer's module load will. Each frame clears the
// back buffer; a frame is presented when its picture may have changed
// (PresentGate). A frame of the match draws the match's plan view
// (render/draw/planview.h) when one is due (PlanCadence), and otherwise keeps
// the window's picture. Without a display (no window, a headless
// video driver) or when the device cannot be made, nothing is opened and
// frames draw nothing.
//
// Test hook: the environment variable KIVO_FRAME_PNG="N:PATH" saves the
// back buffer of the Nth frame (from 1) as a PNG when it ends; N 0 saves it
// at shutdown (the last frame's picture). Several frames: "N:PATH;M:PATH".
// A match frame saved draws its plan view.
#pragma once

#include <cstdint>

#include "render/standin_device.h"

class DynamicLoader;
namespace VORN {
class Context;
class RenderTarget;
class ViewPort;
}  // namespace VORN

// Installs the device into the stand-in scene renderer.
void RENDER_installDevice();

struct RenderDevice {
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* port = nullptr;
  DynamicLoader* module = nullptr;
  uint8_t* moduleImage = nullptr;  // the member, copied to an aligned block
  uint32_t moduleBytes = 0;
  bool inFrame = false;
  bool portBegun = false;   // the view port was begun in this frame
  int frames = 0;           // frames ended
  int framesPresented = 0;  // of them presented (PresentGate)
  int planViews = 0;        // of them with the plan view drawn
  int framesHeld = 0;       // match frames that kept the plan view shown
  PresentGate gate;
  PlanCadence plan;
  // The open frame.
  bool frameClear = false;      // to be cleared
  bool frameStarted = false;    // the gate has begun it
  bool frameHeld = false;       // it keeps the window's plan view
  int64_t framePlanStart = -1;  // when its plan view's device work began (-1: none)
  uint32_t exposures = 0;             // the windows' exposures seen (os::ExposureCount)
  uint32_t clearColour = 0xFF1E3C28;  // a dark pitch green
};
// The device's state (tests).
const RenderDevice& RENDER_deviceState();
