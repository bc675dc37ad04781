// Windows, window messages, cursor and screen saver over SDL2.
//
// A window is an SDL window with a window procedure of ours. SDL's events are
// turned into the numeric window messages the platform layer handles (focus
// and activation, close, keys with set-1 scan codes, typed characters as
// UTF-16 units, mouse buttons, motion and wheel) and, together with messages
// posted from any thread, handed out one at a time by PeekWindowMessage /
// WaitWindowMessage and delivered by DispatchWindowMessage. With SDL's dummy
// video driver (SDL_VIDEODRIVER=dummy) all of it runs without a display.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace os {

using WindowHandle = SDL_Window*;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using WindowProc = LResult (*)(WindowHandle window, uint32_t message, WParam wparam, LParam lparam);

// Message numbers (the values the platform layer's handler table is keyed by).
enum : uint32_t {
  WMSG_NULL = 0,
  WMSG_CREATE = 1,
  WMSG_DESTROY = 2,
  WMSG_MOVE = 3,
  WMSG_SIZE = 5,
  WMSG_ACTIVATE = 6,
  WMSG_PAINT = 15,
  WMSG_CLOSE = 16,
  WMSG_QUIT = 18,
  WMSG_ERASEBKGND = 20,
  WMSG_SETTINGCHANGE = 26,
  WMSG_ACTIVATEAPP = 28,
  WMSG_SETCURSOR = 32,
  WMSG_KEYDOWN = 256,
  WMSG_KEYUP = 257,
  WMSG_CHAR = 258,
  WMSG_SYSKEYDOWN = 260,
  WMSG_SYSKEYUP = 261,
  WMSG_SYSCHAR = 262,
  WMSG_SYSCOMMAND = 274,
  WMSG_MOUSEMOVE = 512,
  WMSG_LBUTTONDOWN = 513,
  WMSG_LBUTTONUP = 514,
  WMSG_LBUTTONDBLCLK = 515,
  WMSG_RBUTTONDOWN = 516,
  WMSG_RBUTTONUP = 517,
  WMSG_RBUTTONDBLCLK = 518,
  WMSG_MBUTTONDOWN = 519,
  WMSG_MBUTTONUP = 520,
  WMSG_MBUTTONDBLCLK = 521,
  WMSG_MOUSEWHEEL = 522,
  WMSG_POWERBROADCAST = 536,
  WMSG_USER = 1024,
  // Sent to the main window when a second instance asks for it.
  WMSG_RAISE = WMSG_USER + 200,
};

// WMSG_ACTIVATE: low word of wparam; the high word is non-zero when minimised.
enum : uint32_t { ACTIVATE_INACTIVE = 0, ACTIVATE_ACTIVE = 1, ACTIVATE_CLICK = 2 };
// WMSG_SIZE: wparam.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMISED = 1, SIZE_MAXIMISED = 2 };
// WMSG_SYSCOMMAND: wparam & 0xFFF0.
enum : uint32_t {
  SYSCMD_SIZE = 0xF000,
  SYSCMD_MINIMISE = 0xF020,
  SYSCMD_MAXIMISE = 0xF030,
  SYSCMD_CLOSE = 0xF060,
  SYSCMD_KEYMENU = 0xF100,
  SYSCMD_RESTORE = 0xF120,
  SYSCMD_SCREENSAVE = 0xF140,
  SYSCMD_MONITORPOWER = 0xF170,
};
// Mouse messages: wparam button bits.
enum : uint32_t { MK_LEFT = 1, MK_RIGHT = 2, MK_SHIFTKEY = 4, MK_CONTROLKEY = 8, MK_MIDDLE = 0x10 };
// Key messages: lparam fields. Bits 0-15 repeat count, 16-23 scan code,
// 24 extended key, 29 Alt held, 30 key was down before, 31 key going up.
enum : uint32_t {
  KEYLP_EXTENDED = 1u << 24,
  KEYLP_ALT = 1u << 29,
  KEYLP_WASDOWN = 1u << 30,
  KEYLP_UP = 1u << 31,
};
inline LParam MakeLParam(int low, int high) {
  return static_cast<LParam>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline int LowWordSigned(LParam v) { return static_cast<int16_t>(v & 0xFFFF); }
inline int HighWordSigned(LParam v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// Virtual key codes used by the layers above (numbering of the PC convention).
enum : uint8_t {
  VKEY_BACK = 0x08,
  VKEY_TAB = 0x09,
  VKEY_CLEAR = 0x0C,
  VKEY_RETURN = 0x0D,
  VKEY_SHIFT = 0x10,
  VKEY_CONTROL = 0x11,
  VKEY_MENU = 0x12,
  VKEY_PAUSE = 0x13,
  VKEY_CAPITAL = 0x14,
  VKEY_ESCAPE = 0x1B,
  VKEY_SPACE = 0x20,
  VKEY_PRIOR = 0x21,
  VKEY_NEXT = 0x22,
  VKEY_END = 0x23,
  VKEY_HOME = 0x24,
  VKEY_LEFT = 0x25,
  VKEY_UP = 0x26,
  VKEY_RIGHT = 0x27,
  VKEY_DOWN = 0x28,
  VKEY_SNAPSHOT = 0x2C,
  VKEY_INSERT = 0x2D,
  VKEY_DELETE = 0x2E,
  VKEY_LWIN = 0x5B,
  VKEY_RWIN = 0x5C,
  VKEY_APPS = 0x5D,
  VKEY_NUMPAD0 = 0x60,
  VKEY_NUMPAD9 = 0x69,
  VKEY_MULTIPLY = 0x6A,
  VKEY_ADD = 0x6B,
  VKEY_SUBTRACT = 0x6D,
  VKEY_DECIMAL = 0x6E,
  VKEY_DIVIDE = 0x6F,
  VKEY_F1 = 0x70,
  VKEY_F10 = 0x79,
  VKEY_F11 = 0x7A,
  VKEY_F12 = 0x7B,
  VKEY_NUMLOCK = 0x90,
  VKEY_SCROLL = 0x91,
};

struct WindowMessage {
  WindowHandle window;
  uint32_t message;
  WParam wparam;
  LParam lparam;
};

// Video start-up. InitVideo starts SDL's video and event services with the
// named driver, or for null with SDL's choice (SDL_VIDEODRIVER), falling back
// to the dummy driver when no display can be opened; false when SDL refuses.
bool InitVideo(const char* driver = nullptr);
void ShutdownVideo();
bool IsVideoUp();
// The running video driver's name ("" when none); headless for "dummy" and
// "offscreen", where no window ever gets focus from a window manager.
const char* VideoDriverName();
bool IsHeadless();

// Window creation flags. WINDOW_OPENGL asks for a window that can carry a
// GL context; headless drivers have no GL and leave it out. WINDOW_POPUP: no
// frame or title bar; WINDOW_TOPMOST: above other windows.
enum : uint32_t {
  WINDOW_FULLSCREEN = 1,
  WINDOW_HIDDEN = 2,
  WINDOW_RESIZABLE = 4,
  WINDOW_OPENGL = 8,
  WINDOW_POPUP = 16,
  WINDOW_TOPMOST = 32,
};
constexpr int WINDOW_POS_CENTRED = -0x10000;

// Creates a window (starting video when needed) and sends it WMSG_CREATE.
// Returns null when SDL cannot make it.
WindowHandle CreateAppWindow(const char* title, int x, int y, int width, int height, uint32_t flags,
                             WindowProc proc);
// Sends WMSG_DESTROY and destroys the window.
void DestroyAppWindow(WindowHandle window);
bool IsAppWindow(WindowHandle window);
WindowProc GetWindowProc(WindowHandle window);
WindowHandle FindAppWindowByTitle(const char* title);

// Window classes: names registered for the windows a library makes (the
// bookkeeping of the PC convention; a window needs none here). Registering a
// name that is registered fails, as does unregistering one that is not.
bool RegisterWindowClass(const char* name);
bool UnregisterWindowClass(const char* name);
bool IsWindowClassRegistered(const char* name);

bool GetClientSize(WindowHandle window, int* width, int* height);
// How many times a window of the program was exposed (uncovered or shown,
// its picture to be drawn again) since start; read as messages are read.
uint32_t ExposureCount();
// The client area's top-left corner in screen coordinates.
bool GetClientOrigin(WindowHandle window, int* x, int* y);
void SetClientRect(WindowHandle window, int x, int y, int width, int height);
bool SetWindowFullScreen(WindowHandle window, bool fullscreen);
void ShowAppWindow(WindowHandle window);
void MinimiseAppWindow(WindowHandle window);
// Restores a minimised window and brings it to the front with input focus.
void RaiseAppWindow(WindowHandle window);
bool IsMinimised(WindowHandle window);
// True while the window has input focus (always for a shown window headless).
bool IsForegroundWindow(WindowHandle window);
// The screen holding the window (or the first screen) and its work area.
bool GetScreenSize(int* width, int* height);
bool GetWorkArea(int* x, int* y, int* width, int* height);

// Messages.
// Takes the next message: posted messages first, then those made from SDL's
// pending events. False when there is none.
bool PeekWindowMessage(WindowMessage* out, bool remove);
// Waits for the next message: 1 a message, 0 the quit message, -1 failure
// (no video and nothing posted).
int WaitWindowMessage(WindowMessage* out);
// Calls the message's window procedure; 0 for a message without a window.
LResult DispatchWindowMessage(const WindowMessage& message);
// Calls the window's procedure at once on this thread.
LResult SendWindowMessage(WindowHandle window, uint32_t message, WParam wparam, LParam lparam);
// Queues a message for the window from any thread; false for no window.
bool PostWindowMessage(WindowHandle window, uint32_t message, WParam wparam, LParam lparam);
// Queues the quit message (WaitWindowMessage returns 0 for it).
void PostQuit(int code);
// The default processing of a message no handler took.
LResult DefaultWindowProc(WindowHandle window, uint32_t message, WParam wparam, LParam lparam);
// Drops every queued message and SDL event (tests and shutdown).
void FlushWindowMessages();

// Typed characters. SDL's text input and the control characters of key
// presses (Return, Escape, Backspace, Tab, Ctrl with a letter) become
// WMSG_CHAR messages unless the filter answers true for the virtual key of
// the key press that produced them (vk 0 when the key is not known).
using CharFilter = bool (*)(int vk);
void SetCharFilter(CharFilter filter);

// The adapter: turns one SDL event into window messages. Returns how many
// were written (at most max). Exposed for tests; the message functions above
// use it for every SDL event.
int TranslateSdlEvent(const SDL_Event& event, WindowMessage* out, int max);

// Keys. Every SDL scan code is a key of the PC keyboard: a set-1 scan code
// (0-127), an extended flag, and a virtual key code (keypad keys follow the
// Num Lock state as the PC keyboard does).
struct KeyCode {
  uint8_t scan;
  bool extended;
  uint8_t vk;
};
bool KeyFromSdlScancode(int sdlScancode, bool numLock, KeyCode* out);
// The input-device key code: the set-1 scan code, plus 128 for an extended
// key; 0 for a key without one.
int InputKeyFromSdlScancode(int sdlScancode);

// Mouse and cursor.
// Moves the pointer to client coordinates of the window.
void WarpPointer(WindowHandle window, int x, int y);
// The pointer position in the window's client coordinates and its buttons
// (MK_ bits); false without video.
bool GetPointer(WindowHandle window, int* x, int* y, uint32_t* buttons);
// Display counter as the PC convention keeps it: each show adds 1, each hide
// takes 1; the pointer is visible while the counter is 0 or more. Returns the
// new counter.
int ShowPointer(bool show);
// Cursor shapes: null is no shape (the pointer is invisible over the window).
using CursorHandle = void*;
CursorHandle ArrowCursor();
void SetCursorShape(CursorHandle cursor);
CursorHandle GetCursorShape();

// Screen saver and power saving: one switch for both here.
bool IsScreenSaverAllowed();
void SetScreenSaverAllowed(bool on);

}  // namespace os
