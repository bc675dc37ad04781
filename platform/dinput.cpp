/*
 * Reads the keyboard, the mouse and up to 32 other input devices through the os input service, and
 * plays force-feedback effects on devices that support them. The keyboard, mouse and INPUT groups
 * each start the service for themselves, remember that in a flag and stop it on shutdown, so one
 * can go down while another keeps running. Reads land in file-level records, and the state
 * functions return pointers to these, so a later call overwrites what an earlier one handed out.
 * Effects need an order of calls: INPUT_init, then INPUT_releaseeffects to make the device ready,
 * then INPUT_createeffect, whose slot number the other effect functions take. Losing a device is
 * handled on use, by acquiring it again and repeating the call.
 */
#include "platform/dinput.h"

#include "os/clock.h"
#include "platform/thread.h"
#include "platform/ticks.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "os/input.h"
#include "os/window.h"
#include "platform/exit.h"
#include "platform/window.h"

namespace {

using os::InputDevice;

// ------------------------------------------------------------- shared helpers

bool LostOrUnacquired(int r) { return r == os::IN_NOTACQUIRED || r == os::IN_INPUTLOST; }

// Reads a device's state; on failure the buffer keeps its previous contents,
// so a lost device repeats its last state.
int ReadDevice(InputDevice* device, void* buffer, size_t size) {
  if (!device) return os::IN_FAILED;
  // Polling is where a loss can first show, so the device is acquired and polled again before its
  // state is read.
  if (LostOrUnacquired(device->Poll())) {
    device->Acquire();
    device->Poll();
  }
  // ReadState writes straight into the caller's buffer, so the old contents are saved first and
  // put back if the read fails. The backup also limits a read to 256 bytes.
  uint8_t copy[256];
  size = std::min(size, sizeof(copy));
  std::memcpy(copy, buffer, size);
  int r = device->ReadState(buffer, size);
  // The device can also be lost between the poll and the read, hence a second chance here. If this
  // fails too, the error goes to the caller along with the restored buffer.
  if (LostOrUnacquired(r)) {
    device->Acquire();
    r = device->ReadState(buffer, size);
  }
  if (r != os::IN_OK) std::memcpy(buffer, copy, size);
  return r;
}

// Force-feedback calls: when the device is not (exclusively) acquired or lost
// its input, acquire it and try once more.
template <typename Fn>
int WithReacquire(InputDevice* device, Fn fn) {
  // fn may run twice, so it must be harmless to repeat. When Acquire fails, the error of the first
  // attempt is returned.
  int r = fn();
  if (r == os::IN_NOTEXCLUSIVE || LostOrUnacquired(r)) {
    if (device->Acquire() == os::IN_OK) r = fn();
  }
  return r;
}

// Cuts a long name to 259 characters so that the terminator still fits.
void CopyName(char (&out)[260], const std::string& name) {
  size_t n = std::min(name.size(), sizeof(out) - 1);
  std::memcpy(out, name.data(), n);
  out[n] = 0;
}

// Rebuilds the whole record from the device's current facts; the counts for axes, buttons and hats
// become bit masks.
void FillInfo(InputDevice* device, InputDeviceInfoRecord* rec) {
  os::InputDeviceInfo info = device->Info();
  std::memset(rec, 0, sizeof(*rec));
  rec->type = info.type;
  rec->flags =
      (info.attached ? INPUT_INFO_ATTACHED : 0u) | (info.forceFeedback ? INPUT_INFO_FORCEFEEDBACK : 0u);
  // The low byte of the type is the kind of device; the higher bits are passed on in rec->type but
  // not used here.
  int kind = static_cast<int>(info.type & 0xFF);
  int found = 0;
  // Takes the present axes from the lowest bit up and stops at axisCount: present bits 0x27 with a
  // count of 3 give the mask 0x07, and bit 5 is left out.
  for (int j = 0; j < 8 && found < info.axisCount; ++j) {
    if (info.axisPresent & (1u << j)) {
      rec->axisMask |= 1u << j;
      ++found;
    }
  }
  // A keyboard keeps the zero mask from the memset, as its keys are not counted as buttons.
  if (kind != os::DEVTYPE_KEYBOARD) {
    int buttons = std::clamp(info.buttonCount, 0, 32);
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. Five
    // buttons give 0x1F.
    rec->buttonMask = buttons >= 32 ? 0xFFFFFFFFu : (1u << buttons) - 1;
  }
  int hats = std::clamp(info.hatCount, 0, 4);
  rec->hatMask = (1u << hats) - 1;
  CopyName(rec->instanceName, info.instanceName);
  CopyName(rec->productName, info.productName);
}

// ------------------------------------------------------------- keyboard

std::unique_ptr<InputDevice> g_keyboard;
// True while this group holds a successful Start that KEYBOARD_release must pair with a Stop.
bool g_keyboardService = false;
// One byte per key code, with bit 0x80 set while the key is down. Kept between calls, since
// ReadDevice falls back on the previous contents.
uint8_t g_keyState[256];
// Follows the calls of KEYBOARD_translate with scan code 58, not the lock state of the system.
bool g_caps = false;
bool g_keyboardInitialised = false;
bool g_keyboardExitRegistered = false;
bool g_windowSource = false;  // false: the console
InputDeviceInfoRecord g_keyboardInfo;
// A byte that a peek has already taken from the terminal, held for the next read; -1 when there is
// none.
int g_consolePushback = -1;

// The terminal's own settings while the console key source has it in
// non-canonical mode (keys arrive one by one, without a line feed and without
// echo); they come back at exit, or the user's shell is left unusable.
termios g_savedTerminal;
// True only while g_savedTerminal holds settings that still have to be put back.
bool g_terminalRaw = false;

// Does nothing when the terminal was not changed, so both KEYBOARD_shutdown and the exit handler
// may call it.
void RestoreTerminal() {
  if (!g_terminalRaw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
  g_terminalRaw = false;
}

// Runs on each look at the terminal but changes it once. If a terminal call fails, the flag stays
// false and the next look tries again; the exit handler is registered only after the change has
// succeeded.
void TakeTerminal() {
  if (g_terminalRaw || tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) return;
  termios raw = g_savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both values 0 a read returns at once even when no byte is waiting.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  g_terminalRaw = true;
  addexithandler(RestoreTerminal);
}

// The console key source: a key waiting on the terminal, 0 when none.
uint32_t ConsoleKey(bool consume) {
  // A terminal byte cannot be looked at without reading it, so a peek stores what it read. Later
  // peeks return that same byte, and the first consuming call clears it.
  if (g_consolePushback >= 0) {
    uint32_t k = static_cast<uint32_t>(g_consolePushback);
    if (consume) g_consolePushback = -1;
    return k;
  }
  // Input redirected from a file or a pipe is left unread and counts as no key.
  if (!isatty(STDIN_FILENO)) return 0;
  TakeTerminal();
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // The timeout of 0 makes this a test, not a wait, so callers can use it in a loop.
  if (poll(&p, 1, 0) <= 0) return 0;
  unsigned char c;
  if (read(STDIN_FILENO, &c, 1) != 1) return 0;
  if (!consume) g_consolePushback = c;
  return c;
}

// Translation tables (US English PC keyboard), indexed by scan code 0..95. A
// byte below 128 is the character; 128..143 is a key code returned shifted
// left by 8; 144 and up a key code (byte & 127) shifted left by 8.
struct KeyTables {
  uint8_t plain[96], shift[96], ctrl[96], alt[96], caps[96];
};

// Sets the high bit on a code below 0x80 and keeps a higher one as it is: F1 is 0x3B and is stored
// as 0xBB, F11 is 0x87 and stays 0x87. Only codes 0x10 to 0x8F survive the trip through
// KEYBOARD_translate: 0x0F would be stored as 0x8F and read back as that code, and 0x90 would come
// back as 0x10.
constexpr uint8_t Code(int code) { return static_cast<uint8_t>(code >= 0x80 ? code : 0x80 | code); }

// Fills the tables at compile time. A combination that is not set stays 0, which
// KEYBOARD_translate returns as no key.
constexpr KeyTables BuildTables() {
  KeyTables t{};
  struct Printable {
    uint8_t scan;
    char plain, shift, ctrl;
  };
  // A 0 in the ctrl column means that Ctrl with this key gives nothing. The caps table takes the
  // plain character, because Caps Lock affects letters only.
  constexpr Printable kPrintable[] = {
      {0x02, '1', '!', 0},  {0x03, '2', '@', 0},   {0x04, '3', '#', 0},   {0x05, '4', '$', 0},
      {0x06, '5', '%', 0},  {0x07, '6', '^', 30},  {0x08, '7', '&', 0},   {0x09, '8', '*', 0},
      {0x0A, '9', '(', 0},  {0x0B, '0', ')', 0},   {0x0C, '-', '_', 31},  {0x0D, '=', '+', 0},
      {0x1A, '[', '{', 27}, {0x1B, ']', '}', 29},  {0x27, ';', ':', 0},   {0x28, '\'', '"', 0},
      {0x29, '`', '~', 0},  {0x2B, '\\', '|', 28}, {0x33, ',', '<', 0},   {0x34, '.', '>', 0},
      {0x35, '/', '?', 0},  {0x37, '*', '*', 0},   {0x39, ' ', ' ', ' '}, {0x4A, '-', '-', 0},
      {0x4E, '+', '+', 0},  {0x56, '\\', '|', 28},
  };
  for (const auto& p : kPrintable) {
    t.plain[p.scan] = t.caps[p.scan] = static_cast<uint8_t>(p.plain);
    t.shift[p.scan] = static_cast<uint8_t>(p.shift);
    t.ctrl[p.scan] = static_cast<uint8_t>(p.ctrl);
    // Alt with a key of the main block gives its scan code.
    if (p.scan >= 0x10 && p.scan != 0x37 && p.scan != 0x39 && p.scan != 0x4A && p.scan != 0x4E)
      t.alt[p.scan] = Code(p.scan);
  }
  // Alt with the space bar gives an ordinary space, not a key code.
  t.alt[0x39] = ' ';
  // Alt with the digits and - =: the PC codes 0x78..0x83.
  for (int i = 0; i < 12; ++i) t.alt[0x02 + i] = Code(0x78 + i);
  // The two arrays run in parallel: the letter at position i has the scan code at position i, so
  // they must keep the same order and length.
  constexpr char kLetters[] = "qwertyuiopasdfghjklzxcvbnm";
  constexpr uint8_t kLetterScans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                      0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                      0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (int i = 0; i < 26; ++i) {
    uint8_t s = kLetterScans[i];
    uint8_t c = static_cast<uint8_t>(kLetters[i]);
    t.plain[s] = c;
    t.shift[s] = t.caps[s] = static_cast<uint8_t>(c - 'a' + 'A');
    // Ctrl with a letter gives its place in the alphabet: 'c' becomes 3.
    t.ctrl[s] = static_cast<uint8_t>(c - 'a' + 1);
    t.alt[s] = Code(s);
  }
  // Escape, Backspace, Tab, Enter.
  t.plain[0x01] = t.shift[0x01] = t.ctrl[0x01] = t.caps[0x01] = 27;
  t.plain[0x0E] = t.shift[0x0E] = t.caps[0x0E] = 8;
  t.ctrl[0x0E] = 127;
  t.plain[0x0F] = t.shift[0x0F] = t.caps[0x0F] = 9;
  t.plain[0x1C] = t.shift[0x1C] = t.caps[0x1C] = 13;
  t.ctrl[0x1C] = 10;
  t.alt[0x1C] = Code(0x1C);
  // F1..F10.
  for (int i = 0; i < 10; ++i) {
    // Each modifier has its own run of ten codes. F2 gives 0x3C plain, 0x55 with Shift, 0x5F with
    // Ctrl and 0x69 with Alt.
    t.plain[0x3B + i] = t.caps[0x3B + i] = Code(0x3B + i);
    t.shift[0x3B + i] = Code(0x54 + i);
    t.ctrl[0x3B + i] = Code(0x5E + i);
    t.alt[0x3B + i] = Code(0x68 + i);
  }
  // F11, F12 (the key codes the window layer queues for them).
  t.plain[0x57] = t.shift[0x57] = t.caps[0x57] = Code(0x87);
  t.ctrl[0x57] = Code(0x89);
  t.alt[0x57] = Code(0x8B);
  t.plain[0x58] = t.shift[0x58] = t.caps[0x58] = Code(0x88);
  t.ctrl[0x58] = Code(0x8A);
  t.alt[0x58] = Code(0x8C);
  // Keypad: movement codes plain, digits with Shift, the Ctrl movement codes.
  struct Pad {
    uint8_t scan;
    char digit;
    int ctrl;
  };
  constexpr Pad kPad[] = {{0x47, '7', 0x77}, {0x48, '8', 0x8D}, {0x49, '9', 0x84}, {0x4B, '4', 0x73},
                          {0x4C, '5', 0x8F}, {0x4D, '6', 0x74}, {0x4F, '1', 0x75}, {0x50, '2', 0},
                          {0x51, '3', 0x76}, {0x52, '0', 0},    {0x53, '.', 0}};
  // The alt table is not filled for these keys, so Alt with one of them yields no key.
  for (const auto& p : kPad) {
    t.plain[p.scan] = t.caps[p.scan] = Code(p.scan);
    t.shift[p.scan] = static_cast<uint8_t>(p.digit);
    t.ctrl[p.scan] = p.ctrl ? Code(p.ctrl) : 0;
  }
  // The keypad minus got a 0 here from the printable list, so this line has to come after that
  // loop.
  t.ctrl[0x4A] = Code(0x8E);
  return t;
}

constexpr KeyTables kTables = BuildTables();

// The code must be 0 to 255; there is no range check.
bool Down(int code) { return (g_keyState[code] & 0x80) != 0; }

// Without a device the array keeps what it holds, so the modifier tests still work on defined
// values.
void ReadKeyboard() {
  if (g_keyboard) ReadDevice(g_keyboard.get(), g_keyState, sizeof(g_keyState));
}

// ------------------------------------------------------------- mouse

std::unique_ptr<InputDevice> g_mouseDevice;
// True while this group holds a Start that MOUSE_shutdown must pair with a Stop.
bool g_mouseService = false;
bool g_mouseExitRegistered = false;
MouseStateRecord g_mouse;
// The last device report. In relative mode it is a movement to be added to g_mouse, in absolute
// mode the position itself.
os::MouseDeviceState g_mouseRaw;
int g_accessMode = INPUT_ACCESS_WINDOW;
int g_mouseAxisMode = INPUT_AXIS_RELATIVE;
int g_clamp = 1;
// All 0 until MOUSE_setlimits is called, and MOUSE_init does not reset them. With clamping on,
// unset limits hold the wheel at 0.
int g_minx, g_miny, g_minwheel, g_maxx, g_maxy, g_maxwheel;
// Wheel movement gathered by WheelHandler since the last read in window mode.
int g_wheelTotal = 0;
InputDeviceInfoRecord g_mouseInfo;

int Clamp(int v, int lo, int hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;  // the maximum wins when the limits cross
  return v;
}

// The movement is the signed upper half of wparam's low 32 bits: 0xFF880000 gives -120. Movement
// over a window without the focus is ignored.
int WheelHandler(WindowRecord*, os::WindowHandle window, uint32_t, os::WParam wparam, os::LParam,
                 os::LResult*) {
  if (window && window == getfocuswindow()) g_wheelTotal += static_cast<int16_t>((wparam >> 16) & 0xFFFF);
  return 0;
}

void WarpToStored() { warpmouse(g_mouse.x, g_mouse.y); }

// ------------------------------------------------------------- controllers

constexpr int kMaxDevices = 32;
constexpr int kMaxEffects = 32;
// Set by INPUT_releaseeffects, cleared by INPUT_endforcefeedback. Without it no effect can be
// created and no device command is sent.
constexpr uint32_t kReady = 1;  // force feedback reset and ready

// One opened device. The data record is what INPUT_getstate hands out, and its type chooses how
// many bytes a read fetches.
struct Entry {
  std::unique_ptr<InputDevice> device;
  uint32_t flags = 0;
  InputEntryState data{};
};

// An effect and the device index it belongs to; the slot is free while device is negative. desc
// keeps the last requested settings, against which INPUT_updateeffect compares new ones.
struct EffectSlot {
  int device = -1;
  int started = 0;
  int type = 0;
  os::EffectDesc desc;
  std::unique_ptr<os::InputEffect> effect;
};

Entry g_entries[kMaxDevices];
int g_deviceCount = 0;
bool g_inputDone = false;
bool g_inputService = false;
bool g_slotsInitialised = false;
EffectSlot g_slots[kMaxEffects];
InputDeviceInfoRecord g_infoBuffer;

// The common check for a device index: out of range or without a device gives null, which the
// callers treat as nothing to do.
Entry* EntryAt(int i) {
  if (i < 0 || i >= g_deviceCount || !g_entries[i].device) return nullptr;
  return &g_entries[i];
}

// Accepts any number, so the effect functions can be called with the -1 of a failed
// INPUT_createeffect.
EffectSlot* SlotAt(int s) {
  if (s < 0 || s >= kMaxEffects || g_slots[s].device < 0 || !g_slots[s].effect) return nullptr;
  return &g_slots[s];
}

InputDevice* SlotDevice(const EffectSlot& slot) {
  Entry* e = EntryAt(slot.device);
  return e ? e->device.get() : nullptr;
}

// Leaves type and desc as they are; INPUT_createeffect overwrites them when the slot is used
// again.
void FreeSlot(EffectSlot& slot) {
  slot.effect.reset();
  slot.device = -1;
  slot.started = 0;
}

void FreeDeviceSlots(int i) {
  for (auto& slot : g_slots)
    if (slot.device == i) FreeSlot(slot);
}

bool HasForceFeedback(Entry* e) { return e->device->Info().forceFeedback; }

// Runs one call on the effect in a slot, with the device acquired again if needed. A bad slot or a
// missing device gives IN_FAILED without calling anything.
int SlotCall(int s, int (*call)(os::InputEffect*)) {
  EffectSlot* slot = SlotAt(s);
  if (!slot) return os::IN_FAILED;
  InputDevice* device = SlotDevice(*slot);
  if (!device) return os::IN_FAILED;
  os::InputEffect* effect = slot->effect.get();
  return WithReacquire(device, [&] { return call(effect); });
}

// Skips a device that has not been made ready, so the pause, continue and actuator functions need
// no check of their own.
void DeviceCommand(int i, os::FeedbackCommand command) {
  Entry* e = EntryAt(i);
  if (!e || !(e->flags & kReady)) return;
  InputDevice* device = e->device.get();
  WithReacquire(device, [&] { return device->SendCommand(command); });
}

}  // namespace

// ================================================================= KEYBOARD

void KEYBOARD_init() {
  // May be called again: an open device is kept, and a failed opening is tried anew.
  os::InputService* service = os::GetInputService();
  if (!g_keyboard) {
    g_keyboardService = service->Start();
    if (g_keyboardService) {
      g_keyboard = service->CreateKeyboard();
      if (g_keyboard && (g_keyboard->SetDataFormat(os::DEVTYPE_KEYBOARD) != os::IN_OK ||
                         g_keyboard->SetCooperation(false) != os::IN_OK))
        g_keyboard.reset();
    }
    // Gives back the service start when no device could be opened. Initialisation still completes:
    // keys then come from the window queue, and only the key state array stays without updates.
    if (!g_keyboard) KEYBOARD_release();
  }
  if (!g_keyboardExitRegistered) {
    addexithandler(KEYBOARD_shutdown);
    g_keyboardExitRegistered = true;
  }
  g_keyboardInitialised = true;
  // From here on KEYBOARD_getkey takes keys from the window layer and no longer from the terminal.
  g_windowSource = true;
}

// Can run in a half-opened state: each step is taken only if its counterpart succeeded. The device
// goes before the service that made it.
void KEYBOARD_release() {
  if (g_keyboard) g_keyboard->Unacquire();
  g_keyboard.reset();
  if (g_keyboardService) os::GetInputService()->Stop();
  g_keyboardService = false;
}

// Sends key reading back to the console source and undoes the terminal change. Both exit handlers
// are removed, so nothing runs twice at exit and a later KEYBOARD_init can register again.
void KEYBOARD_shutdown() {
  g_windowSource = false;
  RestoreTerminal();
  removeexithandler(RestoreTerminal);
  KEYBOARD_release();
  removeexithandler(KEYBOARD_shutdown);
  g_keyboardExitRegistered = false;
  g_keyboardInitialised = false;
}

// Returns null only for INPUT_STATE_ABOUT without a device. Any other selector refreshes and
// returns the 256-byte key array, which the next read changes in place.
const void* KEYBOARD_getstate(int selector) {
  if (selector == INPUT_STATE_ABOUT) {
    if (!g_keyboard) return nullptr;
    FillInfo(g_keyboard.get(), &g_keyboardInfo);
    return &g_keyboardInfo;
  }
  ReadKeyboard();
  return g_keyState;
}

uint32_t KEYBOARD_getkey() { return g_windowSource ? getkey() : ConsoleKey(true); }

uint32_t KEYBOARD_peekkey() { return iswindowlayerup() ? peekkey() : ConsoleKey(false); }

// Returns the key, or 0 on timeout or quit. With ticks at 0 or below there is no time limit.
uint32_t KEYBOARD_waitkey(int ticks) {
  // Waits in platform ticks with the sync tasks running; the window's
  // messages are dispatched here so that keys keep arriving. With no timer
  // running the ticks are counted at 100 a second from the clock.
  const bool timed = TIMER_getfrequency() > 0;
  const int32_t end = timed ? TIMER_getticks() + ticks : 0;
  // Ten milliseconds stand for one tick: 50 ticks end 500 ms from now.
  const uint32_t endMs = os::MonotonicMillis() + 10u * static_cast<uint32_t>(ticks);
  for (;;) {
    // Keys are checked before the time, so one that is already waiting is returned however short
    // the limit is.
    uint32_t key = KEYBOARD_getkey();
    if (key) return key;
    if (ticks > 0) {
      // Taking the signed difference keeps the test right when the millisecond counter wraps
      // around zero during the wait.
      if (timed ? TIMER_getticks() - end >= 0 : static_cast<int32_t>(os::MonotonicMillis() - endMs) >= 0)
        return 0;
    }
    os::WindowMessage m;
    bool quit = false;
    while (!quit && os::PeekWindowMessage(&m, true)) {
      if (m.message == os::WMSG_QUIT) {
        os::PostQuit(static_cast<int>(m.wparam));  // left for the owner of the loop
        quit = true;
      } else {
        os::DispatchWindowMessage(m);
      }
    }
    // Leaves at once after posting the quit message again; staying in the loop would only fetch
    // that same message over and over.
    if (quit) return 0;
    SYNCTASK_run(0);
    // Gives up the processor between rounds so that a long wait does not keep it busy.
    THREAD_sleep(1);
  }
}

// Empties the window queue only. Without the window layer it does nothing, and bytes typed at the
// console stay waiting.
void KEYBOARD_flush() {
  if (!iswindowlayerup()) return;
  while (getkey()) {
  }
}

// Gives the character or the shifted key code for a scan code, using the modifiers held at the
// moment of the call. Scan code 58 flips Caps Lock and returns 0, so it must be passed once per
// press.
int KEYBOARD_translate(int scan) {
  if (scan == 58) {
    g_caps = !g_caps;
    return 0;
  }
  if (scan < 0 || scan >= 96) return 0;
  // The modifiers are tested on fresh state, since a key may have changed since the last read.
  ReadKeyboard();
  const uint8_t* table = kTables.plain;
  if (Down(56) || Down(184))
    table = kTables.alt;
  else if (Down(29) || Down(157))
    table = kTables.ctrl;
  else if (Down(42) || Down(54))
    table = kTables.shift;
  else if (g_caps)
    table = kTables.caps;
  // With Shift, scan code 0x1E gives 'A', 65. F1 is stored as 0xBB, which is 187, and returns
  // 0x3B00; F11 is stored as 0x87, which is 135 and below 144, so it keeps its high bit and
  // returns 0x8700.
  int b = table[scan];
  if (b < 128) return b;
  if (b < 144) return b << 8;
  return (b & 127) << 8;
}

// ================================================================= MOUSE

void MOUSE_init() {
  // Registers the wheel handler once, however often this function runs.
  if (getmessagehandler(os::WMSG_MOUSEWHEEL) != WheelHandler)
    setmessagehandler(os::WMSG_MOUSEWHEEL, WheelHandler);
  os::InputService* service = os::GetInputService();
  if (!g_mouseDevice) {
    g_mouseService = service->Start();
    if (g_mouseService) {
      g_mouseDevice = service->CreateMouse();
      if (g_mouseDevice && (g_mouseDevice->SetDataFormat(os::DEVTYPE_MOUSE) != os::IN_OK ||
                            g_mouseDevice->SetAxisMode(false) != os::IN_OK))
        g_mouseDevice.reset();
    }
    if (!g_mouseDevice) MOUSE_shutdown();
  }
  // Each call puts the mouse back to window access, relative axes and clamping, with the counters
  // at zero. The limits stay as they were.
  g_mouse = MouseStateRecord{};
  std::memset(&g_mouseRaw, 0, sizeof(g_mouseRaw));
  g_mouseAxisMode = INPUT_AXIS_RELATIVE;
  g_clamp = 1;
  g_wheelTotal = 0;
  g_accessMode = INPUT_ACCESS_WINDOW;
  // Window access takes the position from the window layer, so the device is let go.
  if (g_mouseDevice) g_mouseDevice->Unacquire();
  if (!g_mouseExitRegistered) {
    addexithandler(MOUSE_shutdown);
    g_mouseExitRegistered = true;
  }
  // Starts from the pointer's present place so that the warp below does not move it. If the place
  // cannot be read, the pointer goes to 0, 0.
  int x = 0, y = 0;
  if (os::GetPointer(getfocuswindow(), &x, &y, nullptr)) {
    g_mouse.x = x;
    g_mouse.y = y;
  }
  WarpToStored();
}

// Harmless to repeat, as MOUSE_init calls it after a failed opening and the exit handler may call
// it again.
void MOUSE_shutdown() {
  if (g_mouseDevice) g_mouseDevice->Unacquire();
  g_mouseDevice.reset();
  if (g_mouseService) os::GetInputService()->Stop();
  g_mouseService = false;
}

// The position limits also go to the window layer, which supplies the position in window access.
// The wheel limits are applied here alone.
void MOUSE_setlimits(int minx, int miny, int minwheel, int maxx, int maxy, int maxwheel) {
  g_minx = minx;
  g_miny = miny;
  g_minwheel = minwheel;
  g_maxx = maxx;
  g_maxy = maxy;
  g_maxwheel = maxwheel;
  setmousearea(minx, miny, maxx, maxy);
}

void MOUSE_getlimits(int* minx, int* miny, int* minwheel, int* maxx, int* maxy, int* maxwheel) {
  if (minx) *minx = g_minx;
  if (miny) *miny = g_miny;
  if (minwheel) *minwheel = g_minwheel;
  if (maxx) *maxx = g_maxx;
  if (maxy) *maxy = g_maxy;
  if (maxwheel) *maxwheel = g_maxwheel;
}

// Returns false for an unknown selector or when the access mode could not be set up.
bool MOUSE_setstate(int selector, int value) {
  switch (selector) {
    case INPUT_STATE_X:
      g_mouse.x = value;
      // In window access the next read fetches the pointer's position again, so the pointer itself
      // has to move or the new value would be lost. In the other modes the stored value is the
      // base for the next movement.
      if (g_accessMode == INPUT_ACCESS_WINDOW) WarpToStored();
      return true;
    case INPUT_STATE_Y:
      g_mouse.y = value;
      if (g_accessMode == INPUT_ACCESS_WINDOW) WarpToStored();
      return true;
    case INPUT_STATE_WHEEL:
      g_mouse.wheel = value;
      return true;
    case INPUT_STATE_ACCESSMODE: {
      if (!g_mouseDevice) {
        fatalerror(
            "MOUSE_setstate(INPUT_STATE_ACCESSMODE) - Cannot change the access mode as Direct Input was not "
            "initialized correctly\n");
        g_accessMode = value;
        return false;
      }
      bool ok = true;
      if (value == INPUT_ACCESS_WINDOW) {
        g_mouseDevice->Unacquire();
        g_accessMode = value;
        WarpToStored();
        return true;
      }
      if (value == INPUT_ACCESS_EXCLUSIVE || value == INPUT_ACCESS_SHARED) {
        bool exclusive = value == INPUT_ACCESS_EXCLUSIVE;
        // A refused change is tried once more with the device let go, and the device is then
        // acquired again. After a first success no Acquire is needed here, because ReadDevice does
        // that when a read asks for it.
        if (g_mouseDevice->SetCooperation(exclusive) != os::IN_OK) {
          ok = false;
          if (g_mouseDevice->Unacquire() == os::IN_OK) {
            ok = g_mouseDevice->SetCooperation(exclusive) == os::IN_OK;
            g_mouseDevice->Acquire();
          }
        }
      }
      // The mode is stored even when the cooperation change failed; the result alone tells the
      // caller.
      g_accessMode = value;
      return ok;
    }
    case INPUT_STATE_AXISMODE:
      g_mouseAxisMode = value;
      if (g_mouseDevice) {
        // The device is let go before the change; the next ReadDevice acquires it again.
        g_mouseDevice->Unacquire();
        g_mouseDevice->SetAxisMode(value == INPUT_AXIS_ABSOLUTE);
      }
      return true;
    case INPUT_STATE_CLAMP:
      g_clamp = value;
      return true;
    default:
      fatalerror("[MOUSE] - Invalid setstate\n");
      return false;
  }
}

// Pointers and plain values share one return type. INPUT_STATE_READ returns the same record each
// time, so a caller that needs the earlier state must copy it.
intptr_t MOUSE_getstate(int selector) {
  switch (selector) {
    case INPUT_STATE_ABOUT:
      if (!g_mouseDevice) {
        fatalerror("MOUSE_getstate(INPUT_STATE_ABOUT) - Error initializing Direct Input\n");
        return 0;
      }
      FillInfo(g_mouseDevice.get(), &g_mouseInfo);
      return reinterpret_cast<intptr_t>(&g_mouseInfo);
    case INPUT_STATE_READ: {
      if (g_accessMode == INPUT_ACCESS_WINDOW) {
        int buttons = 0;
        getmousewindowstate(&buttons, &g_mouse.x, &g_mouse.y);
        // The gathered movement is added and then set to zero, so each wheel step counts once.
        g_mouse.wheel += g_wheelTotal;
        if (g_clamp) g_mouse.wheel = Clamp(g_mouse.wheel, g_minwheel, g_maxwheel);
        g_wheelTotal = 0;
        // Bits 0, 1 and 2 of the window's button mask fill the first three bytes; a byte other
        // than zero means pressed. The fourth has no source in this mode and is cleared.
        g_mouse.buttons[0] = (buttons & 1) ? 112 : 0;
        g_mouse.buttons[1] = (buttons & 2) ? 112 : 0;
        g_mouse.buttons[2] = (buttons & 4) ? 112 : 0;
        g_mouse.buttons[3] = 0;
      } else if (g_mouseDevice) {
        if (ReadDevice(g_mouseDevice.get(), &g_mouseRaw, sizeof(g_mouseRaw)) != os::IN_OK &&
            g_mouseAxisMode != INPUT_AXIS_ABSOLUTE) {
          // A failed read repeats the buttons, not the last movement.
          g_mouseRaw.x = g_mouseRaw.y = g_mouseRaw.wheel = 0;
        }
        if (g_mouseAxisMode == INPUT_AXIS_ABSOLUTE) {
          g_mouse.x = g_mouseRaw.x;
          g_mouse.y = g_mouseRaw.y;
          g_mouse.wheel = g_mouseRaw.wheel;
        } else if (g_clamp) {
          // Movement is added before clamping: at x 630 with a maximum of 639, a movement of 20
          // ends at 639, and the excess is dropped.
          g_mouse.x = Clamp(g_mouse.x + g_mouseRaw.x, g_minx, g_maxx);
          g_mouse.y = Clamp(g_mouse.y + g_mouseRaw.y, g_miny, g_maxy);
          g_mouse.wheel = Clamp(g_mouse.wheel + g_mouseRaw.wheel, g_minwheel, g_maxwheel);
        } else {
          g_mouse.x += g_mouseRaw.x;
          g_mouse.y += g_mouseRaw.y;
          g_mouse.wheel += g_mouseRaw.wheel;
        }
        std::memcpy(g_mouse.buttons, g_mouseRaw.buttons, 4);
      }
      return reinterpret_cast<intptr_t>(&g_mouse);
    }
    case INPUT_STATE_ACCESSMODE:
      return g_accessMode;
    case INPUT_STATE_AXISMODE:
      return g_mouseAxisMode;
    case INPUT_STATE_CLAMP:
      return g_clamp;
    default:
      fatalerror("[MOUSE] - Invalid getstate\n");
      return 0;
  }
}

// ================================================================= INPUT

bool INPUT_init() {
  // A second call keeps the open devices and their effects.
  if (g_inputDone) return true;
  for (auto& e : g_entries) e = Entry{};
  g_deviceCount = 0;
  os::InputService* service = os::GetInputService();
  g_inputService = service->Start();
  if (!g_inputService) {
    // Resets the counters and flags, so a later call can start from scratch.
    INPUT_shutdown();
    fatalerror("INPUT_init - Error initializing\n");
    return false;
  }
  for (auto& device : service->EnumerateDevices()) {
    if (g_deviceCount >= kMaxDevices) break;
    if (!device) continue;
    uint32_t kind = device->Info().type & 0xFF;
    // Any kind other than mouse or keyboard is read in the joystick format.
    uint32_t format = kind == os::DEVTYPE_MOUSE      ? os::DEVTYPE_MOUSE
                      : kind == os::DEVTYPE_KEYBOARD ? os::DEVTYPE_KEYBOARD
                                                     : os::DEVTYPE_JOYSTICK;
    // A device that refuses its setup is skipped before it takes an entry, so the indexes run
    // without gaps from 0 to the count less one.
    if (device->SetDataFormat(format) != os::IN_OK) continue;
    // Joysticks are asked for exclusively, since force-feedback calls can be refused with
    // IN_NOTEXCLUSIVE; other devices are shared.
    if (device->SetCooperation(kind == os::DEVTYPE_JOYSTICK) != os::IN_OK) continue;
    Entry& e = g_entries[g_deviceCount++];
    e.data.type = kind;
    e.device = std::move(device);
  }
  if (!g_slotsInitialised) {
    for (auto& slot : g_slots) FreeSlot(slot);
    g_slotsInitialised = true;
  }
  addexithandler(INPUT_shutdown);
  g_inputDone = true;
  return true;
}

// Effects are freed first, while their devices still exist. Then each ready device is reset, let
// go and destroyed, and the service is stopped last.
void INPUT_shutdown() {
  for (auto& slot : g_slots) FreeSlot(slot);
  for (int i = 0; i < g_deviceCount; ++i) {
    Entry& e = g_entries[i];
    if (!e.device) continue;
    if (e.flags & kReady) WithReacquire(e.device.get(), [&] { return e.device->SendCommand(os::FF_RESET); });
    e.device->Unacquire();
    e = Entry{};
  }
  g_deviceCount = 0;
  if (g_inputService) os::GetInputService()->Stop();
  g_inputService = false;
  g_inputDone = false;
}

bool INPUT_isdevice(int index) { return EntryAt(index) != nullptr; }

// The index is checked before the selector, so even INPUT_STATE_COUNT needs a valid one: index 0
// gives the count, or 0 when there are no devices.
intptr_t INPUT_getstate(int index, int selector) {
  Entry* e = EntryAt(index);
  if (!e) return 0;
  switch (selector) {
    case INPUT_STATE_COUNT:
      return g_deviceCount;
    case INPUT_STATE_ABOUT:
      // One buffer serves all devices, so asking about a second one overwrites the answer for the
      // first.
      FillInfo(e->device.get(), &g_infoBuffer);
      return reinterpret_cast<intptr_t>(&g_infoBuffer);
    case INPUT_STATE_READ: {
      // The size must match the data format set in INPUT_init. A type without a known format is
      // polled only, and its state bytes are not updated.
      size_t size = e->data.type == os::DEVTYPE_KEYBOARD ? os::KEYBOARD_STATESIZE
                    : e->data.type == os::DEVTYPE_MOUSE  ? sizeof(os::MouseDeviceState)
                    : (e->data.type == 1 || e->data.type == os::DEVTYPE_JOYSTICK) ? sizeof(os::JoystickState)
                                                                                  : 0;
      if (size)
        ReadDevice(e->device.get(), e->data.state, size);
      else
        e->device->Poll();
      return reinterpret_cast<intptr_t>(&e->data);
    }
    case INPUT_STATE_AXISMODE: {
      bool absolute = false;
      if (e->device->GetAxisMode(&absolute) != os::IN_OK) return 0;
      return absolute ? INPUT_AXIS_ABSOLUTE : INPUT_AXIS_RELATIVE;
    }
    default:
      fatalerror("[INPUT] - Invalid getstate (%d)\n", selector);
      return 0;
  }
}

bool INPUT_setstate(int index, int selector, int value) {
  if (selector != INPUT_STATE_AXISMODE) {
    fatalerror("[INPUT] - Invalid setstate (%d)\n", selector);
    return false;
  }
  Entry* e = EntryAt(index);
  if (!e) return false;
  e->device->Unacquire();
  return e->device->SetAxisMode(value == INPUT_AXIS_ABSOLUTE) == os::IN_OK;
}

// Makes a force-feedback device ready: frees its slots and resets it. It does nothing if the
// device is ready already or has no force feedback.
void INPUT_releaseeffects(int index) {
  Entry* e = EntryAt(index);
  if (!e || (e->flags & kReady) || !HasForceFeedback(e)) return;
  FreeDeviceSlots(index);
  InputDevice* device = e->device.get();
  // The device counts as ready only once it has accepted the reset, so after a failure the call
  // can be repeated.
  if (WithReacquire(device, [&] { return device->SendCommand(os::FF_RESET); }) == os::IN_OK)
    e->flags |= kReady;
}

void INPUT_endforcefeedback(int index) {
  Entry* e = EntryAt(index);
  if (!e || !(e->flags & kReady)) return;
  FreeDeviceSlots(index);
  InputDevice* device = e->device.get();
  WithReacquire(device, [&] { return device->SendCommand(os::FF_RESET); });
  // Cleared whether or not the reset succeeded, so the device must be made ready again before new
  // effects.
  e->flags &= ~kReady;
}

// Returns the slot number for the other effect functions, or -1 for a device that is not ready, a
// bad type, a full table or a refused effect.
int INPUT_createeffect(int index, const InputEffectDescription* d) {
  Entry* e = EntryAt(index);
  if (!e || !(e->flags & kReady) || !d) return -1;
  if (d->type < 0 || d->type >= os::EFFECT_TYPES) return -1;
  int s = 0;
  while (s < kMaxEffects && g_slots[s].device >= 0) ++s;
  if (s == kMaxEffects) return -1;
  EffectSlot& slot = g_slots[s];
  os::EffectDesc desc;
  desc.type = d->type;
  desc.duration = d->duration;
  // The caller's percentage becomes a scale of 10000: 75 gives 7500, and 130 is cut to 100 and
  // gives 10000.
  desc.gain = std::clamp(d->gain, 0, 100) * 100;
  desc.triggerButton = d->triggerButton < 0 ? -1 : d->triggerButton;
  desc.triggerRepeat = d->triggerRepeat;
  // 1 selects the first axis alone and 2 the second alone; any other value takes both.
  if (d->axes == 1) {
    desc.axisCount = 1;
    desc.axes[0] = 0;
  } else if (d->axes == 2) {
    desc.axisCount = 1;
    desc.axes[0] = 1;
  } else {
    desc.axisCount = 2;
    desc.axes[0] = 0;
    desc.axes[1] = 1;
  }
  // Passed on in hundredths, so 90 becomes 9000. EFFECT_SPRING2 has a fixed direction, and the
  // caller's is ignored.
  desc.direction[0] = d->type == os::EFFECT_SPRING2 ? 9000 : d->direction * 100;
  desc.direction[1] = 0;
  // The type decides how many bytes are read, so params must hold at least that much for its type.
  std::memcpy(desc.params, d->params, static_cast<size_t>(os::EffectParamSize(d->type)));
  int status = os::IN_FAILED;
  std::unique_ptr<os::InputEffect> effect = e->device->CreateEffect(desc, &status);
  if (!effect || status != os::IN_OK) return -1;
  effect->Unload();
  // The slot is filled in only after the effect exists, so a failed creation leaves it free.
  slot.device = index;
  slot.started = 0;
  slot.type = d->type;
  slot.desc = desc;
  slot.effect = std::move(effect);
  return s;
}

// A null pointer leaves that setting alone. Mode 1 starts the effect, 2 starts it only if
// something changed, 3 downloads it, and any other value just sends the changes. The result says
// whether there were changes, not whether the device took them.
bool INPUT_updateeffect(int s, int mode, const void* params, const int32_t* duration, const int32_t* gain,
                        const int32_t* triggerButton, const int32_t* direction, const int32_t* envelope) {
  EffectSlot* slot = SlotAt(s);
  if (!slot) return false;
  os::EffectDesc& d = slot->desc;
  unsigned changes = 0;
  if (duration) {
    // -1 means endless and passes unchanged; other values are held between 0 and 1500000, so -5
    // becomes 0.
    int32_t v = *duration == -1 ? -1 : std::clamp(*duration, 0, 1500000);
    if (v != d.duration) {
      d.duration = v;
      changes |= os::EFFECT_CHANGE_DURATION;
    }
  }
  if (gain) {
    int32_t v = std::clamp(*gain, 0, 100) * 100;
    if (v != d.gain) {
      d.gain = v;
      changes |= os::EFFECT_CHANGE_GAIN;
    }
  }
  if (direction && slot->type != os::EFFECT_SPRING2) {
    int32_t v = *direction * 100;
    if (v != d.direction[0]) {
      d.direction[0] = v;
      changes |= os::EFFECT_CHANGE_DIRECTION;
    }
  }
  if (params) {
    size_t size = static_cast<size_t>(os::EffectParamSize(slot->type));
    if (std::memcmp(d.params, params, size) != 0) {
      std::memcpy(d.params, params, size);
      changes |= os::EFFECT_CHANGE_PARAMS;
    }
  }
  if (triggerButton) {
    // Counts as a change even when the button is the same, so in mode 2 passing a trigger button
    // is enough to start the effect.
    d.triggerButton = *triggerButton < 0 ? -1 : *triggerButton;
    changes |= os::EFFECT_CHANGE_TRIGGER;
  }
  if (envelope) {
    // The array holds attack level, attack time, fade level and fade time in that order. The first
    // envelope counts as a change even if its numbers match, because it also switches the envelope
    // on.
    if (!d.envelope || d.attackLevel != envelope[0] || d.attackTime != envelope[1] ||
        d.fadeLevel != envelope[2] || d.fadeTime != envelope[3]) {
      d.envelope = true;
      d.attackLevel = envelope[0];
      d.attackTime = envelope[1];
      d.fadeLevel = envelope[2];
      d.fadeTime = envelope[3];
      changes |= os::EFFECT_CHANGE_ENVELOPE;
    }
  }
  // The changes go out in one call, with flags naming the parts that differ.
  if (changes) {
    InputDevice* device = SlotDevice(*slot);
    os::InputEffect* effect = slot->effect.get();
    if (device) WithReacquire(device, [&] { return effect->SetParameters(d, changes); });
  }
  // An endless effect that is already started takes the new settings without being started again.
  bool runningEndless = slot->started && d.duration == -1;
  if (mode == 3) {
    INPUT_downloadeffect(s);
  } else if ((mode == 1 || (mode == 2 && changes)) && !runningEndless) {
    INPUT_starteffect(s);
  }
  return changes != 0;
}

void INPUT_downloadeffect(int s) {
  SlotCall(s, [](os::InputEffect* e) { return e->Download(); });
}

void INPUT_starteffect(int s) {
  int r = SlotCall(s, [](os::InputEffect* e) { return e->Start(1); });
  // The slot is looked up anew because s may be invalid. The flag records that the last start
  // succeeded; it is not cleared when an effect of limited length runs out.
  if (EffectSlot* slot = SlotAt(s)) slot->started = r == os::IN_OK ? 1 : 0;
}

void INPUT_stopeffect(int s) {
  SlotCall(s, [](os::InputEffect* e) { return e->Stop(); });
  if (EffectSlot* slot = SlotAt(s)) slot->started = 0;
}

void INPUT_unloadeffect(int s) {
  SlotCall(s, [](os::InputEffect* e) { return e->Unload(); });
}

// Unloads the effects in all slots, sets the gain, then downloads them again. This covers the
// effects of other devices too, and downloads ones that were not loaded before.
void INPUT_setforcegain(int index, int gain) {
  Entry* e = EntryAt(index);
  if (!e) return;
  // The range is tested before multiplying, so a huge value cannot overflow: 80 gives 8000, and
  // anything above 100 gives 10000.
  int g = gain > 100 ? 10000 : gain < 0 ? 0 : gain * 100;
  for (int s = 0; s < kMaxEffects; ++s) INPUT_unloadeffect(s);
  InputDevice* device = e->device.get();
  WithReacquire(device, [&] { return device->SetGain(g); });
  for (int s = 0; s < kMaxEffects; ++s) INPUT_downloadeffect(s);
}

void INPUT_setautocenter(int index, int on) {
  Entry* e = EntryAt(index);
  if (!e) return;
  // An acquired device may refuse this change, so it is let go and asked again. It stays released
  // until a read or a force-feedback call acquires it.
  if (e->device->SetAutoCenter(on != 0) == os::IN_ACQUIRED) {
    e->device->Unacquire();
    e->device->SetAutoCenter(on != 0);
  }
}

void INPUT_pauseeffects(int index) { DeviceCommand(index, os::FF_PAUSE); }
void INPUT_continueeffects(int index) { DeviceCommand(index, os::FF_CONTINUE); }
void INPUT_actuatorson(int index) { DeviceCommand(index, os::FF_ACTUATORSON); }
void INPUT_actuatorsoff(int index) { DeviceCommand(index, os::FF_ACTUATORSOFF); }

// Also clears the started flags of this device, or INPUT_updateeffect would take an endless effect
// for running and not start it again.
void INPUT_stopalleffects(int index) {
  Entry* e = EntryAt(index);
  if (!e || !(e->flags & kReady)) return;
  DeviceCommand(index, os::FF_STOPALL);
  for (auto& slot : g_slots)
    if (slot.device == index) slot.started = 0;
}

// Returns false for an unused slot and leaves the outputs unwritten; either output may be null.
bool INPUT_geteffectslot(int s, int32_t* duration, int* started) {
  EffectSlot* slot = SlotAt(s);
  if (!slot) return false;
  if (duration) *duration = slot->desc.duration;
  if (started) *started = slot->started;
  return true;
}
