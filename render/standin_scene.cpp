#include "render/standin_scene.h"

#include <cstdio>
#include <cstdlib>

#include "platform/font.h"
#include "platform/settings.h"
#include "render/rm/config.h"
#include "render/sgr/frame.h"
#include "render/standin_device.h"
#include "render/standin_safearea.h"
#include "shell/standin_log.h"
#include "vorn/loader.h"

namespace {

SceneStandin* g_scene = new SceneStandin;
const RenderDeviceHooks* g_device = nullptr;
bool g_deviceOpen = false;  // the device's open succeeded

// Texts and rectangles are kept up to this many (a frame drawn in a loop
// never grows the lists without end).
constexpr size_t kMaxDrawn = 64;

}  // namespace

void RENDER_setDevice(const RenderDeviceHooks* hooks) { g_device = hooks; }
const RenderDeviceHooks* RENDER_device() { return g_device; }
const RenderDeviceHooks* RENDER_openDevice() { return g_deviceOpen ? g_device : nullptr; }

void RM_readProductID() { STANDIN_call("RM_readProductID"); }

void RM_initRenderer() {
  STANDIN_call("RM_initRenderer");
  SGR_init();
  if (SGR_isInitialized() && g_device && !g_deviceOpen) g_deviceOpen = g_device->open();
  RM_setSafeArea();
  // Ours: the render manager's switch of the frame-rate text, from a
  // setting until the render manager is built.
  SGR_setShowFrameRate(Settings_GetInt("SHOW_FRAME_RATE") != 0);
}

void RMFONT_init() { STANDIN_call("RMFONT_init"); }
void RMFONT_shutdown() { STANDIN_call("RMFONT_shutdown"); }

void RM_shutdown() {
  STANDIN_call("RM_shutdown");
  const bool opened = g_deviceOpen;
  if (g_deviceOpen) g_device->close();
  g_deviceOpen = false;
  SGR_shutdown();
  // The renderer unloads the render-method module: nothing stays linked.
  if (opened) {
    std::printf("render: renderer shut down, %s\n",
                DynamicLoader::FirstLoaded() ? "objects still linked" : "no object linked");
  }
}

void RM_enableVideoPlayback() { STANDIN_call("RM_enableVideoPlayback"); }

void SGR_setFrontEndDisplay(int flag) { g_scene->frontEndDisplay = flag; }

void RMFONT_freeAll() { STANDIN_call("RMFONT_freeAll"); }
void RMFONT_resetSlots() {
  STANDIN_call("RMFONT_resetSlots");
  g_scene->fontSlotsLoaded = 0;
}
void RMFONT_load(const char*, int) {
  STANDIN_call("RMFONT_load");
  ++g_scene->fontSlotsLoaded;
}
void RMFONT_freeUnlocked() { STANDIN_call("RMFONT_freeUnlocked"); }

void RM_enterBE() {
  STANDIN_call("RM_enterBE");
  RM_bindRenderSwitches();
}
void RM_clearMenuActive() { STANDIN_call("RM_clearMenuActive"); }
void RM_completeSceneLoad() { STANDIN_call("RM_completeSceneLoad"); }
void RMPARTICLEFX_setup() { STANDIN_call("RMPARTICLEFX_setup"); }
void RMINDICATOR_setupTeams() { STANDIN_call("RMINDICATOR_setupTeams"); }
void WV_init() { STANDIN_call("WV_init"); }
void RM_leaveBE() {
  STANDIN_call("RM_leaveBE");
  RM_clearConfigReloadCallbacks();
}
void RM_buildPlayerNameShapes(int) { STANDIN_call("RM_buildPlayerNameShapes"); }
void RM_setInMatch(uint8_t flag) {
  STANDIN_call("RM_setInMatch");
  g_scene->inMatch = flag;
}

void SketchPad::Create() { STANDIN_call("SketchPad::Create"); }
void SketchPad::Destroy() { STANDIN_call("SketchPad::Destroy"); }

void RM_setPlayerFrameFlag(uint8_t flag) { g_scene->playerFrameFlag = flag; }
void RM_updateBEScene() { STANDIN_call("RM_updateBEScene"); }

void RM_renderBE(bool firstRender) {
  STANDIN_call("RM_renderBE");
  g_scene->lastFirstRender = firstRender ? 1 : 0;
  const bool wasOpen = SGR_isInFrame();
  // A dark pitch green, until the render manager clears to the stadium's
  // colour.
  SGR_setClearColour(30.0f / 255.0f, 60.0f / 255.0f, 40.0f / 255.0f);
  SGR_beginFrame(true);
  // Until the render manager draws the match, the device draws its plan.
  if (g_deviceOpen && g_device->drawPlan) g_device->drawPlan();
  if (!wasOpen) SGR_endFrame();
}

void SGR_selectFont(int slot) { g_scene->font = slot; }

void SGR_drawText(float x, float y, const char* text, uint32_t colour) {
  if (g_scene->texts.size() < kMaxDrawn) g_scene->texts.push_back({x, y, text ? text : "", colour});
  NuvelFont::Font* font = FONT_registeredbuiltin();
  if (!text || !font || !SGR_isInFrame()) return;
  font->SetColour(colour);
  FONT_print(font, x, y, text);
}

void SGR_fillRect(float x, float y, float width, float height, uint32_t colour) {
  if (g_scene->rects.size() < kMaxDrawn) g_scene->rects.push_back({x, y, width, height, colour});
}

SceneStandin& SCENE_standin() { return *g_scene; }
void SCENE_standinReset() { *g_scene = SceneStandin{}; }
