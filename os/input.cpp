/*
 * Serves keyboard, mouse and joystick input on top of SDL, handing out device objects from one
 * start-counted service that a caller can replace. A device gets its modes first, is then acquired
 * and then read: a read refreshes SDL's state, converts it to a fixed layout and copies that to
 * the caller. Force feedback begins at a joystick, which tries SDL's haptic interface for an
 * effect and falls back to plain rumble. Effects keep raw pointers into their joystick, so they
 * must be destroyed before it. Wheel movement arrives from outside through one shared counter that
 * mouse reads drain.
 */
#include "os/input.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "os/window.h"

namespace os {

int EffectParamSize(int type) {
  // The order must follow the EFFECT_ constants. The largest entry, 48 for EFFECT_SPRING2, is two
  // 24-byte conditions and exactly fills EffectDesc::params.
  static const int kSizes[EFFECT_TYPES] = {4, 8, 16, 16, 16, 16, 16, 16, 24, 48, 24, 24, 24};
  return type >= 0 && type < EFFECT_TYPES ? kSizes[type] : 0;
}

namespace {

// Wheel movement not yet read. All mouse devices share it, so whichever reads first takes it; it
// is atomic so that the adding side may run on another thread.
std::atomic<int> g_wheel{0};

int32_t Field(const uint8_t* p, int index) {
  int32_t v;
  // The index counts 32-bit fields, not bytes: index 3 reads bytes 12 to 15. Copying avoids any
  // demand on the alignment of the byte array, and the caller must keep the index inside it.
  std::memcpy(&v, p + 4 * index, 4);
  return v;
}

// -------------------------------------------------------------- devices

// What every SDL device shares: the acquire flag, the cooperation and axis
// modes, and no force feedback unless a device has it.
class SdlDevice : public InputDevice {
 public:
  int SetCooperation(bool exclusive) override {
    // The mouse consults exclusive_ both when it is acquired and when it is released, so a change
    // in between would leave SDL's relative mode unbalanced.
    if (acquired_) return IN_ACQUIRED;
    exclusive_ = exclusive;
    return IN_OK;
  }
  int Unacquire() override {
    acquired_ = false;
    return IN_OK;
  }
  int Poll() override { return acquired_ ? IN_OK : IN_NOTACQUIRED; }
  int SetAxisMode(bool absolute) override {
    if (acquired_) return IN_ACQUIRED;
    absolute_ = absolute;
    return IN_OK;
  }
  int GetAxisMode(bool* absolute) override {
    *absolute = absolute_;
    return IN_OK;
  }
  int SetAutoCenter(bool) override { return IN_UNSUPPORTED; }
  int SetGain(int) override { return IN_UNSUPPORTED; }
  int SendCommand(FeedbackCommand) override { return IN_UNSUPPORTED; }
  std::unique_ptr<InputEffect> CreateEffect(const EffectDesc&, int* status) override {
    if (status) *status = IN_UNSUPPORTED;
    return nullptr;
  }

 protected:
  explicit SdlDevice(bool absolute) : absolute_(absolute) {}

  bool acquired_ = false;
  bool exclusive_ = false;
  // The starting mode comes from the subclass: relative for the mouse, absolute for joysticks.
  bool absolute_;
};

// -------------------------------------------------------------- keyboard

// The keyboard reads SDL's key state, which holds only where each key is
// now. A key pressed and let go between two reads (a loaded machine pumps its
// events late, so the press and the release reach one pump) would leave no
// trace, and a one-shot request made by its release would be lost. A watch
// on SDL's queue latches every press, and a read shows a latched key down
// once, as a buffered device would report it.
class SdlKeyboard : public SdlDevice {
 public:
  SdlKeyboard() : SdlDevice(false) {}
  // SDL holds this object's address as the watch's argument, so the watch must be gone before the
  // object is.
  ~SdlKeyboard() override { StopWatch(); }
  int Unacquire() override {
    StopWatch();
    return SdlDevice::Unacquire();
  }
  InputDeviceInfo Info() override {
    InputDeviceInfo info;
    info.type = DEVTYPE_KEYBOARD | (DEVSUB_KEYBOARD << 8);
    info.attached = true;
    info.buttonCount = 128;
    info.instanceName = info.productName = "Keyboard";
    return info;
  }
  int SetDataFormat(uint32_t format) override { return format == DEVTYPE_KEYBOARD ? IN_OK : IN_UNSUPPORTED; }
  int SetCooperation(bool exclusive) override { return exclusive ? IN_UNSUPPORTED : IN_OK; }
  int Acquire() override {
    acquired_ = true;
    StartWatch();
    return IN_OK;
  }
  int ReadState(void* buffer, size_t size) override {
    if (!acquired_) return IN_NOTACQUIRED;
    if (size < KEYBOARD_STATESIZE) return IN_FAILED;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, KEYBOARD_STATESIZE);
    // Without video the read still succeeds, and the cleared buffer shows every key up.
    if (!IsVideoUp()) return IN_OK;
    // Acquire may have come before video was up, in which case no watch was added then. It has to
    // be in place before the pump, or the presses this pump delivers would not be latched.
    StartWatch();
    SDL_PumpEvents();
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      // Taking and clearing the latch is one step, so a press that lands during the loop is kept
      // for this read or the next. For a key pressed and released within one pump, keys[sc] is 0
      // but the latch is 1: this read shows 0x80, the next shows 0.
      const bool pressed = pressedSinceRead_[sc].exchange(0, std::memory_order_relaxed) != 0;
      if (!pressed && (sc >= n || !keys[sc])) continue;
      int code = InputKeyFromSdlScancode(sc);
      // Scancodes without a usable key code are dropped. Bytes are only ever set here, so if two
      // scancodes share a code, either one shows it down.
      if (code > 0 && code < static_cast<int>(KEYBOARD_STATESIZE)) out[code] = 0x80;
    }
    return IN_OK;
  }
  int SetAxisMode(bool) override { return IN_UNSUPPORTED; }
  int GetAxisMode(bool*) override { return IN_UNSUPPORTED; }

 private:
  // Runs wherever SDL queues an event, the pumping thread or one that posts.
  static int SDLCALL WatchPresses(void* self, SDL_Event* event) {
    // Auto-repeat is left out because a repeat followed by the release in one pump would latch the
    // key again and show it down after it was let go.
    if (event->type == SDL_KEYDOWN && !event->key.repeat) {
      const int sc = event->key.keysym.scancode;
      if (sc >= 0 && sc < SDL_NUM_SCANCODES)
        static_cast<SdlKeyboard*>(self)->pressedSinceRead_[sc].store(1, std::memory_order_relaxed);
    }
    // SDL ignores what an event watch returns, so this does not filter the event.
    return 1;
  }
  void StartWatch() {
    // SDL would register the same watch twice if asked, so watching_ keeps it to one.
    if (watching_ || !IsVideoUp()) return;
    SDL_AddEventWatch(WatchPresses, this);
    watching_ = true;
  }
  void StopWatch() {
    if (!watching_) return;
    SDL_DelEventWatch(WatchPresses, this);
    watching_ = false;
    // Clearing follows the removal of the watch, so presses from this acquisition do not show up
    // in the first read of the next.
    for (auto& key : pressedSinceRead_) key.store(0, std::memory_order_relaxed);
  }

  bool watching_ = false;
  std::atomic<uint8_t> pressedSinceRead_[SDL_NUM_SCANCODES] = {};
};

// -------------------------------------------------------------- mouse

class SdlMouse : public SdlDevice {
 public:
  SdlMouse() : SdlDevice(false) {}
  // Destroying an acquired exclusive mouse must still turn SDL's relative mode off.
  ~SdlMouse() override { Unacquire(); }
  InputDeviceInfo Info() override {
    InputDeviceInfo info;
    info.type = DEVTYPE_MOUSE | (DEVSUB_MOUSE << 8);
    info.attached = true;
    info.axisCount = 3;
    // Bits 0 to 2 stand for x, y and z, with the wheel as the third axis.
    info.axisPresent = 7;
    info.buttonCount = 3;
    info.instanceName = info.productName = "Mouse";
    return info;
  }
  int SetDataFormat(uint32_t format) override { return format == DEVTYPE_MOUSE ? IN_OK : IN_UNSUPPORTED; }
  int Acquire() override {
    if (!acquired_ && IsVideoUp()) {
      // The mode is switched before the accumulated motion is discarded, so motion gathered up to
      // the switch does not reach the first read.
      if (exclusive_) SDL_SetRelativeMouseMode(SDL_TRUE);
      SDL_GetRelativeMouseState(nullptr, nullptr);  // movement counts from here
    }
    g_wheel = 0;
    acquired_ = true;
    return IN_OK;
  }
  int Unacquire() override {
    // exclusive_ still has the value Acquire saw, because SetCooperation refuses changes while the
    // device is acquired.
    if (acquired_ && exclusive_ && IsVideoUp()) SDL_SetRelativeMouseMode(SDL_FALSE);
    acquired_ = false;
    return IN_OK;
  }
  int ReadState(void* buffer, size_t size) override {
    if (!acquired_) return IN_NOTACQUIRED;
    if (size < sizeof(MouseDeviceState)) return IN_FAILED;
    // The state is built here and copied out at the end, so a refused read leaves the caller's
    // buffer alone. Without video it stays all zero and the read still returns IN_OK.
    MouseDeviceState s{};
    Uint32 b = 0;
    if (IsVideoUp()) {
      // SDL's mouse state moves only as events are processed, so the queue is pumped before the
      // state is taken.
      SDL_PumpEvents();
      int x = 0, y = 0;
      if (absolute_) {
        b = SDL_GetMouseState(&x, &y);
        // The shared counter holds only changes, so absolute mode adds them up: changes of 120 and
        // then -240 read as 120 and then -120.
        wheelTotal_ += g_wheel.exchange(0);
        s.wheel = wheelTotal_;
      } else {
        // SDL returns the motion since the previous call and starts over, so two mouse devices
        // read in turn would split the movement between them.
        b = SDL_GetRelativeMouseState(&x, &y);
        s.wheel = g_wheel.exchange(0);
      }
      s.x = x;
      s.y = y;
    }
    s.buttons[0] = (b & SDL_BUTTON_LMASK) ? 0x80 : 0;
    s.buttons[1] = (b & SDL_BUTTON_RMASK) ? 0x80 : 0;
    s.buttons[2] = (b & SDL_BUTTON_MMASK) ? 0x80 : 0;
    s.buttons[3] = (b & SDL_BUTTON_X1MASK) ? 0x80 : 0;
    std::memcpy(buffer, &s, sizeof(s));
    return IN_OK;
  }

 private:
  // This total lasts as long as the device; Acquire clears the shared counter but not this.
  int wheelTotal_ = 0;
};

// -------------------------------------------------------------- effects

Sint16 Level(int32_t v, int32_t gain) {
  // Maps -10000..10000 to SDL's signed range and then applies the gain, rounding toward zero. A
  // level of 5000 with gain 5000 gives 16383 and then 8191. The clamps keep the result within 16
  // bits.
  int64_t l = static_cast<int64_t>(std::clamp(v, -10000, 10000)) * 32767 / 10000;
  l = l * std::clamp(gain, 0, 10000) / 10000;
  return static_cast<Sint16>(l);
}
Uint16 ULevel(int32_t v) {
  // Negative levels become 0, and 5000 becomes 32767.
  return static_cast<Uint16>(static_cast<int64_t>(std::clamp(v, 0, 10000)) * 65535 / 10000);
}
// Any negative duration means endless. Fractions of a millisecond are dropped, so 1500 becomes 1
// and 999 becomes 0.
Uint32 Millis(int32_t us) { return us < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(us / 1000); }
// Delays and envelope times are capped at 32767 ms: 40000000 microseconds would be 40000 ms and
// becomes 32767. Negative values become 0.
Uint16 Millis16(int32_t us) { return static_cast<Uint16>(std::clamp(us / 1000, 0, 0x7FFF)); }

// The strength (0..10000) an effect asks of a rumble motor.
int RumbleStrength(const EffectDesc& d) {
  const uint8_t* p = d.params;
  int32_t s = 0;
  switch (d.type) {
    case EFFECT_CONSTANT:
      s = std::abs(Field(p, 0));
      break;
    case EFFECT_RAMP:
      // A motor is given one level for the whole effect, so the stronger end of the ramp counts:
      // -3000 to 8000 gives 8000. Signs are dropped because a rumble motor has no direction.
      s = std::max(std::abs(Field(p, 0)), std::abs(Field(p, 1)));
      break;
    case EFFECT_SQUARE:
    case EFFECT_SINE:
    case EFFECT_TRIANGLE:
    case EFFECT_SAWUP:
    case EFFECT_SAWDOWN:
      s = std::abs(Field(p, 0));
      break;
    default:
      s = 0;  // conditions and custom forces have no rumble form
      break;
  }
  return std::clamp(s, 0, 10000);
}

// Builds SDL's form of an effect; false for a type SDL cannot play.
bool ToSdl(const EffectDesc& d, SDL_HapticEffect* e, unsigned int supported) {
  // Fields not set below, such as the envelope of an effect that has none, must read as zero.
  std::memset(e, 0, sizeof(*e));
  SDL_HapticDirection dir{};
  dir.type = SDL_HAPTIC_POLAR;
  // A polar direction is a single angle, so only the first entry is used.
  dir.dir[0] = d.direction[0];
  const uint8_t* p = d.params;
  Uint16 button = d.triggerButton >= 0 ? static_cast<Uint16>(d.triggerButton) : 0;
  Uint16 interval = Millis16(d.triggerRepeat);
  switch (d.type) {
    case EFFECT_CONSTANT: {
      // Each case tests the device's capability first. A false result lets CreateEffect try rumble
      // and makes a HapticEffect report IN_UNSUPPORTED.
      if (!(supported & SDL_HAPTIC_CONSTANT)) return false;
      auto& c = e->constant;
      c.type = SDL_HAPTIC_CONSTANT;
      c.direction = dir;
      c.length = Millis(d.duration);
      c.button = button;
      c.interval = interval;
      // The effect's own gain is folded into the level here; the device gain goes to SDL
      // separately in SetGain.
      c.level = Level(Field(p, 0), d.gain);
      if (d.envelope) {
        c.attack_length = Millis16(d.attackTime);
        c.attack_level = ULevel(d.attackLevel);
        c.fade_length = Millis16(d.fadeTime);
        c.fade_level = ULevel(d.fadeLevel);
      }
      return true;
    }
    case EFFECT_RAMP: {
      if (!(supported & SDL_HAPTIC_RAMP)) return false;
      auto& r = e->ramp;
      r.type = SDL_HAPTIC_RAMP;
      r.direction = dir;
      r.length = Millis(d.duration);
      r.button = button;
      r.interval = interval;
      r.start = Level(Field(p, 0), d.gain);
      r.end = Level(Field(p, 1), d.gain);
      return true;
    }
    case EFFECT_SQUARE:
    case EFFECT_SINE:
    case EFFECT_TRIANGLE:
    case EFFECT_SAWUP:
    case EFFECT_SAWDOWN: {
      Uint16 type = d.type == EFFECT_TRIANGLE  ? SDL_HAPTIC_TRIANGLE
                    : d.type == EFFECT_SAWUP   ? SDL_HAPTIC_SAWTOOTHUP
                    : d.type == EFFECT_SAWDOWN ? SDL_HAPTIC_SAWTOOTHDOWN
                                               : SDL_HAPTIC_SINE;  // no square wave in SDL
      // SDL's effect types are also its capability bits, so the same value serves as the test and
      // as the type.
      if (!(supported & type)) return false;
      auto& w = e->periodic;
      w.type = type;
      w.direction = dir;
      w.length = Millis(d.duration);
      w.button = button;
      w.interval = interval;
      w.magnitude = Level(Field(p, 0), d.gain);
      // The offset is passed at full gain, so the effect's gain scales only the magnitude.
      w.offset = Level(Field(p, 1), 10000);
      // Whole turns are removed: 45000 becomes 9000, a quarter turn.
      w.phase = static_cast<Uint16>(static_cast<uint32_t>(Field(p, 2)) % 36000);
      w.period = Millis16(Field(p, 3));
      if (d.envelope) {
        w.attack_length = Millis16(d.attackTime);
        w.attack_level = ULevel(d.attackLevel);
        w.fade_length = Millis16(d.fadeTime);
        w.fade_level = ULevel(d.fadeLevel);
      }
      return true;
    }
    case EFFECT_SPRING:
    case EFFECT_SPRING2:
    case EFFECT_DAMPER:
    case EFFECT_INERTIA:
    case EFFECT_FRICTION: {
      Uint16 type = d.type == EFFECT_DAMPER     ? SDL_HAPTIC_DAMPER
                    : d.type == EFFECT_INERTIA  ? SDL_HAPTIC_INERTIA
                    : d.type == EFFECT_FRICTION ? SDL_HAPTIC_FRICTION
                                                : SDL_HAPTIC_SPRING;
      if (!(supported & type)) return false;
      auto& c = e->condition;
      c.type = type;
      c.direction = dir;
      c.length = Millis(d.duration);
      c.button = button;
      c.interval = interval;
      int conditions = d.type == EFFECT_SPRING2 ? 2 : 1;
      for (int i = 0; i < 3; ++i) {
        // SDL has three axes, and each condition block is six fields, or 24 bytes. Axes past the
        // last block reuse it: EFFECT_SPRING2 reads offsets 0, 24 and 24, the other types 0, 0 and
        // 0.
        const uint8_t* q = p + 24 * std::min(i, conditions - 1);
        // Center and coefficients are signed, while saturations and deadband are not. The effect's
        // gain is not applied to any of them.
        c.center[i] = Level(Field(q, 0), 10000);
        c.right_coeff[i] = Level(Field(q, 1), 10000);
        c.left_coeff[i] = Level(Field(q, 2), 10000);
        c.right_sat[i] = ULevel(Field(q, 3));
        c.left_sat[i] = ULevel(Field(q, 4));
        c.deadband[i] = ULevel(Field(q, 5));
      }
      return true;
    }
    default:
      return false;  // custom forces carry sample data SDL cannot take from here
  }
}

// An effect that is loaded into the device through SDL. It moves between unloaded (id_ is -1) and
// loaded, and Start loads it on demand.
class HapticEffect : public InputEffect {
 public:
  HapticEffect(SDL_Haptic* haptic, const EffectDesc& desc) : haptic_(haptic), desc_(desc) {}
  ~HapticEffect() override { Unload(); }
  int SetParameters(const EffectDesc& desc, unsigned) override {
    // The new description is kept even when nothing is loaded, and the next Download uses it. A
    // loaded effect is resent whole, whatever the change flags say. SDL will not change the type
    // of a loaded effect, so switching to another supported SDL type gives IN_FAILED until it is
    // unloaded.
    desc_ = desc;
    if (id_ < 0) return IN_OK;
    SDL_HapticEffect e;
    if (!ToSdl(desc_, &e, SDL_HapticQuery(haptic_))) return IN_UNSUPPORTED;
    return SDL_HapticUpdateEffect(haptic_, id_, &e) == 0 ? IN_OK : IN_FAILED;
  }
  int Download() override {
    if (id_ >= 0) return IN_OK;
    SDL_HapticEffect e;
    if (!ToSdl(desc_, &e, SDL_HapticQuery(haptic_))) return IN_UNSUPPORTED;
    id_ = SDL_HapticNewEffect(haptic_, &e);
    return id_ >= 0 ? IN_OK : IN_FAILED;
  }
  int Start(int iterations) override {
    int r = Download();
    if (r != IN_OK) return r;
    // An iteration count of -1 turns into 4294967295, which is SDL_HAPTIC_INFINITY.
    return SDL_HapticRunEffect(haptic_, id_, static_cast<Uint32>(iterations)) == 0 ? IN_OK : IN_FAILED;
  }
  // An effect that is not loaded counts as already stopped.
  int Stop() override { return id_ < 0 || SDL_HapticStopEffect(haptic_, id_) == 0 ? IN_OK : IN_FAILED; }
  int Unload() override {
    if (id_ >= 0) SDL_HapticDestroyEffect(haptic_, id_);
    // Forgetting the id makes a second Unload, such as the destructor's, do nothing, and lets
    // Download load the effect again.
    id_ = -1;
    return IN_OK;
  }

 private:
  // Borrowed from the joystick, which closes it. Unload still needs it open, so the effect has to
  // go first.
  SDL_Haptic* haptic_;
  EffectDesc desc_;
  int id_ = -1;
};

// Plays an effect as one steady level on both rumble motors. Nothing is loaded into the device, so
// new parameters are heard only at the next Start, and the iteration count is ignored.
class RumbleEffect : public InputEffect {
 public:
  RumbleEffect(SDL_Joystick* joystick, const EffectDesc& desc, const int* deviceGain, const bool* actuators)
      : joystick_(joystick), desc_(desc), deviceGain_(deviceGain), actuators_(actuators) {}
  int SetParameters(const EffectDesc& desc, unsigned) override {
    desc_ = desc;
    return IN_OK;
  }
  int Download() override { return IN_OK; }
  int Start(int) override {
    // With the actuators off, starting succeeds but moves nothing.
    if (!*actuators_) return IN_OK;
    // Effect strength, effect gain and device gain multiply: 8000 at gain 5000 gives 4000, a
    // device gain of 5000 makes it 2000, and the motors get 13107 of 65535.
    int64_t s = static_cast<int64_t>(RumbleStrength(desc_)) * std::clamp(desc_.gain, 0, 10000) / 10000;
    s = s * std::clamp(*deviceGain_, 0, 10000) / 10000;
    Uint16 motor = static_cast<Uint16>(s * 65535 / 10000);
    return SDL_JoystickRumble(joystick_, motor, motor, Millis(desc_.duration)) == 0 ? IN_OK : IN_FAILED;
  }
  // Rumble belongs to the joystick as a whole, so this also silences another effect running on it.
  int Stop() override { return SDL_JoystickRumble(joystick_, 0, 0, 0) == 0 ? IN_OK : IN_FAILED; }
  int Unload() override { return IN_OK; }

 private:
  SDL_Joystick* joystick_;
  EffectDesc desc_;
  // This pointer and the next lead into the joystick object, so later SetGain and actuator
  // commands count at the next Start.
  const int* deviceGain_;
  const bool* actuators_;
};

// -------------------------------------------------------------- joysticks

class SdlJoystick : public SdlDevice {
 public:
  explicit SdlJoystick(int index) : SdlDevice(true) {
    if (SDL_IsGameController(index)) controller_ = SDL_GameControllerOpen(index);
    // When a controller is open, the joystick handle is borrowed from it. Only a joystick opened
    // directly is closed directly in the destructor.
    joystick_ = controller_ ? SDL_GameControllerGetJoystick(controller_) : SDL_JoystickOpen(index);
    if (joystick_ && SDL_JoystickIsHaptic(joystick_) == 1) haptic_ = SDL_HapticOpenFromJoystick(joystick_);
    if (joystick_) std::memset(last_, 0, sizeof(last_));
  }
  ~SdlJoystick() override {
    // The haptic handle was opened from the joystick, so it is closed first.
    if (haptic_) SDL_HapticClose(haptic_);
    if (controller_)
      SDL_GameControllerClose(controller_);
    else if (joystick_)
      SDL_JoystickClose(joystick_);
  }
  // Opening can fail in the constructor, so this must be checked before the device is used;
  // EnumerateDevices drops those that fail.
  bool ok() const { return joystick_ != nullptr; }

  InputDeviceInfo Info() override {
    InputDeviceInfo info;
    uint32_t sub = DEVSUB_JOYSTICK;
    if (controller_) {
      sub = DEVSUB_GAMEPAD;
    } else {
      switch (SDL_JoystickGetType(joystick_)) {
        case SDL_JOYSTICK_TYPE_WHEEL:
          sub = DEVSUB_WHEEL;
          break;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        case SDL_JOYSTICK_TYPE_THROTTLE:
          sub = DEVSUB_FLIGHTSTICK;
          break;
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
        case SDL_JOYSTICK_TYPE_ARCADE_PAD:
          sub = DEVSUB_GAMEPAD;
          break;
        default:
          break;
      }
    }
    info.type = DEVTYPE_JOYSTICK | (sub << 8);
    info.attached = SDL_JoystickGetAttached(joystick_) == SDL_TRUE;
    info.forceFeedback = haptic_ != nullptr || SDL_JoystickHasRumble(joystick_) == SDL_TRUE;
    if (controller_) {
      info.axisCount = 5;  // x, y, z (the triggers), rx, ry
      // Bits 0 to 4 cover the five axes above. The remaining axes of the state stay centred in
      // ReadState.
      info.axisPresent = 0x1F;
      info.buttonCount = kControllerButtons;
      // The directional pad is reported as this hat and is not among the buttons.
      info.hatCount = 1;
    } else {
      // The limits here and below match the room in JoystickState, and a negative error result
      // from SDL becomes 0. Three axes give the mask 7, eight give 255.
      info.axisCount = std::clamp(SDL_JoystickNumAxes(joystick_), 0, 8);
      info.axisPresent = static_cast<uint8_t>((1u << info.axisCount) - 1);
      info.buttonCount = std::clamp(SDL_JoystickNumButtons(joystick_), 0, 32);
      info.hatCount = std::clamp(SDL_JoystickNumHats(joystick_), 0, 4);
    }
    const char* name = controller_ ? SDL_GameControllerName(controller_) : SDL_JoystickName(joystick_);
    // SDL may return null for a name, which a std::string cannot be built from.
    info.productName = name ? name : "Joystick";
    info.instanceName = info.productName;
    return info;
  }
  int SetDataFormat(uint32_t format) override { return format == DEVTYPE_JOYSTICK ? IN_OK : IN_UNSUPPORTED; }
  int Acquire() override {
    if (!Attached()) return IN_INPUTLOST;
    acquired_ = true;
    return IN_OK;
  }
  int Poll() override {
    if (!acquired_) return IN_NOTACQUIRED;
    if (!Attached()) {
      // Losing the device also releases it: this call returns IN_INPUTLOST, later ones
      // IN_NOTACQUIRED, until Acquire succeeds again.
      acquired_ = false;
      return IN_INPUTLOST;
    }
    return IN_OK;
  }
  int ReadState(void* buffer, size_t size) override {
    if (!acquired_) return IN_NOTACQUIRED;
    if (size < sizeof(JoystickState)) return IN_FAILED;
    if (!Attached()) {
      acquired_ = false;
      return IN_INPUTLOST;
    }
    SDL_JoystickUpdate();
    JoystickState s;
    std::memset(&s, 0, sizeof(s));
    // Axes the device lacks rest at the centre, 0x8000, not at 0, which would be one extreme.
    int32_t axes[8] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    if (controller_) {
      // Shifts SDL's -32768..32767 to 0..65535, so a stick at rest reads 32768.
      auto ax = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller_, a) + 32768; };
      axes[0] = ax(SDL_CONTROLLER_AXIS_LEFTX);
      axes[1] = ax(SDL_CONTROLLER_AXIS_LEFTY);
      // Both triggers share z: the left one pulls it down, the right one up.
      int lt = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
      int rt = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
      // The left trigger alone, fully pulled, gives 1 and the right alone 65535; both together
      // cancel out at 32768.
      axes[2] = std::clamp(0x8000 + (rt - lt), 0, 0xFFFF);
      axes[3] = ax(SDL_CONTROLLER_AXIS_RIGHTX);
      axes[4] = ax(SDL_CONTROLLER_AXIS_RIGHTY);
      // The position in this table is the button number callers see, so reordering it would change
      // their button assignments.
      static const SDL_GameControllerButton kButtons[kControllerButtons] = {
          SDL_CONTROLLER_BUTTON_A,
          SDL_CONTROLLER_BUTTON_B,
          SDL_CONTROLLER_BUTTON_X,
          SDL_CONTROLLER_BUTTON_Y,
          SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
          SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
          SDL_CONTROLLER_BUTTON_BACK,
          SDL_CONTROLLER_BUTTON_START,
          SDL_CONTROLLER_BUTTON_LEFTSTICK,
          SDL_CONTROLLER_BUTTON_RIGHTSTICK,
          SDL_CONTROLLER_BUTTON_GUIDE};
      for (int i = 0; i < kControllerButtons; ++i)
        s.buttons[i] = SDL_GameControllerGetButton(controller_, kButtons[i]) ? 0x80 : 0;
      // Directions combine into SDL's hat bits: up and right together give 4500. Opposite
      // directions match no hat value and read as centred.
      int hat = 0;
      if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
      if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
      if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
      if (SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
      s.pov[0] = HatToPov(hat);
      // The unused hats need the centred value explicitly, since the zero left by memset would
      // mean up.
      for (int i = 1; i < 4; ++i) s.pov[i] = 0xFFFFFFFFu;
    } else {
      int naxes = std::clamp(SDL_JoystickNumAxes(joystick_), 0, 8);
      for (int i = 0; i < naxes; ++i) axes[i] = SDL_JoystickGetAxis(joystick_, i) + 32768;
      int nbuttons = std::clamp(SDL_JoystickNumButtons(joystick_), 0, 32);
      for (int i = 0; i < nbuttons; ++i) s.buttons[i] = SDL_JoystickGetButton(joystick_, i) ? 0x80 : 0;
      int nhats = std::clamp(SDL_JoystickNumHats(joystick_), 0, 4);
      for (int i = 0; i < 4; ++i)
        s.pov[i] = i < nhats ? HatToPov(SDL_JoystickGetHat(joystick_, i)) : 0xFFFFFFFFu;
    }
    if (!absolute_) {
      // Relative axes report the change since the previous read.
      for (int i = 0; i < 8; ++i) {
        // last_ keeps the absolute position, so 32768 followed by 40000 reports 7232.
        int32_t now = axes[i];
        axes[i] = now - last_[i];
        last_[i] = now;
      }
    } else {
      // Absolute reads are remembered too, so after a switch to relative axes the first change is
      // measured from the last read.
      std::copy(axes, axes + 8, last_);
    }
    // This order must agree with the axis bits in InputDeviceInfo::axisPresent.
    s.x = axes[0];
    s.y = axes[1];
    s.z = axes[2];
    s.rx = axes[3];
    s.ry = axes[4];
    s.rz = axes[5];
    s.slider[0] = axes[6];
    s.slider[1] = axes[7];
    std::memcpy(buffer, &s, sizeof(s));
    return IN_OK;
  }
  int SetAutoCenter(bool on) override {
    if (acquired_) return IN_ACQUIRED;
    if (!haptic_ || !(SDL_HapticQuery(haptic_) & SDL_HAPTIC_AUTOCENTER)) return IN_UNSUPPORTED;
    // SDL takes the autocenter strength as a percentage, so this is either full or none.
    return SDL_HapticSetAutocenter(haptic_, on ? 100 : 0) == 0 ? IN_OK : IN_FAILED;
  }
  int SetGain(int gain) override {
    // Stored even if the device has no haptic gain, because rumble effects read it through their
    // pointer. SDL wants a percentage: 7550 is sent as 75.
    gain_ = std::clamp(gain, 0, 10000);
    if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_GAIN))
      return SDL_HapticSetGain(haptic_, gain_ / 100) == 0 ? IN_OK : IN_FAILED;
    return IN_OK;
  }
  int SendCommand(FeedbackCommand command) override {
    if (!acquired_) return IN_NOTACQUIRED;
    if (!exclusive_) return IN_NOTEXCLUSIVE;
    switch (command) {
      case FF_RESET:
      case FF_STOPALL:
        // Both commands stop playback only; loaded effects stay loaded, and gain and actuator
        // state are unchanged.
        if (haptic_) SDL_HapticStopAll(haptic_);
        if (SDL_JoystickHasRumble(joystick_)) SDL_JoystickRumble(joystick_, 0, 0, 0);
        return IN_OK;
      case FF_PAUSE:
        // Pausing depends on haptic hardware that supports it; otherwise the command succeeds
        // without effect, and rumble keeps running.
        if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_PAUSE)) SDL_HapticPause(haptic_);
        return IN_OK;
      case FF_CONTINUE:
        if (haptic_ && (SDL_HapticQuery(haptic_) & SDL_HAPTIC_PAUSE)) SDL_HapticUnpause(haptic_);
        return IN_OK;
      case FF_ACTUATORSON:
        actuators_ = true;
        return IN_OK;
      case FF_ACTUATORSOFF:
        // The flag holds back later rumble starts, while the calls below stop what is already
        // playing.
        actuators_ = false;
        if (haptic_) SDL_HapticStopAll(haptic_);
        if (SDL_JoystickHasRumble(joystick_)) SDL_JoystickRumble(joystick_, 0, 0, 0);
        return IN_OK;
    }
    return IN_FAILED;
  }
  std::unique_ptr<InputEffect> CreateEffect(const EffectDesc& desc, int* status) override {
    int r = IN_OK;
    std::unique_ptr<InputEffect> effect;
    SDL_HapticEffect probe;
    // The probe only answers whether SDL can play this type; the effect builds its own copy when
    // it is downloaded. A haptic device that lacks the type still gets a chance at rumble.
    if (haptic_ && ToSdl(desc, &probe, SDL_HapticQuery(haptic_))) {
      effect = std::make_unique<HapticEffect>(haptic_, desc);
      r = effect->Download();
      // A failed download, for example when the device has no room, returns null with the error
      // and does not fall back to rumble.
      if (r != IN_OK) effect.reset();
    } else if (SDL_JoystickHasRumble(joystick_)) {
      // Types without a rumble form are accepted too and play at strength 0.
      effect = std::make_unique<RumbleEffect>(joystick_, desc, &gain_, &actuators_);
    } else {
      r = IN_UNSUPPORTED;
    }
    if (status) *status = r;
    return effect;
  }

 private:
  static constexpr int kControllerButtons = 11;
  static uint32_t HatToPov(int hat) {
    switch (hat) {
      case SDL_HAT_UP:
        return 0;
      case SDL_HAT_RIGHTUP:
        return 4500;
      case SDL_HAT_RIGHT:
        return 9000;
      case SDL_HAT_RIGHTDOWN:
        return 13500;
      case SDL_HAT_DOWN:
        return 18000;
      case SDL_HAT_LEFTDOWN:
        return 22500;
      case SDL_HAT_LEFT:
        return 27000;
      case SDL_HAT_LEFTUP:
        return 31500;
      default:
        // Covers both a centred hat and combinations that are no direction.
        return 0xFFFFFFFFu;
    }
  }
  bool Attached() { return SDL_JoystickGetAttached(joystick_) == SDL_TRUE; }

  SDL_GameController* controller_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
  SDL_Haptic* haptic_ = nullptr;
  bool actuators_ = true;
  int gain_ = 10000;
  int32_t last_[8];
};

// -------------------------------------------------------------- service

class SdlInputService : public InputService {
 public:
  bool Start() override {
    // Only the first of several starts initializes SDL.
    if (starts_++ == 0) {
      // Controllers keep reading while no window of ours has focus: the game
      // stops itself in the background, and a headless run has no focus at all.
      SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
      joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
      // Haptics need device access that a machine may not give; rumble still works without.
      haptics_ = joysticks_ && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    }
    // Success is reported even without joysticks, since the keyboard and mouse remain; joysticks_
    // then keeps enumeration to those two.
    return true;
  }
  void Stop() override {
    // Surplus stops are ignored, and only the last matching one shuts SDL's subsystems down.
    // Joystick devices should be gone by then, because their destructors still call into them.
    if (starts_ == 0 || --starts_ > 0) return;
    if (haptics_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (joysticks_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    haptics_ = joysticks_ = false;
  }
  std::unique_ptr<InputDevice> CreateKeyboard() override { return std::make_unique<SdlKeyboard>(); }
  std::unique_ptr<InputDevice> CreateMouse() override { return std::make_unique<SdlMouse>(); }
  std::vector<std::unique_ptr<InputDevice>> EnumerateDevices() override {
    std::vector<std::unique_ptr<InputDevice>> out;
    out.push_back(CreateKeyboard());
    out.push_back(CreateMouse());
    if (!joysticks_) return out;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      // Enumerating opens each joystick, so every call returns new device objects with handles of
      // their own. The index is only meaningful during this loop.
      auto j = std::make_unique<SdlJoystick>(i);
      if (j->ok()) out.push_back(std::move(j));
    }
    return out;
  }

 private:
  int starts_ = 0;
  bool joysticks_ = false;
  bool haptics_ = false;
};

SdlInputService g_sdlService;
InputService* g_service = &g_sdlService;

}  // namespace

InputService* GetInputService() { return g_service; }

InputService* SetInputService(InputService* service) {
  InputService* old = g_service;
  // The service is not owned here: the caller keeps it alive while it is installed and can pass
  // the returned pointer back to restore the earlier one.
  g_service = service ? service : &g_sdlService;
  return old;
}

// Notches add up until a mouse read takes them, so two of 120 are read as 240. Acquiring a mouse
// discards whatever is waiting.
void InputNoteWheel(int delta) { g_wheel += delta; }

bool AttachScriptedPad(const char* path) {
  if (!path || !*path) return false;
  // Set here as well because the pad may be attached before the service starts.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL counts subsystem users. This reference is not given back, so the pad outlives the
  // service's last Stop.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  // The thread below checks its input against the same six axes and twelve buttons, so the numbers
  // must change together.
  desc.naxes = 6;
  desc.nbuttons = 12;
  desc.name = "Scripted Test Pad";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  // The virtual setters need an open handle, so this one stays open for the thread to use.
  SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!pad) return false;
  // Plain reads: a stdio stream would hold its lock while it waits.
  std::thread([name = std::string(path), pad] {
    // Opening a named pipe waits for a writer, which is why it happens on the thread. The path was
    // copied into the closure because the caller's string may be gone by now.
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::string pending;
    char buf[64];
    ssize_t n;
    // A read of 0 means every writer has closed the pipe; the thread then ends and the pad keeps
    // its last state.
    while ((n = read(fd, buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      // A read may end in the middle of a line, so the remainder waits in pending: "a 0 10"
      // followed by "00" and a newline sets axis 0 to 1000. A last line without a newline is not
      // applied.
      while ((nl = pending.find('\n')) != std::string::npos) {
        char kind = 0;
        int which = 0, value = 0;
        // Lines that do not parse into all three parts are skipped. "b 3 1" presses button 3, and
        // "a 0 40000" is held to 32767.
        if (std::sscanf(pending.substr(0, nl).c_str(), " %c %d %d", &kind, &which, &value) == 3) {
          if (kind == 'b' && which >= 0 && which < 12)
            SDL_JoystickSetVirtualButton(pad, which, value ? 1 : 0);
          if (kind == 'a' && which >= 0 && which < 6)
            SDL_JoystickSetVirtualAxis(pad, which, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
        }
        pending.erase(0, nl + 1);
      }
    }
    close(fd);
  }).detach();
  // True means the pad is attached; whether the file can be opened is found out later, on the
  // detached thread.
  return true;
}

}  // namespace os
