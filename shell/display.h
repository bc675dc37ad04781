// Display and device set-up: the display-mode slots of the phases, the
// presentation set-up (video mode, vertical sync, input devices), the focus
// callbacks and the focus check that holds the game still while its window
// is not active, and the graphics-version probe of the start-up checks.
#pragma once

#include <cstdint>

// Slots: 0 the front end, 1 the match, 2 the desktop mode restored when a
// full-screen game with the online front end shown regains focus.
constexpr int APP_DISPLAYSLOTS = 3;
constexpr int APP_MAXFOCUSCALLBACKS = 32;

// Fills the three slots and applies "RESOLUTION" to slot 1.
void APP_initDisplayModes();
// Each out-parameter may be null; nothing for a slot out of range.
void APP_getDisplayMode(int slot, int* width, int* height, int* depth);
// Makes the slot's size the current screen size (the mouse limits).
void APP_useDisplayMode(int slot);
void APP_getScreenSize(int* width, int* height);
// Sets the desktop to the slot's size (the main window's full-screen mode).
void APP_setDisplayMode(int slot);
// Parses "%dx%dx%d"; false (nothing written) unless all three are sane:
// width and height 1 to 16384, depth 1 to 32.
bool APP_parseResolution(const char* text, int* width, int* height, int* depth);

// 0 front end, 1 match. Returns true.
bool APP_setupPresentation(int slot);
void APP_selectDisplayFromOptions();
// The render configuration of "OPTIONS/QUALITY" and the shadow rule, then
// the front end's display set-up from the options.
void APP_applyRenderConfig();
// Only the render configuration and the shadow rule: the match keeps its own
// display slot (its entry and its per-iteration check use this).
void APP_loadRenderConfig();
// The render configuration of a quality: 4 for 0, 5 for 1, else 6.
int APP_renderConfigForQuality(int quality);
void APP_enterFrontEndPresentation();
void APP_enterMatchPresentation();
// The vertical-sync rule of the presentation set-up: 1 on, 0 off.
int APP_chooseVSync(int slot, int vsyncMode, int videoMemoryMB, int autoVSync);

// Focus. A callback gets (1, 0) on focus loss and (0, 0) on regain.
using FocusCallback = void (*)(int lost, int argument);
// False when the table is full.
bool APP_addFocusLostCallback(FocusCallback callback);
void APP_removeFocusLostCallback(FocusCallback callback);
int APP_isFocusLost();
void APP_setFocusLost(int lost);
// The focus check: a sync task run on every SYNCTASK_run.
int APP_checkFocus(int argument, int late);
void APP_regainFocus();

// The input-method context: detached from the main window at the first
// front-end entry, given back at exit.
void APP_detachInputContext();
void APP_restoreInputContext();
bool APP_isInputContextDetached();

// The graphics version the start-up checks compare: 0 without a graphics
// device, 2048 for a device too old to run the game, 2049 for one that
// runs it (see os/glprobe.h).
int APP_getDirectXVersion();
// The OpenGL version a device must offer.
constexpr int APP_MINGLMAJOR = 2;
constexpr int APP_MINGLMINOR = 1;

// Returns the module to its start (tests).
void APP_resetDisplayState();
