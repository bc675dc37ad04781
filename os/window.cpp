/*
 * Presents SDL windows, input and cursors as a message system: a window has a procedure, and
 * events reach it as numbered messages with two packed parameters. PostWindowMessage and PostQuit
 * append to g_posted, while SDL events go through TranslateSdlEvent into g_pending.
 * PeekWindowMessage and WaitWindowMessage read g_posted first, then g_pending, and the caller
 * passes the result to DispatchWindowMessage, which calls the procedure. The list g_windows
 * decides which handles are valid. g_pending and the remembered key, button and pointer state have
 * no lock, so reading, translating, flushing and destroying belong on one thread.
 */
#include "os/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "os/input.h"

// Locks here are std::mutex and std::condition_variable: the window stand-in
// sits below the platform's own lock objects.

namespace os {

namespace {

// The procedure is kept here and not in the SDL window, so erasing the entry both invalidates the
// handle and stops delivery to it.
struct WindowEntry {
  SDL_Window* window;
  WindowProc proc;
};

// Not recursive, so it is released before a window procedure runs: procedures call back into
// functions that lock it. WaitWindowMessage takes it while holding g_postMutex, so never take
// g_postMutex while holding this one.
std::mutex g_windowsMutex;
// In order of creation; DefaultWindow relies on the newest being last.
std::vector<WindowEntry> g_windows;
// A bare count that publishes no other data, which is why relaxed ordering is enough.
std::atomic<uint32_t> g_exposures{0};

// Posted messages (any thread) and messages made from SDL events (the
// thread that reads messages).
std::mutex g_postMutex;
// Waited on only while video is down. With video up the reader blocks inside SDL, and the wake
// event ends that wait.
std::condition_variable g_postSignal;
std::deque<WindowMessage> g_posted;
// Not covered by g_postMutex.
std::deque<WindowMessage> g_pending;

bool g_videoUp = false;
// 0 means not registered yet; SDL_RegisterEvents gives (Uint32)-1 when it has no event numbers
// left, and Wake then pushes nothing.
Uint32 g_wakeEvent = 0;
// Called with a virtual key code. Returning true drops the character message, while the key down
// message still goes out.
CharFilter g_charFilter = nullptr;

// What the adapter remembers between events.
int g_lastKeyVk = 0;
// 1 is a repeat count of one with no scan code, the value used for text that no key press
// preceded.
LParam g_lastKeyLParam = 1;
bool g_lastKeySystemChar = false;  // the last key down had the left Alt held
uint32_t g_buttons = 0;  // MK_ bits from the button events seen
// Last position seen in a motion or button event, relative to the window; the wheel message takes
// its position from here.
int g_pointerX = 0, g_pointerY = 0;

// The pointer shows while this is 0 or more.
int g_pointerCounter = 0;
// Both cursors are created on first use and freed by ShutdownVideo.
SDL_Cursor* g_arrow = nullptr;
SDL_Cursor* g_blank = nullptr;
CursorHandle g_currentCursor = nullptr;
// Holds the wish while video is down; InitVideo applies it.
bool g_screenSaverAllowed = true;

// Gives null for SDL windows that are not in g_windows, so events still queued for a destroyed
// window do not turn into messages.
WindowHandle LookUp(Uint32 id) {
  SDL_Window* w = g_videoUp ? SDL_GetWindowFromID(id) : nullptr;
  if (!w) return nullptr;
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  for (auto& e : g_windows)
    if (e.window == w) return w;
  return nullptr;
}

// The newest window: the target of events that name no window.
WindowHandle DefaultWindow() {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  return g_windows.empty() ? nullptr : g_windows.back().window;
}

// Call this after the message is in g_posted. The pushed SDL event translates to no message; it
// merely makes SDL_WaitEvent return so that the reader looks at g_posted again. The notify serves
// a reader waiting without video.
void Wake() {
  if (g_videoUp && g_wakeEvent != static_cast<Uint32>(-1)) {
    SDL_Event e;
    SDL_zero(e);
    e.type = g_wakeEvent;
    SDL_PushEvent(&e);
  }
  g_postSignal.notify_all();
}

// Reads the modifiers at the time of translation, as the mouse events carry none of their own.
uint32_t ModifierBits() {
  SDL_Keymod mod = g_videoUp ? SDL_GetModState() : KMOD_NONE;
  uint32_t bits = 0;
  if (mod & KMOD_SHIFT) bits |= MK_SHIFTKEY;
  if (mod & KMOD_CTRL) bits |= MK_CONTROLKEY;
  return bits;
}

// Other buttons give 0, which makes the caller drop the event.
uint32_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MK_LEFT;
    case SDL_BUTTON_RIGHT:
      return MK_RIGHT;
    case SDL_BUTTON_MIDDLE:
      return MK_MIDDLE;
    default:
      return 0;
  }
}

// Decodes UTF-8 into UTF-16 units; malformed sequences become U+FFFD.
int Utf8ToUtf16(const char* text, size_t len, uint16_t* out, int max) {
  int n = 0;
  size_t i = 0;
  // Appends one code point, as a surrogate pair from 0x10000 up. U+1F600 leaves 0xF600 after the
  // subtraction, giving 0xD83D and 0xDE00. Units beyond max are dropped.
  auto put = [&](uint32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (n < max) out[n++] = static_cast<uint16_t>(0xD800 + (cp >> 10));
      if (n < max) out[n++] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
    } else if (n < max) {
      out[n++] = static_cast<uint16_t>(cp);
    }
  };
  while (i < len) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra;
    uint32_t cp;
    // The lead byte tells how many continuation bytes follow. A stray continuation byte
    // (0x80..0xBF) or a byte from 0xF8 up matches no branch and is replaced on its own.
    if (c < 0x80) {
      extra = 0;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      put(0xFFFD);
      ++i;
      continue;
    }
    // i + extra is the index of the sequence's last byte; a sequence cut off by the end of the
    // text is malformed.
    bool ok = i + static_cast<size_t>(extra) < len;
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each length, to reject overlong forms: C0 80 decodes to 0,
    // which is below 0x80. Surrogates and values above 0x10FFFF are rejected as well.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // Skips only the lead byte, so a valid character right after it survives: C3 41 gives U+FFFD
      // and then 'A'.
      put(0xFFFD);
      ++i;
      continue;
    }
    put(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return n;
}

// Collects the messages of one event in the caller's array. Once max is reached further messages
// are dropped silently, so n never exceeds max.
struct Writer {
  WindowMessage* out;
  int max;
  int n = 0;
  void Put(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (n < max) out[n++] = WindowMessage{w, m, wp, lp};
  }
};

// The control character that a key press types, 0 for none.
int ControlCharacter(const KeyCode& key, SDL_Keymod mod, SDL_Keycode sym) {
  // Either Alt suppresses the character, so Alt+Return sends key messages only.
  if (mod & KMOD_ALT) return 0;
  switch (key.vk) {
    case VKEY_RETURN:
      return 13;
    case VKEY_ESCAPE:
      return 27;
    case VKEY_BACK:
      // Ctrl+Backspace types 127, plain Backspace 8.
      return (mod & KMOD_CTRL) ? 127 : 8;
    case VKEY_TAB:
      return (mod & KMOD_CTRL) ? 0 : 9;
    default:
      break;
  }
  // Ctrl+A to Ctrl+Z give 1 to 26, for example Ctrl+C gives 3. Testing the key symbol and not the
  // scan code makes this follow the keyboard layout.
  if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) return static_cast<int>(sym - SDLK_a + 1);
  return 0;
}

// A key down yields the key message, followed by a character message if the key types a control
// character. Printable text comes later as a separate SDL event, handled by TranslateText. Keys
// missing from the table yield nothing.
void TranslateKey(const SDL_KeyboardEvent& ev, bool down, Writer& w) {
  WindowHandle window = LookUp(ev.windowID);
  if (!window) window = DefaultWindow();
  if (!window) return;
  SDL_Keymod mod = static_cast<SDL_Keymod>(ev.keysym.mod);
  KeyCode key;
  if (!KeyFromSdlScancode(ev.keysym.scancode, (mod & KMOD_NUM) != 0, &key)) return;
  bool alt = (mod & KMOD_ALT) != 0;
  // Repeat count 1 in the low bits and the scan code from bit 16: the A key (0x1E) gives
  // 0x001E0001 before the flags.
  uint32_t lp = 1u | (static_cast<uint32_t>(key.scan & 0x7F) << 16);
  if (key.extended) lp |= KEYLP_EXTENDED;
  if (alt) lp |= KEYLP_ALT;
  bool system = alt || key.vk == VKEY_F10;
  if (down) {
    if (ev.repeat) lp |= KEYLP_WASDOWN;
    w.Put(window, system ? WMSG_SYSKEYDOWN : WMSG_KEYDOWN, key.vk, static_cast<LParam>(lp));
    // TranslateText needs these, as an SDL text event does not say which key produced it.
    g_lastKeyVk = key.vk;
    g_lastKeyLParam = static_cast<LParam>(lp);
    g_lastKeySystemChar = (mod & KMOD_LALT) != 0;
    int ch = ControlCharacter(key, mod, ev.keysym.sym);
    // The filter is asked only when there is a character to suppress.
    if (ch && !(g_charFilter && g_charFilter(key.vk))) w.Put(window, WMSG_CHAR, ch, static_cast<LParam>(lp));
  } else {
    // A released key was by definition down before, so both flags are set.
    lp |= KEYLP_WASDOWN | KEYLP_UP;
    // VKEY_MENU is tested by itself because the modifiers may no longer include Alt once the Alt
    // key goes up.
    w.Put(window, system || key.vk == VKEY_MENU ? WMSG_SYSKEYUP : WMSG_KEYUP, key.vk,
          static_cast<LParam>(lp));
  }
}

void TranslateText(const SDL_TextInputEvent& ev, Writer& w) {
  WindowHandle window = LookUp(ev.windowID);
  if (!window) window = DefaultWindow();
  int vk = g_lastKeyVk;
  LParam lp = g_lastKeyLParam;
  // Text typed with the left Alt held is a system character (a menu
  // accelerator), not typing; the right Alt stays a character key, as it is
  // AltGr on many layouts.
  const uint32_t message = g_lastKeySystemChar ? WMSG_SYSCHAR : WMSG_CHAR;
  // Cleared before the early returns, so a key press is credited to one text event at most. A
  // second text event without a new key down gets key 0 and parameter 1.
  g_lastKeyVk = 0;
  g_lastKeyLParam = 1;
  g_lastKeySystemChar = false;
  if (!window) return;
  if (g_charFilter && g_charFilter(vk)) return;
  // Large enough for any SDL text event: its text is at most 32 bytes, and decoding never makes
  // more units than there are bytes.
  uint16_t units[64];
  int n = Utf8ToUtf16(ev.text, strnlen(ev.text, sizeof(ev.text)), units, 64);
  // A character above U+FFFF arrives as two messages, one per surrogate, with the same parameter.
  for (int i = 0; i < n; ++i) w.Put(window, message, units[i], lp);
}

// Unlike keys and text, these events have no fallback window: one that names an unknown window is
// dropped.
void TranslateWindow(const SDL_WindowEvent& ev, Writer& w) {
  WindowHandle window = LookUp(ev.windowID);
  if (!window) return;
  switch (ev.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      g_exposures.fetch_add(1, std::memory_order_relaxed);
      w.Put(window, WMSG_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      w.Put(window, WMSG_MOVE, 0, MakeLParam(ev.data1, ev.data2));
      break;
    // SDL sends this for size changes made by the program as well as by the user.
    // SDL_WINDOWEVENT_RESIZED is left alone, as handling both would report a user's resize twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      w.Put(window, WMSG_SIZE, SIZE_RESTORED, MakeLParam(ev.data1, ev.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      w.Put(window, WMSG_SIZE, SIZE_MINIMISED, 0);
      // The 1 in the high half marks the window as minimised; the focus loss case below packs it
      // the same way.
      w.Put(window, WMSG_ACTIVATE, ACTIVATE_INACTIVE | (1u << 16), 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      // These events carry no size, so it is asked from SDL.
      int cw = 0, ch = 0;
      SDL_GetWindowSize(window, &cw, &ch);
      w.Put(window, WMSG_SIZE, ev.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMISED : SIZE_RESTORED,
            MakeLParam(cw, ch));
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // On gaining focus the application message comes before the window message; on losing it the
      // order is reversed.
      w.Put(window, WMSG_ACTIVATEAPP, 1, 0);
      w.Put(window, WMSG_ACTIVATE, ACTIVATE_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      w.Put(window, WMSG_ACTIVATE, ACTIVATE_INACTIVE | (IsMinimised(window) ? 1u << 16 : 0u), 0);
      w.Put(window, WMSG_ACTIVATEAPP, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Only a request: the window lives on until its procedure, or DefaultWindowProc, destroys
      // it.
      w.Put(window, WMSG_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

// Stops at the first event that yields a message and leaves the rest in SDL's queue. Events that
// yield none are consumed on the way.
void PumpSdl() {
  if (!g_videoUp) return;
  SDL_Event e;
  WindowMessage made[64];
  while (g_pending.empty() && SDL_PollEvent(&e)) {
    int n = TranslateSdlEvent(e, made, 64);
    for (int i = 0; i < n; ++i) g_pending.push_back(made[i]);
  }
}

bool TakeMessage(WindowMessage* out, bool remove) {
  {
    // Posted messages go ahead of input. With remove false the message stays at the front, and a
    // later call can return it again.
    std::lock_guard<std::mutex> lock(g_postMutex);
    if (!g_posted.empty()) {
      *out = g_posted.front();
      if (remove) g_posted.pop_front();
      return true;
    }
  }
  // g_postMutex is released by now, so other threads can post while SDL is polled.
  PumpSdl();
  if (g_pending.empty()) return false;
  *out = g_pending.front();
  if (remove) g_pending.pop_front();
  return true;
}

}  // namespace

// ---------------------------------------------------------------- video

bool InitVideo(const char* driver) {
  // Once video is up, a different driver argument has no effect.
  if (g_videoUp) return true;
  // Stops SDL from raising its own quit event when the last window closes; ending the message loop
  // is left to PostQuit.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The click that gives a window the focus also arrives as a button event.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Hints for the driver count only if set before the subsystem starts.
  if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // No display to be had: without a driver of the caller's choosing, run
    // headless on SDL's dummy driver.
    if (driver) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  g_videoUp = true;
  if (g_wakeEvent == 0) g_wakeEvent = SDL_RegisterEvents(1);
  // Applies what ShowPointer and SetScreenSaverAllowed recorded while video was down.
  SDL_ShowCursor(g_pointerCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  if (g_screenSaverAllowed)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
  return true;
}

void ShutdownVideo() {
  if (!g_videoUp) return;
  std::vector<WindowEntry> windows;
  {
    // Works on a copy, because DestroyAppWindow locks the same mutex and erases from g_windows.
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    windows = g_windows;
  }
  // Windows and cursors have to go while SDL's video is still running. Each window still gets its
  // WMSG_DESTROY here.
  for (auto& e : windows) DestroyAppWindow(e.window);
  if (g_arrow) SDL_FreeCursor(g_arrow);
  if (g_blank) SDL_FreeCursor(g_blank);
  g_arrow = g_blank = nullptr;
  g_currentCursor = nullptr;
  // g_posted is not cleared, so a quit message posted earlier can still be read after the
  // shutdown.
  g_pending.clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_videoUp = false;
  // Makes the next InitVideo register a new wake event.
  g_wakeEvent = 0;
}

bool IsVideoUp() { return g_videoUp; }

const char* VideoDriverName() {
  // Gives an empty string, not null, when there is no driver, so callers can compare the result
  // directly.
  const char* name = g_videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
  return name ? name : "";
}

bool IsHeadless() {
  // Also true while video is down, since the name is then empty.
  const char* name = VideoDriverName();
  return std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0 || !*name;
}

// ---------------------------------------------------------------- windows

WindowHandle CreateAppWindow(const char* title, int x, int y, int width, int height, uint32_t flags,
                             WindowProc proc) {
  // The first window brings video up, so InitVideo need not be called beforehand unless a
  // particular driver is wanted.
  if (!InitVideo()) return nullptr;
  Uint32 sdlFlags = 0;
  if (flags & WINDOW_FULLSCREEN) sdlFlags |= SDL_WINDOW_FULLSCREEN;
  sdlFlags |= (flags & WINDOW_HIDDEN) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (flags & WINDOW_RESIZABLE) sdlFlags |= SDL_WINDOW_RESIZABLE;
  // On a headless driver the OpenGL request is dropped: the caller still gets a window, but one
  // without OpenGL support.
  if ((flags & WINDOW_OPENGL) && !IsHeadless()) sdlFlags |= SDL_WINDOW_OPENGL;
  if (flags & WINDOW_POPUP) sdlFlags |= SDL_WINDOW_BORDERLESS;
  if (flags & WINDOW_TOPMOST) sdlFlags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (x == WINDOW_POS_CENTRED) x = SDL_WINDOWPOS_CENTERED;
  if (y == WINDOW_POS_CENTRED) y = SDL_WINDOWPOS_CENTERED;
  // Widths and heights of 0 or less become 1.
  SDL_Window* w =
      SDL_CreateWindow(title ? title : "", x, y, std::max(width, 1), std::max(height, 1), sdlFlags);
  if (!w) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    // Must come before WMSG_CREATE, as SendWindowMessage finds the procedure through this list.
    g_windows.push_back({w, proc});
  }
  // Runs the procedure before the caller has received the handle. Its result is ignored, so it
  // cannot refuse the window.
  SendWindowMessage(w, WMSG_CREATE, 0, 0);
  return w;
}

void DestroyAppWindow(WindowHandle window) {
  if (!IsAppWindow(window)) return;
  // Sent while the window is still listed and alive, so the procedure can still query it.
  SendWindowMessage(window, WMSG_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(),
                                   [window](const WindowEntry& e) { return e.window == window; }),
                    g_windows.end());
  }
  {
    // Both queues are purged so that the reader does not meet the dead handle. Quit messages have
    // a null window and stay.
    std::lock_guard<std::mutex> lock(g_postMutex);
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(),
                                  [window](const WindowMessage& m) { return m.window == window; }),
                   g_posted.end());
  }
  g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                                 [window](const WindowMessage& m) { return m.window == window; }),
                  g_pending.end());
  // Last, when neither the list nor the queues refer to the window.
  SDL_DestroyWindow(window);
}

namespace {
std::mutex g_classMutex;
// Only a set of names; CreateAppWindow does not consult it.
std::vector<std::string> g_classes;
}  // namespace

bool RegisterWindowClass(const char* name) {
  // Null, empty and already registered names all give false. The comparison is case-sensitive.
  if (!name || !*name) return false;
  std::lock_guard<std::mutex> lock(g_classMutex);
  if (std::find(g_classes.begin(), g_classes.end(), name) != g_classes.end()) return false;
  g_classes.emplace_back(name);
  return true;
}

bool UnregisterWindowClass(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(g_classMutex);
  auto it = std::find(g_classes.begin(), g_classes.end(), name);
  if (it == g_classes.end()) return false;
  g_classes.erase(it);
  return true;
}

bool IsWindowClassRegistered(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(g_classMutex);
  return std::find(g_classes.begin(), g_classes.end(), name) != g_classes.end();
}

// Compares the pointer without dereferencing it, so the handle of a destroyed window may be
// passed. The caller must not hold g_windowsMutex.
bool IsAppWindow(WindowHandle window) {
  if (!window) return false;
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  for (auto& e : g_windows)
    if (e.window == window) return true;
  return false;
}

// Returns a copy of the pointer, so the lock is gone by the time the procedure is called.
WindowProc GetWindowProc(WindowHandle window) {
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  for (auto& e : g_windows)
    if (e.window == window) return e.proc;
  return nullptr;
}

WindowHandle FindAppWindowByTitle(const char* title) {
  if (!title) return nullptr;
  std::lock_guard<std::mutex> lock(g_windowsMutex);
  // With several equal titles the oldest window wins; the title has to match exactly.
  for (auto& e : g_windows) {
    const char* t = SDL_GetWindowTitle(e.window);
    if (t && std::strcmp(t, title) == 0) return e.window;
  }
  return nullptr;
}

uint32_t ExposureCount() { return g_exposures.load(std::memory_order_relaxed); }

bool GetClientSize(WindowHandle window, int* width, int* height) {
  if (!IsAppWindow(window)) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // A caller may pass null for a value it does not need.
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

// The origin is in screen coordinates; GetPointer and the wheel message use it to convert between
// screen and window positions.
bool GetClientOrigin(WindowHandle window, int* x, int* y) {
  if (!IsAppWindow(window)) return false;
  int px = 0, py = 0;
  SDL_GetWindowPosition(window, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return true;
}

void SetClientRect(WindowHandle window, int x, int y, int width, int height) {
  if (!IsAppWindow(window)) return;
  SDL_SetWindowSize(window, std::max(width, 1), std::max(height, 1));
  SDL_SetWindowPosition(window, x, y);
}

bool SetWindowFullScreen(WindowHandle window, bool fullscreen) {
  if (!IsAppWindow(window)) return false;
  // Flag 0 returns to a normal window.
  return SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

void ShowAppWindow(WindowHandle window) {
  if (IsAppWindow(window)) SDL_ShowWindow(window);
}

void MinimiseAppWindow(WindowHandle window) {
  if (IsAppWindow(window)) SDL_MinimizeWindow(window);
}

void RaiseAppWindow(WindowHandle window) {
  if (!IsAppWindow(window)) return;
  // Restored only if minimised, because SDL_RestoreWindow would also shrink a maximised window to
  // its normal size.
  if (IsMinimised(window)) SDL_RestoreWindow(window);
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
}

bool IsMinimised(WindowHandle window) {
  return IsAppWindow(window) && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsForegroundWindow(WindowHandle window) {
  if (!IsAppWindow(window)) return false;
  Uint32 flags = SDL_GetWindowFlags(window);
  // Without a real display focus means little, so each window that is not minimised counts as
  // foreground, possibly several at once.
  if (IsHeadless()) return (flags & SDL_WINDOW_MINIMIZED) == 0;
  return (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool GetScreenSize(int* width, int* height) {
  if (!g_videoUp) return false;
  // Measures display 0 only, whichever display the windows are on.
  SDL_Rect r;
  if (SDL_GetDisplayBounds(0, &r) != 0) return false;
  if (width) *width = r.w;
  if (height) *height = r.h;
  return true;
}

bool GetWorkArea(int* x, int* y, int* width, int* height) {
  if (!g_videoUp) return false;
  SDL_Rect r;
  // Falls back to the whole display when the area without task bars and docks is not known; fails
  // only when both queries do.
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return false;
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (width) *width = r.w;
  if (height) *height = r.h;
  return true;
}

// ---------------------------------------------------------------- messages

bool PeekWindowMessage(WindowMessage* out, bool remove) {
  // Does not wait for a message. With out null and remove true the next message is discarded.
  WindowMessage m;
  if (!TakeMessage(&m, remove)) return false;
  if (out) *out = m;
  return true;
}

// Returns 1 for a message, 0 for WMSG_QUIT (out is filled in then too), and -1 when waiting fails
// or is pointless.
int WaitWindowMessage(WindowMessage* out) {
  for (;;) {
    WindowMessage m;
    if (TakeMessage(&m, true)) {
      if (out) *out = m;
      return m.message == WMSG_QUIT ? 0 : 1;
    }
    if (g_videoUp) {
      SDL_Event e;
      // A message posted after TakeMessage came back empty is not missed: its wake event stays in
      // SDL's queue and ends this wait at once.
      if (!SDL_WaitEvent(&e)) return -1;
      WindowMessage made[64];
      int n = TranslateSdlEvent(e, made, 64);
      // Queued, not returned directly, so that the next pass still prefers posted messages and an
      // event with several messages loses none.
      for (int i = 0; i < n; ++i) g_pending.push_back(made[i]);
    } else {
      std::unique_lock<std::mutex> lock(g_postMutex);
      // Without video there is no input, and without windows PostWindowMessage refuses to post, so
      // this gives up instead of waiting.
      if (g_posted.empty()) {
        std::lock_guard<std::mutex> wl(g_windowsMutex);
        if (g_windows.empty()) return -1;
      }
      // The lock is held from the check to the wait, and the predicate covers spurious wakeups.
      g_postSignal.wait(lock, [] { return !g_posted.empty(); });
    }
  }
}

LResult DispatchWindowMessage(const WindowMessage& message) {
  // Quit messages have no window and end here.
  if (!message.window) return 0;
  return SendWindowMessage(message.window, message.message, message.wparam, message.lparam);
}

// Calls the procedure at once on the calling thread, bypassing both queues. 0 may mean an unknown
// window or simply the procedure's answer.
LResult SendWindowMessage(WindowHandle window, uint32_t message, WParam wparam, LParam lparam) {
  WindowProc proc = GetWindowProc(window);
  if (!proc) return 0;
  return proc(window, message, wparam, lparam);
}

bool PostWindowMessage(WindowHandle window, uint32_t message, WParam wparam, LParam lparam) {
  if (!IsAppWindow(window)) return false;
  {
    std::lock_guard<std::mutex> lock(g_postMutex);
    g_posted.push_back({window, message, wparam, lparam});
  }
  // Only after the message is queued and the lock released; a reader woken earlier could find
  // nothing and go back to sleep.
  Wake();
  return true;
}

void PostQuit(int code) {
  {
    std::lock_guard<std::mutex> lock(g_postMutex);
    // The exit code travels in wparam. The message takes its turn behind those already posted, but
    // goes ahead of translated input.
    g_posted.push_back({nullptr, WMSG_QUIT, static_cast<WParam>(code), 0});
  }
  Wake();
}

LResult DefaultWindowProc(WindowHandle window, uint32_t message, WParam, LParam) {
  switch (message) {
    case WMSG_CLOSE:
      // Closing the window does not end the message loop; that takes a separate PostQuit.
      DestroyAppWindow(window);
      return 0;
    case WMSG_SETCURSOR:
      SetCursorShape(ArrowCursor());
      return 1;
    default:
      return 0;
  }
}

void FlushWindowMessages() {
  {
    std::lock_guard<std::mutex> lock(g_postMutex);
    // This discards a waiting quit message too.
    g_posted.clear();
  }
  g_pending.clear();
  if (g_videoUp) {
    // Pumped first so that input the system holds but SDL has not yet collected is flushed as
    // well.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // The matching releases may have been among the discarded events; without the reset a button
  // could seem held in later mouse messages.
  g_lastKeyVk = 0;
  g_lastKeyLParam = 1;
  g_lastKeySystemChar = false;
  g_buttons = 0;
}

void SetCharFilter(CharFilter filter) { g_charFilter = filter; }

// Returns the number of messages written, 0 for events it does not handle. It updates the
// remembered key, button and pointer state, so pass each event once and in order.
int TranslateSdlEvent(const SDL_Event& e, WindowMessage* out, int max) {
  Writer w{out, max};
  switch (e.type) {
    case SDL_QUIT:
      // Quitting becomes a close request to the newest window, whose procedure decides; with no
      // window it is dropped.
      if (WindowHandle d = DefaultWindow()) w.Put(d, WMSG_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindow(e.window, w);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key, e.type == SDL_KEYDOWN, w);
      break;
    case SDL_TEXTINPUT:
      TranslateText(e.text, w);
      break;
    case SDL_MOUSEMOTION: {
      WindowHandle window = LookUp(e.motion.windowID);
      if (!window) break;
      g_pointerX = e.motion.x;
      g_pointerY = e.motion.y;
      // Comes before each move so that the procedure can choose the cursor shape; the second half
      // names the message that follows.
      w.Put(window, WMSG_SETCURSOR, 0, MakeLParam(1, WMSG_MOUSEMOVE));
      w.Put(window, WMSG_MOUSEMOVE, g_buttons | ModifierBits(), MakeLParam(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      WindowHandle window = LookUp(e.button.windowID);
      uint32_t bit = ButtonBit(e.button.button);
      if (!window || !bit) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Updated before the message is built: a press includes its own button bit, a release no
      // longer does.
      if (down)
        g_buttons |= bit;
      else
        g_buttons &= ~bit;
      g_pointerX = e.button.x;
      g_pointerY = e.button.y;
      uint32_t base = bit == MK_LEFT    ? WMSG_LBUTTONDOWN
                      : bit == MK_RIGHT ? WMSG_RBUTTONDOWN
                                        : WMSG_MBUTTONDOWN;
      // Relies on the release code being one above the press code and the double click two above.
      // The second press of a double click replaces the plain press; a third is an ordinary press
      // again.
      uint32_t msg = !down ? base + 1 : (e.button.clicks == 2 ? base + 2 : base);
      w.Put(window, msg, g_buttons | ModifierBits(), MakeLParam(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      WindowHandle window = LookUp(e.wheel.windowID);
      if (!window) break;
      int notches = e.wheel.y;
      // Undoes a reversed scroll direction, so the sign means the same on all systems.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      // The input module is told separately from the message, so the movement counts there even if
      // nobody reads the message.
      InputNoteWheel(notches * 120);
      int ox = 0, oy = 0;
      GetClientOrigin(window, &ox, &oy);
      // The 16-bit cast keeps the sign within the high half: one notch back is -120, stored as
      // 0xFF88, and the button bits below stay intact.
      uint32_t wp =
          (static_cast<uint32_t>(static_cast<uint16_t>(notches * 120)) << 16) | g_buttons | ModifierBits();
      // In screen coordinates, unlike the move and button messages, hence the added window origin.
      w.Put(window, WMSG_MOUSEWHEEL, wp, MakeLParam(g_pointerX + ox, g_pointerY + oy));
      break;
    }
    default:
      break;
  }
  return w.n;
}

// ---------------------------------------------------------------- keys

namespace {

// A scan of 0 marks a key without an entry. The extended flag tells apart keys that share a scan
// code, such as Insert and keypad 0, both 0x52.
struct KeyRow {
  uint8_t scan;
  uint8_t extended;
  uint8_t vk;
  uint8_t numVk;  // keypad keys with Num Lock on; 0 otherwise
};

// Indexed by SDL scan code (0..SDL_SCANCODE_RGUI).
KeyRow KeyTable(int sc) {
  switch (sc) {
    case SDL_SCANCODE_RETURN:
      return {0x1C, 0, VKEY_RETURN, 0};
    case SDL_SCANCODE_ESCAPE:
      return {0x01, 0, VKEY_ESCAPE, 0};
    case SDL_SCANCODE_BACKSPACE:
      return {0x0E, 0, VKEY_BACK, 0};
    case SDL_SCANCODE_TAB:
      return {0x0F, 0, VKEY_TAB, 0};
    case SDL_SCANCODE_SPACE:
      return {0x39, 0, VKEY_SPACE, 0};
    case SDL_SCANCODE_MINUS:
      return {0x0C, 0, 0xBD, 0};
    case SDL_SCANCODE_EQUALS:
      return {0x0D, 0, 0xBB, 0};
    case SDL_SCANCODE_LEFTBRACKET:
      return {0x1A, 0, 0xDB, 0};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {0x1B, 0, 0xDD, 0};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return {0x2B, 0, 0xDC, 0};
    case SDL_SCANCODE_SEMICOLON:
      return {0x27, 0, 0xBA, 0};
    case SDL_SCANCODE_APOSTROPHE:
      return {0x28, 0, 0xDE, 0};
    case SDL_SCANCODE_GRAVE:
      return {0x29, 0, 0xC0, 0};
    case SDL_SCANCODE_COMMA:
      return {0x33, 0, 0xBC, 0};
    case SDL_SCANCODE_PERIOD:
      return {0x34, 0, 0xBE, 0};
    case SDL_SCANCODE_SLASH:
      return {0x35, 0, 0xBF, 0};
    case SDL_SCANCODE_CAPSLOCK:
      return {0x3A, 0, VKEY_CAPITAL, 0};
    case SDL_SCANCODE_F11:
      return {0x57, 0, VKEY_F11, 0};
    case SDL_SCANCODE_F12:
      return {0x58, 0, VKEY_F12, 0};
    case SDL_SCANCODE_PRINTSCREEN:
      return {0x37, 1, VKEY_SNAPSHOT, 0};
    case SDL_SCANCODE_SCROLLLOCK:
      return {0x46, 0, VKEY_SCROLL, 0};
    case SDL_SCANCODE_PAUSE:
      return {0x45, 1, VKEY_PAUSE, 0};
    case SDL_SCANCODE_INSERT:
      return {0x52, 1, VKEY_INSERT, 0};
    case SDL_SCANCODE_HOME:
      return {0x47, 1, VKEY_HOME, 0};
    case SDL_SCANCODE_PAGEUP:
      return {0x49, 1, VKEY_PRIOR, 0};
    case SDL_SCANCODE_DELETE:
      return {0x53, 1, VKEY_DELETE, 0};
    case SDL_SCANCODE_END:
      return {0x4F, 1, VKEY_END, 0};
    case SDL_SCANCODE_PAGEDOWN:
      return {0x51, 1, VKEY_NEXT, 0};
    case SDL_SCANCODE_RIGHT:
      return {0x4D, 1, VKEY_RIGHT, 0};
    case SDL_SCANCODE_LEFT:
      return {0x4B, 1, VKEY_LEFT, 0};
    case SDL_SCANCODE_DOWN:
      return {0x50, 1, VKEY_DOWN, 0};
    case SDL_SCANCODE_UP:
      return {0x48, 1, VKEY_UP, 0};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return {0x45, 0, VKEY_NUMLOCK, 0};
    case SDL_SCANCODE_KP_DIVIDE:
      return {0x35, 1, VKEY_DIVIDE, 0};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {0x37, 0, VKEY_MULTIPLY, 0};
    case SDL_SCANCODE_KP_MINUS:
      return {0x4A, 0, VKEY_SUBTRACT, 0};
    case SDL_SCANCODE_KP_PLUS:
      return {0x4E, 0, VKEY_ADD, 0};
    case SDL_SCANCODE_KP_ENTER:
      return {0x1C, 1, VKEY_RETURN, 0};
    // With Num Lock off the keypad acts as navigation keys, so each row has two virtual keys.
    case SDL_SCANCODE_KP_1:
      return {0x4F, 0, VKEY_END, VKEY_NUMPAD0 + 1};
    case SDL_SCANCODE_KP_2:
      return {0x50, 0, VKEY_DOWN, VKEY_NUMPAD0 + 2};
    case SDL_SCANCODE_KP_3:
      return {0x51, 0, VKEY_NEXT, VKEY_NUMPAD0 + 3};
    case SDL_SCANCODE_KP_4:
      return {0x4B, 0, VKEY_LEFT, VKEY_NUMPAD0 + 4};
    case SDL_SCANCODE_KP_5:
      return {0x4C, 0, VKEY_CLEAR, VKEY_NUMPAD0 + 5};
    case SDL_SCANCODE_KP_6:
      return {0x4D, 0, VKEY_RIGHT, VKEY_NUMPAD0 + 6};
    case SDL_SCANCODE_KP_7:
      return {0x47, 0, VKEY_HOME, VKEY_NUMPAD0 + 7};
    case SDL_SCANCODE_KP_8:
      return {0x48, 0, VKEY_UP, VKEY_NUMPAD0 + 8};
    case SDL_SCANCODE_KP_9:
      return {0x49, 0, VKEY_PRIOR, VKEY_NUMPAD0 + 9};
    case SDL_SCANCODE_KP_0:
      return {0x52, 0, VKEY_INSERT, VKEY_NUMPAD0};
    case SDL_SCANCODE_KP_PERIOD:
      return {0x53, 0, VKEY_DELETE, VKEY_DECIMAL};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {0x56, 0, 0xE2, 0};
    case SDL_SCANCODE_APPLICATION:
      return {0x5D, 1, VKEY_APPS, 0};
    // Left and right variants share a virtual key. Ctrl and Alt differ in the extended flag, the
    // Shift keys in their scan codes.
    case SDL_SCANCODE_LCTRL:
      return {0x1D, 0, VKEY_CONTROL, 0};
    case SDL_SCANCODE_LSHIFT:
      return {0x2A, 0, VKEY_SHIFT, 0};
    case SDL_SCANCODE_LALT:
      return {0x38, 0, VKEY_MENU, 0};
    case SDL_SCANCODE_LGUI:
      return {0x5B, 1, VKEY_LWIN, 0};
    case SDL_SCANCODE_RCTRL:
      return {0x1D, 1, VKEY_CONTROL, 0};
    case SDL_SCANCODE_RSHIFT:
      return {0x36, 0, VKEY_SHIFT, 0};
    case SDL_SCANCODE_RALT:
      return {0x38, 1, VKEY_MENU, 0};
    case SDL_SCANCODE_RGUI:
      return {0x5C, 1, VKEY_RWIN, 0};
    default:
      break;
  }
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // In alphabetical order. The scan codes follow the rows of the keyboard, so they cannot be
    // computed from the letter.
    static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    int i = sc - SDL_SCANCODE_A;
    return {kLetters[i], 0, static_cast<uint8_t>('A' + i), 0};
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    // Key 1 gives scan 0x02 and '1'; key 0 has i = 9 and gives scan 0x0B and '0'.
    int i = sc - SDL_SCANCODE_1;  // 1..9, then 0
    return {static_cast<uint8_t>(0x02 + i), 0, static_cast<uint8_t>(i == 9 ? '0' : '1' + i), 0};
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie outside this run and have rows of their own
    // above.
    int i = sc - SDL_SCANCODE_F1;
    return {static_cast<uint8_t>(0x3B + i), 0, static_cast<uint8_t>(VKEY_F1 + i), 0};
  }
  return {0, 0, 0, 0};
}

}  // namespace

bool KeyFromSdlScancode(int sdlScancode, bool numLock, KeyCode* out) {
  KeyRow row = KeyTable(sdlScancode);
  if (row.scan == 0) return false;
  // Keypad 7 gives VKEY_NUMPAD0 + 7 with Num Lock on and VKEY_HOME with it off. Rows with numVk 0
  // ignore Num Lock.
  if (out) *out = KeyCode{row.scan, row.extended != 0, (numLock && row.numVk) ? row.numVk : row.vk};
  return true;
}

int InputKeyFromSdlScancode(int sdlScancode) {
  KeyRow row = KeyTable(sdlScancode);
  if (row.scan == 0) return 0;
  // Bit 7 carries the extended flag: the right arrow gives 0xCD, keypad 6 gives 0x4D. 0 means no
  // such key.
  return row.scan | (row.extended ? 0x80 : 0);
}

// ---------------------------------------------------------------- pointer

void WarpPointer(WindowHandle window, int x, int y) {
  if (!IsAppWindow(window)) return;
  SDL_WarpMouseInWindow(window, x, y);
}

bool GetPointer(WindowHandle window, int* x, int* y, uint32_t* buttons) {
  if (!g_videoUp || !IsAppWindow(window)) return false;
  int px = 0, py = 0;
  Uint32 b;
  // SDL_GetMouseState is relative to the window with mouse focus. For another window the screen
  // position is converted, and may be negative or beyond its size: pointer x 100 with origin 300
  // gives -200.
  if (SDL_GetMouseFocus() == window) {
    b = SDL_GetMouseState(&px, &py);
  } else {
    b = SDL_GetGlobalMouseState(&px, &py);
    int ox = 0, oy = 0;
    GetClientOrigin(window, &ox, &oy);
    px -= ox;
    py -= oy;
  }
  // SDL orders its button bits differently, so they are mapped one by one.
  uint32_t mk = 0;
  if (b & SDL_BUTTON_LMASK) mk |= MK_LEFT;
  if (b & SDL_BUTTON_RMASK) mk |= MK_RIGHT;
  if (b & SDL_BUTTON_MMASK) mk |= MK_MIDDLE;
  if (x) *x = px;
  if (y) *y = py;
  if (buttons) *buttons = mk;
  return true;
}

int ShowPointer(bool show) {
  // Calls nest: after two hides the count is -2, and only the second show brings it to 0 and the
  // pointer back.
  g_pointerCounter += show ? 1 : -1;
  if (g_videoUp) SDL_ShowCursor(g_pointerCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_pointerCounter;
}

// Gives the same cursor until ShutdownVideo frees it, so callers must not free it or keep it
// beyond that.
CursorHandle ArrowCursor() {
  if (!g_videoUp) return nullptr;
  if (!g_arrow) g_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  return g_arrow;
}

void SetCursorShape(CursorHandle cursor) {
  // Recorded even while video is down, so GetCursorShape reports the last request and not
  // necessarily what is on screen.
  g_currentCursor = cursor;
  if (!g_videoUp) return;
  SDL_Cursor* c = static_cast<SDL_Cursor*>(cursor);
  // Null asks for an invisible pointer, made from a fully transparent 8x8 cursor. This is
  // independent of the ShowPointer count.
  if (!c) {
    if (!g_blank) {
      static const Uint8 kZero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      g_blank = SDL_CreateCursor(kZero, kZero, 8, 8, 0, 0);
    }
    c = g_blank;
  }
  // If the blank cursor could not be created, the previous shape stays.
  if (c) SDL_SetCursor(c);
}

CursorHandle GetCursorShape() { return g_currentCursor; }

// ---------------------------------------------------------------- screen saver

bool IsScreenSaverAllowed() {
  // While video is up SDL's own setting is the answer; otherwise the remembered wish is.
  return g_videoUp ? SDL_IsScreenSaverEnabled() == SDL_TRUE : g_screenSaverAllowed;
}

void SetScreenSaverAllowed(bool on) {
  g_screenSaverAllowed = on;
  if (!g_videoUp) return;
  if (on)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

}  // namespace os
