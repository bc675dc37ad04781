// Input devices over SDL2: the system keyboard, the system mouse, and every
// joystick and game controller, each behind one device interface with
// acquisition, polling, state reads in fixed layouts, properties and force
// feedback (SDL haptics, with rumble where a device has no haptic support).
// Tests put a service of their own in place of SDL's with SetInputService.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {

// Results of device calls.
enum : int {
  IN_OK = 0,
  IN_NOTACQUIRED = -1,   // the device must be acquired first
  IN_INPUTLOST = -2,     // the device lost its input (focus, unplugged)
  IN_NOTEXCLUSIVE = -3,  // force feedback needs the device acquired exclusively
  IN_ACQUIRED = -4,      // a property cannot change while the device is acquired
  IN_FAILED = -5,
  IN_UNSUPPORTED = -6,
};

// Device type: low byte the kind, second byte the sub-kind.
enum : uint32_t {
  DEVTYPE_MOUSE = 2,
  DEVTYPE_KEYBOARD = 3,
  DEVTYPE_JOYSTICK = 4,
  DEVSUB_MOUSE = 2,
  DEVSUB_KEYBOARD = 4,
  DEVSUB_JOYSTICK = 2,
  DEVSUB_FLIGHTSTICK = 3,
  DEVSUB_GAMEPAD = 4,
  DEVSUB_WHEEL = 6,
};

// State layouts.
struct JoystickState {
  int32_t x, y, z, rx, ry, rz;  // 0..0xFFFF, centred on 0x8000
  int32_t slider[2];
  uint32_t pov[4];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
  uint8_t buttons[32];
};
static_assert(sizeof(JoystickState) == 80);

struct MouseDeviceState {
  int32_t x, y, wheel;  // movement (relative axes) or position (absolute)
  uint8_t buttons[4];
};
static_assert(sizeof(MouseDeviceState) == 16);

constexpr size_t KEYBOARD_STATESIZE = 256;  // index = key code, bit 7 = down

struct InputDeviceInfo {
  uint32_t type = 0;
  bool attached = false;
  bool forceFeedback = false;
  int axisCount = 0;
  uint8_t axisPresent = 0;  // bit j: the joystick state's axis j (x, y, z, rx, ry, rz, slider 0, slider 1)
  int buttonCount = 0;
  int hatCount = 0;
  std::string instanceName;
  std::string productName;
};

// Force-feedback effect types.
enum : int {
  EFFECT_CONSTANT = 0,
  EFFECT_RAMP = 1,
  EFFECT_CUSTOM = 2,
  EFFECT_SQUARE = 3,
  EFFECT_SINE = 4,
  EFFECT_TRIANGLE = 5,
  EFFECT_SAWUP = 6,
  EFFECT_SAWDOWN = 7,
  EFFECT_SPRING = 8,
  EFFECT_SPRING2 = 9,
  EFFECT_DAMPER = 10,
  EFFECT_INERTIA = 11,
  EFFECT_FRICTION = 12,
  EFFECT_TYPES = 13,
};
// Size of each type's parameters in bytes.
int EffectParamSize(int type);

struct EffectDesc {
  int type = EFFECT_CONSTANT;
  int32_t duration = 0;  // microseconds; -1 endless
  int32_t gain = 10000;  // 0..10000
  int32_t triggerButton = -1;
  int32_t triggerRepeat = 0;
  int axisCount = 2;
  int axes[2] = {0, 1};           // 0 x, 1 y
  int32_t direction[2] = {0, 0};  // hundredths of a degree (polar)
  bool envelope = false;
  int32_t attackLevel = 0, attackTime = 0, fadeLevel = 0, fadeTime = 0;
  uint8_t params[48] = {};  // the type's parameters (little-endian 32-bit fields)
};

enum : unsigned {
  EFFECT_CHANGE_DURATION = 1,
  EFFECT_CHANGE_GAIN = 2,
  EFFECT_CHANGE_TRIGGER = 4,
  EFFECT_CHANGE_DIRECTION = 8,
  EFFECT_CHANGE_PARAMS = 16,
  EFFECT_CHANGE_ENVELOPE = 32,
};

enum FeedbackCommand { FF_RESET, FF_STOPALL, FF_PAUSE, FF_CONTINUE, FF_ACTUATORSON, FF_ACTUATORSOFF };

class InputEffect {
 public:
  virtual ~InputEffect() = default;
  virtual int SetParameters(const EffectDesc& desc, unsigned changes) = 0;
  virtual int Download() = 0;
  virtual int Start(int iterations) = 0;
  virtual int Stop() = 0;
  virtual int Unload() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual InputDeviceInfo Info() = 0;
  // The state layout ReadState fills: DEVTYPE_MOUSE, DEVTYPE_KEYBOARD or
  // DEVTYPE_JOYSTICK.
  virtual int SetDataFormat(uint32_t format) = 0;
  virtual int SetCooperation(bool exclusive) = 0;
  virtual int Acquire() = 0;
  virtual int Unacquire() = 0;
  virtual int Poll() = 0;
  // Fills the buffer in the data format's layout; leaves it alone on failure.
  virtual int ReadState(void* buffer, size_t size) = 0;
  virtual int SetAxisMode(bool absolute) = 0;
  virtual int GetAxisMode(bool* absolute) = 0;
  virtual int SetAutoCenter(bool on) = 0;
  virtual int SetGain(int gain) = 0;  // 0..10000
  virtual int SendCommand(FeedbackCommand command) = 0;
  virtual std::unique_ptr<InputEffect> CreateEffect(const EffectDesc& desc, int* status) = 0;
};

class InputService {
 public:
  virtual ~InputService() = default;
  // Start and Stop are counted: each user starts and stops once.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual std::unique_ptr<InputDevice> CreateKeyboard() = 0;
  virtual std::unique_ptr<InputDevice> CreateMouse() = 0;
  // Every installed device: the system keyboard, the system mouse, then each
  // joystick and game controller.
  virtual std::vector<std::unique_ptr<InputDevice>> EnumerateDevices() = 0;
};

InputService* GetInputService();
// Replaces the service (null: SDL's); returns the previous one.
InputService* SetInputService(InputService* service);

// A test's pad (the setting "TEST_VIRTUAL_PAD"): an SDL virtual joystick of
// six axes and twelve buttons, attached now so that the devices enumerated
// next include it, and driven by the lines "b <button> <0|1>" and
// "a <axis> <-32768..32767>" read from the file at `path` (a named pipe the
// test writes) on a thread of its own. False when SDL refuses it.
bool AttachScriptedPad(const char* path);

// Wheel movement seen by the window adapter (120 a notch), for the mouse
// device's relative wheel.
void InputNoteWheel(int delta);

}  // namespace os
