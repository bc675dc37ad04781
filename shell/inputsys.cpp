// The input system's dispatcher, sampling and fetching of the input frame.
#include "shell/inputsys.h"

#include <cmath>
#include <cstring>
#include <new>

#include "jex/standin_random.h"
#include "match/core/ballstate.h"
#include "net/online.h"
#include "net/standin_gamepackets.h"
#include "platform/dinput.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "shell/inputsys_internal.h"
#include "shell/loop_input.h"

namespace {

// Carries each tick's input from the devices to the current frame and answers the rest of the
// program's questions about it. Sample fills the local record, Fetch makes it (offline) or a
// received packet (online) the current frame, and the queries and the decoder read that frame. A
// fetched frame stays ready, and Fetch keeps returning its result without new work, until
// INPUTCMD_SETREADY resets both result flags. INPUTCMD_INIT has to come first, since it sets up
// the lock that sampling takes and the loop's input object.
InputSystemState g_own;
// The state the functions here work on; INPUTSYS_select points it at another one.
InputSystemState* g_state = &g_own;

constexpr int kEscapeKey = 1;

bool KeyboardEscapeDown() {
  const auto* keys = static_cast<const uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ));
  // The high bit of a key's byte marks the key as held, as in a DirectInput keyboard state.
  // Without a state the key counts as up.
  return keys && (keys[kEscapeKey] & 0x80) != 0;
}

// What the main loop and the match stepper ask of the input system.
class InputSysLoopInput : public LoopInput {
 public:
  bool SampleTick() override { return INPUTSYS_command(INPUTCMD_SAMPLE) != 0; }
  bool FrameComplete() override { return INPUTSYS_command(INPUTCMD_FETCH) != 0; }
  void DecodeFrame() override { INPUTSYS_decodeFrame(); }
  int RequestCode() override { return INPUTSYS_command(INPUTCMD_HOSTREQUEST); }
  int TakeInterrupt(uint8_t buffer[8]) override {
    // The command fills just the first three bytes, so the rest is cleared here and the caller
    // gets zeros there. When nobody pauses, all three are zero too.
    std::memset(buffer, 0, 8);
    return INPUTSYS_command(INPUTCMD_TAKEPAUSE, buffer);
  }
  uint32_t AllButtons() override { return INPUTSYS_getAllButtons(); }
  uint32_t DeviceButtons(int device) override { return INPUTSYS_getDeviceButtons(device); }
  bool AnyFaceButton() override { return INPUTSYS_anyFaceButton(); }
  bool DevicePresent(int device) override { return INPUTSYS_getDeviceState(device) != 0; }
  int MachineSide(int machine) override { return INPUTSYS_getMachineSide(machine); }
  int DeviceSide(int device) override { return INPUTSYS_getDeviceSide(INPUTSYS_hostMachine(), device); }
  void SetUpMatchInput(ControllerSetupFn controllerSetup) override {
    // The table is rebuilt before the mode changes, so no match sampling starts between the two.
    // Setting match mode also clears the front-end flag, which moves Sample and Fetch to their
    // match branches.
    RebuildControllerTable(controllerSetup);
    INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  }
  bool ControllerDevice(int controller, int* machine, int* device) override {
    const InputSideRecord* record = INPUTSYS_getDevice(controller);
    // With no record for the controller both outputs keep their old values, so the caller must
    // test the result first.
    if (!record) return false;
    *machine = record->machine;
    *device = record->device;
    return true;
  }
  int MachineDeviceSide(int machine, int device) override { return INPUTSYS_getDeviceSide(machine, device); }
  bool AssignDeviceSide(int machine, int device, int side) override {
    return INPUTSYS_assignDeviceSide(machine, device, side);
  }
  void RebuildControllerTable(ControllerSetupFn controllerSetup) override {
    // The function's address is handed on as a plain pointer because the builder tests it for null
    // and does not call it.
    INPUTSYS_buildControllerTable(reinterpret_cast<const void*>(controllerSetup));
  }
};
InputSysLoopInput g_loopInput;

bool Fps60(const InputSystemState& s) { return s.frontEnd ? s.fps60FrontEnd : s.fps60Match; }

// The camera heading as a 1024-step angle.
uint32_t HeadingWord() {
  // Turns radians into 65536 steps a turn, then drops six bits to get 1024. A heading of 1.6 gives
  // 16688 and then 260; -1.6 gives -16688, shifted to -261 and masked to 763, so negative headings
  // wrap round. No view or a non-finite heading gives 0.
  const CameraView* view = CAMERA_getView();
  if (!view || !std::isfinite(view->heading)) return 0;
  // The remainder keeps a huge heading within the range of the integer conversion below, which
  // would otherwise be undefined.
  const double scaled = std::fmod(static_cast<double>(view->heading * 10430.378f), 4294967296.0);
  const int32_t angle = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(scaled)));
  return static_cast<uint32_t>(angle >> 6) & 0x3FF;
}

// ---- sampling --------------------------------------------------------------

void SampleFrontEnd(InputSystemState& s) {
  // One scratch serves both passes, so the pressing device and request stored after the loops are
  // what the last reads left behind. Assigned devices are read in the first pass, the others in
  // the second.
  DeviceScratch scratch;
  for (int pass = 0; pass < 2; ++pass) {
    for (InputDeviceSlot& device : s.devices) {
      if (!device.used || device.assigned != (pass == 0)) continue;
      // In a LAN game the record has four entries, so devices 4 to 7 are left out.
      if (device.index >= INPUTSYS_localDeviceCount()) continue;
      if (INPUTSYS_readDevice(device, scratch, false))
        INPUTSYS_writeEntry(device, scratch, s.local, device.index, true);
    }
  }
  s.local.bytes[4] = scratch.pressingDevice;
  s.local.bytes[5] = scratch.request;
  uint32_t pointer = 0;
  if (s.mouseRead) {
    SysDeviceSample mouse;
    s.mouseRead(&s.mouseDesc, &mouse);
    // Other bits are masked off so that the edge can be put into its own field below.
    pointer = mouse.pointer & (POINTER_XMASK | POINTER_XMASK << POINTER_YSHIFT | POINTER_BUTTONS);
  }
  const uint32_t buttons = pointer & POINTER_BUTTONS;
  // The edge marks the change between no button and some button. Pressing a second button while
  // the first is held gives no edge, nor does letting go of one of two.
  uint32_t edge = 0;
  if (buttons && !s.prevMouseButtons) edge = POINTER_EDGE_DOWN;
  if (!buttons && s.prevMouseButtons) edge = POINTER_EDGE_UP;
  // Stored after both comparisons, which need the previous sample's buttons.
  s.prevMouseButtons = buttons;
  s.local.SetPointer(pointer | edge << POINTER_EDGESHIFT);
}

void TakePressing(ControllerRecord& record, const DeviceScratch& scratch) {
  // The first request to reach the record wins. Until there is one, a later device with a button
  // down may still replace the pressing device.
  if (record.PauseRequest() != 0 || (scratch.pressingDevice == 0 && scratch.request == 0)) return;
  record.bytes[10] = scratch.pressingDevice;
  // Replaces the low six bits and keeps the rest of the word: a word of 0x40 and a request of 2
  // give 0x42.
  record.SetRequestWord((record.RequestWord() & ~0x3Fu) | (scratch.request & 0x3Fu));
}

void SampleMatch(InputSystemState& s) {
  // Devices without an assignment are read for their pressing and pause events alone; no entry is
  // written for them. As they are taken first, their request goes before one from a slot device.
  DeviceScratch unassigned;
  for (InputDeviceSlot& device : s.devices)
    if (device.used && !device.assigned) INPUTSYS_readDevice(device, unassigned, false);
  TakePressing(s.local, unassigned);

  s.readingViaSlots = true;
  DeviceScratch scratch;
  for (int i = 0; i < s.usedCount; ++i) {
    // Goes from controller slot to device through slotDevice. Either table may hold -1 for none,
    // hence the range checks before each index.
    const int slot = s.usedSlots[i];
    if (slot < 0 || slot >= INPUTSYS_localDeviceCount()) continue;
    const int d = s.slotDevice[slot];
    if (d < 0 || d >= INPUT_ENTRIES || !s.devices[d].used) continue;
    if (INPUTSYS_readDevice(s.devices[d], scratch, true)) {
      // In a match the entry number is the controller slot, while the front end uses the device's
      // own index. The last argument leaves out the press filter, so held buttons stay set in each
      // sample.
      INPUTSYS_writeEntry(s.devices[d], scratch, s.local, slot, false);
      TakePressing(s.local, scratch);
    }
  }
  s.readingViaSlots = false;

  // The heading travels in the record, so whoever decodes it turns the input by the camera of the
  // machine that sampled it.
  s.local.SetHeading(HeadingWord());
  if (s.randomInput || Settings_GetInt("RANDOM_INGAME_INPUT") != 0) {
    // Values run from 0 to 254, the same distance either side of the centre value 127. Just the
    // four stick bytes of entry 0 are replaced; its buttons stay as read.
    for (int i = 0; i < 4; ++i) s.local.SetStick(0, i, static_cast<uint8_t>(JexRandom::Next() % 255u));
  }
}

// A key's request shows in the one sample after its release, and the pause
// bit in the one after the pause button's: events of a single sample. When the
// loop credits several ticks at once, each samples over the last before any
// fetch, so a one-shot event in an earlier sample would be lost; it is carried
// into the new sample unless that holds its own.
void CarryOneShotEvents(InputSystemState& s, const ControllerRecord& unfetched) {
  ControllerRecord& record = s.local;
  // Match sampling keeps the device and request in byte 10 and the request word, front-end
  // sampling in bytes 4 and 5, so the mode decides which pair is carried. Device and request move
  // together, otherwise a request would be credited to the wrong device.
  if (s.mode == INPUTMODE_MATCH) {
    if (record.PauseRequest() == 0 && unfetched.PauseRequest() != 0) {
      record.bytes[10] = unfetched.bytes[10];
      record.SetRequestWord((record.RequestWord() & ~0x3Fu) | static_cast<uint32_t>(unfetched.PauseRequest()));
    }
  } else if (record.bytes[5] == 0 && unfetched.bytes[5] != 0) {
    record.bytes[4] = unfetched.bytes[4];
    record.bytes[5] = unfetched.bytes[5];
  }
  const int count = INPUTSYS_localDeviceCount();
  // The pause bit is joined per entry, so a press seen in either sample survives.
  for (int d = 0; d < count; ++d) record.SetWord0(d, record.Word0(d) | (unfetched.Word0(d) & ENTRY_PAUSE));
}

int Sample(InputSystemState& s) {
  // 1. At 60 ticks a second online, records are sampled and exchanged on
  // every second tick only; the other ticks repeat the saved record.
  if (Fps60(s)) {
    // The toggle's old value decides: false takes a fresh sample, true repeats the saved one. It
    // flips offline as well, but the repeat itself happens online alone. A repeat tick returns
    // before the packet is queued, so nothing is sent twice.
    const bool was = s.sampleToggle;
    s.sampleToggle = !s.sampleToggle;
    if (was && INPUTSYS_online()) {
      s.local = s.saved;
      s.sampleResult = 1;
      return s.sampleResult;
    }
  }

  // 2. Clear the record, keeping the plug events and the second state pair.
  // A record no fetch has taken yet is kept aside for its one-shot events.
  const bool carry = s.sampleUnfetched && !INPUTSYS_online();
  // Copied before the record is cleared; CarryOneShotEvents needs the old contents.
  const ControllerRecord unfetched = s.local;
  uint32_t kept[INPUT_ENTRIES] = {};
  const int count = INPUTSYS_localDeviceCount();
  // Both pairs sit in word 0 of each entry. They are put back after the clear because
  // INPUTSYS_writeEntry merges them from the record.
  for (int d = 0; d < count; ++d) kept[d] = s.local.Word0(d) & ENTRY_KEPTMASK;
  std::memset(s.local.bytes, 0, sizeof s.local.bytes);
  for (int d = 0; d < count; ++d) s.local.SetWord0(d, kept[d]);

  // 3. Read the devices.
  if (s.mode == INPUTMODE_NONE) {
    // With sampling off the result is 0, on which an offline front-end fetch reports no frame.
    s.sampleResult = 0;
    s.saved = s.local;
    return 0;
  }
  // Devices can be added through the hooks, which take the same lock, so the slot table holds
  // still while it is walked.
  MUTEX_lock(&s.lock);
  if (s.mode == INPUTMODE_MATCH)
    SampleMatch(s);
  else
    SampleFrontEnd(s);
  // Updated after the entries are written: INPUTSYS_writeEntry finds a plug change by comparing
  // the two states, and an earlier update would hide it.
  for (InputDeviceSlot& device : s.devices) device.prevState = device.state;
  MUTEX_unlock(&s.lock);
  if (carry) CarryOneShotEvents(s, unfetched);
  // Marks the sample as waiting for a fetch. Online it is queued for sending instead, so there is
  // nothing to carry.
  s.sampleUnfetched = !INPUTSYS_online();

  // 4. Online the record goes to the other machines.
  s.sampleResult = 1;
  if (INPUTSYS_online()) {
    if (!s.frontEnd) {
      // In an online match a held Escape key sets the pause bit of entry 0, provided this
      // machine's side has the ball and its device 0 plays for that side or for none.
      // FindPausingMachine applies the same possession rule to the received frame.
      const int host = INPUTSYS_hostMachine();
      const int possession = BALL_getPossessingTeam();
      const int firstSide = INPUTSYS_getDeviceSide(host, 0);
      const bool escape = s.escapeDown ? s.escapeDown() : KeyboardEscapeDown();
      if (INPUTSYS_getMachineSide(host) == possession &&
          (firstSide == INPUT_NOSIDE || firstSide == possession) && escape)
        s.local.SetWord0(0, s.local.Word0(0) | ENTRY_PAUSE);
    }
    if (ONLINE_isLanMode()) {
      uint8_t wire[INPUT_LANRECORDSIZE];
      // A LAN record is the smaller form, and Fetch passes the same LAN flag when it unpacks, so
      // both ends have to agree on the mode.
      INPUTREC_narrow(s.local, wire);
      ONLINE_queuePacket(wire, INPUT_LANRECORDSIZE);
    } else {
      ONLINE_queuePacket(s.local.bytes, INPUT_RECORDSIZE);
    }
  }

  // 5. Keep a copy for the repeat ticks.
  s.saved = s.local;
  return s.sampleResult;
}

// ---- fetching --------------------------------------------------------------

void FindPausingMachine(InputSystemState& s) {
  // Cleared first, so a frame in which nobody may pause leaves request 0.
  s.pausingMachine = 0;
  s.pausingDevice = 0;
  s.pauseRequest = 0;
  const InputFrame& frame = s.current;
  if (INPUTSYS_online()) {
    bool anyRequest = false;
    // Online, request 1 is the pause that depends on possession. Other request codes skip this
    // block and reach the plain scan below, unless some machine also sends a 1.
    for (int m = 0; m < INPUT_MACHINES; ++m) anyRequest = anyRequest || frame.records[m].PauseRequest() == 1;
    if (anyRequest) {
      const int possession = BALL_getPossessingTeam();
      for (int m = 0; m < INPUT_MACHINES; ++m) {
        const ControllerRecord& record = frame.records[m];
        // Takes the first machine that asks and whose side has the ball. If side 1 has it, machine
        // 1 plays for side 1 and its device 3 has the pause bit and side 1, the result is machine
        // 1, device 3, request 1.
        if (record.PauseRequest() != 1 || INPUTSYS_getMachineSide(m) != possession) continue;
        const int count = INPUTSYS_localDeviceCount();
        for (int d = 0; d < count; ++d) {
          if (!(record.Word0(d) & ENTRY_PAUSE)) continue;
          const int side = INPUTSYS_getDeviceSide(m, d);
          // Device 0 may pause without a side of its own; the other devices must be on the side
          // with the ball.
          if (side == possession || (d == 0 && side == INPUT_NOSIDE)) {
            s.pausingMachine = m;
            s.pausingDevice = d;
            s.pauseRequest = 1;
            return;
          }
        }
        return;  // the first qualifying machine has no device that may pause
      }
      // Pauses were asked for, but by no machine in possession, so the whole frame counts as
      // having no request.
      return;
    }
  }
  // The lowest machine number with a request wins, and its byte 10 names the device.
  for (int m = 0; m < INPUT_MACHINES; ++m) {
    const int request = frame.records[m].PauseRequest();
    if (request != 0) {
      s.pausingMachine = m;
      s.pausingDevice = frame.records[m].bytes[10];
      s.pauseRequest = request;
      return;
    }
  }
}

int Fetch(InputSystemState& s) {
  // A frame that is already ready is not fetched again, so repeated calls in one tick neither use
  // up another packet nor flip the toggle.
  if (s.frameReady != 0) return s.frameReady;
  const bool online = INPUTSYS_online();
  // The counterpart of the repeat tick in Sample: no packet was sent for this tick, so the last
  // frame is used again. The result 2 tells a repeat from a fresh frame's 1.
  if (Fps60(s) && s.fetchToggle && online) {
    s.current = s.lastFetched;
    s.fetchToggle = !s.fetchToggle;
    s.frameReady = 2;
    return 2;
  }
  // Offline the front end waits until something has been sampled; a match goes on with the record
  // as it stands.
  if (!online && s.frontEnd && s.sampleResult == 0) return 0;

  int result = 0;
  if (online) {
    uint8_t packet[ONLINE_PACKETBUFFER];
    int length = 0;
    if (ONLINE_readPacket(packet, &length)) {
      // The reported length is clamped to 0 and the buffer size, so the unpacking is not told of
      // more bytes than the buffer holds.
      const size_t size = static_cast<size_t>(length < 0                     ? 0
                                              : length > ONLINE_PACKETBUFFER ? ONLINE_PACKETBUFFER
                                                                             : length);
      if (INPUTREC_frameFromPacket(packet, size, ONLINE_isLanMode(), &s.current))
        result = 1;
      else
        PRINT_channel(PRINT_INPUT, "INPUTSYS - REFUSED A MALFORMED GAME PACKET (%d BYTES)\n", length);
    }
  } else {
    // Offline the local record takes the place of machine 0.
    s.localFrame.records[0] = s.local;
    s.current = s.localFrame;
    // The record is now taken, so the next Sample carries nothing over from it.
    s.sampleUnfetched = false;
    result = 1;
  }
  if (result) FindPausingMachine(s);

  s.lastFetched = s.current;
  // Flips on success alone. If a packet is late the result is 0, and the next call looks for a
  // packet again instead of treating the tick as a repeat.
  if (result) s.fetchToggle = !s.fetchToggle;
  s.frameReady = result;
  return result;
}

// ---- start and end ---------------------------------------------------------

void Initialise(InputSystemState& s) {
  // The rebuild below resets every field, so the side table's pointer is saved across it;
  // otherwise the table would be lost and a second one made.
  ControllerSideTable* keepTable = s.sideTable;
  s.~InputSystemState();
  // Built again at the same address, so g_state and references to the state stay valid.
  new (&s) InputSystemState();
  s.sideTable = keepTable;
  // Has to follow the rebuild and come before the devices are taken over, because adding a device
  // takes this lock.
  MUTEX_init(&s.lock);
  for (int i = 0; i < INPUT_ENTRIES; ++i) {
    s.slotDevice[i] = -1;
    s.usedSlots[i] = -1;
  }
  s.usedCount = 0;
  INPUTSYS_resetSides();
  INPUTSYS_clearSideAssignments();
  // The built-in pairs go in first, then the stored mappings are loaded, and a saved configuration
  // has the last word on the first two pairs.
  std::memcpy(s.userMap, CONFIG_startPairs(), sizeof s.userMap);
  INPUTSYS_loadMappings();
  if (s.config.Saved()) {
    s.userMap[0] = s.config.AppliedPair(0);
    s.userMap[1] = s.config.AppliedPair(1);
  }
  s.fps60FrontEnd = Settings_GetInt("ONLINE/RUN_60_FPS_FE") != 0;
  s.fps60Match = Settings_GetInt("ONLINE/RUN_60_FPS_BE") != 0;
  INPUTSYS_takeOverDevices();
  // Allocated with 16-byte alignment, so Shutdown must free it with the matching aligned delete.
  if (!s.sideTable) s.sideTable = new (std::align_val_t(16)) ControllerSideTable();
  // Connected last, when the state the loop will ask about is complete.
  LOOP_setInput(&g_loopInput);
  s.initialised = true;
}

void Shutdown(InputSystemState& s) {
  // Makes a second shutdown, or one without a start, do nothing; the mutex must not be destroyed
  // twice.
  if (!s.initialised) return;
  if (s.sideTable) {
    // The destructor and the aligned delete are called separately because a plain delete
    // expression would not pass on the alignment used for the allocation.
    s.sideTable->~ControllerSideTable();
    ::operator delete(s.sideTable, std::align_val_t(16));
    s.sideTable = nullptr;
  }
  // Another input object set in the meantime is left in place.
  if (LOOP_getInput() == &g_loopInput) LOOP_setInput(nullptr);
  // The hooks go before the slots are emptied and the lock is destroyed, since adding a device
  // uses both.
  SYSDEVICE_setInputHooks(nullptr);
  INPUTSYS_resetSides();
  for (InputDeviceSlot& device : s.devices) device = InputDeviceSlot{};
  s.keyboard = -1;
  MUTEX_destroy(&s.lock);
  s.initialised = false;
}

void WritePause(uint8_t* out, const InputSystemState& s) {
  // Low byte first: machine 1, device 3 and request 1 come out as the bytes 1, 3, 1.
  PutLE16(out, static_cast<uint32_t>(s.pausingMachine & 0xFF) | static_cast<uint32_t>(s.pausingDevice & 0xFF)
                                                                    << 8);
  out[2] = static_cast<uint8_t>(s.pauseRequest);
}

int EntryOrMinus(intptr_t value) {
  // The limit follows the mode, so 5 is valid with eight entries and gives -1 in a LAN game.
  return value >= 0 && value < INPUTSYS_localDeviceCount() ? static_cast<int>(value) : -1;
}

}  // namespace

InputSystemState& INPUTSYS_state() { return *g_state; }

InputSystemState* INPUTSYS_select(InputSystemState* state) {
  // Returns the previous state so that the caller can put it back; null selects the built-in one.
  // The chosen state is not initialised here.
  InputSystemState* old = g_state;
  g_state = state ? state : &g_own;
  return old;
}

bool INPUTSYS_online() { return ONLINE_isConnected(); }

int INPUTSYS_hostMachine() {
  const int id = ONLINE_getHostMachineId();
  // An id outside the four machines becomes 0, so the result can index the frame's records
  // directly.
  return id >= 0 && id < INPUT_MACHINES ? id : 0;
}

int INPUTSYS_localDeviceCount() { return ONLINE_isLanMode() ? INPUT_LANENTRIES : INPUT_ENTRIES; }
int INPUTSYS_getDeviceCount() { return INPUTSYS_localDeviceCount(); }

const InputFrame& INPUTSYS_currentFrame() { return g_state->current; }

int INPUTSYS_command(int command, void* object, intptr_t value) {
  InputSystemState& s = *g_state;
  uint8_t* bytes = static_cast<uint8_t*>(object);
  switch (command) {
    case INPUTCMD_INIT:
      if (!s.initialised) Initialise(s);
      return 0;
    case INPUTCMD_SHUTDOWN:
      Shutdown(s);
      return 0;
    case INPUTCMD_SAMPLE:
      return Sample(s);
    case INPUTCMD_ARRIVED:
      // In the front end or the online flow what counts is a fetched frame, elsewhere a finished
      // sample.
      if (s.frontEnd || (INPUTSYS_online() && Settings_GetInt("IS_ONLINE_FLOW") != 0)) return s.frameReady;
      return s.sampleResult;
    case INPUTCMD_SETREADY:
      // Sets both flags at once; with 0 the next Fetch does its work again.
      s.sampleResult = static_cast<int32_t>(value);
      s.frameReady = static_cast<int32_t>(value);
      return 0;
    case INPUTCMD_FETCH:
      return Fetch(s);
    case INPUTCMD_GETCONTROLLINGRECORD:
      // The mask keeps the index within the four records.
      if (bytes) std::memcpy(bytes, s.current.records[s.controlling & 3].bytes, INPUT_RECORDSIZE);
      return 0;
    case INPUTCMD_GETFRAME:
      if (bytes) std::memcpy(bytes, s.current.records[0].bytes, INPUT_FRAMESIZE);
      // Copies the records in one block from the first one on; object must have room for
      // INPUT_FRAMESIZE bytes.
      return 0;
    case INPUTCMD_SETMODE:
      // INPUTMODE_NONE leaves the front-end flag alone, so pausing the sampling does not forget
      // which phase the program is in.
      s.mode = static_cast<uint8_t>(value);
      if (value == INPUTMODE_FRONTEND) s.frontEnd = true;
      if (value == INPUTMODE_MATCH) s.frontEnd = false;
      return 0;
    case INPUTCMD_GETMODE:
      return s.mode;
    case INPUTCMD_CLEARCONTROLLING:
      s.controlling = 0;
      return 0;
    case INPUTCMD_SETCONTROLLING:
      s.controlling = static_cast<uint8_t>(value >= 0 && value < INPUT_MACHINES ? value : 0);
      return 0;
    case INPUTCMD_GETCONTROLLING:
      return s.controlling;
    case INPUTCMD_RESETCONTROLLING:
      s.controlling = 0;
      // Machine 1 controls just in a connected game of exactly two machines, and when asked for;
      // otherwise control falls to machine 0.
      if (value != 0 && INPUTSYS_online() && ONLINE_getMachineCount() == 2) s.controlling = 1;
      return 0;
    case INPUTCMD_HOSTREQUEST:
      return s.current.records[INPUTSYS_hostMachine()].PauseRequest();
    case INPUTCMD_TAKEPAUSE:
      if (bytes) WritePause(bytes, s);
      return s.pauseRequest;
    case INPUTCMD_PAUSINGMACHINE:
      return s.pausingMachine;
    case INPUTCMD_PAUSINGDEVICE:
      return s.pausingDevice;
    case INPUTCMD_BIND:
      // object holds three little-endian 32-bit words, the two masks and the type, and value is
      // the device.
      if (bytes)
        INPUTSYS_setButtonMapping(static_cast<int>(value), static_cast<int32_t>(GetLE32(bytes)),
                                  static_cast<int32_t>(GetLE32(bytes + 4)),
                                  static_cast<int32_t>(GetLE32(bytes + 8)));
      return 0;
    case INPUTCMD_BLOCK:
    case INPUTCMD_UNBLOCK:
      if (value >= 0 && value < INPUT_ENTRIES) s.blocked[value] = command == INPUTCMD_BLOCK ? 1 : 0;
      return 0;
    case INPUTCMD_PLUGEVENT:
    case INPUTCMD_STATE2: {
      const int d = EntryOrMinus(value);
      if (d < 0) return 0;
      const uint32_t w = s.current.records[INPUTSYS_hostMachine()].Word0(d);
      // Bits 1 and 2 hold the plug event, bits 3 and 4 the second state. A word of 0x0C gives 2
      // for the first and 1 for the second.
      return static_cast<int>(command == INPUTCMD_PLUGEVENT ? (w >> 1) & 3 : (w >> 3) & 3);
    }
    case INPUTCMD_REMOTEPLUGEVENT:
    case INPUTCMD_REMOTESTATE2: {
      const int d = EntryOrMinus(value);
      if (d < 0 || !INPUTSYS_online()) return 0;
      const int host = INPUTSYS_hostMachine();
      for (int m = 0; m < INPUT_MACHINES; ++m) {
        if (m == host) continue;
        const uint32_t w = s.current.records[m].Word0(d);
        // The second state comes from the first machine other than the host, even when it is 0.
        // The plug event search goes on until a machine has one.
        if (command == INPUTCMD_REMOTESTATE2) return static_cast<int>((w >> 3) & 3);
        if ((w >> 1) & 3) return static_cast<int>((w >> 1) & 3);
      }
      return 0;
    }
    case INPUTCMD_SETOPTION:
      // Here object carries the word index itself and must not be read through.
      INPUTSYS_setOption(static_cast<int>(reinterpret_cast<intptr_t>(object)), static_cast<int32_t>(value));
      return 0;
    default:
      break;
  }
  // The mapping commands.
  switch (command) {
    // Whether a mask was given is passed separately, so a mask of 0 can be told from none.
    case INPUTCMD_LOADDEVICECODES:
    case INPUTCMD_SETUSERKEY:
    case INPUTCMD_APPLYUSERMAP:
    case INPUTCMD_RESETUSERMAP:
    case INPUTCMD_GETUSERKEY:
    case INPUTCMD_GETBINDING:
    case INPUTCMD_UNBIND:
      // object points at the button mask word.
      return INPUTSYS_mappingCommand(command, bytes != nullptr,
                                     bytes ? static_cast<int32_t>(GetLE32(bytes)) : 0, value);
    default:
      return 0;
  }
}

uint32_t INPUTSYS_getHostRecordWord() { return g_state->current.records[INPUTSYS_hostMachine()].HostWord(); }

void INPUTSYS_setRandomInput(bool on) { g_state->randomInput = on; }
bool INPUTSYS_isRandomInput() { return g_state->randomInput; }

int INPUTSYS_getOption(int index) { return index == 0 || index == 1 ? g_state->options[index] : 0; }

void INPUTSYS_setOption(int index, int32_t value) {
  if (index == 0 || index == 1) g_state->options[index] = value;
}
