// The scene renderer's state: one record, owned by the renderer, shared by
// its frame and view (frame.h), display set-up (display.h) and debug
// services (debug.h). Callers use those headers' operations; tests and
// tools read the record.
#pragma once

#include <cstdint>

#include "os/window.h"
#include "vorn/gfx/matrix.h"

namespace VORN {
class Context;
class RenderTarget;
class ViewPort;
}  // namespace VORN

using SGRModeChangeFn = void (*)(int width, int height, int windowed);

constexpr int SGR_MAXVIEWPORTS = 3;
constexpr int SGR_TITLECHARS = 256;

struct SGRState {
  // Display: the back buffer's size (every 2-D layout uses it), colour,
  // depth and stencil bits, windowed.
  float screenWidth = 640.0f, screenHeight = 480.0f;
  int displayBits = 16;
  int backBits = 16;
  int depthBits = 16;
  int windowed = 0;
  int stencilBits = 0;
  // The perspective: clip distances, horizontal field of view in degrees,
  // focal length in pixels (screen width / (2 tan(fov / 2))).
  float nearZ = 20.0f, farZ = 17500.0f;
  float fov = 22.5f;
  float focalLength = 0.0f;
  int viewMode = 2;  // 1 2-D screen, 2 3-D perspective
  float aspect = 1.3333334f;
  bool widescreen = false;
  VORN::Matrix44 view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  VORN::Matrix44 projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  VORN::ViewPort* viewPorts[SGR_MAXVIEWPORTS] = {};
  int viewPortCount = 0;
  int selected = 3;  // none selected yet: the first selection always acts
  VORN::ViewPort* current = nullptr;
  int clearFlags = 7;
  bool inFrame = false;
  bool initialised = false;
  bool showFrameRate = false;
  bool bakedLighting = false;
  int videoMemoryMB = 0;
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  // Player figures drawn in this frame (the player renderer counts them).
  int drawnFigures = 0;

  // Display set-up.
  // Whether the mode last set is the front end's full-screen kind (display
  // slot 0 or 2; -1 before the first set-up). Told by the shell, read by
  // its diagnostics.
  int frontEndDisplay = -1;
  char windowTitle[SGR_TITLECHARS] = {};
  os::WindowHandle window = nullptr;
  SGRModeChangeFn modeChange = nullptr;
  int filterQuality = 0;
  float playerMipmapBias = 0.0f;
  bool windowedRequest = false;
  bool pointLightsAllowed = true;
  uint32_t texturePoolBudget = 0;
  int vsync = 0;

  void (*poll)() = nullptr;  // the shell's, called while the device waits

  // Ours, for tests and tools: opens of the render target; frames ended
  // (presented), those with vertical sync on apart.
  int targetOpens = 0;
  int framesPresented = 0;
  int vsyncPresents = 0;
};

SGRState& SGR_state();

// Applies the projection of the current view mode to the current view port
// (ending and beginning it again when inside a frame).
void SGR_applyProjection();
