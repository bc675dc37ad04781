// The display layer: turns the screen render target into a working device.
// It owns or adopts the window, picks the display, back-buffer and
// depth-stencil formats, creates or resets the device, applies the starting
// render states, presents frames and survives device loss; once, in a hidden
// window, it makes a throw-away device to read the capabilities.
//
// Windows come from os/window and carry the OpenGL flag. Full screen (mode
// 0) is a borderless window at the desktop's resolution: the device shows
// its back buffer scaled into it with the aspect kept, and the display mode
// is never switched. The library's windows run VORN::WindowProc, which hands
// each message to the platform's handler table first.
//
// Window messages are pumped by RenderTarget::BeginFrame (all pending) and,
// one per pass, while the device is lost; nowhere else.
#pragma once

#include <cstdint>

#include "os/gpu/device.h"
#include "os/window.h"

namespace VORN {

// Bits per pixel of a colour format: 24 for 20, 32 for 21 and 22, 8 for 27
// and 28, 16 for the others of 20..30, 0 outside.
uint32_t FormatBitsPerPixel(uint32_t format);

// Reads the capability record through a 640x480 16-bit target opened on a
// hidden 100x100 window ("VORN PC Caps Retrieval") in mode 3 (windowed) or
// 2, then destroys all of it. False when the device could not be made.
bool RetrieveCaps(bool windowed);

// The window procedure of the library's windows.
os::LResult WindowProc(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam);

// The main window (the library's or the host's) and whether the library
// made it.
os::WindowHandle GetMainWindow();
bool LibraryOwnsWindow();

// The window-class record of the library's windows (bookkeeping: the name
// is registered with os/window; the rest describes the class).
struct WindowClassRecord {
  uint32_t size;   // 48
  uint32_t style;  // 0x40: one drawing context for the class
  os::WindowProc proc;
  uint32_t classExtra, windowExtra;
  uint32_t icon;  // resource 32512
  os::CursorHandle cursor;
  uint32_t background, menu;
  char name[256];
};
extern WindowClassRecord gWindowClass;

// The present parameters of the last open or reset.
extern gpu::PresentParameters gPresentParameters;

// Set by the render manager and read at every open and reset: lighting,
// the ambient colour, the material's ambient level and the global fog.
extern uint8_t gLightingEnable;
extern uint32_t gAmbientColour;
extern float gMaterialLevel;
struct GlobalFog {
  uint8_t enable;
  uint32_t tableMode;
  uint32_t vertexMode;
  float density;
};
extern GlobalFog gGlobalFog;
// The screen size the render methods read (the open target's).
extern float gScreenWidth, gScreenHeight;

// Work of the buffer manager and the render methods around the device's
// life; each is empty (null) until those parts install theirs.
struct DisplayHooks {
  // First open of a target: prepare every render method and complete those
  // that waited for a device.
  void (*prepareRenderMethods)();
  // At every open: the buffer manager starts (once) with the capacities.
  void (*initBufferManager)(uint32_t vertexBuffers, uint32_t indexBuffers);
  // Before a reset and when the target goes: device objects released.
  void (*releaseDeviceObjects)();
  // After a reset: device objects made again.
  void (*recreateDeviceObjects)();
};
extern DisplayHooks gDisplayHooks;

// The callbacks' defaults.
void DefaultLostDevice();
void DefaultDeviceRestored();
void DefaultRestoreFailed();

}  // namespace VORN
