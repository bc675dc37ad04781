/*
 * Runs the program's main window: it routes window messages to handlers and turns input messages
 * into a key queue, a key-down table and a mouse state, held in file-level globals.
 * LayerWindowProc passes each message to callmessagehandler, which finds the handler in a sorted
 * table under the window lock; unclaimed messages go to the platform's default procedure. Opening
 * or adopting a window installs the built-in handlers, and pumpmainwindow then has to run
 * regularly to dispatch messages. Readers such as getkey take the same lock.
 */
#include "platform/window.h"

#include "platform/lock.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "os/single_instance.h"
#include "platform/dinput.h"
#include "platform/exit.h"
#include "platform/print.h"

namespace {

// The window lock guards the handler table, the key queue and the mouse
// state; handlers run inside it and may queue keys, so it is re-entrant.
struct WindowLock {
  WindowLock() { MUTEX_init(&lock); }
  LockObject lock;
};
WindowLock g_lock;
struct Guard {
  explicit Guard(WindowLock& l) : held(l) { MUTEX_lock(&held.lock); }
  ~Guard() { MUTEX_unlock(&held.lock); }
  WindowLock& held;
};

// The thread that owns the window (std::thread::id until the platform's own
// thread identification lands).
std::thread::id g_windowThread;

// setmessagehandler closes gaps with memmove, so this must stay trivially copyable. The message is
// signed, and both sorting and searching compare it that way, so numbers from 0x80000000 up come
// first.
struct HandlerPair {
  int32_t message;
  MessageHandler handler;
};

WindowRecord g_record;
HandlerPair g_handlers[WINDOW_MAXHANDLERS];
int g_handlerCount = 0;
bool g_handlersOn = true;
bool g_defaultsInstalled = false;
std::atomic<int> g_active{0};
bool g_instanceRecorded = false;
int g_openCount = 0;
bool g_destroyRequested = false;

KeyHookCallback g_keyHook = nullptr;
int g_keyHookOption = 1;

// Key queue: a ring of `g_queueSize` entries holding up to that many keys.
std::vector<uint32_t> g_queue(WINDOW_KEYQUEUESIZE);
int g_queueSize = WINDOW_KEYQUEUESIZE;
// The next write goes to (read + count) % size, so no write index is kept, and the count tells a
// full ring from an empty one.
int g_queueRead = 0;
int g_queueCount = 0;

uint8_t g_keyDown[128];
uint8_t g_scanMap[128];
bool g_scanMapSet = false;
bool g_rawScan = false;

// The limits are inclusive, and all four at 0 mean that no area is set. Buttons are 1 for left, 2
// for right and 4 for middle.
struct MouseState {
  int x, y, buttons;
  int minx, miny, maxx, maxy;
};
MouseState g_mouse;

struct SavedScreenSaver {
  bool saved;
  bool screenSaverActive;
  bool powerOffActive;
};
SavedScreenSaver g_saver;

const char* g_className = nullptr;
char g_classNameBuffer[260];

// These do-nothing defaults spare the callers a null test.
void NoChange(int) {}
void NoBusy(int) {}
WindowChangeCallback g_windowChange = NoChange;
QuitCallback g_quit = nullptr;
std::atomic<BusyHook> g_busy{NoBusy};

bool OnWindowThread() { return std::this_thread::get_id() == g_windowThread; }

// ------------------------------------------------------------- handler table

void SortTable() {
  std::sort(g_handlers, g_handlers + g_handlerCount,
            [](const HandlerPair& a, const HandlerPair& b) { return a.message < b.message; });
}

// Binary search, which relies on the table being sorted with unique messages. An empty table
// starts with hi = -1 and returns -1 at once.
int FindHandler(int32_t message) {
  int lo = 0, hi = g_handlerCount - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (g_handlers[mid].message == message) return mid;
    if (g_handlers[mid].message < message)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// ------------------------------------------------------------- keys

// Virtual key to the PC keyboard's key code (scan code in the high byte).
int KeyCodeFromVk(int vk) {
  // Keypad digits share the codes of the navigation keys, so keypad 7 queues Home's 0x4700 and no
  // digit. 0 means that the key has no such code and is left to OnChar.
  switch (vk) {
    case os::VKEY_PRIOR:
    case os::VKEY_NUMPAD0 + 9:
      return 0x4900;
    case os::VKEY_NEXT:
    case os::VKEY_NUMPAD0 + 3:
      return 0x5100;
    case os::VKEY_END:
    case os::VKEY_NUMPAD0 + 1:
      return 0x4F00;
    case os::VKEY_HOME:
    case os::VKEY_NUMPAD0 + 7:
      return 0x4700;
    case os::VKEY_LEFT:
    case os::VKEY_NUMPAD0 + 4:
      return 0x4B00;
    case os::VKEY_UP:
    case os::VKEY_NUMPAD0 + 8:
      return 0x4800;
    case os::VKEY_RIGHT:
    case os::VKEY_NUMPAD0 + 6:
      return 0x4D00;
    case os::VKEY_DOWN:
    case os::VKEY_NUMPAD0 + 2:
      return 0x5000;
    case os::VKEY_INSERT:
    case os::VKEY_NUMPAD0:
      return 0x5200;
    case os::VKEY_DELETE:
      return 0x5300;
    case os::VKEY_NUMPAD0 + 5:
    case os::VKEY_CLEAR:
      return 0x4C00;
    case os::VKEY_F11:
      return 0x8700;
    case os::VKEY_F12:
      return 0x8800;
    default:
      break;
  }
  // F1 gives 0x3B00 and F10 gives (0x3B + 9) << 8 = 0x4400; F11 and F12 lie outside this run.
  if (vk >= os::VKEY_F1 && vk <= os::VKEY_F10) return (0x3B + vk - os::VKEY_F1) << 8;
  return 0;
}

// Characters are not made for keys that queue a key code, nor in raw-scan mode.
bool SkipCharacters(int vk) { return g_rawScan || (vk && KeyCodeFromVk(vk) != 0); }

// Takes bits 16 to 22 of the parameter, then applies the caller's map if one is set. Both masks
// keep the result within 0..127, the range of g_keyDown and g_scanMap.
int ScanFromLParam(os::LParam lparam) {
  int scan = static_cast<int>((lparam >> 16) & 0x7F);
  if (g_scanMapSet) scan = g_scanMap[scan] & 0x7F;
  return scan;
}

int RepeatCount(os::LParam lparam) { return std::min(static_cast<int>(lparam & 0xFFFF), g_queueSize); }

// Returns the key in the low 16 bits and its scan code above: code 0x3B00 with scan 0x3B comes
// back as 0x3B3B00. Entries queued in raw-scan mode have code 0 and are translated here, when
// read, not when queued. 0 means the queue has nothing to give.
uint32_t TakeKey(bool consume) {
  Guard lock(g_lock);
  while (g_queueCount > 0) {
    uint32_t entry = g_queue[g_queueRead];
    uint32_t code = entry >> 16;
    uint32_t scan = entry & 0xFF;
    uint32_t key = code;
    if (!key) key = static_cast<uint32_t>(KEYBOARD_translate(static_cast<int>(scan))) & 0xFFFF;
    // Entries that yield no key are dropped, peeking or not.
    if (!key || consume) {
      g_queueRead = (g_queueRead + 1) % g_queueSize;
      --g_queueCount;
    }
    if (key) return key | (scan << 16);
  }
  return 0;
}

// ------------------------------------------------------------- mouse

bool AreaSet() { return g_mouse.minx || g_mouse.miny || g_mouse.maxx || g_mouse.maxy; }

// Clamps the position into the area; true when it had to move.
bool ClampMouse() {
  if (!AreaSet()) return false;
  int x = g_mouse.x, y = g_mouse.y;
  if (x < g_mouse.minx) x = g_mouse.minx;
  if (x > g_mouse.maxx) x = g_mouse.maxx;
  if (y < g_mouse.miny) y = g_mouse.miny;
  if (y > g_mouse.maxy) y = g_mouse.maxy;
  bool moved = x != g_mouse.x || y != g_mouse.y;
  g_mouse.x = x;
  g_mouse.y = y;
  return moved;
}

void MoveCursor() {
  bool busy = !OnWindowThread();
  if (busy) g_busy.load()(1);
  os::WarpPointer(g_record.window, g_mouse.x, g_mouse.y);
  if (busy) g_busy.load()(0);
}

// ------------------------------------------------------------- default handlers

bool IsMain(os::WindowHandle window) { return window && window == g_record.window; }

void RecordOrigin() {
  int x = 0, y = 0;
  if (os::GetClientOrigin(g_record.window, &x, &y)) {
    g_record.originx = x;
    g_record.originy = y;
  }
}

int OnCreate(WindowRecord*, os::WindowHandle, uint32_t, os::WParam, os::LParam, os::LResult*) {
  // Full screen would install the keyboard hooks here; there are none.
  return 0;
}

int OnDestroy(WindowRecord*, os::WindowHandle, uint32_t, os::WParam, os::LParam, os::LResult*) { return 0; }

int OnMoveSize(WindowRecord* rec, os::WindowHandle window, uint32_t message, os::WParam wparam,
               os::LParam lparam, os::LResult*) {
  // In full screen the record keeps its size and origin. Returning 0 lets the default procedure
  // see the message as well.
  if (!IsMain(window) || rec->fullscreen) return 0;
  RecordOrigin();
  // The size reported while minimised is not stored, so the record keeps the last usable one.
  if (message == os::WMSG_SIZE && wparam != os::SIZE_MINIMISED) {
    rec->width = os::LowWordSigned(lparam);
    rec->height = os::HighWordSigned(lparam);
  }
  g_windowChange(1);
  return 0;
}

int OnActivate(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam,
               os::LResult* result) {
  if (!IsMain(window)) return 0;
  bool activated = (wparam & 0xFFFF) != os::ACTIVATE_INACTIVE;
  bool minimised = ((wparam >> 16) & 0xFFFF) != 0;
  if (activated && !minimised) {
    // Hooks would be installed here when a hook callback is set.
  } else {
    os::ShowPointer(true);
    // Releases that happen while another window has the focus do not arrive here, so held keys
    // would stay marked as down.
    std::memset(g_keyDown, 0, sizeof(g_keyDown));
  }
  *result = 0;
  return 1;
}

int OnPaint(WindowRecord* rec, os::WindowHandle window, uint32_t, os::WParam, os::LParam,
            os::LResult* result) {
  if (!IsMain(window)) return 0;
  if (rec->fullscreen) os::RaiseAppWindow(window);
  g_busy.load()(1);
  g_busy.load()(0);
  if (!rec->fullscreen) g_windowChange(0);
  *result = 1;
  return 1;
}

int OnClose(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam, os::LParam, os::LResult* result) {
  if (!IsMain(window)) return 0;
  // The window stays open: the quit message surfaces in pumpmainwindow, which calls the quit
  // callback or systemexit.
  os::PostQuit(0);
  *result = 0;
  return 1;
}

int OnEraseBackground(WindowRecord* rec, os::WindowHandle window, uint32_t, os::WParam, os::LParam,
                      os::LResult* result) {
  // Claiming the message in full screen keeps the default procedure from painting the background.
  if (!IsMain(window) || !rec->fullscreen) return 0;
  *result = 1;
  return 1;
}

int OnSettingChange(WindowRecord* rec, os::WindowHandle window, uint32_t, os::WParam, os::LParam,
                    os::LResult*) {
  if (IsMain(window) && rec->fullscreen) screensaver(0);
  return 0;
}

int OnActivateApp(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam,
                  os::LResult*) {
  if (IsMain(window)) g_active = wparam == 1 ? 1 : 0;
  return 0;
}

int OnKeyDown(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam lparam,
              os::LResult* result) {
  if (!IsMain(window)) return 0;
  int scan = ScanFromLParam(lparam);
  g_keyDown[scan] = 1;
  int repeat = RepeatCount(lparam);
  int code = g_rawScan ? 0 : KeyCodeFromVk(static_cast<int>(wparam & 0xFF));
  // An ordinary key is left unclaimed here and reaches the queue through OnChar. In raw-scan mode
  // every key is queued now with code 0, and SkipCharacters holds its character back, so it is not
  // queued twice.
  if (!g_rawScan && !code) return 0;
  for (int i = 0; i < repeat; ++i) queuekey(code, scan);
  *result = 0;
  return repeat > 0 ? 1 : 0;
}

int OnKeyUp(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam, os::LParam lparam, os::LResult*) {
  if (!IsMain(window)) return 0;
  int scan = ScanFromLParam(lparam);
  g_keyDown[scan] = 0;
  // 42 and 54 are the two Shift keys. Releasing either clears both, so neither stays marked when a
  // release is not reported.
  if (scan == 42 || scan == 54) g_keyDown[42] = g_keyDown[54] = 0;
  return 0;
}

int OnChar(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam lparam,
           os::LResult* result) {
  if (!IsMain(window)) return 0;
  int scan = ScanFromLParam(lparam);
  int repeat = RepeatCount(lparam);
  for (int i = 0; i < repeat; ++i) queuekey(static_cast<int>(wparam & 0xFFFF), scan);
  *result = 0;
  return 1;
}

int OnSysCommand(WindowRecord* rec, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam,
                 os::LResult* result) {
  if (!IsMain(window)) return 0;
  // The low four bits are used by the system itself and must be masked off before comparing.
  switch (wparam & 0xFFF0) {
    case os::SYSCMD_MINIMISE:
    case os::SYSCMD_MAXIMISE:
    case os::SYSCMD_CLOSE:
    case os::SYSCMD_RESTORE:
      return 0;
    default:
      break;
  }
  if (!rec->fullscreen) return 0;
  *result = 0;
  return 1;
}

int OnMouse(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam lparam,
            os::LResult*) {
  if (!IsMain(window)) return 0;
  g_mouse.x = os::LowWordSigned(lparam);
  g_mouse.y = os::HighWordSigned(lparam);
  g_mouse.buttons = ((wparam & os::MK_LEFT) ? 1 : 0) | ((wparam & os::MK_RIGHT) ? 2 : 0) |
                    ((wparam & os::MK_MIDDLE) ? 4 : 0);
  // A position outside the area is corrected in the state, and the visible pointer is pulled back
  // to match.
  if (ClampMouse()) MoveCursor();
  return 0;
}

int OnPowerBroadcast(WindowRecord*, os::WindowHandle, uint32_t, os::WParam, os::LParam, os::LResult* result) {
  *result = WINDOW_POWERDENY;
  return 1;
}

int OnDestroyRequest(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam, os::LParam,
                     os::LResult* result) {
  if (!IsMain(window)) return 0;
  // Only a flag is set: pumpmainwindow destroys the window once dispatch has returned, not in the
  // middle of the window's own message.
  g_destroyRequested = true;
  *result = 0;
  return 1;
}

// A second instance asked for the window: restore it and bring it forward.
int OnRaise(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam, os::LParam, os::LResult* result) {
  if (!IsMain(window)) return 0;
  os::RaiseAppWindow(window);
  *result = 0;
  return 1;
}

// Runs once until WINDOW_resetstate. It overwrites handlers set earlier for the same messages, so
// custom ones belong after the first openmainwindow or setmainwindow; later opens leave them
// alone.
void InstallDefaults() {
  if (g_defaultsInstalled) return;
  g_defaultsInstalled = true;
  setmessagehandler(os::WMSG_CREATE, OnCreate);
  setmessagehandler(os::WMSG_DESTROY, OnDestroy);
  setmessagehandler(os::WMSG_MOVE, OnMoveSize);
  setmessagehandler(os::WMSG_SIZE, OnMoveSize);
  setmessagehandler(os::WMSG_ACTIVATE, OnActivate);
  setmessagehandler(os::WMSG_PAINT, OnPaint);
  setmessagehandler(os::WMSG_CLOSE, OnClose);
  setmessagehandler(os::WMSG_ERASEBKGND, OnEraseBackground);
  setmessagehandler(os::WMSG_SETTINGCHANGE, OnSettingChange);
  setmessagehandler(os::WMSG_ACTIVATEAPP, OnActivateApp);
  setmessagehandler(os::WMSG_KEYDOWN, OnKeyDown);
  setmessagehandler(os::WMSG_SYSKEYDOWN, OnKeyDown);
  setmessagehandler(os::WMSG_KEYUP, OnKeyUp);
  setmessagehandler(os::WMSG_SYSKEYUP, OnKeyUp);
  setmessagehandler(os::WMSG_CHAR, OnChar);
  setmessagehandler(os::WMSG_SYSCOMMAND, OnSysCommand);
  for (uint32_t m = os::WMSG_MOUSEMOVE; m <= os::WMSG_MBUTTONDBLCLK; ++m) setmessagehandler(m, OnMouse);
  setmessagehandler(os::WMSG_POWERBROADCAST, OnPowerBroadcast);
  setmessagehandler(WINDOW_MSG_DESTROYREQUEST, OnDestroyRequest);
  setmessagehandler(os::WMSG_RAISE, OnRaise);
  os::SetCharFilter(SkipCharacters);
}

os::LResult LayerWindowProc(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam) {
  os::LResult result = 0;
  if (callmessagehandler(window, message, wparam, lparam, &result)) return result;
  return os::DefaultWindowProc(window, message, wparam, lparam);
}

void RaiseRequested(void*) { postmainwindowmessage(os::WMSG_RAISE, 0, 0, 0); }

}  // namespace

// ------------------------------------------------------------- interface

void setmainwindow(os::WindowHandle window, os::WindowHandle focus, int fullscreen) {
  PRINT_channel(PRINT_SYSTEM, "setmainwindow\n");
  Guard lock(g_lock);
  InstallDefaults();
  // An owned window is closed before another takes its place. closemainwindow takes the lock
  // again, which the re-entrant lock allows.
  if (g_record.owned && g_record.window && g_record.window != window) closemainwindow();
  g_active = 1;
  g_record.fullscreen = fullscreen ? 1 : 0;
  g_record.window = window;
  g_record.focus = focus;
  // The caller keeps ownership: closemainwindow and openmainwindow do not destroy an adopted
  // window.
  g_record.owned = 0;
  int w = 0, h = 0;
  if (os::GetClientSize(window, &w, &h)) {
    g_record.width = w;
    g_record.height = h;
  }
  if (!fullscreen) RecordOrigin();
  g_windowThread = std::this_thread::get_id();
  g_instanceRecorded = true;
}

bool callmessagehandler(os::WindowHandle window, uint32_t message, os::WParam wparam, os::LParam lparam,
                        os::LResult* result) {
  if (!g_handlersOn) return false;
  os::LResult local = 0;
  if (!result) result = &local;
  // Held while the handler runs, so handlers work on the shared state without locking, and a slow
  // one holds up other threads that ask for keys or mouse.
  Guard lock(g_lock);
  int i = FindHandler(static_cast<int32_t>(message));
  if (i < 0) return false;
  // Only a return of exactly 1 claims the message; otherwise LayerWindowProc runs the default
  // procedure and ignores the result.
  return g_handlers[i].handler(&g_record, window, message, wparam, lparam, result) == 1;
}

// A null handler removes the entry, and removing one that is not there still counts as success. 0
// comes back only when a new message finds the table full.
int setmessagehandler(uint32_t message, MessageHandler handler) {
  Guard lock(g_lock);
  int32_t key = static_cast<int32_t>(message);
  int i = FindHandler(key);
  if (i >= 0) {
    if (handler) {
      g_handlers[i].handler = handler;
    } else {
      // Removing index 2 of 5 entries moves the last 2 down by one; the order is kept, so no sort
      // is needed.
      std::memmove(&g_handlers[i], &g_handlers[i + 1], sizeof(HandlerPair) * (g_handlerCount - i - 1));
      --g_handlerCount;
    }
    return 1;
  }
  if (!handler) return 1;
  if (g_handlerCount >= WINDOW_MAXHANDLERS) return 0;
  g_handlers[g_handlerCount++] = {key, handler};
  SortTable();
  return 1;
}

MessageHandler getmessagehandler(uint32_t message) {
  Guard lock(g_lock);
  int i = FindHandler(static_cast<int32_t>(message));
  return i < 0 ? nullptr : g_handlers[i].handler;
}

void enablemessagehandlers() { g_handlersOn = true; }
void disablemessagehandlers() { g_handlersOn = false; }

os::WindowHandle getmainwindow() {
  Guard lock(g_lock);
  return g_record.window;
}

os::WindowHandle getfocuswindow() {
  Guard lock(g_lock);
  return g_record.focus;
}

const WindowRecord* getwindowrecord() { return &g_record; }

int iswindowactive() {
  Guard lock(g_lock);
  return g_active && g_record.window ? 1 : 0;
}

int iswindowlayerup() { return g_instanceRecorded ? 1 : 0; }

bool postmainwindowmessage(uint32_t message, os::LParam lparam, os::WParam wparam, int notify) {
  os::WindowHandle window = getmainwindow();
  if (!window) return false;
  // Sending runs the handler before this returns. From another thread the message is posted even
  // with notify set.
  if (notify && OnWindowThread()) {
    os::SendWindowMessage(window, message, wparam, lparam);
    return true;
  }
  return os::PostWindowMessage(window, message, wparam, lparam);
}

void setkeyhookcallback(int option, KeyHookCallback callback) {
  Guard lock(g_lock);
  g_keyHookOption = option;
  g_keyHook = callback;
}

void clearkeyhookcallback() {
  Guard lock(g_lock);
  g_keyHook = nullptr;
}

void setkeyqueuesize(int size) {
  Guard lock(g_lock);
  // The size is at least 1, because ring positions are taken modulo it. Keys still waiting are
  // dropped, as the old positions mean nothing in the new ring.
  g_queueSize = std::clamp(size, 1, 0xFFFF);
  g_queue.assign(static_cast<size_t>(g_queueSize), 0);
  g_queueRead = 0;
  g_queueCount = 0;
}

void queuekey(int code, int scan) {
  Guard lock(g_lock);
  // With size 4, read 3 and count 2 the key goes to slot 5 % 4 = 1. When the ring is full the slot
  // equals the read position, so the oldest entry is overwritten and the read position moves on.
  int write = (g_queueRead + g_queueCount) % g_queueSize;
  g_queue[static_cast<size_t>(write)] =
      (static_cast<uint32_t>(code & 0xFFFF) << 16) | static_cast<uint32_t>(scan & 0xFF);
  if (g_queueCount < g_queueSize)
    ++g_queueCount;
  else
    g_queueRead = (g_queueRead + 1) % g_queueSize;  // full: the oldest key is lost
}

uint32_t getkey() { return TakeKey(true); }
uint32_t peekkey() { return TakeKey(false); }

const uint8_t* getkeydowntable() { return g_keyDown; }

void setscancodemap(const uint8_t* map) {
  Guard lock(g_lock);
  g_scanMapSet = map != nullptr;
  if (map) std::memcpy(g_scanMap, map, sizeof(g_scanMap));
}

void setrawscanmode(int on) {
  Guard lock(g_lock);
  g_rawScan = on != 0;
}

void setmousearea(int minx, int miny, int maxx, int maxy) {
  Guard lock(g_lock);
  g_mouse.minx = minx;
  g_mouse.miny = miny;
  g_mouse.maxx = maxx;
  g_mouse.maxy = maxy;
  // A pointer already outside the new area is moved in at once, without waiting for a mouse
  // message.
  if (ClampMouse()) MoveCursor();
}

void resetmousearea() {
  Guard lock(g_lock);
  g_mouse.minx = g_mouse.miny = g_mouse.maxx = g_mouse.maxy = 0;
}

void warpmouse(int x, int y) {
  Guard lock(g_lock);
  g_mouse.x = x;
  g_mouse.y = y;
  ClampMouse();
  MoveCursor();
  os::SetCursorShape(nullptr);
}

void getmousewindowstate(int* buttons, int* x, int* y) {
  Guard lock(g_lock);
  if (buttons) *buttons = g_mouse.buttons;
  if (x) *x = g_mouse.x;
  if (y) *y = g_mouse.y;
}

void screensaver(int on) {
  bool want = on != 0;
  bool active = os::IsScreenSaverAllowed();
  bool powerOff = active;  // one switch stands for both here
  // Only the first call saves, or a second one would store the state this program set itself.
  if (!g_saver.saved) g_saver = {true, active, powerOff};
  if (active != want || powerOff != want) os::SetScreenSaverAllowed(want);
}

void restorescreensaver() {
  if (g_saver.saved) os::SetScreenSaverAllowed(g_saver.screenSaverActive || g_saver.powerOffActive);
}

void setkeylock(int, int) {}
void numlockoff() {}

bool singleinstance(const char* name, int exit) {
  // The first name given is kept until WINDOW_resetstate, cut to 259 characters, and also becomes
  // the window title.
  if (!g_className) {
    std::snprintf(g_classNameBuffer, sizeof(g_classNameBuffer), "%s", name ? name : "NUVEL application");
    g_className = g_classNameBuffer;
  }
  int r = os::SingleInstanceAcquire(g_className, nullptr, RaiseRequested, nullptr);
  if (r != os::INSTANCE_OTHER) return false;
  // A copy started from a terminal says why it leaves at once.
  std::fprintf(stderr, "%s: another copy is running and holds the lock file %s; it is brought to the front\n",
               g_className, os::SingleInstanceLockFile(g_className, nullptr).c_str());
  std::fflush(stderr);
  if (exit) systemexit();
  return true;
}

os::WindowHandle openmainwindow(int width, int height, int fullscreen) {
  Guard lock(g_lock);
  // Counts every call, also one that only switches the mode, so each needs its own
  // closemainwindow. The first sets up video.
  ++g_openCount;
  if (g_openCount == 1) {
    g_instanceRecorded = true;
    if (!os::InitVideo()) {
      g_openCount = 0;
      fatalerror("openmainwindow - FAILED WINDOWS CALL REGISTERCLASS (%d)\n", -1);
      return nullptr;
    }
  }
  bool installedBefore = g_defaultsInstalled;
  InstallDefaults();
  // Changing between full screen and windowed keeps the same window and handle; the mouse area and
  // screen saver setting are not touched here.
  if (installedBefore && g_record.window && (fullscreen ? 1 : 0) != g_record.fullscreen) {
    g_record.fullscreen = fullscreen ? 1 : 0;
    os::SetWindowFullScreen(g_record.window, fullscreen != 0);
    centrewindow(width, height);
    return g_record.window;
  }
  g_active = 1;
  g_record.width = width;
  g_record.height = height;
  g_record.fullscreen = fullscreen ? 1 : 0;
  resetmousearea();
  if (g_record.owned && g_record.window) {
    os::WindowHandle old = g_record.window;
    // Cleared before the destroy call, so messages it causes no longer count as the main window's
    // and the handlers pass them by.
    g_record.window = g_record.focus = nullptr;
    os::DestroyAppWindow(old);
  }
  g_record.owned = 1;
  g_windowThread = std::this_thread::get_id();
  const char* title = g_className ? g_className : "NUVEL application";
  os::WindowHandle window = os::CreateAppWindow(title, fullscreen ? 0 : os::WINDOW_POS_CENTRED,
                                                fullscreen ? 0 : os::WINDOW_POS_CENTRED, width, height,
                                                fullscreen ? os::WINDOW_FULLSCREEN : 0u, LayerWindowProc);
  if (!window) return nullptr;
  // Until here IsMain was false for the new window, so messages sent during its creation change
  // neither size nor mouse state.
  g_record.window = g_record.focus = window;
  if (fullscreen) {
    g_record.originx = g_record.originy = 0;
  } else {
    RecordOrigin();
  }
  os::SetCursorShape(nullptr);
  screensaver(0);
  if (!fullscreen) {
    os::RaiseAppWindow(window);
    centrewindow(width, height);
    setmousearea(0, 0, width, height);
  }
  return window;
}

void closemainwindow() {
  Guard lock(g_lock);
  if (g_record.owned && g_record.window) {
    restorescreensaver();
    os::WindowHandle window = g_record.window;
    g_record.window = g_record.focus = nullptr;
    os::DestroyAppWindow(window);
  }
  if (g_openCount > 0 && --g_openCount == 0) g_instanceRecorded = false;
}

void placewindow(int x, int y, int width, int height) {
  Guard lock(g_lock);
  if (!g_record.window) return;
  if (width == 0 || height == 0) os::GetClientSize(g_record.window, &width, &height);
  // Zero in either coordinate centres both: 640 x 480 in a work area of 1920 x 1040 at (0, 0) goes
  // to (640, 280).
  if (x == 0 || y == 0) {
    int ax = 0, ay = 0, aw = width, ah = height;
    os::GetWorkArea(&ax, &ay, &aw, &ah);
    x = ax + (aw - width) / 2;
    y = ay + (ah - height) / 2;
  }
  os::SetClientRect(g_record.window, x, y, width, height);
  g_record.originx = x;
  g_record.originy = y;
  g_record.width = width;
  g_record.height = height;
}

void centrewindow(int width, int height) {
  int sw = width, sh = height;
  os::GetScreenSize(&sw, &sh);
  width = std::min(width, sw);
  height = std::min(height, sh);
  // A screen more than twice as wide as high is taken as two side by side, and the window goes to
  // the left half: 3840 x 1080 with width 640 gives (1920 - 640) / 2 = 640. An x or y of 0 makes
  // placewindow centre in the work area instead.
  int x = sw > 2 * sh ? (sw / 2 - width) / 2 : (sw - width) / 2;
  int y = std::max((sh - height) / 2, 0);
  placewindow(x, y, width, height);
}

int pumpmainwindow() {
  int n = 0;
  os::WindowMessage m;
  while (os::PeekWindowMessage(&m, true)) {
    if (m.message == os::WMSG_QUIT) {
      if (g_quit)
        g_quit();
      else
        systemexit();
      // If the quit callback returns, the messages still waiting are handled; quit is not counted
      // in the result.
      continue;
    }
    os::DispatchWindowMessage(m);
    ++n;
    Guard lock(g_lock);
    // Checked after each message, with the handler finished, so the window is gone before further
    // messages are dispatched.
    if (g_destroyRequested) {
      g_destroyRequested = false;
      os::WindowHandle window = g_record.window;
      g_record.window = g_record.focus = nullptr;
      os::DestroyAppWindow(window);
    }
  }
  return n;
}

void setwindowchangecallback(WindowChangeCallback callback) {
  g_windowChange = callback ? callback : NoChange;
}
void setquitcallback(QuitCallback callback) { g_quit = callback; }
BusyHook setbusyhook(BusyHook hook) { return g_busy.exchange(hook ? hook : NoBusy); }

void WINDOW_resetstate() {
  os::SingleInstanceRelease();  // outside the lock: its thread may be waiting for it
  Guard lock(g_lock);
  // Only the record is cleared; a window that is still open is not destroyed.
  g_record = WindowRecord{};
  g_handlerCount = 0;
  g_handlersOn = true;
  g_defaultsInstalled = false;
  g_active = 0;
  g_instanceRecorded = false;
  g_openCount = 0;
  g_destroyRequested = false;
  g_keyHook = nullptr;
  g_keyHookOption = 1;
  g_queueSize = WINDOW_KEYQUEUESIZE;
  g_queue.assign(WINDOW_KEYQUEUESIZE, 0);
  g_queueRead = g_queueCount = 0;
  std::memset(g_keyDown, 0, sizeof(g_keyDown));
  g_scanMapSet = false;
  g_rawScan = false;
  g_mouse = MouseState{};
  g_saver = SavedScreenSaver{};
  g_className = nullptr;
  g_windowChange = NoChange;
  g_quit = nullptr;
  g_busy = NoBusy;
  os::SetCharFilter(nullptr);
}
