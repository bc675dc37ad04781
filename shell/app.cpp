/*
 * Runs the shell's dealings with the desktop: the main window and its messages, the pointer, the
 * save folder, the screen-saver switch, the locale, display defaults, and start-up and exit. The
 * functions share file-level state, chiefly the main window handle and the wanted pointer
 * visibility, so a focus or mode change can put the pointer back as it was. Hardware and locale
 * choices are passed on through the settings store. APP_startup saves the system parameters, then
 * picks a resolution and after it the render quality, a step that may replace that resolution.
 * Window messages go through APP_windowProc first, then the registered handlers, then the default
 * procedure.
 */
#include "shell/app.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/standin_focus.h"
#include "net/online.h"
#include "net/standin_shell.h"
#include "os/sysinfo.h"
#include "platform/asyncfile.h"
#include "platform/exit.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "render/sgr/pacing.h"
#include "render/sgr/texpool.h"
#include "shell/display.h"
#include "shell/loop.h"
#include "shell/loop_input.h"
#include "shell/matchstep.h"
#include "shell/startup.h"

namespace {

constexpr const char* kTitle = "KIVO 2005";
constexpr const char* kDemoTitle = "KIVO 2005 - Demo";
constexpr int kHitClient = 1;  // set-cursor message: the pointer is over the client area

os::WindowHandle g_window = nullptr;
// The last window APP_showWindow showed; a repeated request for it does nothing.
os::WindowHandle g_shownWindow = nullptr;
os::CursorHandle g_gameCursor = nullptr;
// The visibility last asked for, kept so that APP_reapplyCursor can apply it again after a focus
// or mode change.
bool g_cursorShown = true;

char g_saveFolder[APP_MAXPATH] = {};
// Set even when no folder could be found, so a failed lookup is remembered too and not tried at
// each call.
bool g_saveFolderKnown = false;

// Saved system parameters {saved value, value while running, query, set}.
struct SystemParameter {
  int saved;
  int running;
  int query;
  int set;
};
// The three rows end at the same switch, so the last row written decides its state.
SystemParameter g_parameters[3] = {
    {0, 0, 16, 17},  // screen saver active
    {0, 0, 83, 85},  // low-power active
    {0, 0, 84, 86},  // power-off active
};
bool g_parametersSaved = false;

// Score submission.
int64_t g_scoreTicks = 0;
int32_t g_scoreLastReading = 0;
bool g_scoreReadingTaken = false;

SettingsStore* S() { return SettingsStore::Instance(); }

// The system parameters by their codes. The screen saver, low power and
// power off are one switch here (the desktop's screen-saver inhibition).
int QueryParameter(int code) {
  (void)code;
  return os::IsScreenSaverAllowed() ? 1 : 0;
}

void SetParameter(int code, int value) {
  (void)code;
  os::SetScreenSaverAllowed(value != 0);
}

// The user's data folder ("documents"): $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share. Created when missing. False when
// no absolute home folder is known or the path does not fit.
bool DataFolder(char* out, size_t size) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  int n = -1;
  if (xdg && xdg[0] == '/') {
    n = std::snprintf(out, size, "%s", xdg);
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return false;
    n = std::snprintf(out, size, "%s/.local/share", home);
  }
  // snprintf returns the length it needed, so a value of size or more means the path was cut
  // short. Trailing slashes are then stripped, with a lone "/" kept: "/data//" becomes "/data".
  if (n <= 0 || static_cast<size_t>(n) >= size) return false;
  while (n > 1 && out[n - 1] == '/') out[--n] = '\0';
  return APP_createDirectoryPath(out);
}

// The focus-lost window callback: minimise on loss, bring back on regain.
void WindowFocusCallback(int lost, int) {
  // The callback is registered at start-up and may run while there is no main window.
  if (!g_window) return;
  if (lost) {
    os::MinimiseAppWindow(g_window);
  } else {
    os::RaiseAppWindow(g_window);
    APP_reapplyCursor();
  }
}

void SetInt(const char* key, int value) { S()->SetInt(key, value); }

// Display modes, 16-bit first.
constexpr AppDisplayMode kModes[10] = {
    {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}, {1280, 1024, 16}, {1600, 1200, 16},
    {640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {1280, 1024, 32}, {1600, 1200, 32},
};

// POSIX locale names and their locale numbers. A language without its
// territory takes the first row of that language.
struct LocaleRow {
  // Two letters, an underscore and the territory: APP_localeNumber compares the first two
  // characters and reads the territory from offset 3.
  const char* name;
  uint32_t number;
};
constexpr LocaleRow kLocales[] = {
    {"en_US", 0x409},  {"en_GB", 0x809},  {"en_AU", 0xC09},  {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"fr_FR", 0x40C},  {"fr_BE", 0x80C},  {"fr_CA", 0xC0C},
    {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"nl_NL", 0x413},  {"nl_BE", 0x813},  {"de_DE", 0x407},
    {"de_CH", 0x807},  {"de_AT", 0xC07},  {"de_LU", 0x1007}, {"it_IT", 0x410},  {"it_CH", 0x810},
    {"es_ES", 0xC0A},  {"es_MX", 0x80A},  {"es_AR", 0x2C0A}, {"pt_PT", 0x816},  {"pt_BR", 0x416},
    {"sv_SE", 0x41D},  {"sv_FI", 0x81D},  {"el_GR", 0x408},  {"he_IL", 0x40D},  {"ja_JP", 0x411},
    {"ko_KR", 0x412},  {"pl_PL", 0x415},  {"da_DK", 0x406},  {"fi_FI", 0x40B},  {"nb_NO", 0x414},
    {"nn_NO", 0x814},  {"ru_RU", 0x419},  {"cs_CZ", 0x405},  {"hu_HU", 0x40E},  {"tr_TR", 0x41F},
    {"zh_CN", 0x804},  {"zh_TW", 0x404},
};

}  // namespace

// ---------------------------------------------------------------- names

const char* APP_getTitle() { return S()->GetInt("DEMO_MODE") ? kDemoTitle : kTitle; }
const char* APP_getProgramName() { return "KIVO2005.EXE"; }
int APP_getProductYear() { return 2005; }

// ---------------------------------------------------------------- window

os::WindowHandle APP_createMainWindow() {
  // A second call returns the living window; a handle whose window is gone leads to a new one.
  if (g_window && os::IsAppWindow(g_window)) return g_window;
  if (!os::IsVideoUp()) os::InitVideo();
  // The arrow stands for the program's own cursor picture.
  g_gameCursor = os::ArrowCursor();
  int width = 640, height = 480;
  os::GetScreenSize(&width, &height);
  // The OpenGL flag lets the graphics library adopt the window for its device.
  g_window = os::CreateAppWindow(APP_getTitle(), 0, 0, width, height, os::WINDOW_OPENGL, APP_windowProc);
  if (!g_window) return nullptr;
  setmainwindow(g_window, g_window, S()->GetInt("WINDOWED") ? 0 : 1);
  enablemessagehandlers();
  SGR_setWindow(g_window);
  SGR_setModeChangeCallback(APP_setWindowedMode);
  os::RaiseAppWindow(g_window);
  return g_window;
}

void APP_setWindowedMode(int width, int height, int windowed) {
  if (!g_window) return;
  os::SetWindowFullScreen(g_window, windowed == 0);
  os::SetClientRect(g_window, 0, 0, width, height);
  os::RaiseAppWindow(g_window);
  // Comes after the resize because showing the pointer also moves it to a place worked out from
  // the client size.
  APP_reapplyCursor();
}

// Messages that leave the switch with break, a close or a resize included, still reach the
// registered handlers. The first answer wins: the cursor case returns directly, a handler that
// takes the message supplies the result, and the default procedure gets what is left.
os::LResult APP_windowProc(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam) {
  switch (message) {
    case os::WMSG_SIZE:
      if (os::WindowHandle child = FrontEnd_GetWindow())
        os::SendWindowMessage(child, message, wparam, lparam);
      break;
    case os::WMSG_CLOSE:
      GAME_requestQuit();
      break;
    case os::WMSG_ACTIVATEAPP:
      // A wparam of 0 means the application is losing activation; the flag is raised only during
      // an online connection.
      if (wparam == 0 && ONLINE_isConnected()) ONLINE_flagFocusLost();
      break;
    case os::WMSG_SETCURSOR:
      // The low 16 bits of lparam hold the hit-test code. Returning 1 ends the handling here, so
      // the default procedure cannot put another shape in place of the game's.
      if ((lparam & 0xFFFF) == kHitClient && g_gameCursor) {
        os::SetCursorShape(g_gameCursor);
        return 1;
      }
      break;
    default:
      break;
  }
  os::LResult result = 0;
  if (callmessagehandler(window, message, wparam, lparam, &result)) return result;
  return os::DefaultWindowProc(window, message, wparam, lparam);
}

// Null stands for the main window. Just the latest window is remembered, so showing A, then B,
// then A again does show A the second time.
void APP_showWindow(os::WindowHandle window) {
  if (!window) window = g_window;
  if (!window || window == g_shownWindow) return;
  os::ShowAppWindow(window);
  g_shownWindow = window;
}

// ---------------------------------------------------------------- cursor

void APP_setGameCursor() { os::SetCursorShape(g_gameCursor); }
void APP_clearCursor() { os::SetCursorShape(nullptr); }

void APP_showCursor(bool shown) {
  g_cursorShown = shown;
  if (shown) {
    // ShowPointer's result is treated as a running count, not a flag: the pointer counts as shown
    // from 0 up and as hidden below 0. One call may not cross that border after several hides,
    // hence the loops here and below.
    while (os::ShowPointer(true) < 0) {
    }
    if (g_window) {
      int w = 0, h = 0;
      // Each show, a reapplied one included, moves the pointer to a tenth of the client size: (64,
      // 48) in a 640 x 480 window.
      if (os::GetClientSize(g_window, &w, &h)) os::WarpPointer(g_window, w / 10, h / 10);
    }
  } else {
    while (os::ShowPointer(false) >= 0) {
    }
  }
}

bool APP_isCursorShown() { return g_cursorShown; }
void APP_reapplyCursor() { APP_showCursor(g_cursorShown); }

// ---------------------------------------------------------------- user folder

bool APP_createDirectoryPath(const char* path) {
  // Copies the path character by character and creates the prefix built so far at each separator
  // and at the end. For "/a/b" the leading slash creates nothing as the prefix is still empty,
  // then "/a" and "/a/b" are made in turn. Backslashes are copied as slashes.
  if (!path || !*path) return false;
  char built[APP_MAXPATH];
  size_t n = 0;
  bool colon = false;
  for (const char* p = path;; ++p) {
    const char c = *p;
    if (c == '/' || c == '\\' || c == '\0') {
      // A component with a colon in it, such as "C:", is copied but not created.
      if (!colon && n > 0) {
        built[n] = '\0';
        // Parents that exist already are no failure; any other error ends the walk, with the
        // folders made so far left in place.
        if (mkdir(built, 0755) != 0 && errno != EEXIST) return false;
      }
      colon = false;
      if (c == '\0') break;
    } else if (c == ':') {
      colon = true;
    }
    if (n + 1 >= sizeof(built)) return false;  // the path does not fit
    built[n++] = c == '\\' ? '/' : c;
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the finished path is checked
  // to be a directory.
  struct stat st;
  return stat(built, &st) == 0 && S_ISDIR(st.st_mode);
}

// Works the path out once and then returns the stored answer; an empty string means there is no
// usable folder. The title is part of the path, so the demo has a folder of its own, and a later
// change of DEMO_MODE has no effect until APP_clearSaveFolder.
const char* APP_getSaveFolder() {
  if (g_saveFolderKnown) return g_saveFolder;
  g_saveFolderKnown = true;
  g_saveFolder[0] = '\0';
  char base[APP_MAXPATH];
  if (!DataFolder(base, sizeof(base))) return g_saveFolder;
  char folder[APP_MAXPATH];
  const int n = std::snprintf(folder, sizeof(folder), "%s/%s", base, APP_getTitle());
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(folder)) return g_saveFolder;
  // With the setting on, the path is still returned but its last folder may not exist; the data
  // folder above it has been created by then.
  if (!S()->GetInt("DO_NOT_CREATE_SAVE_FOLDER") && !APP_createDirectoryPath(folder)) return g_saveFolder;
  std::memcpy(g_saveFolder, folder, static_cast<size_t>(n) + 1);
  return g_saveFolder;
}

void APP_clearSaveFolder() {
  g_saveFolderKnown = false;
  g_saveFolder[0] = '\0';
}

// ---------------------------------------------------------------- system parameters

void APP_saveSystemParameters() {
  // All values are read before any is set. The rows share one switch, so a read after the first
  // write would store the running value 0, and the restore would leave the screen saver off.
  for (auto& p : g_parameters) p.saved = QueryParameter(p.query);
  for (auto& p : g_parameters) SetParameter(p.set, p.running);
  g_parametersSaved = true;
}

void APP_restoreSystemParameters() {
  if (!g_parametersSaved) return;  // nothing saved: the user's settings stay as they are
  for (auto& p : g_parameters) SetParameter(p.set, p.saved);
  g_parametersSaved = false;
}

// ---------------------------------------------------------------- locale

uint32_t APP_localeNumber(const char* posix) {
  if (!posix) return 0;
  // "language[_TERRITORY][.codeset][@modifier]"
  char language[4] = {}, territory[4] = {};
  size_t i = 0;
  while (i < 3 && posix[i] >= 'a' && posix[i] <= 'z') {
    language[i] = posix[i];
    ++i;
  }
  // Names such as "C" and "POSIX" fail here, as fewer than two lower-case letters lead them.
  if (i < 2 || (posix[i] && posix[i] != '_' && posix[i] != '.' && posix[i] != '@')) return 0;
  if (posix[i] == '_') {
    const char* t = posix + i + 1;
    size_t j = 0;
    while (j < 3 && t[j] >= 'A' && t[j] <= 'Z') {
      territory[j] = t[j];
      ++j;
    }
  }
  uint32_t first = 0;
  for (const auto& row : kLocales) {
    // The third-letter test keeps a three-letter language from matching on its first two: without
    // it "fil" would be taken for "fi_FI".
    if (std::strncmp(row.name, language, 2) != 0 || language[2] != '\0') continue;
    // Remembers the language's first row as the fallback. "fr_BE.UTF-8" goes on to its exact row
    // and gives 0x80C, while "fr" or an unlisted French territory gives 0x40C.
    if (!first) first = row.number;
    if (territory[0] && std::strcmp(row.name + 3, territory) == 0) return row.number;
  }
  return first;
}

// Fills with leading zeros to eight digits, in place: "80c" has length 3, moves up by 5 and
// becomes "0000080c". Text of eight or more characters, or a buffer under nine bytes, is left
// alone.
void APP_padLocale(char* text, size_t size) {
  const size_t length = std::strlen(text);
  if (length >= 8 || size < 9) return;
  const size_t pad = 8 - length;
  // The old and new places can overlap, so memmove is needed; the extra 1 carries the terminator
  // along.
  std::memmove(text + pad, text, length + 1);
  std::memset(text, '0', pad);
}

int APP_readUserLocale(char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = '\0';
  const char* value = nullptr;
  // The first variable that is set and not empty decides alone. With LC_ALL=C the result is 0 even
  // if LANG names a listed locale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      value = v;
      break;
    }
  }
  const uint32_t number = APP_localeNumber(value);
  if (!number || size < 9) return 0;
  std::snprintf(out, size, "%x", number);
  APP_padLocale(out, size);
  return static_cast<int>(std::strlen(out));
}

void APP_setLocaleOptions() {
  char locale[257];
  APP_readUserLocale(locale, sizeof(locale));
  // The padded forms of fr_BE and nl_BE. An unknown locale matches neither, and the option is
  // written as 0.
  const bool belgium = strcasecmp(locale, "0000080c") == 0 || strcasecmp(locale, "00000813") == 0;
  SetInt("SPECIAL_BELGIUM_KITS", belgium ? 1 : 0);
}

// ---------------------------------------------------------------- resolution and quality

const AppDisplayMode& APP_displayModeInfo(int mode) {
  // An index out of range gives the first row, 640 x 480 at 16 bits.
  if (mode < 0 || mode >= SGR_DISPLAYMODES) mode = 0;
  return kModes[mode];
}

int APP_findDisplayMode(int width, int height, int depth) {
  for (int i = 0; i < SGR_DISPLAYMODES; ++i) {
    if (kModes[i].width == width && kModes[i].height == height && kModes[i].depth == depth) return i;
  }
  return -1;
}

// Switches modes off and none on. Both 640 x 480 modes and 800 x 600 at 16 bits are left untouched
// whatever the hardware.
void APP_restrictDisplayModes() {
  const int vram = SGR_getVideoMemoryMB();
  auto off = [](int w, int h, int d) {
    const int mode = APP_findDisplayMode(w, h, d);
    if (mode >= 0) SGR_displayModes()[mode].available = 0;
  };
  if (vram <= 16 || SGR_isLimitedCard()) {
    off(800, 600, 32);
    off(1024, 768, 32);
    off(1280, 1024, 32);
    off(1600, 1200, 32);
    off(1280, 1024, 16);
    off(1600, 1200, 16);
  } else if (vram <= 32) {
    // With 32 MB this leaves sizes up to 1024 x 768 at 32 bits and up to 1280 x 1024 at 16.
    off(1280, 1024, 32);
    off(1600, 1200, 32);
    off(1600, 1200, 16);
  }
  // Applies on top of the video memory limits, whichever branch ran.
  if (APP_systemInfo().physicalMB <= 70) {
    for (int d : {16, 32}) {
      off(1024, 768, d);
      off(1280, 1024, d);
      off(1600, 1200, d);
    }
  }
}

// Relies on each depth's rows in kModes rising in size, as it walks from the end and takes the
// first that fits. For a height of 600 at 32 bits it passes rows 9 to 7 and takes row 6, 800 x
// 600, or row 5 if 6 is off. The 16-bit rows are tried when no 32-bit one will do.
int APP_pickDisplayMode(int maxHeight, bool want32) {
  for (int depth : {want32 ? 32 : 16, 16}) {
    for (int i = SGR_DISPLAYMODES - 1; i >= 0; --i) {
      if (kModes[i].depth == depth && kModes[i].height <= maxHeight && SGR_displayModes()[i].available) return i;
    }
    // When 16 bits were asked for, both entries of the list are 16; this avoids a second,
    // identical search.
    if (depth == 16) break;
  }
  return 0;
}

void APP_chooseDefaultResolution() {
  APP_restrictDisplayModes();
  const int vram = SGR_getVideoMemoryMB();
  const int mhz = APP_systemInfo().processorMHz;
  int height = 600;
  bool want32 = true;
  if (!SGR_hasHardwareTnL()) height = mhz < 700 ? 480 : 600;
  if (vram <= 32) want32 = false;
  if (vram <= 32) {
    height = 480;
  } else if (vram <= 64 && height > 600) {
    height = 600;
  }
  if (SGR_isLimitedCard()) {
    height = 480;
    want32 = false;
  }
  const int mode = APP_pickDisplayMode(height, want32);
  // Both settings start equal. APP_chooseRenderQuality may later overwrite the first, while the
  // second keeps the mode picked from the hardware.
  SetInt("OPTIONS/RESOLUTION", mode);
  SetInt("OPTIONS/DEFAULTRESOLUTION", mode);
}

void APP_chooseRenderQuality() {
  const int vram = SGR_getVideoMemoryMB();
  const int mhz = APP_systemInfo().processorMHz;
  int quality = 2;
  // Any one of these puts the quality at 0. Otherwise 701 to 1300 MHz gives 1 and a faster
  // processor 2, which drops to 1 without hardware transform and lighting.
  if (mhz <= 700 || vram <= 32 || SGR_isLimitedCard()) {
    quality = 0;
  } else if (mhz <= 1300) {
    quality = 1;
  }
  if (!SGR_hasHardwareTnL() && quality > 1) quality = 1;
  // An explicit setting replaces the value worked out above and is stored as given, with no range
  // check.
  if (S()->Exists("RENDER_QUALITY")) quality = S()->GetInt("RENDER_QUALITY");
  int w = 0, h = 0, d = 0;
  if (APP_parseResolution(S()->GetString("RESOLUTION"), &w, &h, &d)) {
    const int mode = APP_findDisplayMode(w, h, d);
    // A size that parses but is not in the table leaves the earlier choice standing.
    if (mode >= 0) SetInt("OPTIONS/RESOLUTION", mode);
  }
  SetInt("OPTIONS/QUALITY", quality);
}

// ---------------------------------------------------------------- start-up and exit

void APP_pollPlatform() { SYNCTASK_run(0); }

void APP_startup() {
  addexithandler(APP_onExit);
  SGR_loadPlayerMipmapBias();
  SGR_setWindowTitle(APP_getTitle());
  APP_saveSystemParameters();
  if (SGR_getVideoMemoryMB() < 16 || SGR_wantsHalfSizeTextures() || S()->GetInt("HALFSIZE_TEXTURES")) {
    SGR_setHalfSizeTextures(1);
  }
  SGR_setPollFunction(APP_pollPlatform);
  APP_chooseDefaultResolution();
  if (S()->GetInt("LIGHTS/FORCE_DIRECTIONAL")) SGR_setDirectionalLightsOnly(1);
  if (os::WaveOutputDeviceCount() == 0) SetInt("AUDIO", 0);
  SYNCTASK_add(APP_checkFocus, -1, 0);
  APP_addFocusLostCallback(WindowFocusCallback);
  // The main loop's input sampling and the match render ask for the focus.
  LOOP_setFocusQuery([] { return APP_isFocusLost() != 0; });
  // The stand-in device presents at the display's rate, unless the loop's
  // clock is virtual (unpaced runs).
  SGR_setPresentPacing(LOOP_isVirtualClock() ? 0 : 1);
  // Has to follow APP_chooseDefaultResolution, which would otherwise overwrite a resolution the
  // user set by name.
  APP_chooseRenderQuality();
}

void APP_removeWindowFocusCallback() { APP_removeFocusLostCallback(WindowFocusCallback); }

void APP_onExit() {
  S()->Shutdown();
  APP_setFocusLost(1);
  ASYNCFILE_shutdown();
  // Heap 0 is not destroyed here.
  for (int i = 1; i <= 15; ++i) MEM_destroyheap(i);
  if (g_window && os::IsAppWindow(g_window)) APP_restoreInputContext();
}

// ---------------------------------------------------------------- score submission

void APP_scoreSubmissionTick() {
  const int32_t now = TIMER_getticks();
  if (FrontEnd_IsActive() == 2) {
    // The first call has no earlier reading to subtract, so it adds nothing.
    if (g_scoreReadingTaken) g_scoreTicks += static_cast<int32_t>(now - g_scoreLastReading);
    // Widened to 64 bits before the multiplication, so a long interval times the timer's frequency
    // does not overflow 32 bits.
    const int64_t interval =
        static_cast<int64_t>(S()->GetInt("VELT_SCORE_SUBMISSION_INTERVAL")) * TIMER_getfrequency();
    if (g_scoreTicks > interval) {
      FrontEnd_SubmitScore();
      // Subtracting keeps the overshoot: with an interval of 1000 ticks and 1016 gathered, 16
      // count towards the next submission. At most one submission is made per call.
      g_scoreTicks -= interval;
    }
  }
  // Updated in every state of the front end, so time spent outside state 2 is not added once it
  // returns.
  g_scoreLastReading = now;
  g_scoreReadingTaken = true;
}

// ---------------------------------------------------------------- tests

void APP_resetState() {
  // The window is destroyed while its handle is still held.
  if (g_window && os::IsAppWindow(g_window)) os::DestroyAppWindow(g_window);
  g_window = nullptr;
  g_shownWindow = nullptr;
  g_gameCursor = nullptr;
  g_cursorShown = true;
  APP_clearSaveFolder();
  // Forgets the saved parameters without writing them back; a caller that wants the old
  // screen-saver state calls APP_restoreSystemParameters first.
  g_parametersSaved = false;
  for (auto& p : g_parameters) p.saved = 0;
  g_scoreTicks = 0;
  g_scoreLastReading = 0;
  g_scoreReadingTaken = false;
  SYNCTASK_remove(APP_checkFocus);
  APP_removeFocusLostCallback(WindowFocusCallback);
}
