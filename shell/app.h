// The game's own layer over the system: its title and user folder, the main
// window with its procedure and cursor, the system settings it switches off
// while it runs, the user's locale, the start-up choice of resolution and
// render quality from the machine's capabilities, and the application
// start-up with its exit handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/window.h"

constexpr int APP_MAXPATH = 260;

// "KIVO 2005", or "KIVO 2005 - Demo" when "DEMO_MODE" is non-zero.
const char* APP_getTitle();
const char* APP_getProgramName();  // "KIVO2005.EXE"
int APP_getProductYear();          // 2005

// The main window (made once; a window that exists is reused) and its
// procedure.
os::WindowHandle APP_createMainWindow();
os::LResult APP_windowProc(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam);
// The windowed-mode switch the renderer calls with the mode it sets.
void APP_setWindowedMode(int width, int height, int windowed);
// Shows the window normally unless it is the window shown last (null: the
// main window); remembers it.
void APP_showWindow(os::WindowHandle window);

// Cursor.
void APP_setGameCursor();
void APP_clearCursor();
void APP_showCursor(bool shown);
bool APP_isCursorShown();
// Sets the stored shown state again (after mode changes and focus regain).
void APP_reapplyCursor();

// The user folder: the title under the user's data folder
// ($XDG_DATA_HOME, default ~/.local/share), without a trailing "/". Computed
// on first use and created unless "DO_NOT_CREATE_SAVE_FOLDER" is non-zero;
// empty when the data folder cannot be found or the path does not fit.
const char* APP_getSaveFolder();
// Forgets the computed user folder (the settings load clears it; tests).
void APP_clearSaveFolder();
// Creates every missing level of the path ("/" or "\" separated); existing
// levels are left alone. False when a level cannot be made.
bool APP_createDirectoryPath(const char* path);

// Start-up and exit.
void APP_startup();
void APP_onExit();
void APP_saveSystemParameters();
void APP_restoreSystemParameters();

// Locale: the user's locale as the eight hexadecimal digits of its locale
// number ("00000409"), from the Linux locale (LC_ALL, LC_MESSAGES, LANG);
// empty when none can be mapped. Returns the text's length.
int APP_readUserLocale(char* out, size_t size);
// Left-pads a locale text shorter than 9 characters with "0" to 8.
void APP_padLocale(char* text, size_t size);
// "SPECIAL_BELGIUM_KITS" from the locale.
void APP_setLocaleOptions();
// The locale number of a POSIX locale name ("fr_BE.UTF-8"), 0 when unknown.
uint32_t APP_localeNumber(const char* posix);

// Resolution and render quality.
void APP_restrictDisplayModes();
void APP_chooseDefaultResolution();
void APP_chooseRenderQuality();
int APP_pickDisplayMode(int maxHeight, bool want32);

// The ten display modes: 640 x 480 ... 1600 x 1200 at 16 bits (0 to 4),
// the same at 32 bits (5 to 9).
struct AppDisplayMode {
  int width, height, depth;
};
const AppDisplayMode& APP_displayModeInfo(int mode);
// The mode whose width, height and depth match, -1 when none.
int APP_findDisplayMode(int width, int height, int depth);

// The match PostRender: score submission while the online engine reports a
// game.
void APP_scoreSubmissionTick();

// One SYNCTASK_run (0): the renderer's wait callback.
void APP_pollPlatform();


// Returns the shell's state to its start (tests).
void APP_resetState();
