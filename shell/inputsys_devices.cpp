// The input system's devices: reading one device into an entry, the
// front-end filters, the hand-over of the controller configuration's devices
// and the device queries.
#include <cstring>

#include "platform/dinput.h"
#include "platform/print.h"
#include "shell/inputcfg.h"
#include "shell/inputsys_internal.h"
#include "shell/matchstep.h"

namespace {

// Keeps the table of input devices and turns what a device reports into an entry of the controller
// record. Devices enter through the hooks, either replayed by INPUTSYS_takeOverDevices or added
// later. For sampling, INPUTSYS_readDevice applies the device's map and its release latches, and
// INPUTSYS_writeEntry then packs the result, with a press filter for the front end. The live
// button and direction queries read the device directly and leave the latches alone, while the
// frame queries at the end look at the fetched frame.
constexpr int kKeyboardModel = 1;
constexpr int kMaxModel = 63;
constexpr int kButtons = 12;

InputSystemState& S() { return INPUTSYS_state(); }

InputDeviceSlot* DeviceAt(int d) {
  // Gives null for an index out of range and for an empty slot, so the queries below need one
  // test.
  if (d < 0 || d >= INPUT_ENTRIES || !S().devices[d].used) return nullptr;
  return &S().devices[d];
}

// Applies a device's own map (reading through the controller slots).
void ApplyOwnMap(const InputDeviceSlot& device, SysDeviceSample& sample) {
  // Reads from the untouched word and builds a new one, so buttons can trade places. Codes count
  // from 1: with code 2 for button 0 and code 1 for button 1, pressing the first physical button
  // sets the second logical one, and the other way round.
  const uint32_t raw = sample.word0;
  uint32_t word0 = raw & ~ENTRY_BUTTONS;
  for (int i = 0; i < kButtons; ++i) {
    const uint32_t bit = 1u << (ENTRY_BUTTONSHIFT + i);
    const int code = device.desc.codes[i];
    if (code == 0) {
      // Code 0 means not remapped, so the button keeps its own position.
      word0 |= raw & bit;
    } else if (code > 0 && code <= kButtons) {
      if (raw & (1u << (ENTRY_BUTTONSHIFT + code - 1))) word0 |= bit;
    }
    // -1 (and codes beyond the twelve buttons): the button reads as up.
  }
  // Stored before the test below, which therefore looks at the mapped button 9, counted from 0,
  // and not at the physical one.
  sample.word0 = word0;
  // While logical button 9 is down the direction pad drives the second stick.
  if (sample.word0 & (1u << (ENTRY_BUTTONSHIFT + 9))) {
    // All four bytes are centred first, so the first stick rests as well while the pad is
    // redirected.
    for (uint8_t& stick : sample.sticks) stick = 127;
    if (sample.word0 & ENTRY_UP) sample.sticks[3] = 255;
    if (sample.word0 & ENTRY_DOWN) sample.sticks[3] = 0;
    if (sample.word0 & ENTRY_LEFT) sample.sticks[2] = 0;
    if (sample.word0 & ENTRY_RIGHT) sample.sticks[2] = 255;
    // Cleared after the four tests above have used them; otherwise the pad would also move the
    // first direction.
    sample.word0 &= ~ENTRY_DIRECTIONS;
  }
}

// Reads a device as it stands (no latches); false when it is not read.
bool ReadRaw(InputDeviceSlot& device, SysDeviceSample& sample, bool viaSlots) {
  // Starts from a fresh sample, so a refused read leaves no values of the previous device behind.
  sample = SysDeviceSample{};
  if (!device.desc.read || device.desc.model >= kMaxModel || device.desc.model < 0) return false;
  // Blocking goes by the slot index, the same number INPUTCMD_BLOCK takes.
  if (device.index < 0 || device.index >= INPUT_ENTRIES || S().blocked[device.index]) return false;
  device.desc.read(&device.desc, &sample);
  // The own map applies just when reading through the controller slots; front-end sampling and the
  // live queries see the physical buttons.
  if (viaSlots && device.ownMap) ApplyOwnMap(device, sample);
  return true;
}

// ---- the controller configuration's hooks --------------------------------

void HookAddDevice(const SysDeviceRecord& record) {
  InputSystemState& s = S();
  MUTEX_lock(&s.lock);
  // Takes the first free slot. The slot's position becomes the device's index, which is separate
  // from the device number in desc.device.
  for (int i = 0; i < INPUT_ENTRIES; ++i) {
    InputDeviceSlot& device = s.devices[i];
    if (device.used) continue;
    // Resets the latches, the previous state and the hold counter, so nothing from an earlier
    // device in this slot shows up as an event.
    device = InputDeviceSlot{};
    device.used = true;
    device.index = i;
    device.desc = record;
    // Remembers the first keyboard; later ones get a slot but do not replace it.
    if (record.kind == 3 && s.keyboard < 0) s.keyboard = i;
    MUTEX_unlock(&s.lock);
    return;
  }
  MUTEX_unlock(&s.lock);
  // With all slots taken the device is dropped and the message is the one sign of it. The lock is
  // released before printing.
  PRINT_channel(PRINT_INPUT, "INPUTSYS - NO ROOM FOR DEVICE %d\n", record.device);
}

void HookSetMouseReader(int device, SysDeviceReadFn read) {
  // The mouse takes no device slot. Its reader and a descriptor made here are kept apart, and
  // front-end sampling calls them for the pointer.
  S().mouseDevice = device;
  S().mouseRead = read;
  S().mouseDesc = SysDeviceRecord{};
  S().mouseDesc.kind = 2;
  S().mouseDesc.device = device;
  S().mouseDesc.model = 2;
  S().mouseDesc.read = read;
}

void HookDevicesReady() { PRINT_channel(PRINT_INPUT, "INPUTSYS - DEVICES SET UP\n"); }

void HookStoreModelConfig(int model, const char* name, const int16_t* codes) {
  ControllerConfig& config = S().config;
  // A record marked as its own is not overwritten by the model's defaults; numbers below 1 or
  // without a record are ignored.
  if (model < 1 || !ControllerConfig::HasRecord(model) || config.RecordIsOwn(model)) return;
  // Without codes the record is filled with zeros.
  for (int b = 0; b < CONFIG_CODES; ++b) config.SetCode(model, b, codes ? codes[b] : 0);
  config.SetName(model, name);
}

void HookMarkConfigChanged() {}

bool HookGetButtonBinding(int index, int* key, int* mask) {
  // On false, key and mask are left untouched.
  if (index < 0 || index >= USERMAP_PAIRS) return false;
  const ButtonPair pair = INPUTSYS_getButtonBinding(index);
  *key = pair.key;
  *mask = pair.mask;
  return true;
}

int HookSamplingMode() { return S().mode; }

int HookDeviceForController(int controller) {
  // Goes from controller to side record, slot and device slot, and ends at the device number. A
  // controller of another machine, one without a slot (255 fails the range check) or an empty
  // device slot gives -1.
  const InputSideRecord* record = INPUTSYS_getDevice(controller);
  if (!record || record->machine != INPUTSYS_hostMachine()) return -1;
  if (record->slot < 0 || record->slot >= INPUT_ENTRIES) return -1;
  const InputDeviceSlot* device = DeviceAt(S().slotDevice[record->slot]);
  return device ? device->desc.device : -1;
}

}  // namespace

// ---- reading ---------------------------------------------------------------

bool INPUTSYS_readDevice(InputDeviceSlot& device, DeviceScratch& scratch, bool viaSlots) {
  // Each successful call moves the latches on, so a device should be read this way once per
  // sample; a second read would use up a release event meant for the first.
  InputSystemState& s = S();
  // 1-2. Read, through the device's own map when reading through slots.
  if (!ReadRaw(device, scratch.sample, viaSlots)) return false;
  SysDeviceSample& sample = scratch.sample;
  // 3. The state byte.
  device.state = sample.active;
  // 4. The keyboard reports a request code once it is let go.
  if (device.desc.model == kKeyboardModel) {
    const uint8_t request = sample.request;
    scratch.pressingDevice = 0;
    scratch.request = 0;
    if (request != 0) {
      // The first code is kept while a key is held, even if the reported code changes. Code 5
      // reported in samples 1 to 3 comes out as request 5 in sample 4, the first one without a
      // code, and is gone in sample 5.
      if (device.requestLatch == 0) device.requestLatch = request;
    } else if (device.requestLatch != 0) {
      scratch.request = static_cast<uint8_t>(device.requestLatch);
      scratch.pressingDevice = static_cast<uint8_t>(device.desc.device);
      device.requestLatch = 0;
    }
  }
  // The pause button shows once, on the first read after its release.
  if (sample.word0 & ENTRY_PAUSE) {
    // While the button is held its bit is hidden and the latch remembers it, so holding it does
    // not pause again and again.
    sample.word0 &= ~ENTRY_PAUSE;
    device.pauseLatch = 1;
  } else if (device.pauseLatch) {
    sample.word0 |= ENTRY_PAUSE;
    device.pauseLatch = 0;
  }
  // 5. The pressing device and the pause request.
  if ((sample.word0 & ENTRY_BUTTONS) && scratch.request == 0)
    scratch.pressingDevice = static_cast<uint8_t>(device.desc.device);
  if (sample.word0 & ENTRY_PAUSE) {
    // A pause becomes request 1 unless the device has no side while some device does play for a
    // side. Device number 1 and the playback of saved highlights are exempt from that rule.
    const bool unassigned = INPUTSYS_getDeviceSide(INPUTSYS_hostMachine(), device.index) == INPUT_NOSIDE;
    const bool anyOnSide = s.sideCount[0] + s.sideCount[1] > 0;
    if (!unassigned || !anyOnSide || device.desc.device == 1 || BE_isPlayingSavedHighlights())
      scratch.request = 1;
  }
  return true;
}

uint32_t INPUTSYS_stickDirection(int x, int y) {
  // Values from 64 to 196 count as centred on either axis.
  const int h = x < 64 ? -1 : x >= 197 ? 1 : 0;  // -1 left, 1 right
  const int v = y < 64 ? -1 : y >= 197 ? 1 : 0;  // -1 up, 1 down
  if (h == 0) return v < 0 ? ENTRY_UP : v > 0 ? ENTRY_DOWN : 0u;
  if (h > 0) {
    // A diagonal gives one direction, not two. Down-right goes to the larger value: x 240 and y
    // 220 give right, x 220 and y 240 give down. Up-right is right and down-left is left.
    if (v > 0) return y < x ? ENTRY_RIGHT : ENTRY_DOWN;
    return ENTRY_RIGHT;
  }
  // Up-left goes to the smaller value: x 10 and y 30 give left, x 30 and y 10 give up, and a tie
  // gives up.
  if (v < 0) return x < y ? ENTRY_LEFT : ENTRY_UP;
  return ENTRY_LEFT;
}

void INPUTSYS_writeEntry(InputDeviceSlot& device, const DeviceScratch& scratch, ControllerRecord& record,
                         int entry, bool frontEnd) {
  if (entry < 0 || entry >= INPUT_ENTRIES) return;
  const SysDeviceSample& sample = scratch.sample;
  // The sample's low byte is dropped and rebuilt from the bits kept in the record, the active bit
  // and the entry number.
  uint32_t word0 = (sample.word0 & ~0xFFu) | (record.Word0(entry) & ENTRY_KEPTMASK) | (sample.active & 1u) |
                   static_cast<uint32_t>(entry) << ENTRY_DEVICESHIFT;
  // A change of state replaces the kept plug event; without a change the earlier event stays in
  // the entry.
  if (device.state != device.prevState)
    word0 = (word0 & ~ENTRY_PLUGMASK) | (device.state ? ENTRY_PLUGCAME : ENTRY_PLUGWENT);
  uint32_t word1 = sample.word1;
  // The stick stands in for the pad just when no pad direction is held. Both bytes at 0 count as a
  // device without a stick, not as a push to the upper left.
  if (frontEnd) {
    // Stick to direction.
    if (!(word0 & ENTRY_DIRECTIONS) && !(sample.sticks[0] == 0 && sample.sticks[1] == 0))
      word0 |= INPUTSYS_stickDirection(sample.sticks[0], sample.sticks[1]);
    // Press filter: new presses, releases and the repeated direction.
    const uint32_t raw = word0;
    // The filter compares with the previous unfiltered word, so a held button shows in the one
    // sample where it went down, and its release in the one where it came up.
    const uint32_t prev = device.prevRaw;
    const uint32_t pressed = raw & ~prev & ENTRY_BUTTONS;
    const uint32_t released = prev & ~raw & ENTRY_BUTTONS;
    const uint32_t directions = raw & ENTRY_DIRECTIONS;
    const uint32_t newDirections = directions & ~(prev & ENTRY_DIRECTIONS);
    uint32_t repeat = 0;
    // Menu repeat: a new direction counts at once and starts the counter at 25, which already
    // drops to 24 in that sample. Held on, the direction repeats in sample 25 and then every fifth
    // one: 30, 35 and so on.
    if (directions) {
      if (newDirections) {
        repeat = directions;
        device.holdCounter = 25;
      }
      if (device.holdCounter <= 1) {
        repeat = directions;
        device.holdCounter = 5;
      } else {
        device.holdCounter = static_cast<uint8_t>((device.holdCounter - 1) & 0x3F);
      }
    }
    // Word 0 keeps just the new presses and directions; releases and the repeated direction go
    // into word 1.
    word0 = (word0 & ~(ENTRY_BUTTONS | ENTRY_DIRECTIONS)) | pressed | newDirections;
    word1 = (word1 & ~(ENTRY_RELEASED | ENTRY_REPEATMASK)) | released >> ENTRY_BUTTONSHIFT |
            (repeat >> 8) << ENTRY_REPEATSHIFT;
    // Must be the unfiltered word. With the filtered one a held button would look new again in
    // every second sample.
    device.prevRaw = raw;
  }
  record.SetWord0(entry, word0);
  record.SetWord1(entry, word1);
  for (int i = 0; i < 4; ++i) record.SetStick(entry, i, sample.sticks[i]);
}

// ---- hand-over -------------------------------------------------------------

void INPUTSYS_takeOverDevices() {
  SysDeviceInputHooks hooks;
  hooks.addDevice = HookAddDevice;
  hooks.setMouseReader = HookSetMouseReader;
  hooks.devicesReady = HookDevicesReady;
  hooks.storeModelConfig = HookStoreModelConfig;
  hooks.setButtonBinding = INPUTSYS_setButtonBinding;
  hooks.markConfigChanged = HookMarkConfigChanged;
  hooks.getButtonBinding = HookGetButtonBinding;
  hooks.samplingMode = HookSamplingMode;
  hooks.deviceForController = HookDeviceForController;
  // What the controller configuration set up before the input system started.
  for (int i = 0; i < SYSDEVICE_recordCount(); ++i) HookAddDevice(*SYSDEVICE_record(i));
  if (SYSDEVICE_mouseDevice() >= 0) HookSetMouseReader(SYSDEVICE_mouseDevice(), SYSDEVICE_readMouse);
  // Model 0 stands for no match, so the models start at 1.
  for (int model = 1; model < INPUTCFG_MODELS; ++model) {
    int16_t codes[INPUTCFG_CODES];
    const char* name = nullptr;
    if (SYSDEVICE_modelConfig(model, codes, &name)) HookStoreModelConfig(model, name, codes);
  }
  // Set once the earlier devices are in; from here on changes arrive through the hooks.
  SYSDEVICE_setInputHooks(&hooks);
}

void INPUTSYS_addDevice(const SysDeviceRecord& record) { HookAddDevice(record); }
void INPUTSYS_setMouseReader(int device, SysDeviceReadFn read) { HookSetMouseReader(device, read); }

// ---- queries ---------------------------------------------------------------

int INPUTSYS_getDeviceState(int d) {
  const InputDeviceSlot* device = DeviceAt(d);
  return device ? device->state : 0;
}

int INPUTSYS_getMappingSlot(int d) {
  const InputDeviceSlot* device = DeviceAt(d);
  if (!device) return 0;
  // A keyboard is known by its kind and needs no look at its product name.
  if (device->desc.kind == 3) return 1;
  const auto* info =
      reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(device->desc.device, INPUT_STATE_ABOUT));
  if (!info) return 3;
  // One byte longer than the device's field, which may be filled to the end without a terminator.
  char name[sizeof info->productName + 1];
  std::memcpy(name, info->productName, sizeof info->productName);
  name[sizeof info->productName] = '\0';
  const int model = CONFIG_matchModel(name);
  return model ? model : 3;
}

uint32_t INPUTSYS_getAllButtons() {
  InputSystemState& s = S();
  uint32_t buttons = 0;
  MUTEX_lock(&s.lock);
  // Reads the devices as they are now, without the latches, so calling this between samples does
  // not swallow a release. Blocked devices add nothing.
  for (InputDeviceSlot& device : s.devices) {
    SysDeviceSample sample;
    if (device.used && ReadRaw(device, sample, false))
      buttons |= (sample.word0 & ENTRY_BUTTONS) >> ENTRY_BUTTONSHIFT;
  }
  MUTEX_unlock(&s.lock);
  return buttons;
}

uint32_t INPUTSYS_getDeviceButtons(int d) {
  InputDeviceSlot* device = DeviceAt(d);
  SysDeviceSample sample;
  // Reads live, so the answer may be newer than the current frame.
  if (!device || !ReadRaw(*device, sample, false)) return 0;
  return (sample.word0 & ENTRY_BUTTONS) >> ENTRY_BUTTONSHIFT;
}

uint32_t INPUTSYS_getDeviceDirection(int d) {
  InputDeviceSlot* device = DeviceAt(d);
  SysDeviceSample sample;
  if (!device || !ReadRaw(*device, sample, false)) return 0;
  return (sample.word0 & ENTRY_DIRECTIONS) >> 8;
}

int INPUTSYS_getDeviceFrameByte(int d, int i) {
  if (d < 0 || d >= INPUT_ENTRIES || i < 0 || i >= 4) return 0;
  // Looks at record 0 of the fetched frame, not at the device.
  return S().current.records[0].Stick(d, i);
}

int INPUTSYS_getDeviceStateByte(int d, int i) {
  // The scratch record's layout: pressing device at 4, request at 5, pointer
  // at 6, the entry's words at 10, 14 and 18, the state (active) byte at 22.
  constexpr int kActive = 22;
  InputDeviceSlot* device = DeviceAt(d);
  SysDeviceSample sample;
  if (i < 0 || !device || !ReadRaw(*device, sample, false)) return 0;
  // Rebuilds the scratch layout from a live read so that the value can be picked by its offset.
  uint8_t image[23] = {};
  image[5] = sample.request;
  PutLE32(image + 6, sample.pointer);
  PutLE32(image + 10, sample.word0);
  PutLE32(image + 14, sample.word1);
  std::memcpy(image + 18, sample.sticks, 4);
  image[kActive] = sample.active;
  // i counts from the state byte, the last one of the image, so 0 gives that byte and higher
  // values give 0.
  return kActive + i < static_cast<int>(sizeof image) ? image[kActive + i] : 0;
}

bool INPUTSYS_anyFaceButton() {
  // Looks at the lowest four buttons of every entry on all four machines, so a press on another
  // machine counts too.
  const InputFrame& frame = S().current;
  for (const ControllerRecord& record : frame.records)
    for (int d = 0; d < INPUT_ENTRIES; ++d)
      if (record.Word0(d) & (0xFu << ENTRY_BUTTONSHIFT)) return true;
  return false;
}

int INPUTSYS_countActiveEntries(int machine) {
  if (machine < 0 || machine >= INPUT_MACHINES) return 0;
  int count = 0;
  for (int d = 0; d < INPUT_ENTRIES; ++d)
    count += (S().current.records[machine].Word0(d) & ENTRY_ACTIVE) ? 1 : 0;
  return count;
}

uint32_t INPUTSYS_getControllerButtons(int machine, int entry, uint32_t* released) {
  // Cleared before the range check, so the caller gets 0 for a bad machine or entry as well.
  if (released) *released = 0;
  if (machine < 0 || machine >= INPUT_MACHINES || entry < 0 || entry >= INPUT_ENTRIES) return 0;
  const ControllerRecord& record = S().current.records[machine];
  const uint32_t word0 = record.Word0(entry);
  const uint32_t word1 = record.Word1(entry);
  // The twelve buttons of word 0 fill bits 0 to 11, and bits 12 to 15 of word 1, the repeated
  // directions, stay above them. Word 0 of 0x3000 and word 1 of 0x1000 give 0x1003.
  const uint32_t buttons = ((word1 >> 12) & 0xF) << 12 | ((word0 >> 12) & 0xFFF);
  if (released) *released = word1 & ENTRY_RELEASED;
  // Asking also records the entry for INPUTSYS_lastPressingEntry, so that answer depends on which
  // entries have been asked about.
  if (buttons) S().lastPressingEntry[machine] = entry;
  return buttons;
}

int INPUTSYS_getControllerStick(int machine, int* x, int* y) {
  if (machine < 0 || machine >= INPUT_MACHINES) {
    if (x) *x = 0;
    if (y) *y = 0;
    return 0;
  }
  // Splits the pointer word into x, y and the returned edge; either output may be null.
  const uint32_t pointer = S().current.records[machine].Pointer();
  if (x) *x = static_cast<int>(pointer & POINTER_XMASK);
  if (y) *y = static_cast<int>((pointer >> POINTER_YSHIFT) & POINTER_XMASK);
  return static_cast<int>((pointer & POINTER_EDGEMASK) >> POINTER_EDGESHIFT);
}

int INPUTSYS_lastPressingEntry(int machine) {
  return machine >= 0 && machine < INPUT_MACHINES ? S().lastPressingEntry[machine] : -1;
}
