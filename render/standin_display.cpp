/*
 * Holds the renderer's settings, card facts and callbacks in one record, g_standin, which the
 * setters write and the getters read. Until SGR_applyCardQuirks runs, the card getters answer the
 * record's defaults or what a test put there. SGR_setMainWindow has to come before
 * SGR_setVideoMode if the shell's windowed switch is to be called, and before the screen device
 * opens, which takes its window from here.
 */
#include "render/standin_display.h"

#include "os/glprobe.h"
#include "render/standin_device.h"

namespace {

RenderDisplayStandin g_standin;

}  // namespace

RenderDisplayStandin& RENDER_displayStandin() { return g_standin; }
// Also drops the window, the windowed switch and the reload callbacks, which must then be
// registered again.
void RENDER_displayStandinReset() { g_standin = RenderDisplayStandin{}; }

// A std::string must not be assigned from a null pointer, so null becomes the empty title.
void SGR_setWindowTitle(const char* title) { g_standin.title = title ? title : ""; }
void SGR_loadPlayerMipmapBias() { ++g_standin.mipmapBiasLoads; }
void SGR_setHalfSizeTextures(int flag) { g_standin.halfSizeTextures = flag; }
void SGR_setDirectionalLightsOnly(int flag) { g_standin.directionalLightsOnly = flag; }
void SGR_setTexturePoolSize(uint32_t bytes) { g_standin.texturePoolSize = bytes; }
void SGR_setWindowed(int flag) { g_standin.windowed = flag; }

void SGR_applyCardQuirks() {
  ++g_standin.quirksApplied;
  if (!g_standin.useProbe) return;
  os::GraphicsCaps caps;
  // A failed probe by itself clears only hardwareTnL and cardSupported; the memory, limited-card
  // and shadow facts are taken from caps either way.
  const bool found = os::ProbeGraphics(&caps);
  // A driver that does not tell its memory counts as a mid-range card.
  g_standin.videoMemoryMB = caps.videoMemoryMB > 0 ? caps.videoMemoryMB : 64;
  g_standin.hardwareTnL = found && caps.glMajor >= 2 && !caps.software;
  // A software rasteriser gets the small modes and the low quality.
  g_standin.limitedCard = caps.software ? 1 : 0;
  g_standin.shadowSupport = caps.stencil ? 1 : 0;
  g_standin.cardSupported = found ? 1 : 0;
  g_standin.autoVSync = 1;
  g_standin.halfSizeCard = 0;
  g_standin.bakedLightingCard = 0;
}

void SGR_setVSync(int on) {
  g_standin.vsync = on;
  ++g_standin.vsyncCalls;
}

void SGR_setVideoMode(float width, float height, int depth, int depth2, int zdepth, int windowed) {
  g_standin.videoModes.push_back({width, height, depth, depth2, zdepth, windowed});
  // Stored before the switch is called, so a callback that asks for the current size gets the new
  // one. Fractions are cut here, while videoModes keeps the floats as passed.
  g_standin.currentWidth = static_cast<int>(width);
  g_standin.currentHeight = static_cast<int>(height);
  if (g_standin.windowedSwitch) {
    g_standin.windowedSwitch(g_standin.currentWidth, g_standin.currentHeight, windowed);
  }
  if (const RenderDeviceHooks* device = RENDER_openDevice())
    device->setMode(g_standin.currentWidth, g_standin.currentHeight);
}

int SGR_getShadowCapability() { return g_standin.shadowSupport; }
void SGR_setBakedLighting(int flag) { g_standin.bakedLighting = flag; }
void SGR_setFrontEndDisplay(int flag) { g_standin.frontEndDisplay = flag; }
int SGR_getCurrentWidth() { return g_standin.currentWidth; }
int SGR_getCurrentHeight() { return g_standin.currentHeight; }

int SGR_getVideoMemoryMB() { return g_standin.videoMemoryMB; }
int SGR_hasHardwareTnL() { return g_standin.hardwareTnL; }
int SGR_isLimitedCard() { return g_standin.limitedCard; }
int SGR_hasShadowSupport() { return g_standin.shadowSupport; }
int SGR_isCardSupported() { return g_standin.cardSupported; }
int SGR_wantsAutoVSync() { return g_standin.autoVSync; }
int SGR_wantsHalfSizeTextures() { return g_standin.halfSizeCard; }
int SGR_wantsBakedLighting() { return g_standin.bakedLightingCard; }

void SGR_setMainWindow(os::WindowHandle window, WindowedSwitchFn windowedSwitch) {
  g_standin.window = window;
  g_standin.windowedSwitch = windowedSwitch;
}

void SGR_setWaitCallback(void (*callback)()) { g_standin.waitCallback = callback; }

int RM_isDisplayModeAvailable(int mode) {
  if (mode < 0 || mode >= RM_DISPLAYMODES) return 0;
  return g_standin.displayModeAvailable[mode];
}

void RM_setDisplayModeAvailable(int mode, int available) {
  if (mode < 0 || mode >= RM_DISPLAYMODES) return;
  g_standin.displayModeAvailable[mode] = available ? 1 : 0;
}

void RM_loadRenderConfig(int index) {
  // Set before the callbacks run, so one that asks for the index gets the new one.
  g_standin.renderConfig = index;
  g_standin.renderConfigLoads.push_back(index);
  // Runs in order of registration, on a repeated index too. A callback must not register a new one
  // from here, as push_back may invalidate the loop's iterators.
  for (auto* callback : g_standin.reloadCallbacks) callback();
}

int RM_getRenderConfigIndex() { return g_standin.renderConfig; }

void RM_addConfigReloadCallback(void (*callback)()) {
  // Each callback is kept once, so registering it twice still gives one call per load.
  for (auto* c : g_standin.reloadCallbacks) {
    if (c == callback) return;
  }
  g_standin.reloadCallbacks.push_back(callback);
}

void RM_setSafeArea() { ++g_standin.safeAreas; }
