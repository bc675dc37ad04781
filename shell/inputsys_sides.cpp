// The input system's side assignment, controller slots, the table of match
// controllers and the controller side table.
#include <cstring>

#include "match/core/matchapi.h"
#include "net/online.h"
#include "net/standin_gamepackets.h"
#include "platform/print.h"
#include "shell/inputsys_internal.h"

namespace {

constexpr int kCommSendSlot = 20;
constexpr int kCommReadSlot = 22;

InputSystemState& S() { return INPUTSYS_state(); }

bool ValidMachineDevice(int machine, int device) {
  return machine >= 0 && machine < INPUT_MACHINES && device >= 0 && device < INPUTSYS_localDeviceCount();
}

// A slot that is already held keeps its first device. Since only a free slot is appended,
// usedSlots holds no duplicates and usedCount stays within INPUT_ENTRIES.
void TakeSlot(int slot, int device) {
  InputSystemState& s = S();
  if (slot < 0 || slot >= INPUT_ENTRIES || s.slotDevice[slot] >= 0) return;
  s.slotDevice[slot] = device;
  s.usedSlots[s.usedCount++] = slot;
}

// Moves a device to a side; for the local machine it takes the controller
// slot of its entry and loads its own map.
bool Assign(int machine, int device, int side, bool sideSelection) {
  InputSystemState& s = S();
  if (!ValidMachineDevice(machine, device) || (side != 0 && side != 1)) return false;
  InputSideRecord& record = s.sides[machine][device];
  if (record.side == side) return true;
  // A device new to both sides must fit the total limit as well as the side's own; one that
  // changes sides leaves the total as it is. Both limits are tested before anything is written, so
  // a refusal changes nothing.
  const bool fresh = record.side == INPUT_NOSIDE;
  if (s.sideCount[side] >= INPUT_SIDEMAX || (fresh && s.sideCount[0] + s.sideCount[1] >= INPUT_SIDESMAX))
    return false;
  if (!fresh) --s.sideCount[record.side];  // straight across: one side to the other
  record.side = side;
  ++s.sideCount[side];
  const bool online = INPUTSYS_online() && !ONLINE_isLanMode();
  if (machine == INPUTSYS_hostMachine()) {
    // A local device uses the controller slot with its own number, and online, outside LAN mode,
    // that number is sent to the other side.
    record.slot = device;
    TakeSlot(device, device);
    InputDeviceSlot& local = s.devices[device];
    if (local.used) {
      local.assigned = true;
      INPUTSYS_loadOwnMap(local, sideSelection);
    }
    if (online) {
      uint8_t slot = static_cast<uint8_t>(record.slot);
      COMM_control(kCommSendSlot, &slot, 1);
    }
  } else if (online) {
    // For a remote device the slot arrives as one byte and is accepted only below the device
    // count. With no byte or a refused one the device still gets its side, but has no slot.
    uint8_t slot = INPUT_NOSLOT;
    const int n = COMM_control(kCommReadSlot, &slot, 1);
    if (n == 1 && slot < INPUTSYS_localDeviceCount()) {
      record.slot = slot;
    } else {
      record.slot = INPUT_NOSLOT;
      if (n == 1) PRINT_channel(PRINT_INPUT, "INPUTSYS - REFUSED REMOTE CONTROLLER SLOT %d\n", slot);
    }
  }
  return true;
}

// Takes the device off its side and keeps sideCount in step. The local slot is released before
// record.slot is overwritten, because the release needs the old number.
void Unassign(int machine, int device) {
  InputSystemState& s = S();
  if (!ValidMachineDevice(machine, device)) return;
  InputSideRecord& record = s.sides[machine][device];
  if (record.side == 0 || record.side == 1) --s.sideCount[record.side];
  if (machine == INPUTSYS_hostMachine()) {
    INPUTSYS_releaseSlot(record.slot);
    if (s.devices[device].used) s.devices[device].assigned = false;
  }
  record.side = INPUT_NOSIDE;
  record.slot = INPUT_NOSLOT;
}

}  // namespace

void INPUTSYS_releaseSlot(int slot) {
  InputSystemState& s = S();
  if (slot < 0 || slot >= INPUT_ENTRIES || s.slotDevice[slot] < 0) return;
  s.slotDevice[slot] = -1;
  // Closes the gap in place, so the remaining slots keep the order in which they were taken.
  int kept = 0;
  for (int i = 0; i < s.usedCount; ++i)
    if (s.usedSlots[i] != slot) s.usedSlots[kept++] = s.usedSlots[i];
  s.usedCount = kept;
}

// Resets the side records, counts and controller table, but not slotDevice or usedSlots;
// INPUTSYS_clearSideAssignments is the one that releases the local slots.
void INPUTSYS_resetSides() {
  InputSystemState& s = S();
  for (int m = 0; m < INPUT_MACHINES; ++m)
    for (int d = 0; d < INPUT_ENTRIES; ++d) s.sides[m][d] = {m, d, INPUT_NOSIDE, INPUT_NOSLOT, 0};
  s.sideCount[0] = s.sideCount[1] = 0;
  for (int& entry : s.table) entry = -1;
}

void INPUTSYS_loadOwnMap(InputDeviceSlot& device, bool userOnly) {
  const ControllerConfig& config = S().config;
  int record = -1;
  if (config.Source() == CONFIG_SOURCE_DEVICE) {
    // With userOnly, a record by device is taken only if it is marked as its own; otherwise the
    // device keeps its present codes. The flag has no effect on records by model.
    if (!userOnly || config.RecordIsOwn(device.index)) record = device.index;
  } else if (config.Source() == CONFIG_SOURCE_MODEL) {
    if (device.desc.model >= 1 && device.desc.model < 63) record = device.desc.model;
  }
  if (!ControllerConfig::HasRecord(record)) return;
  for (int b = 0; b < CONFIG_CODES; ++b) device.desc.codes[b] = config.Code(record, b);
  device.ownMap = true;
}

// Gives a side only if all the machine's assigned devices share it; a machine split over both
// sides, or with none assigned, gives INPUT_NOSIDE.
int INPUTSYS_getMachineSide(int machine) {
  if (machine < 0 || machine >= INPUT_MACHINES) return INPUT_NOSIDE;
  int side = -1;
  for (const InputSideRecord& record : S().sides[machine]) {
    if (record.side == INPUT_NOSIDE) continue;
    if (side >= 0 && side != record.side) return INPUT_NOSIDE;
    side = record.side;
  }
  return side >= 0 ? side : INPUT_NOSIDE;
}

int INPUTSYS_getDeviceSide(int machine, int device) {
  if (machine < 0 || machine >= INPUT_MACHINES || device < 0 || device >= INPUT_ENTRIES) return INPUT_NOSIDE;
  return S().sides[machine][device].side;
}

bool INPUTSYS_assignDeviceSide(int machine, int device, int side) {
  InputSystemState& s = S();
  MUTEX_lock(&s.lock);
  const bool done = Assign(machine, device, side, false);
  MUTEX_unlock(&s.lock);
  return done;
}

bool INPUTSYS_assignLocalDeviceSide(int device, int side) {
  return INPUTSYS_assignDeviceSide(INPUTSYS_hostMachine(), device, side);
}

// Zeroes the counts at the end instead of lowering them per device, and leaves the controller
// table alone.
void INPUTSYS_clearSideAssignments() {
  InputSystemState& s = S();
  for (int m = 0; m < INPUT_MACHINES; ++m)
    for (int d = 0; d < INPUT_ENTRIES; ++d) {
      InputSideRecord& record = s.sides[m][d];
      if (m == INPUTSYS_hostMachine() && record.side != INPUT_NOSIDE) {
        INPUTSYS_releaseSlot(record.slot);
        if (s.devices[d].used) s.devices[d].assigned = false;
      }
      record.side = INPUT_NOSIDE;
      record.slot = INPUT_NOSLOT;
    }
  s.sideCount[0] = s.sideCount[1] = 0;
}

// Lets players pick sides with left (0) and right (1). Pressing away from the current side only
// takes the device off it, so crossing over needs a second call that still sees the direction. The
// result reports changes on the host machine only.
bool INPUTSYS_collectActiveDevices() {
  InputSystemState& s = S();
  const int host = INPUTSYS_hostMachine();
  const int count = INPUTSYS_localDeviceCount();
  bool changed = false;
  MUTEX_lock(&s.lock);
  for (int m = 0; m < INPUT_MACHINES; ++m) {
    for (int e = 0; e < count; ++e) {
      const uint32_t word0 = s.current.records[m].Word0(e);
      const bool left = (word0 & ENTRY_LEFT) != 0;
      const bool right = (word0 & ENTRY_RIGHT) != 0;
      if (!left && !right) continue;
      // The entry names the device it reads, which may differ from the entry's own position, so
      // the side is looked up by device.
      const int d = static_cast<int>((word0 & ENTRY_DEVICEMASK) >> ENTRY_DEVICESHIFT);
      if (d >= count) continue;
      const int side = s.sides[m][d].side;
      bool moved = false;
      if (side == INPUT_NOSIDE) {
        // Left wins if both bits are set. Assign is called directly because this function already
        // holds the lock that INPUTSYS_assignDeviceSide takes.
        moved = Assign(m, d, left ? 0 : 1, true);
      } else if ((side == 0 && right) || (side == 1 && left)) {
        Unassign(m, d);
        moved = true;
      }
      if (moved && m == host) changed = true;
    }
  }
  MUTEX_unlock(&s.lock);
  return changed;
}

// Takes the side from each assigned device whose entry in the current frame lacks the active bit.
void INPUTSYS_dropInactiveDevices() {
  InputSystemState& s = S();
  MUTEX_lock(&s.lock);
  for (int m = 0; m < INPUT_MACHINES; ++m)
    for (int d = 0; d < INPUT_ENTRIES; ++d)
      if (s.sides[m][d].side != INPUT_NOSIDE && !(s.current.records[m].Word0(d) & ENTRY_ACTIVE))
        Unassign(m, d);
  MUTEX_unlock(&s.lock);
}

int INPUTSYS_sideCount(int side) { return side == 0 || side == 1 ? S().sideCount[side] : 0; }

namespace {

void WriteControllerSetup(int controller, int side) {
  uint8_t payload[16] = {};
  PutLE32(payload, static_cast<uint32_t>(controller));
  PutLE32(payload + 4, static_cast<uint32_t>(side));
  AICMD_write(AICMD_CONTROLLERSETUP, payload, sizeof payload);
}

}  // namespace

// Numbers the assigned devices by machine, then by device, and announces each one's side. All
// controllers are first announced without a side, so those left over from an earlier table do not
// linger.
void INPUTSYS_buildControllerTable(const void* enable) {
  if (!enable) return;
  InputSystemState& s = S();
  for (int i = 0; i < INPUT_CONTROLLERS; ++i) {
    WriteControllerSetup(i, INPUT_NOSIDE);
    s.table[i] = -1;
  }
  int next = 0;
  const int count = INPUTSYS_localDeviceCount();
  for (int m = 0; m < INPUT_MACHINES; ++m)
    for (int d = 0; d < count && next < INPUT_CONTROLLERS; ++d) {
      InputSideRecord& record = s.sides[m][d];
      if (record.side == INPUT_NOSIDE) continue;
      record.machine = m;
      WriteControllerSetup(next, record.side);
      // Machine 1, device 2 is stored as 1 * 8 + 2 = 10; INPUTSYS_getDevice splits it again into
      // 10 / 8 = 1 and 10 % 8 = 2.
      s.table[next++] = m * INPUT_ENTRIES + d;
    }
}

// Returns a pointer into the live side records, so later side changes show through it; an unfilled
// controller gives null.
const InputSideRecord* INPUTSYS_getDevice(int i) {
  if (i < 0 || i >= INPUT_CONTROLLERS) return nullptr;
  const int at = S().table[i];
  if (at < 0) return nullptr;
  return &S().sides[at / INPUT_ENTRIES][at % INPUT_ENTRIES];
}

// ---- the controller side table ---------------------------------------------

ControllerSideTable::ControllerSideTable() : local_(-1) { std::memset(words_, 0, sizeof words_); }

int ControllerSideTable::GetEntry(int machine, int device) const {
  if (machine < 0 || machine >= INPUT_MACHINES || device < 0 || device >= INPUT_ENTRIES) return 0;
  return words_[machine][device];
}

// Counts words 1 (present) and 2 (just arrived); 0 (absent) and 3 (just left) do not count.
int ControllerSideTable::CountAssigned(int machine) const {
  if (machine < 0 || machine >= INPUT_MACHINES) return 0;
  int count = 0;
  for (int32_t word : words_[machine]) count += word == 1 || word == 2 ? 1 : 0;
  return count;
}

int ControllerSideTable::GetLocalEntry(int device) const { return local_ < 0 ? 0 : GetEntry(local_, device); }

// Moves each word one step per call: an arrival goes 0, 2, 1 and a departure 1, 3, 0, so words 2
// and 3 last a single call and mark the change.
void ControllerSideTable::Update() {
  const InputFrame& frame = S().current;
  const bool online = INPUTSYS_online();
  const int local = INPUTSYS_hostMachine();
  auto present = [&](int m, int d) {
    // Offline only the local machine's devices are really checked; those of the other machines
    // count as present.
    if (!online) return m != local || INPUTSYS_getDeviceState(d) != 0;
    const uint32_t plug = (frame.records[m].Word0(d) & ENTRY_PLUGMASK) >> 1;
    if (plug == 1) return true;
    // Online, no plug event means no change, so the device is present if its last word was 1 or 2.
    return plug == 0 && (words_[m][d] == 1 || words_[m][d] == 2);
  };
  // local_ starts at -1, so the first call lands here, as does a change of host machine. The words
  // are then set afresh, without passing through the arrival step.
  if (local != local_) {
    local_ = local;
    for (int m = 0; m < INPUT_MACHINES; ++m)
      for (int d = 0; d < INPUT_ENTRIES; ++d) words_[m][d] = m == local ? (present(m, d) ? 1 : 0) : 1;
    return;
  }
  for (int m = 0; m < INPUT_MACHINES; ++m)
    for (int d = 0; d < INPUT_ENTRIES; ++d) {
      const bool here = present(m, d);
      int32_t& word = words_[m][d];
      switch (word) {
        case 0:
          if (here) word = 2;
          break;
        case 1:
          if (!here) word = 3;
          break;
        case 2:
          word = here ? 1 : 3;
          break;
        default:
          // A device that returns right after leaving goes from 3 to 2, and so counts as a new
          // arrival.
          word = here ? 2 : 0;
          break;
      }
    }
}

ControllerSideTable* INPUTSYS_getSideTable() { return S().sideTable; }
