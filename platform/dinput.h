// Input devices under the input system: KEYBOARD_ (the system keyboard's
// key state and the typed keys of the window layer's queue), MOUSE_ (the
// system mouse from window messages or from the device) and INPUT_ (every
// device: state reads, what each device has, force-feedback effects from a
// 32-slot table).
#pragma once

#include <cstdint>

// Selectors of the getstate/setstate calls.
enum : int {
  INPUT_STATE_COUNT = 1,
  INPUT_STATE_ABOUT = 2,
  INPUT_STATE_X = 3,
  INPUT_STATE_Y = 4,
  INPUT_STATE_WHEEL = 5,
  INPUT_STATE_READ = 6,
  INPUT_STATE_ACCESSMODE = 7,
  INPUT_STATE_AXISMODE = 8,
  INPUT_STATE_CLAMP = 9,
};
// Axis modes (the mouse's and the controllers' alike) and mouse access modes.
enum : int {
  INPUT_AXIS_RELATIVE = 2,
  INPUT_AXIS_ABSOLUTE = 3,
  INPUT_ACCESS_WINDOW = 4,
  INPUT_ACCESS_EXCLUSIVE = 5,
  INPUT_ACCESS_SHARED = 6,
};

// Device information record (540 bytes).
struct InputDeviceInfoRecord {
  uint32_t type;        // low byte: 2 mouse, 3 keyboard, 4 joystick or pad; second byte the sub-kind
  uint32_t flags;       // bit 0 attached, bit 1 force feedback
  uint32_t axisMask;    // bit j: the joystick state's axis at offset 4 j
  uint32_t buttonMask;  // bit j: button j
  uint32_t hatMask;     // bit j: hat j
  char instanceName[260];
  char productName[260];
};
static_assert(sizeof(InputDeviceInfoRecord) == 540);
enum : uint32_t { INPUT_INFO_ATTACHED = 1, INPUT_INFO_FORCEFEEDBACK = 2 };

// Mouse state record (MOUSE_getstate(6)).
struct MouseStateRecord {
  int32_t x, y, wheel;
  uint8_t buttons[4];  // left, right, middle, fourth: non-zero = down
};
static_assert(sizeof(MouseStateRecord) == 16);

// What INPUT_getstate(6) returns: the entry from its type byte on, then the
// state (an 80-byte joystick state, a 16-byte mouse state or the 256-byte key
// array by type).
struct InputEntryState {
  uint32_t type;
  alignas(4) uint8_t state[256];
};

// Effect description handed to INPUT_createeffect.
struct InputEffectDescription {
  int32_t type;  // 0..12
  uint8_t params[48];
  int32_t duration;  // microseconds
  int32_t gain;      // 0..100
  int32_t axes;      // 1 x only, 2 y only, other values x and y
  int32_t triggerButton;
  int32_t triggerRepeat;
  int32_t direction;  // degrees
};

// Keyboard.
void KEYBOARD_init();
void KEYBOARD_shutdown();
void KEYBOARD_release();
// 2: the device information record (null on failure); any other selector:
// reads and returns the 256-byte key state (index = key code, bit 7 = down).
const void* KEYBOARD_getstate(int selector);
uint32_t KEYBOARD_getkey();
uint32_t KEYBOARD_peekkey();
uint32_t KEYBOARD_waitkey(int ticks);
void KEYBOARD_flush();
int KEYBOARD_translate(int scan);

// Mouse.
void MOUSE_init();
void MOUSE_shutdown();
void MOUSE_setlimits(int minx, int miny, int minwheel, int maxx, int maxy, int maxwheel);
void MOUSE_getlimits(int* minx, int* miny, int* minwheel, int* maxx, int* maxy, int* maxwheel);
bool MOUSE_setstate(int selector, int value);
// 2: the information record's address (0 on failure); 6: the state record's
// address; 7, 8, 9: the access mode, axis mode and clamping flag.
intptr_t MOUSE_getstate(int selector);

// Devices.
bool INPUT_init();
void INPUT_shutdown();
bool INPUT_isdevice(int index);
// 1: the device count; 2: the information record's address; 6: the
// InputEntryState's address; 8: the axis mode (0 when unknown). 0 for an
// index out of range or an empty entry.
intptr_t INPUT_getstate(int index, int selector);
bool INPUT_setstate(int index, int selector, int value);

// Force feedback.
void INPUT_releaseeffects(int index);
void INPUT_endforcefeedback(int index);
int INPUT_createeffect(int index, const InputEffectDescription* description);
// Every pointer may be null (unchanged); envelope: attack level and time,
// fade level and time. Modes: 1 and 2 start, 3 downloads.
bool INPUT_updateeffect(int slot, int mode, const void* params, const int32_t* duration, const int32_t* gain,
                        const int32_t* triggerButton, const int32_t* direction, const int32_t* envelope);
void INPUT_downloadeffect(int slot);
void INPUT_starteffect(int slot);
void INPUT_stopeffect(int slot);
void INPUT_unloadeffect(int slot);
void INPUT_setforcegain(int index, int gain);
void INPUT_setautocenter(int index, int on);
void INPUT_pauseeffects(int index);
void INPUT_continueeffects(int index);
void INPUT_actuatorson(int index);
void INPUT_actuatorsoff(int index);
void INPUT_stopalleffects(int index);

// Slot inspection (tests): the stored duration and whether the slot runs;
// false for a free slot.
bool INPUT_geteffectslot(int slot, int32_t* duration, int* started);
