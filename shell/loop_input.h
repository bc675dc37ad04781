// What the main loop, the match stepper and the play control ask of the
// input system.
//
// The loop samples the local controller record once for every credited tick
// and runs a tick only when the tick's input frame is complete; the stepper
// hands every AI tick's frame to the human controllers; the play control reads
// request codes, interrupts and buttons. These calls go through one object,
// which the input system installs with LOOP_setInput when it starts. Until
// then the default answers: every sample is taken, every frame is complete,
// nothing is pressed and no device is present.
#pragma once

#include <cstdint>

class LoopInput {
 public:
  virtual ~LoopInput() = default;

  // Samples the local controller record for the next tick; false when the
  // sample was refused (the tick then does not count).
  virtual bool SampleTick() { return true; }
  // True when the input frame of the next tick is complete (always offline).
  virtual bool FrameComplete() { return true; }
  // Hands the tick's input frame to the human controllers (which write their
  // input into the AI command stream).
  virtual void DecodeFrame() {}

  // The host machine's request code in the current frame (0: none).
  virtual int RequestCode() { return 0; }
  // Fills the 8-byte interrupt buffer (machine byte, device byte, ...) with
  // the pausing machine, its device and its request; returns that request
  // code as the interrupt kind (0: none).
  virtual int TakeInterrupt(uint8_t buffer[8]) {
    (void)buffer;
    return 0;
  }
  // Button bits of all devices, of one device (0 to 7), and whether a face
  // button is down.
  virtual uint32_t AllButtons() { return 0; }
  virtual uint32_t DeviceButtons(int device) {
    (void)device;
    return 0;
  }
  virtual bool AnyFaceButton() { return false; }
  // Whether local input device n (0 to 7) is present.
  virtual bool DevicePresent(int device) {
    (void)device;
    return false;
  }
  // The side (0 home, 1 away, 2 none) of a machine in the online flow and of
  // a local device.
  virtual int MachineSide(int machine) {
    (void)machine;
    return 2;
  }
  virtual int DeviceSide(int device) {
    (void)device;
    return 2;
  }
  // The match's input set-up: builds the controller table, passing the AI's
  // controller set-up handler (what AI command 20 carries out), and switches
  // the input system to match input.
  using ControllerSetupFn = void (*)(int32_t controller, int32_t side, int32_t, int32_t);
  virtual void SetUpMatchInput(ControllerSetupFn controllerSetup) { (void)controllerSetup; }
  // The machine and device of a match controller (0 to 19); false when the
  // controller table has none.
  virtual bool ControllerDevice(int controller, int* machine, int* device) {
    (void)controller, (void)machine, (void)device;
    return false;
  }
  // The side (0, 1, 2 none) of a machine's device; puts a device on a side
  // (false when refused).
  virtual int MachineDeviceSide(int machine, int device) {
    (void)machine, (void)device;
    return 2;
  }
  virtual bool AssignDeviceSide(int machine, int device, int side) {
    (void)machine, (void)device, (void)side;
    return false;
  }
  // Builds the controller table again from the sides.
  virtual void RebuildControllerTable(ControllerSetupFn controllerSetup) { (void)controllerSetup; }
};

// The input object in use (never null).
LoopInput* LOOP_getInput();
// Installs the input system's object; null restores the default answers.
// Returns the one it replaced (null for the default).
LoopInput* LOOP_setInput(LoopInput* input);

// Whether the main window has lost focus. The display set-up installs its
// query with LOOP_setFocusQuery; until then the window never loses focus.
bool LOOP_isFocusLost();
using LoopFocusQueryFn = bool (*)();
void LOOP_setFocusQuery(LoopFocusQueryFn fn);
