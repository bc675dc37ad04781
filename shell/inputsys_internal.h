// The input system's state, shared by its source files.
#pragma once

#include <cstdint>

#include "platform/lock.h"
#include "shell/inputsys.h"
#include "shell/sysdevice.h"

// One input device (an input-device record).
struct InputDeviceSlot {
  bool used = false;
  int index = 0;  // the device index: the entry it writes
  uint16_t pauseLatch = 0;
  uint16_t requestLatch = 0;
  SysDeviceRecord desc;  // copied from the controller configuration
  bool ownMap = false;
  bool assigned = false;  // on the assigned list
  uint8_t state = 0;      // state byte of this tick
  uint8_t prevState = 0;  // and of the previous tick
  uint32_t prevRaw = 0;   // word 0 of the previous tick before the press filter
  uint8_t holdCounter = 0;
};

// The scratch record of one device reading.
struct DeviceScratch {
  uint8_t pressingDevice = 0;
  uint8_t request = 0;
  uint32_t pointer = 0;
  SysDeviceSample sample;
};

struct InputSystemState {
  bool initialised = false;
  uint8_t mode = INPUTMODE_FRONTEND;
  bool frontEnd = true;  // the front end runs (mode 0 set last, not mode 2)
  uint8_t controlling = 0;
  int32_t sampleResult = 0;
  int32_t frameReady = 0;
  // Offline: the local record holds a sample no fetch has taken yet (the
  // loop credits several ticks at once when it falls behind, sampling each).
  bool sampleUnfetched = false;

  ControllerRecord local{};
  ControllerRecord saved{};
  InputFrame localFrame{};  // offline: the local record and three empty ones
  InputFrame lastFetched{};
  InputFrame current{};

  bool fps60FrontEnd = false;
  bool fps60Match = false;
  bool sampleToggle = false;
  bool fetchToggle = false;

  int pausingMachine = 0;
  int pausingDevice = 0;
  int pauseRequest = 0;

  uint8_t blocked[INPUT_ENTRIES] = {};
  bool readingViaSlots = false;
  bool useCustomMap = false;
  bool randomInput = false;  // the match's soak switch (INPUTSYS_setRandomInput)
  int32_t options[2] = {0, 0};

  InputDeviceSlot devices[INPUT_ENTRIES];
  int keyboard = -1;  // device slot of the keyboard, -1 none
  int mouseDevice = -1;
  SysDeviceReadFn mouseRead = nullptr;
  SysDeviceRecord mouseDesc;
  uint32_t prevMouseButtons = 0;
  LockObject lock{};

  // Controller slots: the device read through each (-1 free) and the used
  // slots in the order they were taken.
  int slotDevice[INPUT_ENTRIES];
  int usedSlots[INPUT_ENTRIES];
  int usedCount = 0;

  InputSideRecord sides[INPUT_MACHINES][INPUT_ENTRIES];
  int sideCount[2] = {0, 0};
  int table[INPUT_CONTROLLERS];  // machine * 8 + device, -1 empty
  int lastPressingEntry[INPUT_MACHINES] = {-1, -1, -1, -1};

  ControllerConfig config;
  ButtonPair userMap[USERMAP_PAIRS];
  ControllerSideTable* sideTable = nullptr;

  // Answers the Escape key's state (tests replace it).
  bool (*escapeDown)() = nullptr;
};

// The input system in use. Tests may run several, one at a time.
InputSystemState& INPUTSYS_state();
InputSystemState* INPUTSYS_select(InputSystemState* state);  // null: the program's own

// Helpers shared by the source files.
bool INPUTSYS_online();
int INPUTSYS_hostMachine();  // 0-3
int INPUTSYS_localDeviceCount();
// Reads one device into the scratch (steps 1-5 of a device reading); false
// when it was skipped.
bool INPUTSYS_readDevice(InputDeviceSlot& device, DeviceScratch& scratch, bool viaSlots);
// Writes a device's reading into an entry of a record (step 6 and the
// front-end filters).
void INPUTSYS_writeEntry(InputDeviceSlot& device, const DeviceScratch& scratch, ControllerRecord& record,
                         int entry, bool frontEnd);
// Stick to direction of the front end (x, y: the first stick): one direction
// bit or 0.
uint32_t INPUTSYS_stickDirection(int x, int y);
// Loads a device's own map from the configuration block.
void INPUTSYS_loadOwnMap(InputDeviceSlot& device, bool userOnly);
void INPUTSYS_releaseSlot(int slot);
void INPUTSYS_resetSides();
// Commands 23, 25 to 28, 30 and 31.
int INPUTSYS_mappingCommand(int command, bool hasObject, int32_t objectWord, intptr_t value);
// Loads the saved pad mappings (at start).
bool INPUTSYS_loadMappings();
// Takes over the controller configuration's devices and hooks.
void INPUTSYS_takeOverDevices();
// What the controller configuration hands over (also for tests).
void INPUTSYS_addDevice(const SysDeviceRecord& record);
void INPUTSYS_setMouseReader(int device, SysDeviceReadFn read);
