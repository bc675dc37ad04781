// A recording input service for the device-layer tests: devices whose state,
// results and force-feedback support the test sets.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "os/input.h"

namespace fake {

// These counts add up over every effect a device makes, because CreateEffect hands each one the
// same log. Two effects started once each give starts == 2.
struct EffectLog {
  int starts = 0;
  int stops = 0;
  int downloads = 0;
  int unloads = 0;
  int updates = 0;
  os::EffectDesc last;
};

class Effect : public os::InputEffect {
 public:
  // The log is borrowed and must outlive the effect, which writes to it on every call but never
  // frees it.
  explicit Effect(EffectLog* log) : log_(log) {}
  int SetParameters(const os::EffectDesc& d, unsigned) override {
    log_->last = d;
    ++log_->updates;
    return os::IN_OK;
  }
  int Download() override {
    ++log_->downloads;
    return os::IN_OK;
  }
  int Start(int) override {
    ++log_->starts;
    return os::IN_OK;
  }
  int Stop() override {
    ++log_->stops;
    return os::IN_OK;
  }
  int Unload() override {
    ++log_->unloads;
    return os::IN_OK;
  }

 private:
  EffectLog* log_;
};

// What a device does; shared with the test, which keeps a pointer.
struct DeviceScript {
  os::InputDeviceInfo info;
  // ReadState copies from the start of this array, so a caller may ask for at most 256 bytes.
  uint8_t state[256] = {};
  int readResult = os::IN_OK;  // returned by reads once acquired
  bool acquired = false;
  bool exclusive = false;
  bool absolute = true;
  int acquires = 0;
  int resets = 0;
  int gain = 10000;
  EffectLog effects;
};

// A thin handle whose whole state lives in the script. Two devices made on one script therefore
// share it: acquiring through one lets the other read.
class Device : public os::InputDevice {
 public:
  explicit Device(DeviceScript* s) : s_(s) {}
  os::InputDeviceInfo Info() override { return s_->info; }
  int SetDataFormat(uint32_t) override { return os::IN_OK; }
  int SetCooperation(bool exclusive) override {
    s_->exclusive = exclusive;
    return os::IN_OK;
  }
  int Acquire() override {
    ++s_->acquires;
    s_->acquired = true;
    return os::IN_OK;
  }
  int Unacquire() override {
    s_->acquired = false;
    return os::IN_OK;
  }
  int Poll() override { return s_->acquired ? os::IN_OK : os::IN_NOTACQUIRED; }
  int ReadState(void* buffer, size_t size) override {
    // Acquisition is checked before readResult, so a scripted failure shows only after Acquire.
    // This early return leaves the buffer untouched.
    if (!s_->acquired) return os::IN_NOTACQUIRED;
    if (s_->readResult != os::IN_OK) {
      std::memset(buffer, 0xEE, size);  // a failing read may leave rubbish behind
      return s_->readResult;
    }
    std::memcpy(buffer, s_->state, size);
    return os::IN_OK;
  }
  int SetAxisMode(bool absolute) override {
    // The axis mode can change only while the device is not acquired. A refused call keeps the old
    // mode.
    if (s_->acquired) return os::IN_ACQUIRED;
    s_->absolute = absolute;
    return os::IN_OK;
  }
  int GetAxisMode(bool* absolute) override {
    *absolute = s_->absolute;
    return os::IN_OK;
  }
  // The value is not recorded; only the order matters, as with SetAxisMode.
  int SetAutoCenter(bool) override { return s_->acquired ? os::IN_ACQUIRED : os::IN_OK; }
  int SetGain(int gain) override {
    s_->gain = gain;
    return os::IN_OK;
  }
  int SendCommand(os::FeedbackCommand c) override {
    if (!s_->acquired) return os::IN_NOTACQUIRED;
    if (c == os::FF_RESET) ++s_->resets;
    return os::IN_OK;
  }
  std::unique_ptr<os::InputEffect> CreateEffect(const os::EffectDesc& d, int* status) override {
    if (!s_->info.forceFeedback) {
      *status = os::IN_UNSUPPORTED;
      return nullptr;
    }
    // Creation records the description but counts neither an update nor a download, so updates ==
    // 0 still means SetParameters was not called.
    s_->effects.last = d;
    *status = os::IN_OK;
    return std::make_unique<Effect>(&s_->effects);
  }

 private:
  DeviceScript* s_;
};

// Owns the keyboard and mouse scripts but only borrows the joystick ones. Devices point into these
// scripts, so the service must stay alive and in place while they are used.
class Service : public os::InputService {
 public:
  DeviceScript keyboard, mouse;
  std::vector<DeviceScript*> joysticks;
  // A balance rather than a total: two Starts and one Stop leave 1, and 0 means they match.
  int starts = 0;

  Service() {
    keyboard.info.type = os::DEVTYPE_KEYBOARD | (os::DEVSUB_KEYBOARD << 8);
    keyboard.info.attached = true;
    keyboard.info.productName = "Keyboard";
    mouse.info.type = os::DEVTYPE_MOUSE | (os::DEVSUB_MOUSE << 8);
    mouse.info.attached = true;
    mouse.info.axisCount = 3;
    mouse.info.axisPresent = 7;
    mouse.info.buttonCount = 3;
    // The mouse begins in relative mode, against the script's default of absolute.
    mouse.absolute = false;
  }
  bool Start() override {
    ++starts;
    return true;
  }
  void Stop() override { --starts; }
  std::unique_ptr<os::InputDevice> CreateKeyboard() override { return std::make_unique<Device>(&keyboard); }
  std::unique_ptr<os::InputDevice> CreateMouse() override { return std::make_unique<Device>(&mouse); }
  // Each call makes new devices on the same scripts. Joystick i is at index i + 2, after the
  // keyboard and mouse, and info.attached is not consulted.
  std::vector<std::unique_ptr<os::InputDevice>> EnumerateDevices() override {
    std::vector<std::unique_ptr<os::InputDevice>> out;
    out.push_back(CreateKeyboard());
    out.push_back(CreateMouse());
    for (auto* j : joysticks) out.push_back(std::make_unique<Device>(j));
    return out;
  }
};

}  // namespace fake
