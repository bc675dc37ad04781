// What the machine's graphics can do, asked of OpenGL (Mesa or a vendor
// driver) through a hidden SDL window, and the desktop's colour depth.
//
// The graphics device of the game draws through OpenGL; until it exists,
// these facts stand for the ones the device probe would find: the version
// of the API, the video memory, whether a hardware rasteriser runs, whether
// the frame buffer has stencil bits (shadows). Headless (SDL's dummy and
// offscreen drivers without a context) the probe describes the null device:
// a fixed capable card, so the whole program runs in CI.
#pragma once

namespace os {

enum : int {
  GRAPHICS_NONE = 0,     // no OpenGL library or no context could be made
  GRAPHICS_CONTEXT = 1,  // a context answered the questions
  GRAPHICS_NULL = 2,     // headless: the null device's fixed facts
};

struct GraphicsCaps {
  int kind = GRAPHICS_NONE;
  int glMajor = 0;
  int glMinor = 0;
  char vendor[64] = {};
  char renderer[128] = {};
  char version[64] = {};
  int videoMemoryMB = 0;  // 0 when the driver does not say
  bool software = false;  // a software rasteriser (llvmpipe, softpipe, swrast)
  bool stencil = false;   // the frame buffer has stencil bits
};

// Probes once (video must be up, see InitVideo) and keeps the answer; later
// calls return the kept answer. False when kind is GRAPHICS_NONE.
bool ProbeGraphics(GraphicsCaps* out);
// Replaces the probe (tests; null: the real one) and forgets a kept answer.
using GraphicsProbeFn = bool (*)(GraphicsCaps* out);
GraphicsProbeFn SetGraphicsProbe(GraphicsProbeFn probe);

// Bits per pixel of the desktop's display mode; 0 when unknown (no video).
int DesktopColourDepth();

}  // namespace os
