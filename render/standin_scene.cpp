#include "render/standin_scene.h"

#include <chrono>
#include <thread>

#include "os/window.h"
#include "render/render_services.h"
#include "render/standin_device.h"
#include "render/standin_display.h"
#include "shell/standin_log.h"

namespace {

SceneStandin* g_scene = new SceneStandin;
const RenderDeviceHooks* g_device = nullptr;
bool g_deviceOpen = false;  // the device's open succeeded

// Texts and rectangles of one frame are kept up to this many (a frame
// drawn in a loop never grows the lists without end).
constexpr size_t kMaxDrawn = 64;

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kPeriod = 1000000000 / SGR_STANDIN_REFRESHHZ;

// When a paced present made at `now` is let through: the next refresh with
// vertical sync, else a refresh period after the previous present.
int64_t PresentDue(int64_t now, bool vsync) {
  if (vsync) return (now / kPeriod + 1) * kPeriod;
  if (g_scene->lastPresentNanos >= 0) return g_scene->lastPresentNanos + kPeriod;
  return now;
}

// The stand-in device's present: waits as a display of SGR_STANDIN_REFRESHHZ
// would make it.
void PacePresent(bool vsync) {
  const int64_t now = NowNanos();
  const int64_t due = PresentDue(now, vsync);
  if (due > now)
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
  g_scene->lastPresentNanos = NowNanos();
}

void DispatchPendingMessages() {
  if (!os::IsVideoUp()) return;
  os::WindowMessage message;
  while (os::PeekWindowMessage(&message, true)) os::DispatchWindowMessage(message);
}

}  // namespace

void RENDER_setDevice(const RenderDeviceHooks* hooks) { g_device = hooks; }
const RenderDeviceHooks* RENDER_device() { return g_device; }
const RenderDeviceHooks* RENDER_openDevice() { return g_deviceOpen ? g_device : nullptr; }

void RM_readProductID() { STANDIN_call("RM_readProductID"); }
void RM_initRenderer() {
  STANDIN_call("RM_initRenderer");
  SGR_standInSetInitialized(true);
  if (g_device && !g_deviceOpen) g_deviceOpen = g_device->open();
}
void RMFONT_init() { STANDIN_call("RMFONT_init"); }
void RM_selectActiveConfig() { STANDIN_call("RM_selectActiveConfig"); }
void RMFONT_shutdown() { STANDIN_call("RMFONT_shutdown"); }
void RM_shutdown() {
  STANDIN_call("RM_shutdown");
  if (g_deviceOpen) g_device->close();
  g_deviceOpen = false;
  SGR_standInSetInitialized(false);
}
void SGR_createPools() { STANDIN_call("SGR_createPools"); }
void SGR_freePools() { STANDIN_call("SGR_freePools"); }
void RM_enableVideoPlayback() { STANDIN_call("RM_enableVideoPlayback"); }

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

void RM_loadColourTable() { STANDIN_call("RM_loadColourTable"); }
void SGR_flushShapeTextures() { STANDIN_call("SGR_flushShapeTextures"); }
void RM_setupMatchKits() { STANDIN_call("RM_setupMatchKits"); }
int RM_getStadiumModel() { return g_scene->stadiumModel; }
void RM_enterBE() { STANDIN_call("RM_enterBE"); }
void RM_clearMenuActive() { STANDIN_call("RM_clearMenuActive"); }
void RM_completeSceneLoad() { STANDIN_call("RM_completeSceneLoad"); }
void RMPARTICLEFX_setup() { STANDIN_call("RMPARTICLEFX_setup"); }
void RMINDICATOR_setupTeams() { STANDIN_call("RMINDICATOR_setupTeams"); }
void RM_refreshPlayerAppearances() { STANDIN_call("RM_refreshPlayerAppearances"); }
void WV_init() { STANDIN_call("WV_init"); }
void RM_leaveBE() { STANDIN_call("RM_leaveBE"); }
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
  const bool wasOpen = g_scene->inFrame;
  SGR_beginFrame(1);
  // Until the scene renderer draws the match, the device draws its plan.
  if (g_deviceOpen && g_device->drawPlan) g_device->drawPlan();
  if (!wasOpen) SGR_endFrame();
}

void SGR_beginFrame(int clear) {
  if (g_scene->inFrame) return;
  DispatchPendingMessages();
  if (g_deviceOpen) g_device->beginFrame(clear != 0);
  g_scene->inFrame = true;
  ++g_scene->framesBegun;
  g_scene->texts.clear();
  g_scene->rects.clear();
}

void SGR_endFrame() {
  if (!g_scene->inFrame) return;
  g_scene->inFrame = false;
  ++g_scene->framesPresented;
  const bool vsync = RENDER_displayStandin().vsync == 1;
  if (vsync) ++g_scene->vsyncPresents;
  // The device presents first: the pacing wait then takes its time in, as a
  // present that waits for the refresh does.
  if (g_deviceOpen) g_device->endFrame();
  if (g_scene->pacePresents) PacePresent(vsync);
  g_scene->lastTexts.swap(g_scene->texts);
  g_scene->lastRects.swap(g_scene->rects);
  g_scene->texts.clear();
  g_scene->rects.clear();
}

int64_t SGR_presentSlackNanos() {
  if (!g_scene->pacePresents) return -1;
  const int64_t now = NowNanos();
  const int64_t due = PresentDue(now, RENDER_displayStandin().vsync == 1);
  // The first paced present waits for nothing: a whole period ahead.
  if (due == now) return kPeriod;
  return due > now ? due - now : 0;
}

void SGR_setPresentPacing(int on) {
  g_scene->pacePresents = on != 0;
  g_scene->lastPresentNanos = -1;
}

bool SGR_isInFrame() { return g_scene->inFrame; }
void SGR_selectFont(int slot) { g_scene->font = slot; }

void SGR_drawText(float x, float y, const char* text, uint32_t colour) {
  if (g_scene->texts.size() < kMaxDrawn) g_scene->texts.push_back({x, y, text ? text : "", colour});
  if (g_deviceOpen && g_scene->inFrame && text) g_device->drawText(x, y, text, colour, g_scene->font);
}

void SGR_fillRect(float x, float y, float width, float height, uint32_t colour) {
  if (g_scene->rects.size() < kMaxDrawn) g_scene->rects.push_back({x, y, width, height, colour});
}

SceneStandin& SCENE_standin() { return *g_scene; }
void SCENE_standinReset() { *g_scene = SceneStandin{}; }
