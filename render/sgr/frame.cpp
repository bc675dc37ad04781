#include "render/sgr/frame.h"

#include <new>

#include "anim/vornanim/manager/manager.h"
#include "platform/font.h"
#include "render/sgr/colour.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/lighting.h"
#include "render/sgr/loader.h"
#include "render/sgr/memory.h"
#include "render/sgr/objects.h"
#include "render/sgr/pacing.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/font.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/symbols.h"

namespace {

SGRState g_state;

SGRShaderConstants g_constants = {
    {0.6f, 0.6f, 0.6f, 20.0f},   {0.75f, 0.75f, 0.75f, 10.0f}, {1.0f, 0.0f, 0.0f, 1.0f},
    {0.3f, 0.3f, 1.0f, 1.0f},    {0.0f, 0.0f, 0.0f, 1.0f},     {0.0f, 0.0f, 250.0f, 0.508f},
    {0.0f, 0.0f, 0.0f, 0.0f},    {0.0f, 0.0f, 0.0f, 0.0f},     {0.0f, 0.0f, 0.99f, 0.0f},
};

// The shader constants in the order the render methods expect them
// published.
void PublishConstants() {
  Animation::InitPoseBuffers();
  VORN::SymbolPool& pool = VORN::gSymbolPool;
  pool.AddSymbol("SpecularColour", g_constants.specularColour);
  pool.AddSymbol("SpecularmapColour", g_constants.specularmapColour);
  pool.AddSymbol("SpecularConstants", g_constants.specularConstants);
  pool.AddSymbol("DetailConstants", g_constants.detailConstants);
  pool.AddSymbol("EnvmapColour", g_constants.envmapColour);
  pool.AddSymbol("GlobalAlphaConstants", g_constants.globalAlphaConstants);
  pool.AddSymbol("VORNAnimationBuffer", Animation::GetSkinBuffer());
  pool.AddSymbol("gShadowColour", g_constants.shadowColour);
  pool.AddSymbol("gShadowColour2", g_constants.shadowColour2);
  pool.AddSymbol("gFixedZValue", g_constants.fixedZValue);
}

void DestroyContext() {
  SGRState& s = g_state;
  if (!s.context) return;
  s.context->UnregisterSymbols();
  delete s.context;
  s.context = nullptr;
  s.target = nullptr;
  for (VORN::ViewPort*& port : s.viewPorts) port = nullptr;
  s.viewPortCount = 0;
  s.current = nullptr;
  s.selected = 3;
}

}  // namespace

SGRState& SGR_state() { return g_state; }
SGRShaderConstants& SGR_shaderConstants() { return g_constants; }

void SGR_init() {
  SGRState& s = g_state;
  if (s.initialised) return;
  // 1. Hooks: messages to the log, memory to the pool.
  s.clearFlags = 7;
  VORN::SetPrintHook(SGR_libraryPrint);
  SGR_installLibraryHooks();
  // 2. The library context and the screen target.
  void* block = VORN::Alloc(sizeof(VORN::Context), "SGR::Context");
  if (!block) {
    SGR_log("SGR: no memory for the library context\n");
    return;
  }
  s.context = ::new (block) VORN::Context;
  // Our built art gives every part of a model its own primitive and index
  // buffer: the match scene (25 figures at three levels with their heads,
  // stands, crowd, nets) holds about 1,400, and a buffer refused a slot
  // leaves its model undrawn, so the index slots match the vertex slots'
  // headroom rather than the 1000 a scene of fewer, larger parts needs.
  s.context->SetMaxVertexBuffers(10000);
  s.context->SetMaxIndexBuffers(4000);
  if (s.windowedRequest) {
    s.context->SetWindowedCaps();
    s.windowed = 1;
  }
  if (!s.context->Init()) {
    SGR_log("SGR: the graphics library found no device\n");
    DestroyContext();
    return;
  }
  s.target = s.context->CreateRenderTarget();
  // Our device presents at once: the renderer paces its presents itself.
  s.target->SetVSync(0);
  if (s.poll) s.target->GetDevice().SetLostDeviceCallback(s.poll);
  // 3. The display and the target.
  SGR_setFilterQuality(0);
  SGR_applyDisplaySettings();
  s.target->SetSize(s.screenWidth, s.screenHeight);
  s.target->SetBitDepth(static_cast<uint32_t>(s.backBits));
  s.target->SetDepthBits(static_cast<uint32_t>(s.depthBits));
  SGR_openTarget();
  // 4.
  // A driver that does not tell its memory counts as a mid-range card, as at
  // the card check.
  const int64_t memory = VORN::GetVideoMemory();
  s.videoMemoryMB = memory > 0 ? static_cast<int>(memory >> 20) : 64;
  // 5. Two view ports over the screen; the first selected.
  s.current = nullptr;
  s.selected = 3;
  for (int i = 0; i < 2; ++i) {
    VORN::ViewPort* port = s.target->CreateViewPort();
    port->SetClearColour(0xFF000000u);
    port->SetRectangle(0.0f, 0.0f, s.screenWidth, s.screenHeight, 0.0f, 1.0f);
    s.viewPorts[i] = port;
  }
  s.viewPortCount = 2;
  SGR_selectViewPort(0);
  // 6. Fonts draw on the device.
  FONT_sethostcallbacks(VORN::Font::HostCallbacks());
  FONT_registertype();
  // 7, 8.
  SGR_setLightingDefaults();
  PublishConstants();
  // 10 to 12.
  SGR_initImmediate();
  SGR_applyProjection();
  SGR_startFrameTimer();
  SGR_initGrab();
  SGR_log("SGR: Initialized\n");
  s.initialised = true;
}

void SGR_shutdown() {
  SGRState& s = g_state;
  if (!s.initialised) return;
  SGR_deleteObjects();
  SGR_unloadRenderMethodModule();
  SGR_grabAtShutdown();
  SGR_freeImmediate();
  SGR_freeTexturePool();
  Animation::FreePoseBuffers();
  FONT_unregistertype();
  FONT_sethostcallbacks(nullptr);
  DestroyContext();
  s.inFrame = false;
  s.initialised = false;
}

bool SGR_isInitialized() { return g_state.initialised; }

void SGR_deleteObjects() {
  const int objects = SGR_getSceneObjectCount();
  SGR_freeSceneObjects();
  SGR_freeTexturePages();
  SGRDA_freeAll();
  SGR_freeModelObjects();
  SGR_flushShapeTextures();
  SGR_log("SGR: Deleted %d objects\n", objects);
}

void SGR_beginFrame(bool clear) {
  SGRState& s = g_state;
  if (s.inFrame) return;
  if (s.target) s.target->BeginFrame();
  if (s.current) s.current->Begin();
  SGR_doPendingScreenGrab();
  if (clear && s.current) s.current->Clear(static_cast<uint32_t>(s.clearFlags));
  s.inFrame = true;
}

void SGR_endFrame() {
  SGRState& s = g_state;
  if (!s.inFrame) return;
  SGR_drawSafeFrame();
  if (s.showFrameRate) SGR_printf(s.screenWidth - 155.0f, 30.0f, "PC fps:%.2f", SGR_getFramesPerSecond());
  SGR_drawDebugTexts();
  SGR_endFrameScreenshots();
  SGR_doPendingScreenGrab();
  if (s.current) s.current->End();
  if (s.target) s.target->Present();
  SGR_pacePresent();
  SGR_advanceFrameTimer();
  s.inFrame = false;
  s.drawnFigures = 0;
}

bool SGR_isInFrame() { return g_state.inFrame; }

void SGR_clearDepth() {
  if (g_state.current) g_state.current->Clear(2);
}

void SGR_setClearColour(float red, float green, float blue) {
  if (g_state.current) g_state.current->SetClearColour(SGR_packColour(1.0f, red, green, blue));
}

float SGR_getScreenWidth() { return g_state.screenWidth; }
float SGR_getScreenHeight() { return g_state.screenHeight; }
int SGR_getShadowCapability() { return g_state.stencilBits; }
int SGR_getDepthBits() { return g_state.depthBits; }
void SGR_setShowFrameRate(bool on) { g_state.showFrameRate = on; }

int SGR_setBakedLighting(bool on) {
  g_state.bakedLighting = on;
  return on ? 1 : 0;
}

bool SGR_getBakedLighting() { return g_state.bakedLighting; }
void SGR_setGuardBand(float) {}
void SGR_resetGuardBand() { SGR_setGuardBand(1.2f); }
void SGR_countDrawnFigure() { ++g_state.drawnFigures; }
int SGR_getDrawnFigureCount() { return g_state.drawnFigures; }
