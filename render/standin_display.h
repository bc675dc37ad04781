// Scene renderer and render manager services that start-up and the display
// set-up call: the renderer's start-up settings, the video mode and vertical
// sync, the card's facts and quirks, the display-mode table, the render
// configurations, and the hand-over of the main window.
//
// Stand-in until match rendering is built: every call is recorded in
// RENDER_displayStandin(); the card's facts come from the OpenGL capability
// probe (os/glprobe.h) when SGR_applyCardQuirks runs, and tests may set them
// directly. SGR_setVideoMode calls the window's windowed-mode switch, as the
// renderer does when it resets its device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/window.h"

// Start-up settings of the scene renderer.
void SGR_setWindowTitle(const char* title);
void SGR_loadPlayerMipmapBias();
void SGR_setHalfSizeTextures(int flag);
void SGR_setDirectionalLightsOnly(int flag);
void SGR_setTexturePoolSize(uint32_t bytes);
void SGR_setWindowed(int flag);
// Identifies the graphics card and switches features off; sets or clears the
// card-supported, limited-card, automatic vertical-sync and shadow-support
// flags.
void SGR_applyCardQuirks();

// Presentation set-up.
void SGR_setVSync(int on);
void SGR_setVideoMode(float width, float height, int depth, int depth2, int zdepth, int windowed);
int SGR_getShadowCapability();
void SGR_setBakedLighting(int flag);
// Whether the mode being set is one of the front end's full-screen kind.
void SGR_setFrontEndDisplay(int flag);
// The size of the current video mode.
int SGR_getCurrentWidth();
int SGR_getCurrentHeight();

// The card's facts (after SGR_applyCardQuirks).
int SGR_getVideoMemoryMB();
int SGR_hasHardwareTnL();
int SGR_isLimitedCard();
int SGR_hasShadowSupport();
int SGR_isCardSupported();
int SGR_wantsAutoVSync();
int SGR_wantsHalfSizeTextures();
int SGR_wantsBakedLighting();

// The main window and the renderer's callbacks into the shell.
using WindowedSwitchFn = void (*)(int width, int height, int windowed);
void SGR_setMainWindow(os::WindowHandle window, WindowedSwitchFn windowedSwitch);
// Called while the renderer waits (device lost, loading).
void SGR_setWaitCallback(void (*callback)());

// Display-mode availability: ten modes, 640 x 480, 800 x 600, 1024 x 768,
// 1280 x 1024 and 1600 x 1200 at 16 bits (0 to 4), then the same at 32 bits
// (5 to 9).
constexpr int RM_DISPLAYMODES = 10;
int RM_isDisplayModeAvailable(int mode);
void RM_setDisplayModeAvailable(int mode, int available);

// Render configurations: 4 low, 5 medium, 6 high quality.
void RM_loadRenderConfig(int index);
int RM_getRenderConfigIndex();
void RM_addConfigReloadCallback(void (*callback)());
void RM_setSafeArea();

// ---- stand-in controls (tests and tools) -----------------------------------
struct RenderDisplayStandin {
  // Facts (filled from the probe by SGR_applyCardQuirks unless useProbe is off).
  bool useProbe = true;
  int videoMemoryMB = 64;
  int hardwareTnL = 1;
  int limitedCard = 0;
  int shadowSupport = 1;
  int cardSupported = 1;
  int autoVSync = 1;
  int halfSizeCard = 0;
  int bakedLightingCard = 0;
  int displayModeAvailable[RM_DISPLAYMODES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Recorded calls.
  std::string title;
  int mipmapBiasLoads = 0;
  int halfSizeTextures = -1;
  int directionalLightsOnly = -1;
  uint32_t texturePoolSize = 0;
  int windowed = -1;
  int quirksApplied = 0;
  int vsync = -1;
  int vsyncCalls = 0;
  struct VideoMode {
    float width, height;
    int depth, depth2, zdepth, windowed;
  };
  std::vector<VideoMode> videoModes;
  int frontEndDisplay = -1;
  int bakedLighting = -1;
  int safeAreas = 0;
  int renderConfig = -1;
  std::vector<int> renderConfigLoads;
  std::vector<void (*)()> reloadCallbacks;
  os::WindowHandle window = nullptr;
  WindowedSwitchFn windowedSwitch = nullptr;
  void (*waitCallback)() = nullptr;
  int currentWidth = 640;
  int currentHeight = 480;
};
RenderDisplayStandin& RENDER_displayStandin();
void RENDER_displayStandinReset();
