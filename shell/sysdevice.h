// Controller configuration: turns the input devices (platform/dinput.h) into
// the input system's device records, with the per-frame readers of the
// keyboard, the mouse and the joysticks, and the force-feedback effects.
//
// The user's controller configuration "user/config.dat" under the user
// folder is only read here; the report of the devices found goes to a file
// of its own beside it, "user/devicereport.txt".
#pragma once

#include <cstdint>

// What a reader fills at every sample: the first bytes of an input record
// (pressing device, request, pointer word, the entry's words and sticks, the
// state byte) and the typed key.
struct SysDeviceSample {
  uint8_t pressingDevice = 0;
  uint8_t request = 0;   // pause request or the keyboard's request code
  uint32_t pointer = 0;  // x bits 0-11, y bits 12-23 (0..2047), buttons 24, 25
  uint32_t word0 = 0;    // direction bits 8-11, buttons 12-23
  uint32_t word1 = 0;    // bit 22: analog values are being taken
  uint8_t sticks[4] = {127, 127, 127, 127};
  uint8_t active = 0;  // the device reported (marked valid)
  uint32_t typedKey = 0;
};

// Direction and flag bits of word 0 and word 1.
enum : uint32_t {
  SYSDEVICE_UP = 0x100,
  SYSDEVICE_DOWN = 0x200,
  SYSDEVICE_RIGHT = 0x400,
  SYSDEVICE_LEFT = 0x800,
  SYSDEVICE_DIRECTIONS = 0xF00,
  SYSDEVICE_ANALOG = 1u << 22,
};

// Axis capability flags of a device record.
enum : uint32_t {
  SYSDEVICE_AXIS_X = 1,
  SYSDEVICE_AXIS_Y = 2,
  SYSDEVICE_AXIS_Z = 4,
  SYSDEVICE_AXIS_RX = 8,
  SYSDEVICE_AXIS_RY = 16,
  SYSDEVICE_AXIS_RZ = 32,
  SYSDEVICE_AXIS_SLIDER = 64,
  SYSDEVICE_AXIS_SLIDER2 = 128,
};

struct SysDeviceRecord;
using SysDeviceReadFn = void (*)(SysDeviceRecord* record, SysDeviceSample* out);

// The input system's device record.
struct SysDeviceRecord {
  int kind = 0;    // 2 mouse, 3 keyboard, 4 game controller
  int device = 0;  // the input device's index
  SysDeviceReadFn read = nullptr;
  int model = 0;
  int buttonCount = 0;
  int16_t codes[16] = {};
  int32_t axisMinimum = 0;
  int32_t axisRange = 0xFFFF;
  uint32_t capabilities = 0;
  // Reader state.
  bool inUse = false;
  bool analogTaken = false;
  bool escapeLatched = false;
};

// Where the controller configuration hands its results: the input system.
// Null members keep the built-in ones, which record what they are given
// (SYSDEVICE_records and the model configurations below) and answer with
// the input system's default key bindings and the front-end sampling mode.
struct SysDeviceInputHooks {
  void (*addDevice)(const SysDeviceRecord& record) = nullptr;
  void (*setMouseReader)(int device, SysDeviceReadFn read) = nullptr;
  void (*devicesReady)() = nullptr;
  // The controller configuration block: a model's 16 codes and name.
  void (*storeModelConfig)(int model, const char* name, const int16_t* codes) = nullptr;
  void (*setButtonBinding)(int model, int button, int code) = nullptr;
  void (*markConfigChanged)() = nullptr;
  // {key code, button mask} of binding i (0..15); false when none.
  bool (*getButtonBinding)(int index, int* key, int* mask) = nullptr;
  int (*samplingMode)() = nullptr;
  // The input device a match controller plays with (-1 none).
  int (*deviceForController)(int controller) = nullptr;
};
void SYSDEVICE_setInputHooks(const SysDeviceInputHooks* hooks);

// Builds the device records (first call only).
void SYSDEVICE_initJoy();
void SYSDEVICE_readKeyboard(SysDeviceRecord* record, SysDeviceSample* out);
void SYSDEVICE_readMouse(SysDeviceRecord* record, SysDeviceSample* out);
void SYSDEVICE_readJoystick(SysDeviceRecord* record, SysDeviceSample* out);
// Vibration: strength 0..5, duration in fifteenths of a second.
void SYSDEVICE_rumble(int controller, int strength, int direction, int duration);
void SYSDEVICE_prepareForceFeedback(int device);
void SYSDEVICE_directionsToStick(SysDeviceSample* out, int flag);
// The rumble's duration in microseconds (no 32-bit overflow; at most
// INT32_MAX) and strength as the effect's gain (0..100).
int32_t SYSDEVICE_rumbleDuration(int duration);
int32_t SYSDEVICE_rumbleGain(int strength);

// The effect slot of a device (-1 none).
int SYSDEVICE_effectSlot(int device);
// The built-in recording hooks' results (tests and the input system's
// start until it takes them over).
int SYSDEVICE_recordCount();
SysDeviceRecord* SYSDEVICE_record(int index);
// A model's stored configuration: true when one was stored.
bool SYSDEVICE_modelConfig(int model, int16_t* codes, const char** name);
int SYSDEVICE_mouseDevice();
// The paths SYSDEVICE_initJoy used ("" when there is no user folder).
const char* SYSDEVICE_userConfigPath();
const char* SYSDEVICE_reportPath();

// Returns the module to its start (tests).
void SYSDEVICE_reset();
