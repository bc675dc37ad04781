/*
 * Finds the attached controllers, the keyboard and the mouse, describes them to the input system
 * through a table of hooks, and turns their polled state into samples of one common layout.
 * SYSDEVICE_initJoy does the finding once: it reads the user and shipped configurations, registers
 * each device with its reader, prepares force feedback and then stores the button codes per model.
 * The readers run later on the registered records and keep their latches in them. Hooks have to be
 * installed before SYSDEVICE_initJoy, because records go to the hooks in force at that moment.
 */
#include "shell/sysdevice.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/input.h"
#include "platform/dinput.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "render/sgr/frame.h"
#include "shell/app.h"
#include "shell/inputcfg.h"
#include "shell/sysdevice_internal.h"

namespace {

// ---------------------------------------------------------------- built-in hooks
//
// The input system is not in the program yet: until it installs its own
// hooks, the records and model configurations are kept here.

std::vector<SysDeviceRecord> g_records;
int g_mouseDevice = -1;
bool g_devicesReady = false;
// One model's button codes. The array is indexed by model number, and entry 0 stays unused because
// model 0 means that no model was found.
struct ModelConfig {
  bool stored = false;
  std::string name;
  int16_t codes[INPUTCFG_CODES] = {};
};
ModelConfig g_modelConfigs[INPUTCFG_MODELS];
int g_configChanges = 0;

// The input system's default key bindings {key code, button mask}.
constexpr int kDefaultBindings[16][2] = {
    {30, 1},    {31, 2},  {32, 4}, {16, 8}, {17, 16},  {18, 32},  {44, 64},  {46, 128},
    {63, 2048}, {1, 256}, {28, 4}, {1, 1},  {201, 16}, {209, 32}, {199, 64}, {207, 128},
};

void BuiltinAddDevice(const SysDeviceRecord& record) {
  // Readers keep pointers to the records: room for all of them at once.
  if (g_records.capacity() < 64) g_records.reserve(64);
  // A 65th record is dropped, since growing the vector would move the records and break the
  // pointers to them.
  if (g_records.size() < 64) g_records.push_back(record);
}
void BuiltinSetMouseReader(int device, SysDeviceReadFn) { g_mouseDevice = device; }
void BuiltinDevicesReady() { g_devicesReady = true; }
void BuiltinStoreModelConfig(int model, const char* name, const int16_t* codes) {
  if (model <= 0 || model >= INPUTCFG_MODELS) return;
  ModelConfig& c = g_modelConfigs[model];
  c.stored = true;
  c.name = name ? name : "";
  std::memcpy(c.codes, codes, sizeof(c.codes));
}
// Changes one code and leaves the name alone, so a model bound only this way counts as stored with
// an empty name.
void BuiltinSetButtonBinding(int model, int button, int code) {
  if (model <= 0 || model >= INPUTCFG_MODELS || button < 0 || button >= INPUTCFG_CODES) return;
  g_modelConfigs[model].stored = true;
  g_modelConfigs[model].codes[button] = static_cast<int16_t>(code);
}
void BuiltinMarkConfigChanged() { ++g_configChanges; }
bool BuiltinGetButtonBinding(int index, int* key, int* mask) {
  if (index < 0 || index >= 16) return false;
  *key = kDefaultBindings[index][0];
  *mask = kDefaultBindings[index][1];
  return true;
}
int BuiltinSamplingMode() { return 0; }
// Controller c plays with the c-th game controller found.
int BuiltinDeviceForController(int controller) {
  // n advances for controllers only (kind 4), as the && skips n++ for other records. With a
  // keyboard record first and two pads after it, controller 1 gets the second pad; a number past
  // the last pad gives -1.
  int n = 0;
  for (const auto& r : g_records) {
    if (r.kind == 4 && n++ == controller) return r.device;
  }
  return -1;
}

// Fills each hook left null with its built-in version, so the rest of the code calls hooks without
// testing them. A partial table is fine, and a null table gives the built-ins alone.
SysDeviceInputHooks MakeHooks(const SysDeviceInputHooks* given) {
  SysDeviceInputHooks h;
  if (given) h = *given;
  if (!h.addDevice) h.addDevice = BuiltinAddDevice;
  if (!h.setMouseReader) h.setMouseReader = BuiltinSetMouseReader;
  if (!h.devicesReady) h.devicesReady = BuiltinDevicesReady;
  if (!h.storeModelConfig) h.storeModelConfig = BuiltinStoreModelConfig;
  if (!h.setButtonBinding) h.setButtonBinding = BuiltinSetButtonBinding;
  if (!h.markConfigChanged) h.markConfigChanged = BuiltinMarkConfigChanged;
  if (!h.getButtonBinding) h.getButtonBinding = BuiltinGetButtonBinding;
  if (!h.samplingMode) h.samplingMode = BuiltinSamplingMode;
  if (!h.deviceForController) h.deviceForController = BuiltinDeviceForController;
  return h;
}

SysDeviceInputHooks g_hooks = MakeHooks(nullptr);

// ---------------------------------------------------------------- state

bool g_initialised = false;
// Sized by SYSDEVICE_initJoy and empty before that, so look-ups made too early find no slot.
std::vector<int> g_effects;  // per input device: the effect slot, -1 none
char g_userConfigPath[APP_MAXPATH + 32] = {};
char g_reportPath[APP_MAXPATH + 32] = {};

// Keyboard tables: direction keys (key code, direction bits 1 up, 2 down,
// 4 right, 8 left) and request keys (key code, request code).
constexpr int kDirectionKeys[][2] = {
    {200, 1}, {208, 2}, {203, 8}, {205, 4}, {72, 1},  {80, 2},
    {75, 8},  {77, 4},  {71, 9},  {73, 5},  {79, 10}, {81, 6},
};
// The reader walks this table to its end and the last pressed key wins: with key codes 59 and 15
// both down the request is 25, not 2.
constexpr int kRequestKeys[][2] = {
    {59, 2},  {60, 3},  {61, 4},  {62, 5},  {63, 6},  {64, 7},  {65, 8},  {66, 9},
    {67, 10}, {68, 11}, {87, 12}, {88, 13}, {2, 14},  {3, 15},  {4, 16},  {5, 17},
    {6, 18},  {7, 19},  {8, 20},  {9, 21},  {10, 22}, {11, 23}, {21, 24}, {15, 25},
};
constexpr int kEscape = 1;
constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;

const InputDeviceInfoRecord* Info(int device) {
  return reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(device, INPUT_STATE_ABOUT));
}

// Moves the direction bits onto the second stick and clears them.
void DirectionsToSecondStick(SysDeviceSample* out) {
  // Works from a copy of the bits. Left is written after right and up after down, so when opposite
  // directions are both set, left and up win.
  const uint32_t d = out->word0;
  if (d & SYSDEVICE_RIGHT) out->sticks[2] = 255;
  if (d & SYSDEVICE_LEFT) out->sticks[2] = 0;
  if (d & SYSDEVICE_DOWN) out->sticks[3] = 0;
  if (d & SYSDEVICE_UP) out->sticks[3] = 255;
  out->word0 &= ~SYSDEVICE_DIRECTIONS;
}

// The order is part of the rule: HasAxis tests capability bit 1 << a, so kX is bit 0 and kSlider
// bit 6. A new axis in the middle would shift the ones behind it.
enum Axis { kX, kY, kZ, kRx, kRy, kRz, kSlider, kNone };

int32_t AxisValue(const os::JoystickState& s, Axis a) {
  switch (a) {
    case kX:
      return s.x;
    case kY:
      return s.y;
    case kZ:
      return s.z;
    case kRx:
      return s.rx;
    case kRy:
      return s.ry;
    case kRz:
      return s.rz;
    case kSlider:
      return s.slider[0];
    default:
      // The middle of the 0 to 0xFFFF range, so an axis that does not exist reads as centred.
      return 0x8000;
  }
}

// kNone has the value 7, and bit 7 can be set in the capabilities, so it has to be ruled out by
// name.
bool HasAxis(uint32_t caps, Axis a) { return a != kNone && (caps & (1u << a)) != 0; }

// The second stick's horizontal and vertical axes by model.
void SecondStickAxes(int model, uint32_t caps, Axis* horizontal, Axis* vertical) {
  auto in = [model](std::initializer_list<int> models) {
    return std::find(models.begin(), models.end(), model) != models.end();
  };
  if (in({14, 22, 23, 24, 37, 38, 39, 57})) {
    *horizontal = kZ;
    *vertical = kRz;
  } else if (in({25, 42, 43, 47, 51, 52, 53, 54})) {
    *horizontal = kRz;
    *vertical = kSlider;
  } else if (in({35, 44, 45, 58, 59})) {
    *horizontal = kRz;
    *vertical = kZ;
  } else if (in({26, 27})) {
    *horizontal = *vertical = kNone;
  } else {
    // Models not listed above are judged by the axes they report. RX and RY win when present;
    // otherwise RZ and Z serve, but only without sliders. A device with Z, RZ and no slider thus
    // gets RZ across and Z up and down, while models 19 to 21 with Z, RZ and a slider get RZ and
    // the slider.
    const bool slider = caps & SYSDEVICE_AXIS_SLIDER;
    const bool slider2 = caps & SYSDEVICE_AXIS_SLIDER2;
    const bool rumblePad = model >= 19 && model <= 21;
    if (caps & SYSDEVICE_AXIS_RX) {
      *horizontal = kRx;
    } else if (rumblePad && slider && (caps & SYSDEVICE_AXIS_Z)) {
      *horizontal = (caps & SYSDEVICE_AXIS_RZ) ? kRz : kNone;
    } else {
      *horizontal = (caps & SYSDEVICE_AXIS_RZ) && !slider && !slider2 ? kRz : kNone;
    }
    if (caps & SYSDEVICE_AXIS_RY) {
      *vertical = kRy;
    } else if (rumblePad && slider && (caps & SYSDEVICE_AXIS_Z) && (caps & SYSDEVICE_AXIS_RZ)) {
      *vertical = kSlider;
    } else {
      *vertical = (caps & SYSDEVICE_AXIS_Z) && !slider && !slider2 ? kZ : kNone;
    }
  }
  // The model lists do not look at the capabilities, so an axis the device lacks is dropped here
  // and its stick byte is left alone.
  if (!HasAxis(caps, *horizontal)) *horizontal = kNone;
  if (!HasAxis(caps, *vertical)) *vertical = kNone;
}

// Scales an axis value to 0 to 255 and snaps values near the middle to 127. With the full 0xFFFF
// range, 0x8C00 becomes 139, which is within 12 of 127 and so reads as 127, while 0x9000 becomes
// 143 and stays. Model 5 has the wider dead zone, 96 to 158.
uint8_t AnalogByte(const SysDeviceRecord* r, int32_t v) {
  const int64_t range = r->axisRange > 0 ? r->axisRange : 0xFFFF;
  int64_t value = (static_cast<int64_t>(v) - r->axisMinimum) * 255 / range;
  value = std::clamp<int64_t>(value, 0, 255);
  const int deadZone = r->model == 5 ? 31 : 12;
  if (value >= 127 - deadZone && value <= 127 + deadZone) value = 127;
  return static_cast<uint8_t>(value);
}

using ConfigRecords = std::vector<InputConfigRecord>;

void SetupJoystick(int device, const InputDeviceInfoRecord* info, const ConfigRecords& user,
                   const ConfigRecords& shipped, FILE* report) {
  SysDeviceRecord record;
  record.kind = 4;
  record.device = device;
  // The count is a starting value: the configuration look-ups below get its address, and the model
  // match uses it as they left it.
  record.buttonCount = std::clamp(std::popcount(info->buttonMask), 2, 16);
  char product[sizeof(info->productName) + 1];
  // The precision bounds the read to the field, so a product name that fills it without a
  // terminator is still copied correctly.
  std::snprintf(product, sizeof(product), "%.*s", static_cast<int>(sizeof(info->productName)),
                info->productName);
  // The search goes from specific to general: the user's configuration, the shipped one, a match
  // by name and button count, the brand's defaults, and last a default chosen by button count
  // alone.
  int model = INPUTCFG_findConfigIn(user, product, &record.buttonCount, record.codes);
  if (!model) model = INPUTCFG_findConfigIn(shipped, product, &record.buttonCount, record.codes);
  if (!model) model = INPUTCFG_matchModel(product, record.buttonCount);
  // Written before the defaults are tried, so "NO" marks a device that runs on brand or button
  // count defaults.
  if (report) std::fprintf(report, "%s\t\"%s\"\n", model ? "YES" : "NO", product);
  if (!model) {
    if (INPUTCFG_hasBrand(product)) {
      model = INPUTCFG_brandDefaults(product, record.codes);
    } else {
      model = INPUTCFG_defaultModelForButtons(record.buttonCount);
    }
  }
  record.model = model;
  record.read = SYSDEVICE_readJoystick;
  // SYSDEVICE_readJoystick relies on this range: its direction limits 0x4000 and 0xC000 are a
  // quarter and three quarters of it.
  record.axisMinimum = 0;
  record.axisRange = 0xFFFF;
  record.capabilities = info->axisMask & 0xFF;
  g_hooks.addDevice(record);
}

}  // namespace

const SysDeviceInputHooks& SysDeviceHooks() { return g_hooks; }

// Records already handed out are not passed on to the new hooks; null brings the built-ins back.
void SYSDEVICE_setInputHooks(const SysDeviceInputHooks* hooks) { g_hooks = MakeHooks(hooks); }

// ---------------------------------------------------------------- set-up

void SYSDEVICE_initJoy() {
  // Later calls do nothing until SYSDEVICE_reset clears the flag.
  if (g_initialised) return;
  g_initialised = true;
  const char* folder = APP_getSaveFolder();
  g_userConfigPath[0] = g_reportPath[0] = '\0';
  if (folder && *folder) {
    const int a = std::snprintf(g_userConfigPath, sizeof(g_userConfigPath), "%s/user/config.dat", folder);
    const int b = std::snprintf(g_reportPath, sizeof(g_reportPath), "%s/user/devicereport.txt", folder);
    // If either path was cut short both are emptied, so no file is opened under a truncated name.
    if (a < 0 || b < 0 || static_cast<size_t>(a) >= sizeof(g_userConfigPath) ||
        static_cast<size_t>(b) >= sizeof(g_reportPath)) {
      g_userConfigPath[0] = g_reportPath[0] = '\0';
    }
  }
  // The user's configuration is read before anything is written.
  // Each file is parsed once; the device and model look-ups below search the
  // records (a 1 MiB file scanned for every model name took seconds).
  ConfigRecords user, shipped;
  {
    std::string text;
    INPUTCFG_loadFile(g_userConfigPath, &text);
    INPUTCFG_parseConfig(text.data(), text.size(), &user);
    INPUTCFG_loadFile(INPUTCFG_SHIPPEDCONFIG, &text);
    INPUTCFG_parseConfig(text.data(), text.size(), &shipped);
  }
  FILE* report = nullptr;
  if (g_reportPath[0]) {
    std::string userFolder = std::string(folder) + "/user";
    // The report is optional: without a folder or when the open fails it stays null, and the
    // writers test for that.
    if (APP_createDirectoryPath(userFolder.c_str())) report = std::fopen(g_reportPath, "w");
  }
  const int count = static_cast<int>(std::clamp<intptr_t>(INPUT_getstate(0, INPUT_STATE_COUNT), 0, 64));
  // Has to come before the device loop, because SYSDEVICE_prepareForceFeedback ignores a device
  // beyond the end of this table.
  g_effects.assign(static_cast<size_t>(count), -1);
  FILE* names = nullptr;
  if (SettingsStore::Instance()->GetInt("DUMPDEVICENAMES") && folder && *folder) {
    const std::string path = std::string(folder) + "/kivo05_devicenames.txt";
    names = std::fopen(path.c_str(), "w");
  }
  bool keyboardDone = false;
  for (int i = 0; i < count; ++i) {
    const InputDeviceInfoRecord* info = Info(i);
    if (!info) continue;
    if (names) {
      std::fprintf(names, "product=%.*s, ", static_cast<int>(sizeof(info->productName)), info->productName);
      std::fprintf(names, "devicename=%.*s\n", static_cast<int>(sizeof(info->instanceName)),
                   info->instanceName);
    }
    // The low byte of the type is the device class; the next byte, a subtype, is read when the
    // force effect is set up.
    switch (info->type & 0xFF) {
      case 2:
        g_hooks.setMouseReader(i, SYSDEVICE_readMouse);
        break;
      case 3:
        // One keyboard record is enough: the reader asks for the keyboard state without a device
        // number, so a second record would report the same keys again.
        if (!keyboardDone) {
          keyboardDone = true;
          SysDeviceRecord record;
          record.kind = 3;
          record.device = i;
          record.model = 1;
          record.buttonCount = 16;
          record.read = SYSDEVICE_readKeyboard;
          g_hooks.addDevice(record);
        }
        break;
      case 4:
        if (info->flags & INPUT_INFO_ATTACHED) {
          SetupJoystick(i, info, user, shipped, report);
          SYSDEVICE_prepareForceFeedback(i);
        }
        break;
      default:
        break;
    }
  }
  if (names) std::fclose(names);
  g_hooks.devicesReady();
  // Every known model's configuration: the user's copy first, then the
  // shipped one.
  for (int model = 1; model < INPUTCFG_MODELS; ++model) {
    bool found = false;
    // Names are tried in a fixed order, form 0 bare, form 0 with each affix, then form 1 likewise,
    // and the first hit ends the search for this model.
    for (int form = 0; form < 2 && !found; ++form) {
      const std::string base = INPUTCFG_modelName(model, form);
      if (base.empty()) continue;
      for (int affix = -1; affix < INPUTCFG_AFFIXES && !found; ++affix) {
        const std::string name = affix < 0 ? base : base + INPUTCFG_affix(affix);
        // The user's copy has priority per name, not overall: a shipped entry under an earlier
        // name beats a user entry under a later one.
        for (const ConfigRecords* records : {&user, &shipped}) {
          int buttons = 0;
          int16_t codes[INPUTCFG_CODES] = {};
          if (INPUTCFG_findConfigIn(*records, name.c_str(), &buttons, codes)) {
            g_hooks.storeModelConfig(model, name.c_str(), codes);
            found = true;
            break;
          }
        }
      }
    }
  }
  if (report) std::fclose(report);
}

void SYSDEVICE_prepareForceFeedback(int device) {
  if (device < 0 || static_cast<size_t>(device) >= g_effects.size()) return;
  const InputDeviceInfoRecord* info = Info(device);
  // Both flags have to be set; an attached pad without force feedback keeps slot -1 and
  // SYSDEVICE_rumble skips it.
  if (!info || (info->flags & (INPUT_INFO_ATTACHED | INPUT_INFO_FORCEFEEDBACK)) !=
                   (INPUT_INFO_ATTACHED | INPUT_INFO_FORCEFEEDBACK)) {
    return;
  }
  INPUT_releaseeffects(device);
  // Cleared before the new effect is made, so a failed creation does not leave the number of a
  // released slot behind.
  g_effects[static_cast<size_t>(device)] = -1;
  InputEffectDescription d{};
  d.type = os::EFFECT_CONSTANT;
  const int32_t magnitude = 10000;
  std::memcpy(d.params, &magnitude, sizeof(magnitude));
  d.duration = 1000000;
  d.gain = 100;
  d.axes = 3;
  d.triggerButton = -1;
  d.triggerRepeat = 0;
  d.direction = ((info->type >> 8) & 0xFF) == 6 ? 90 : 0;
  const int slot = INPUT_createeffect(device, &d);
  if (slot < 0) return;
  INPUT_downloadeffect(slot);
  INPUT_starteffect(slot);
  g_effects[static_cast<size_t>(device)] = slot;
}

// Converts fifteenths of a second to microseconds: 30 gives 2000000. The product is formed in 64
// bits and capped at INT32_MAX, which takes effect from 32213 up; zero and negative durations give
// 0.
int32_t SYSDEVICE_rumbleDuration(int duration) {
  if (duration <= 0) return 0;
  const int64_t us = static_cast<int64_t>(duration) * 1000000 / 15;
  return us > INT32_MAX ? INT32_MAX : static_cast<int32_t>(us);
}

// Strength 0 to 5 becomes a gain of 0 to 100 in steps of 20, so 3 gives 60; values outside are
// clamped first.
int32_t SYSDEVICE_rumbleGain(int strength) { return std::clamp(strength, 0, 5) * 100 / 5; }

void SYSDEVICE_rumble(int controller, int strength, int direction, int duration) {
  (void)direction;
  // A controller without a device gives -1, which SYSDEVICE_effectSlot turns into slot -1, so the
  // one test below covers both cases.
  const int device = g_hooks.deviceForController(controller);
  const int slot = SYSDEVICE_effectSlot(device);
  if (slot < 0) return;
  const int32_t us = SYSDEVICE_rumbleDuration(duration);
  const int32_t gain = SYSDEVICE_rumbleGain(strength);
  INPUT_updateeffect(slot, 1, nullptr, &us, &gain, nullptr, nullptr, nullptr);
}

int SYSDEVICE_effectSlot(int device) {
  if (device < 0 || static_cast<size_t>(device) >= g_effects.size()) return -1;
  return g_effects[static_cast<size_t>(device)];
}

// ---------------------------------------------------------------- readers

void SYSDEVICE_readJoystick(SysDeviceRecord* r, SysDeviceSample* out) {
  // Bits are only added to the sample, so the caller has to pass in one whose words are cleared. A
  // detached device returns at once and leaves active untouched.
  const InputDeviceInfoRecord* info = Info(r->device);
  if (!info || !(info->flags & INPUT_INFO_ATTACHED)) return;
  auto* entry = reinterpret_cast<const InputEntryState*>(INPUT_getstate(r->device, INPUT_STATE_READ));
  if (!entry) return;
  os::JoystickState s;
  std::memcpy(&s, entry->state, sizeof(s));
  // Until the player first touches the pad, the sample is marked active but carries no input. A
  // button, or one of the six stick axes away from exactly 0x8000, sets the latch; the slider is
  // not looked at.
  if (!r->inUse) {
    for (Axis a : {kX, kY, kZ, kRx, kRy, kRz}) {
      if (HasAxis(r->capabilities, a) && AxisValue(s, a) != 0x8000) r->inUse = true;
    }
    for (int b = 0; b < 32; ++b) {
      if (s.buttons[b] & 0x80) r->inUse = true;
    }
    if (!r->inUse) {
      out->active = 1;
      return;
    }
  }
  if (s.y < 0x4000) out->word0 |= SYSDEVICE_UP;
  if (s.y > 0xC000) out->word0 |= SYSDEVICE_DOWN;
  if (s.x < 0x4000) out->word0 |= SYSDEVICE_LEFT;
  if (s.x > 0xC000) out->word0 |= SYSDEVICE_RIGHT;
  // Buttons 0 to 11 land on bits 12 to 23, so button 3 sets 0x8000. Buttons from 12 up count for
  // the in-use test above but are not reported.
  for (int b = 0; b < 12; ++b) {
    if (s.buttons[b] & 0x80) out->word0 |= 1u << (12 + b);
  }
  // Tells analog sticks from digital pads. A pad that only ever reports the minimum, the middle or
  // the maximum stays digital; one value in between, such as 0x5000, switches the record to analog
  // for good.
  if (!r->analogTaken) {
    for (Axis a : {kX, kY, kZ, kRx, kRy, kRz, kSlider}) {
      if (!HasAxis(r->capabilities, a)) continue;
      const int32_t v = AxisValue(s, a);
      if (v != r->axisMinimum && v != r->axisRange && v != 0x8000) r->analogTaken = true;
    }
  }
  if (r->analogTaken) {
    if (HasAxis(r->capabilities, kX)) out->sticks[0] = AnalogByte(r, s.x);
    if (HasAxis(r->capabilities, kY)) out->sticks[1] = AnalogByte(r, s.y);
    Axis horizontal, vertical;
    SecondStickAxes(r->model, r->capabilities, &horizontal, &vertical);
    if (horizontal != kNone) out->sticks[2] = AnalogByte(r, AxisValue(s, horizontal));
    if (vertical != kNone) out->sticks[3] = AnalogByte(r, AxisValue(s, vertical));
    out->word1 |= SYSDEVICE_ANALOG;
  }
  out->active = 1;
}

void SYSDEVICE_readKeyboard(SysDeviceRecord* r, SysDeviceSample* out) {
  const auto* state = static_cast<const uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ));
  // A missing keyboard state leaves this zeroed copy, which reads as no key down. Working on a
  // copy also lets Escape be blanked without touching the source.
  uint8_t keys[256] = {};
  if (state) std::memcpy(keys, state, sizeof(keys));
  // Escape counts once per press: held over three samples, it passes in the first and is blanked
  // in the other two, and releasing it arms it again. This has to precede the binding loop, where
  // the built-in table uses key 1 twice.
  if (keys[kEscape] & 0x80) {
    if (r->escapeLatched) keys[kEscape] = 0;
    r->escapeLatched = true;
  } else {
    r->escapeLatched = false;
  }
  // The table's direction bits move to bits 8 to 11, so key code 71, with value 9 for up and left,
  // adds 0x900.
  for (const auto& k : kDirectionKeys) {
    if (keys[k[0]] & 0x80) out->word0 |= static_cast<uint32_t>(k[1]) << 8;
  }
  for (int i = 0; i < 16; ++i) {
    int key = 0, mask = 0;
    if (!g_hooks.getButtonBinding(i, &key, &mask)) continue;
    // The 12-bit mask goes to bits 12 to 23, the same places the joystick buttons use: mask 1 sets
    // bit 12 and mask 2048 bit 23. Key codes outside 1 to 255 are ignored.
    if (key > 0 && key < 256 && (keys[key] & 0x80)) out->word0 |= (static_cast<uint32_t>(mask) & 0xFFF) << 12;
  }
  for (const auto& k : kRequestKeys) {
    if (keys[k[0]] & 0x80) out->request = static_cast<uint8_t>(k[1]);
  }
  if (g_hooks.samplingMode() != 2) out->typedKey = KEYBOARD_getkey();
  // Centring has to come before the Shift test, which writes the second stick and would otherwise
  // be overwritten.
  for (auto& stick : out->sticks) stick = 127;
  if ((keys[kLeftShift] & 0x80) || (keys[kRightShift] & 0x80)) DirectionsToSecondStick(out);
  out->active = 1;
}

void SYSDEVICE_directionsToStick(SysDeviceSample* out, int flag) {
  // With flag 0 nothing changes, not even the sticks.
  if (!flag) return;
  for (auto& stick : out->sticks) stick = 127;
  DirectionsToSecondStick(out);
}

void SYSDEVICE_readMouse(SysDeviceRecord*, SysDeviceSample* out) {
  auto* ms = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  if (!ms) return;
  const WindowRecord* window = getwindowrecord();
  int width = window && window->width > 0 ? window->width : static_cast<int>(SGR_getScreenWidth());
  int height = window && window->height > 0 ? window->height : static_cast<int>(SGR_getScreenHeight());
  // The lower limits keep the clamps below valid, as their upper bounds stay at 1, and rule out a
  // division by zero.
  if (width < 25) width = 25;
  if (height < 21) height = 21;
  // The pointer stops 24 pixels short of the right edge and 20 short of the bottom.
  const int64_t x = std::clamp<int64_t>(ms->x, 0, width - 24);
  const int64_t y = std::clamp<int64_t>(ms->y, 0, height - 20);
  // Scales to 0 to 2047 whatever the window size: x 320 in a width of 640 gives 1024, and the
  // largest x there, 616, gives 1971.
  const uint32_t sx = static_cast<uint32_t>(std::min<int64_t>(2047, x * 2048 / width));
  const uint32_t sy = static_cast<uint32_t>(std::min<int64_t>(2047, y * 2048 / height));
  // x fills bits 0 to 10 and y bits 12 to 22, so both at 1024 give 0x400400; the two buttons
  // follow at bits 24 and 25.
  out->pointer = sx | (sy << 12);
  if (ms->buttons[0]) out->pointer |= 1u << 24;
  if (ms->buttons[1]) out->pointer |= 1u << 25;
  out->active = 1;
}

// ---------------------------------------------------------------- inspection

int SYSDEVICE_recordCount() { return static_cast<int>(g_records.size()); }

SysDeviceRecord* SYSDEVICE_record(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_records.size()) return nullptr;
  return &g_records[static_cast<size_t>(index)];
}

// Both outputs are optional. codes needs room for INPUTCFG_CODES entries, and the name pointer
// holds until that model is stored again or SYSDEVICE_reset runs.
bool SYSDEVICE_modelConfig(int model, int16_t* codes, const char** name) {
  if (model <= 0 || model >= INPUTCFG_MODELS || !g_modelConfigs[model].stored) return false;
  if (codes) std::memcpy(codes, g_modelConfigs[model].codes, sizeof(g_modelConfigs[model].codes));
  if (name) *name = g_modelConfigs[model].name.c_str();
  return true;
}

int SYSDEVICE_mouseDevice() { return g_mouseDevice; }
const char* SYSDEVICE_userConfigPath() { return g_userConfigPath; }
const char* SYSDEVICE_reportPath() { return g_reportPath; }

// Also puts the built-in hooks back, so an input system has to install its own again before the
// next SYSDEVICE_initJoy. Pointers from SYSDEVICE_record are invalid afterwards.
void SYSDEVICE_reset() {
  g_initialised = false;
  g_records.clear();
  g_mouseDevice = -1;
  g_devicesReady = false;
  for (auto& c : g_modelConfigs) c = ModelConfig{};
  g_configChanges = 0;
  g_effects.clear();
  g_userConfigPath[0] = g_reportPath[0] = '\0';
  g_hooks = MakeHooks(nullptr);
}
