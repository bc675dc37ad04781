// The input system's button mappings: the user's key map, the devices' own
// button maps in the ControllerConfig block, and the saved pad mappings.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/print.h"
#include "presentation/standin_presentation.h"
#include "shell/app.h"
#include "shell/datafile.h"
#include "shell/inputcfg.h"
#include "shell/inputsys_internal.h"

namespace {

InputSystemState& S() { return INPUTSYS_state(); }

// Position of a mask in the table of the twelve button masks; -1 when it is
// not one of them.
int MaskPosition(int32_t mask) {
  // Only an exact single-bit mask matches: 0x100 gives position 8, while 0x3 or 0 gives -1. The
  // position doubles as the code index in a configuration record.
  for (int i = 0; i < 12; ++i)
    if (mask == (1 << i)) return i;
  return -1;
}

// The configuration record of a device: its slot (source 0) or its model
// number (source 1); -1 under other sources or without a record.
int RecordOf(int device) {
  InputSystemState& s = S();
  if (device < 0 || device >= INPUT_ENTRIES) return -1;
  const int source = s.config.Source();
  if (source == CONFIG_SOURCE_DEVICE) return device;
  if (source == CONFIG_SOURCE_MODEL) {
    // An unused slot counts as model 0, which the next check turns into -1.
    const int model = s.devices[device].used ? s.devices[device].desc.model : 0;
    return model >= 1 && ControllerConfig::HasRecord(model) ? model : -1;
  }
  return -1;
}

// A device that is read through its own map picks up a changed record.
void RefreshOwnMap(int device) {
  if (device < 0 || device >= INPUT_ENTRIES) return;
  InputDeviceSlot& slot = S().devices[device];
  if (slot.used && slot.ownMap) INPUTSYS_loadOwnMap(slot, false);
}

// Marks the block as saved after copying the pairs; without that mark INPUTSYS_getButtonBinding
// gives the default in place of the user's pair.
void ApplyUserMap() {
  InputSystemState& s = S();
  for (int i = 0; i < CONFIG_APPLIEDPAIRS; ++i) s.config.SetAppliedPair(i, s.userMap[i]);
  s.config.SetSaved(true);
}

// The source decides the result: zeroed codes when records go by device, a lookup by device name
// when they go by model, otherwise no change.
void LoadDeviceCodes(int device) {
  InputSystemState& s = S();
  if (device < 0 || device >= INPUT_ENTRIES || !s.devices[device].used) return;
  SysDeviceRecord& desc = s.devices[device].desc;
  if (s.config.Source() == CONFIG_SOURCE_DEVICE) {
    std::memset(desc.codes, 0, sizeof desc.codes);
    return;
  }
  if (s.config.Source() != CONFIG_SOURCE_MODEL) return;
  char name[INPUTCFG_NAMEMAX];
  if (!INPUTCFG_getDeviceName(desc.device, name, sizeof name)) return;
  int count = 0;
  int16_t codes[INPUTCFG_CODES] = {};
  int model = 0;
  if (SYSDEVICE_userConfigPath()[0])
    model = INPUTCFG_findConfig(SYSDEVICE_userConfigPath(), name, &count, codes);
  // The shipped configuration is searched only when the user's path is empty or yields no model.
  // If neither knows the name, the device keeps the codes it had.
  if (!model) model = INPUTCFG_findConfig(INPUTCFG_SHIPPEDCONFIG, name, &count, codes);
  if (model) std::memcpy(desc.codes, codes, sizeof desc.codes);
}

}  // namespace

// A 0 result can mean done, not found or refused. objectWord serves as a button mask and counts
// only with hasObject; value carries the key or the device, depending on the command.
int INPUTSYS_mappingCommand(int command, bool hasObject, int32_t objectWord, intptr_t value) {
  InputSystemState& s = S();
  switch (command) {
    case INPUTCMD_LOADDEVICECODES:
      LoadDeviceCodes(static_cast<int>(value));
      return 0;
    case INPUTCMD_SETUSERKEY: {
      if (!hasObject) return 0;
      const int32_t key = static_cast<int32_t>(value);
      int found = -1;
      for (int i = 0; i < USERMAP_PAIRS && found < 0; ++i)
        if (s.userMap[i].mask == objectWord) found = i;
      if (found < 0) return 0;
      s.userMap[found].key = key;
      // A key serves one button at a time, so another pair that holds it is set to -1. If pair 2
      // has key 30 and pair 5 is given 30, pair 2 becomes -1. Key 0 may repeat, because it stands
      // for the default binding.
      for (int i = 0; i < USERMAP_PAIRS; ++i)
        if (i != found && key != 0 && s.userMap[i].key == key) s.userMap[i].key = -1;
      ApplyUserMap();
      return 0;
    }
    case INPUTCMD_APPLYUSERMAP:
      ApplyUserMap();
      return 0;
    case INPUTCMD_RESETUSERMAP:
      INPUTSYS_resetButtonMap();
      return 0;
    case INPUTCMD_GETUSERKEY:
      if (!hasObject) return 0;
      for (const ButtonPair& pair : s.userMap)
        if (pair.mask == objectWord) return pair.key;
      return 0;
    case INPUTCMD_GETBINDING: {
      const int record = RecordOf(static_cast<int>(value));
      const int b = MaskPosition(objectWord);
      if (!hasObject || record < 0 || b < 0) return 0;
      return s.config.Code(record, b);
    }
    case INPUTCMD_UNBIND: {
      const int record = RecordOf(static_cast<int>(value));
      const int b = MaskPosition(objectWord);
      if (!hasObject || record < 0 || b < 0) return 0;
      s.config.SetCode(record, b, -1);
      RefreshOwnMap(static_cast<int>(value));
      return 0;
    }
    default:
      return 0;
  }
}

ControllerConfig* INPUTSYS_getControllerConfig() { return &S().config; }

uint8_t* INPUTSYS_getConfigBlock(int* size) {
  if (size) *size = CONTROLLERCONFIG_SIZE;
  return S().config.Bytes();
}

// The pointer belongs to a static string that is rebuilt on each call, so a caller must not keep
// it across calls.
const char* INPUTSYS_getMappingsPath() {
  static std::string path;
  const char* folder = APP_getSaveFolder();
  if (!folder || !folder[0])
    path = "user\\";
  else
    path = std::string(folder) + "\\user\\mappings.dat";
  return path.c_str();
}

bool INPUTSYS_loadMappings() {
  const char* path = INPUTSYS_getMappingsPath();
  const uint32_t size = DATAFILE_size(path);
  if (size == 0) return false;
  if (size != CONTROLLERCONFIG_SIZE) {
    PRINT_channel(PRINT_INPUT, "INPUTSYS - IGNORED PAD MAPPINGS OF %u BYTES\n", size);
    return false;
  }
  // The file goes into a local block first, so a short read leaves the configuration untouched.
  uint8_t block[CONTROLLERCONFIG_SIZE];
  if (DATAFILE_loadInto(path, block, sizeof block) != CONTROLLERCONFIG_SIZE) return false;
  return S().config.Load(block, sizeof block);
}

// Resets the user's map and the configuration block from the same default pairs, so that the two
// agree.
void INPUTSYS_resetButtonMap() {
  InputSystemState& s = S();
  std::memcpy(s.userMap, CONFIG_defaultPairs(), sizeof s.userMap);
  s.config.WriteReset(CONFIG_defaultPairs());
}

void INPUTSYS_useCustomButtonMap(bool flag) { S().useCustomMap = flag; }

ButtonPair INPUTSYS_getButtonBinding(int i) {
  InputSystemState& s = S();
  if (i < 0 || i >= USERMAP_PAIRS) return {0, 0};
  const ButtonPair fallback = CONFIG_defaultPairs()[i];
  if (s.mode == INPUTMODE_MATCH) {
    // The pause test must come before the cut at 10: a paused match answers with the default for
    // every pair, a running one gives nothing from pair 10 up.
    if (DIRECTOR_isPaused()) return fallback;
    if (i >= 10) return {0, 0};
  } else if (s.mode == INPUTMODE_FRONTEND && !s.useCustomMap) {
    return fallback;
  }
  const ButtonPair pair = s.userMap[i];
  // Key 0 falls back to the default, while -1 means the key was taken away and is reported as key
  // 0 with the mask kept.
  if (pair.key == 0 || !s.config.Saved()) return fallback;
  if (pair.key == -1) return {0, pair.mask};
  return pair;
}

void INPUTSYS_setButtonMapping(int device, int mask, int mask2, int type) {
  InputSystemState& s = S();
  const int b = MaskPosition(mask);
  const int c = MaskPosition(mask2);
  if (b < 0 || c < 0) return;
  const int record = RecordOf(device);
  if (record < 0) return;
  ControllerConfig& config = s.config;
  config.SetRecordOwn(record, true);
  // Both codes are read before either is written, or a swap would copy the new value back. A
  // stored 0 stands for the button's own position plus one: swapping masks 1 and 4 (positions 0
  // and 2) with both codes 0 stores 3 at position 0 and 1 at position 2.
  const int16_t codeB = config.Code(record, b);
  const int16_t codeC = config.Code(record, c);
  // Type 0 points the first button at the second's position, type 1 swaps the two, and type 2
  // moves the second's code to the first and unbinds the second with -1.
  switch (type) {
    case 0:
      config.SetCode(record, b, static_cast<int16_t>(c + 1));
      break;
    case 1:
      config.SetCode(record, b, codeC != 0 ? codeC : static_cast<int16_t>(c + 1));
      config.SetCode(record, c, codeB != 0 ? codeB : static_cast<int16_t>(b + 1));
      break;
    case 2:
      config.SetCode(record, b, codeC != 0 ? codeC : static_cast<int16_t>(c + 1));
      config.SetCode(record, c, -1);
      break;
    default:
      return;
  }
  RefreshOwnMap(device);
}

// Changes the record only; a device's copy in desc.codes follows when its map is next loaded.
void INPUTSYS_setButtonBinding(int model, int button, int code) {
  S().config.SetCode(model, button, static_cast<int16_t>(code));
}
