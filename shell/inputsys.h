// The input system: turns the input devices (keyboard, mouse and up to eight
// game controllers, set up by the controller configuration) into one
// ControllerRecord per machine and tick, joins the records of up to four
// machines into the tick's InputFrame (online a tick runs only when its frame
// is complete), keeps which device of which machine plays for which side,
// builds the table of match controllers, decodes the frame into the
// controllers' input blocks at every AI tick and holds the button mappings.
// Everything is reached through INPUTSYS_command and the plain functions
// below; all of them run on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/controllerconfig.h"
#include "shell/inputsys_record.h"

// Commands of INPUTSYS_command.
enum : int {
  INPUTCMD_INIT = 0,
  INPUTCMD_SHUTDOWN = 1,
  INPUTCMD_SAMPLE = 2,
  INPUTCMD_ARRIVED = 3,
  INPUTCMD_SETREADY = 4,
  INPUTCMD_FETCH = 5,
  INPUTCMD_GETCONTROLLINGRECORD = 6,
  INPUTCMD_GETFRAME = 7,
  INPUTCMD_SETMODE = 8,
  INPUTCMD_GETMODE = 9,
  INPUTCMD_CLEARCONTROLLING = 10,
  INPUTCMD_SETCONTROLLING = 11,
  INPUTCMD_GETCONTROLLING = 12,
  INPUTCMD_RESETCONTROLLING = 13,
  INPUTCMD_HOSTREQUEST = 14,
  INPUTCMD_TAKEPAUSE = 15,
  INPUTCMD_PAUSINGMACHINE = 16,
  INPUTCMD_PAUSINGDEVICE = 17,
  INPUTCMD_BIND = 19,
  INPUTCMD_LOADDEVICECODES = 23,
  INPUTCMD_SETUSERKEY = 25,
  INPUTCMD_APPLYUSERMAP = 26,
  INPUTCMD_RESETUSERMAP = 27,
  INPUTCMD_GETUSERKEY = 28,
  INPUTCMD_GETBINDING = 30,
  INPUTCMD_UNBIND = 31,
  INPUTCMD_BLOCK = 32,
  INPUTCMD_UNBLOCK = 33,
  INPUTCMD_PLUGEVENT = 34,
  INPUTCMD_STATE2 = 35,
  INPUTCMD_REMOTEPLUGEVENT = 36,
  INPUTCMD_REMOTESTATE2 = 37,
  INPUTCMD_SETOPTION = 39,
};

// Sampling modes.
constexpr int INPUTMODE_FRONTEND = 0;
constexpr int INPUTMODE_NONE = 1;
constexpr int INPUTMODE_MATCH = 2;

constexpr int INPUT_CONTROLLERS = 20;
constexpr int INPUT_SIDEMAX = 10;
constexpr int INPUT_SIDESMAX = 20;
constexpr int INPUT_NOSIDE = 2;
constexpr int INPUT_NOSLOT = 255;

// The dispatcher: 0 for every command not listed in the documentation of the
// input system. object is a pointer to the command's data, or (command 39) a
// word index.
int INPUTSYS_command(int command, void* object = nullptr, intptr_t value = 0);

// Devices.
int INPUTSYS_getDeviceState(int d);  // the state byte of device 0-7, 0 out of range
int INPUTSYS_getDeviceCount();       // 4 in a LAN game, else 8
// Model number of device d: 1 for a keyboard, the first matching row of the
// model table, 3 when none matches (and 0 for no device).
int INPUTSYS_getMappingSlot(int d);
uint32_t INPUTSYS_getAllButtons();
uint32_t INPUTSYS_getDeviceButtons(int d);
uint32_t INPUTSYS_getDeviceDirection(int d);
int INPUTSYS_getDeviceFrameByte(int d, int i);
int INPUTSYS_getDeviceStateByte(int d, int i);

// The current frame.
const InputFrame& INPUTSYS_currentFrame();
bool INPUTSYS_anyFaceButton();
int INPUTSYS_countActiveEntries(int machine);
uint32_t INPUTSYS_getControllerButtons(int machine, int entry, uint32_t* released);
int INPUTSYS_getControllerStick(int machine, int* x, int* y);
uint32_t INPUTSYS_getHostRecordWord();
// The machine's entry that last reported a button (-1 none).
int INPUTSYS_lastPressingEntry(int machine);

// Button mappings.
ControllerConfig* INPUTSYS_getControllerConfig();
uint8_t* INPUTSYS_getConfigBlock(int* size);
// The save folder followed by "\user\mappings.dat"; "user\" alone when no
// save folder is known. The text lives until the next call.
const char* INPUTSYS_getMappingsPath();
void INPUTSYS_resetButtonMap();
void INPUTSYS_useCustomButtonMap(bool flag);
ButtonPair INPUTSYS_getButtonBinding(int i);
void INPUTSYS_setButtonMapping(int device, int mask, int mask2, int type);
// Button b (0-15) of a model's record: code (the controller configuration's
// defaults).
void INPUTSYS_setButtonBinding(int model, int button, int code);
// The match's random-input switch ("SUPER_SOAK"): while on, match sampling
// gives entry 0 random sticks, as "RANDOM_INGAME_INPUT" does.
void INPUTSYS_setRandomInput(bool on);
bool INPUTSYS_isRandomInput();
int INPUTSYS_getOption(int index);
void INPUTSYS_setOption(int index, int32_t value);

// Sides and the controller table.
struct InputSideRecord {
  int machine;
  int device;
  int side;  // 0, 1 or 2 (none)
  int slot;  // controller slot, 255 none
  int flag;
};
int INPUTSYS_getMachineSide(int machine);
int INPUTSYS_getDeviceSide(int machine, int device);
bool INPUTSYS_assignDeviceSide(int machine, int device, int side);
bool INPUTSYS_assignLocalDeviceSide(int device, int side);
void INPUTSYS_clearSideAssignments();
bool INPUTSYS_collectActiveDevices();
void INPUTSYS_dropInactiveDevices();
// enable: the AI's command-writing function, only tested (null: nothing).
void INPUTSYS_buildControllerTable(const void* enable);
const InputSideRecord* INPUTSYS_getDevice(int i);
int INPUTSYS_sideCount(int side);

// Decodes the current frame into the controllers' input blocks and appends
// each controller's input to the AI command stream.
void INPUTSYS_decodeFrame();
// Decodes entry d of a record into a 48-byte input block.
struct ControllerInputBlock;
void INPUTSYS_decodeEntry(const ControllerRecord& record, int d, ControllerInputBlock* block);

// Which device of which machine is present: 4 machines x 8 side words (0 none,
// 1 and 2 on a side, 3 leaving) and the local machine's index.
class ControllerSideTable {
 public:
  ControllerSideTable();
  int GetEntry(int machine, int device) const;
  // Devices whose word is 1 or 2 on a machine.
  int CountAssigned(int machine) const;
  int GetLocalEntry(int device) const;
  int LocalIndex() const { return local_; }
  // Once per loop iteration.
  void Update();

 private:
  int32_t words_[INPUT_MACHINES][INPUT_ENTRIES];
  int32_t local_;
};
// The table (null before command 0 and after command 1).
ControllerSideTable* INPUTSYS_getSideTable();
