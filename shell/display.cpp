/*
 * Keeps a table of display modes and turns an entry of it into a running video mode, with vertical
 * sync, cursor, mouse limits and input devices set to match. The options choose the match's entry,
 * and a 4:3 entry for the front end is derived from that choice before the presentation is set up.
 * A second part blocks the calling loop while the main window is not in the foreground, telling
 * registered callbacks and the audio about the loss and the return. Both parts work on file-level
 * state, which APP_resetDisplayState puts back to its start.
 */
#include "shell/display.h"

#include <cstdio>

#include "audio/standin_focus.h"
#include "net/online.h"
#include "net/standin_shell.h"
#include "os/debugout.h"
#include "os/glprobe.h"
#include "os/input.h"
#include "os/window.h"
#include "platform/dinput.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/rm/config.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "render/sgr/texpool.h"
#include "render/rm/safearea.h"
#include "render/rm/manager.h"
#include "shell/app.h"
#include "shell/diag.h"
#include "shell/loop.h"
#include "shell/sysdevice.h"

namespace {

struct Slot {
  int width, height, depth;
};

Slot g_slots[APP_DISPLAYSLOTS] = {{640, 480, 32}, {640, 480, 16}, {800, 600, 32}};
int g_screenWidth = 640;
int g_screenHeight = 480;
int g_focusLost = 0;
// True until the first APP_setupPresentation has run. It keeps that call from shutting down
// devices not yet opened here, and limits the scripted pad to being attached once.
bool g_firstSetup = true;
bool g_inputContextDetached = false;
// Unlike g_inputContextDetached, this stays set when the context is restored, so a later front-end
// entry does not detach it again.
bool g_inputContextEverDetached = false;
FocusCallback g_focusCallbacks[APP_MAXFOCUSCALLBACKS] = {};
int g_focusCallbackCount = 0;

SettingsStore* S() { return SettingsStore::Instance(); }

bool ValidSlot(int slot) { return slot >= 0 && slot < APP_DISPLAYSLOTS; }

void ApplyResolutionToMatchSlot() {
  int w = 0, h = 0, d = 0;
  // The parser writes nothing on failure and the slot is assigned only on success, so a missing or
  // malformed "RESOLUTION" leaves slot 1 as it was.
  if (APP_parseResolution(S()->GetString("RESOLUTION"), &w, &h, &d)) g_slots[1] = {w, h, d};
}

void CallFocusCallbacks(int lost) {
  // A callback may remove itself: walk a copy.
  FocusCallback copy[APP_MAXFOCUSCALLBACKS];
  // The count is fixed before the walk: a callback added during it waits for the next change, and
  // one removed by another callback is still called this time.
  const int n = g_focusCallbackCount;
  for (int i = 0; i < n; ++i) copy[i] = g_focusCallbacks[i];
  for (int i = 0; i < n; ++i) copy[i](lost, 0);
}

bool MainWindowActive() {
  os::WindowHandle window = getmainwindow();
  return window && os::IsForegroundWindow(window);
}

void ReloadBakedLighting() {
  SGR_setBakedLighting(S()->GetInt("RMCONFIG_DATA/BAKED_LIGHTING") || SGR_wantsBakedLighting() ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------- display modes

bool APP_parseResolution(const char* text, int* width, int* height, int* depth) {
  if (!text) return false;
  int w = 0, h = 0, d = 0;
  char tail = 0;
  // The trailing %c catches leftover text: "800x600x32" converts three fields and passes,
  // "800x600x32x" converts four and is refused. The field widths keep the numbers small enough for
  // an int.
  if (std::sscanf(text, "%6dx%6dx%3d%c", &w, &h, &d, &tail) != 3) return false;
  if (w < 1 || w > 16384 || h < 1 || h > 16384 || d < 1 || d > 32) return false;
  *width = w;
  *height = h;
  *depth = d;
  return true;
}

void APP_initDisplayModes() {
  g_slots[0] = {640, 480, 32};
  g_slots[1] = {640, 480, 16};
  g_slots[2] = {800, 600, 32};
  ApplyResolutionToMatchSlot();
}

void APP_getDisplayMode(int slot, int* width, int* height, int* depth) {
  if (!ValidSlot(slot)) return;
  if (width) *width = g_slots[slot].width;
  if (height) *height = g_slots[slot].height;
  if (depth) *depth = g_slots[slot].depth;
}

void APP_useDisplayMode(int slot) {
  if (!ValidSlot(slot)) return;
  g_screenWidth = g_slots[slot].width;
  g_screenHeight = g_slots[slot].height;
}

void APP_getScreenSize(int* width, int* height) {
  if (width) *width = g_screenWidth;
  if (height) *height = g_screenHeight;
}

void APP_setDisplayMode(int slot) {
  if (!ValidSlot(slot)) return;
  // The desktop's mode is the full-screen window's size here.
  if (os::WindowHandle window = getmainwindow()) {
    os::SetClientRect(window, 0, 0, g_slots[slot].width, g_slots[slot].height);
  }
}

// ---------------------------------------------------------------- presentation

int APP_chooseVSync(int slot, int vsyncMode, int videoMemoryMB, int autoVSync) {
  const int mode = slot == 0 ? 2 : vsyncMode;
  if (mode == 1 || mode == 2) return 0;
  if (mode == 3) return 1;
  return videoMemoryMB > 25 && autoVSync ? 1 : 0;
}

bool APP_setupPresentation(int slot) {
  // A bad slot falls back to the front end's mode instead of failing.
  if (!ValidSlot(slot)) slot = 0;
  if (!g_firstSetup) {
    KEYBOARD_shutdown();
    MOUSE_shutdown();
  }
  const int windowed = S()->GetInt("WINDOWED") ? 1 : 0;
  SGR_setVSync(
      APP_chooseVSync(slot, S()->GetInt("VSYNC_MODE"), SGR_getVideoMemoryMB(), SGR_wantsAutoVSync()));
  SGR_setFrontEndDisplay(slot == 0 || slot == 2 ? 1 : 0);
  const Slot& s = g_slots[slot];
  SGR_setVideoMode(static_cast<float>(s.width), static_cast<float>(s.height), s.depth, s.depth, 32, windowed);
  // Written in both directions at each set-up, so a value stored under this key earlier does not
  // survive.
  S()->SetInt("RMCONFIG_DATA/PLAYERSHADOW_REPLACEHARDWITHSOFT", SGR_getShadowCapability() == 0 ? 1 : 0);
  RM_setSafeArea();
  APP_reapplyCursor();
  // A test's scripted pad joins the devices before they are enumerated.
  if (const char* pad = S()->GetString("TEST_VIRTUAL_PAD"); pad && *pad && g_firstSetup)
    os::AttachScriptedPad(pad);
  INPUT_init();
  MOUSE_init();
  // The limits come from the renderer's screen size, so this has to follow SGR_setVideoMode.
  MOUSE_setlimits(0, 0, 0, static_cast<int>(SGR_getScreenWidth()), static_cast<int>(SGR_getScreenHeight()), 0x3C000);
  KEYBOARD_init();
  SYSDEVICE_initJoy();
  // The registry flush of the original has no counterpart (the key file is
  // only read).
  g_firstSetup = false;
  return true;
}

void APP_selectDisplayFromOptions() {
  // The option is clamped to the table, then stepped down to an available mode: 3 becomes 1 when 3
  // and 2 are unavailable. Entry 0 ends the search without being tested. The result is stored
  // back, so the option names the mode picked.
  int n = S()->GetInt("OPTIONS/RESOLUTION");
  if (n < 0) n = 0;
  if (n >= SGR_DISPLAYMODES) n = SGR_DISPLAYMODES - 1;
  while (n > 0 && !SGR_displayModes()[n].available) --n;
  S()->SetInt("OPTIONS/RESOLUTION", n);
  const AppDisplayMode& mode = APP_displayModeInfo(n);
  g_slots[1] = {mode.width, mode.height, mode.depth};
  // "RESOLUTION" overrides the match slot only; the front end's slot below is still derived from
  // the option's mode.
  ApplyResolutionToMatchSlot();
  // Tests for 4:3 in whole numbers: 1024x768 gives 3072 on both sides, while 1280x1024 gives 4096
  // against 3840 and goes to the search.
  if (mode.depth == 32 && mode.height * 4 == mode.width * 3) {
    g_slots[0] = {mode.width, mode.height, 32};
  } else {
    // Looks for the widest available 32-bit 4:3 mode no wider than the chosen one. If none fits,
    // best stays -1 and slot 0 keeps its previous mode.
    int best = -1;
    for (int i = 0; i < SGR_DISPLAYMODES; ++i) {
      const AppDisplayMode& m = APP_displayModeInfo(i);
      if (m.depth != 32 || m.height * 4 != m.width * 3 || m.width > mode.width) continue;
      if (!SGR_displayModes()[i].available) continue;
      if (best < 0 || m.width > APP_displayModeInfo(best).width) best = i;
    }
    if (best >= 0) {
      const AppDisplayMode& m = APP_displayModeInfo(best);
      g_slots[0] = {m.width, m.height, 32};
    }
  }
  APP_setupPresentation(0);
}

int APP_renderConfigForQuality(int quality) { return quality == 0 ? 4 : quality == 1 ? 5 : 6; }

void APP_loadRenderConfig() {
  S()->GetInt("OPTIONS/GAMMA");
  RM_loadRenderConfig(APP_renderConfigForQuality(S()->GetInt("OPTIONS/QUALITY")));
  // Placed after the load so that shadows end up off without hardware support, even if the
  // configuration load sets this key.
  if (!SGR_hasShadowSupport()) S()->SetInt("RMCONFIG_DATA/PLAYERSHADOW_ENABLED", 0);
}

void APP_applyRenderConfig() {
  // The configuration goes first because the display set-up that follows writes a shadow key of
  // its own under RMCONFIG_DATA.
  APP_loadRenderConfig();
  APP_selectDisplayFromOptions();
}

void APP_enterFrontEndPresentation() {
  APP_setupPresentation(0);
  ONLINE_prepareTexts();
  RM_addConfigReloadCallback(ReloadBakedLighting);
  // Called directly as well, so the lighting choice is applied at this entry and not just at a
  // later reload.
  ReloadBakedLighting();
  if (!g_inputContextEverDetached) APP_detachInputContext();
  APP_setGameCursor();
  APP_showCursor(true);
}

void APP_enterMatchPresentation() {
  int w = 0, h = 0, d = 0;
  APP_getDisplayMode(1, &w, &h, &d);
  APP_setGameCursor();
  APP_showCursor(false);
  // Only records the size for APP_getScreenSize; the video mode itself is changed by
  // APP_setupPresentation.
  APP_useDisplayMode(1);
}

// ---------------------------------------------------------------- input context

void APP_detachInputContext() {
  // SDL keeps no per-window input-method context that could be taken away
  // without also stopping typed text; the state is kept for the exit path.
  g_inputContextDetached = true;
  g_inputContextEverDetached = true;
}

void APP_restoreInputContext() { g_inputContextDetached = false; }
bool APP_isInputContextDetached() { return g_inputContextDetached; }

// ---------------------------------------------------------------- focus

bool APP_addFocusLostCallback(FocusCallback callback) {
  // Duplicates are accepted: a callback added twice is called twice, and each removal takes out
  // one entry.
  if (!callback || g_focusCallbackCount >= APP_MAXFOCUSCALLBACKS) return false;
  g_focusCallbacks[g_focusCallbackCount++] = callback;
  return true;
}

void APP_removeFocusLostCallback(FocusCallback callback) {
  for (int i = 0; i < g_focusCallbackCount; ++i) {
    if (g_focusCallbacks[i] != callback) continue;
    // Closes the gap while keeping the order, because the walk relies on the first
    // g_focusCallbackCount entries being filled.
    for (int j = i + 1; j < g_focusCallbackCount; ++j) g_focusCallbacks[j - 1] = g_focusCallbacks[j];
    g_focusCallbacks[--g_focusCallbackCount] = nullptr;
    return;
  }
}

int APP_isFocusLost() { return g_focusLost; }
void APP_setFocusLost(int lost) { g_focusLost = lost ? 1 : 0; }

// Does not return while the window is inactive, apart from the exits for a setting, a missing
// window or a failed wait. Every path returns 0.
int APP_checkFocus(int, int) {
  if (S()->GetInt("NOLOSSFOCUS")) return 0;
  if (!getmainwindow()) return 0;  // no window to watch yet
  while (!MainWindowActive()) {
    // The flag makes the loss steps run once per loss, not once per message. If
    // APP_setFocusLost(1) was called beforehand they are skipped, but the regain steps still run.
    if (!g_focusLost) {
      CallFocusCallbacks(1);
      AUDIO_suspend();
      g_focusLost = 1;
      os::DebugOutput("FOCUS LOST..\n");
      DIAG_trace("FOCUS lost gametime=%.3f", GameTime::Instance() ? GameTime::Instance()->Seconds() : -1.0);
      if (ONLINE_isConnected()) ONLINE_flagFocusLost();
    }
    os::WindowMessage message;
    const int got = os::WaitWindowMessage(&message);
    // g_focusLost stays 1 here, so the next check either waits again without repeating the loss
    // steps or, with the window active, runs the regain.
    if (got < 0) return 0;  // the wait failed: carry on as if focus were back
    if (got > 0) os::DispatchWindowMessage(message);
    os::DebugOutput("Not FOREGROUND WINDOW!!\n");
  }
  if (g_focusLost) {
    // The flag is cleared after this call, so a callback asking APP_isFocusLost during the regain
    // still gets 1.
    APP_regainFocus();
    g_focusLost = 0;
    os::DebugOutput("FOCUS GAINED..\n");
    // The loop stood still in here: its clock neither counts nor catches up
    // that time (a loss under a second would come back as a burst of ticks).
    if (GameClock* clock = GameClock::Instance()) clock->Skip();
    DIAG_trace("FOCUS gained gametime=%.3f", GameTime::Instance() ? GameTime::Instance()->Seconds() : -1.0);
  }
  return 0;
}

void APP_regainFocus() {
  os::WindowHandle window = getmainwindow();
  if (window) os::RaiseAppWindow(window);
  CallFocusCallbacks(0);
  // Applies only to a full-screen game with a front-end window. That window is raised last, after
  // the main window was raised and resized, so that it ends up in front.
  if (!S()->GetInt("WINDOWED") && FrontEnd_GetWindow()) {
    APP_setDisplayMode(2);
    os::RaiseAppWindow(FrontEnd_GetWindow());
  }
  AUDIO_resume();
  APP_reapplyCursor();
}

// ---------------------------------------------------------------- graphics version

int APP_getDirectXVersion() {
  os::GraphicsCaps caps;
  if (!os::ProbeGraphics(&caps)) {
    os::DebugOutput("Couldn't create an OpenGL context\r\n");
    return 0;
  }
  // A higher major version passes whatever its minor: with a minimum of 2.1, 3.0 and 2.1 give
  // 2049, and 2.0 gives 2048.
  if (caps.glMajor > APP_MINGLMAJOR || (caps.glMajor == APP_MINGLMAJOR && caps.glMinor >= APP_MINGLMINOR)) {
    return 2049;
  }
  os::DebugOutput("OpenGL version too old\r\n");
  return 2048;
}

// ---------------------------------------------------------------- tests

void APP_resetDisplayState() {
  // This reads "RESOLUTION" again, so slot 1 returns to 640x480x16 only when that setting holds no
  // valid mode.
  APP_initDisplayModes();
  g_screenWidth = 640;
  g_screenHeight = 480;
  g_focusLost = 0;
  g_firstSetup = true;
  g_inputContextDetached = false;
  g_inputContextEverDetached = false;
  for (auto& c : g_focusCallbacks) c = nullptr;
  g_focusCallbackCount = 0;
}
