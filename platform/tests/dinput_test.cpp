/*
 * Checks the keyboard, mouse and controller layer from both ends: against a scripted input service
 * and against virtual joysticks that SDL itself provides. With the script, a test writes raw
 * device state or a failing result into a fake device, calls the layer and compares the returned
 * records and the fake's counters. Tests of window input open a window on the dummy video driver,
 * whose procedure passes messages to the layer's handlers. Fatal errors go to a recording hook, so
 * a refused call returns and its text can be compared. The input service, the hook and the window
 * state are process-wide, so the fixtures save or reset them and shut the layer down before the
 * old service comes back.
 */
#include "platform/dinput.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/input.h"
#include "os/window.h"
#include "platform/exit.h"
#include "platform/tests/fake_input.h"
#include "platform/window.h"

namespace {

// Messages are appended, so a test can compare the full text of several errors in their order.
std::string g_errors;
// Returns instead of ending the process, which lets a test also check what the failing call gives
// back. Text beyond 511 characters is cut.
int RecordError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_errors += text;
  return 0;
}

// The layer's handlers see a message first, and r is the answer when one of them takes it. The
// rest gets the default treatment.
os::LResult GameProc(os::WindowHandle w, uint32_t m, os::WParam wp, os::LParam lp) {
  os::LResult r = 0;
  if (callmessagehandler(w, m, wp, lp, &r)) return r;
  return os::DefaultWindowProc(w, m, wp, lp);
}

class DeviceLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Window state and the service must be in place before a test calls an init function, since
    // the layer finds its devices through them.
    WINDOW_resetstate();
    old_ = os::SetInputService(&service_);
    oldHook_ = ERROR_sethook(RecordError);
    g_errors.clear();
  }
  void TearDown() override {
    // The modules shut down while the fake service is still installed, so they let go of devices
    // that still exist. The old service returns as the last step.
    INPUT_shutdown();
    MOUSE_shutdown();
    KEYBOARD_shutdown();
    // Takes the shutdown functions out of the exit table, so that a later walk of the handlers in
    // this process does not call them.
    removeexithandler(MOUSE_shutdown);
    removeexithandler(INPUT_shutdown);
    if (window_) os::DestroyAppWindow(window_);
    os::FlushWindowMessages();
    WINDOW_resetstate();
    ERROR_sethook(oldHook_);
    os::SetInputService(old_);
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void OpenWindow() {
    ASSERT_TRUE(os::InitVideo("dummy"));
    window_ = os::CreateAppWindow("KIVO devices", 0, 0, 640, 480, 0, GameProc);
    ASSERT_NE(window_, nullptr);
    setmainwindow(window_, window_, 0);
  }
  // Call it before INPUT_init, which is when the tests expect the layer to find the controllers.
  fake::DeviceScript* AddJoystick(bool forceFeedback) {
    auto* j = new fake::DeviceScript;
    // The low byte holds the kind of device and the next byte its subtype; for this pad the two
    // make 0x404.
    j->info.type = os::DEVTYPE_JOYSTICK | (os::DEVSUB_GAMEPAD << 8);
    j->info.attached = true;
    j->info.forceFeedback = forceFeedback;
    j->info.axisCount = 3;
    j->info.axisPresent = 0x0B;  // x, y, rx
    j->info.buttonCount = 12;
    j->info.hatCount = 1;
    // Longer than the layer's record can hold, to show that the name is cut.
    j->info.productName = std::string(300, 'P');
    j->info.instanceName = "Pad";
    // owned_ frees the script; the service's list holds only a plain pointer to it.
    owned_.emplace_back(j);
    service_.joysticks.push_back(j);
    return j;
  }
  // The index of the n-th joystick after the keyboard and the mouse.
  static int Pad(int n) { return 2 + n; }

  fake::Service service_;
  os::InputService* old_ = nullptr;
  ErrorHookFn oldHook_ = nullptr;
  os::WindowHandle window_ = nullptr;
  std::vector<std::unique_ptr<fake::DeviceScript>> owned_;
};

TEST_F(DeviceLayerTest, TranslateFollowsModifiersInOrder) {
  KEYBOARD_init();
  // The modifiers are read from the device state, so a test holds a key by writing into the fake's
  // buffer.
  uint8_t* keys = service_.keyboard.state;
  struct Case {
    int held;  // key code held, 0 none
    int scan;
    int key;
  };
  // Codes 42 and 54 are the Shift keys, 29 and 157 Ctrl, 56 and 184 Alt. A key with a character
  // gives its code, such as 'q' or 17 for Ctrl+Q; the others give a value above 0xFF, such as
  // 0x3B00 for F1. The last rows have no entry or lie outside the table, below zero included, and
  // give 0.
  const Case cases[] = {
      {0, 16, 'q'},       {42, 16, 'Q'},     {54, 16, 'Q'},     {29, 16, 17},       {157, 16, 17},
      {56, 16, 0x1000},   {184, 16, 0x1000}, {0, 0x3B, 0x3B00}, {42, 0x3B, 0x5400}, {56, 0x02, 0x7800},
      {56, 0x0A, 0x8000}, {0, 0x57, 0x8700}, {0, 0x48, 0x4800}, {42, 0x48, '8'},    {29, 0x48, 0x8D00},
      {42, 0x02, '!'},    {0, 0x1C, 13},     {0, 0x39, ' '},    {0, 95, 0},         {0, 96, 0},
      {0, 1000, 0},       {0, -1, 0},
  };
  for (const Case& c : cases) {
    std::memset(keys, 0, 256);
    // The high bit marks a key as down.
    if (c.held) keys[c.held] = 0x80;
    EXPECT_EQ(KEYBOARD_translate(c.scan), c.key) << c.held << " " << c.scan;
  }
  std::memset(keys, 0, 256);
  // Translating scan code 58 is itself what toggles Caps, and the toggle lasts across calls. It
  // affects letters but not digits, so code 2 still gives '1'.
  EXPECT_EQ(KEYBOARD_translate(58), 0);  // Caps on
  EXPECT_EQ(KEYBOARD_translate(16), 'Q');
  EXPECT_EQ(KEYBOARD_translate(2), '1');
  keys[42] = 0x80;
  EXPECT_EQ(KEYBOARD_translate(16), 'Q');  // Shift table, not an inverted Caps
  keys[42] = 0;
  EXPECT_EQ(KEYBOARD_translate(58), 0);  // Caps off
  EXPECT_EQ(KEYBOARD_translate(16), 'q');
}

TEST_F(DeviceLayerTest, KeyboardStateAndInformation) {
  KEYBOARD_init();
  service_.keyboard.state[0xCD] = 0x80;
  const uint8_t* keys = static_cast<const uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ));
  EXPECT_EQ(keys[0xCD], 0x80);
  EXPECT_TRUE(service_.keyboard.acquired);  // acquired on the first read
  auto* info = static_cast<const InputDeviceInfoRecord*>(KEYBOARD_getstate(INPUT_STATE_ABOUT));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->type & 0xFF, 3u);
  EXPECT_EQ(info->buttonMask, 0u);
  EXPECT_STREQ(info->productName, "Keyboard");
  // A failing read keeps the previous state.
  service_.keyboard.readResult = os::IN_FAILED;
  service_.keyboard.state[0xCD] = 0;
  keys = static_cast<const uint8_t*>(KEYBOARD_getstate(INPUT_STATE_READ));
  // The fake now says released, but the failed read left the stored 0x80 alone.
  EXPECT_EQ(keys[0xCD], 0x80);
  EXPECT_EQ(keys[0], 0);
  KEYBOARD_shutdown();
  // After shutdown there is no device left to describe, hence the null.
  EXPECT_EQ(KEYBOARD_getstate(INPUT_STATE_ABOUT), nullptr);
  EXPECT_EQ(service_.starts, 0);
}

TEST_F(DeviceLayerTest, KeysComeFromTheWindowQueue) {
  OpenWindow();
  KEYBOARD_init();
  queuekey(0x4D00, 0x4D);
  queuekey('x', 0x2D);
  // The scan code sits above the low 16 bits: 0x4D shifted by 16 plus 0x4D00 is 0x4D4D00. Peeking
  // leaves the key queued, so the next call returns it again.
  EXPECT_EQ(KEYBOARD_peekkey(), 0x4D4D00u);
  EXPECT_EQ(KEYBOARD_getkey(), 0x4D4D00u);
  EXPECT_EQ(KEYBOARD_waitkey(0), 0x2D0078u);
  EXPECT_EQ(KEYBOARD_waitkey(1), 0u);  // one tick without a key
  queuekey('y', 0x15);
  KEYBOARD_flush();
  EXPECT_EQ(KEYBOARD_getkey(), 0u);
}

// Runs in a child process, because it replaces standard input and walks the exit handlers.
// KEYBOARD_getkey has to take the terminal out of line mode by itself, and runexithandlers has to
// put line mode and echo back. Exit code 3 marks a pseudo-terminal that could not be set up.
TEST(ConsoleKeysDeathTest, TerminalReadsKeysOneByOneAndIsRestoredAtExit) {
  // A pseudo-terminal stands in for the user's terminal as standard input.
  EXPECT_EXIT(
      {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(3);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0 || dup2(slave, STDIN_FILENO) < 0) _exit(3);
        // A key without a line feed reaches the source.
        if (write(master, "k", 1) != 1) _exit(3);
        uint32_t key = 0;
        for (int i = 0; i < 200 && !key; ++i) {
          // The byte may take a moment to pass through the pseudo-terminal. 200 tries with pauses
          // of 5 ms wait about a second, after which the child goes on without a key instead of
          // hanging.
          key = KEYBOARD_getkey();
          if (!key) usleep(5000);
        }
        termios now;
        tcgetattr(STDIN_FILENO, &now);
        std::fprintf(stderr, "key %c canonical %d;", static_cast<char>(key), (now.c_lflag & ICANON) != 0);
        runexithandlers();
        termios after;
        tcgetattr(STDIN_FILENO, &after);
        std::fprintf(stderr, "at exit canonical %d echo %d;", (after.c_lflag & ICANON) != 0,
                     (after.c_lflag & ECHO) != 0);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^key k canonical 0;at exit canonical 1 echo 1;$");
}

TEST_F(DeviceLayerTest, MouseMovementIsClampedToTheLimits) {
  OpenWindow();
  MOUSE_init();
  // The three minimums come first, then the maximums for x, y and the wheel.
  MOUSE_setlimits(0, 0, 0, 639, 479, 0x3C000);
  // Leaves window mode, so that movement comes from device reads and not from window messages.
  ASSERT_TRUE(MOUSE_setstate(INPUT_STATE_ACCESSMODE, INPUT_ACCESS_SHARED));
  EXPECT_EQ(MOUSE_getstate(INPUT_STATE_ACCESSMODE), INPUT_ACCESS_SHARED);
  MOUSE_setstate(INPUT_STATE_X, 620);
  MOUSE_setstate(INPUT_STATE_Y, 10);
  // Relative movement for x, y and the wheel. From (620, 10) it leads to 670 and -20, which the
  // limits turn into 639 and 0.
  os::MouseDeviceState move{50, -30, 120, {0x80, 0, 0, 0}};
  std::memcpy(service_.mouse.state, &move, sizeof(move));
  auto* m = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  EXPECT_EQ(m->x, 639);
  EXPECT_EQ(m->y, 0);
  EXPECT_EQ(m->wheel, 120);
  EXPECT_EQ(m->buttons[0], 0x80);
  // Without clamping the movement adds up unbounded.
  MOUSE_setstate(INPUT_STATE_CLAMP, 0);
  // The fake repeats the same movement on each read: 639 + 50 is 689 and 0 - 30 is -30.
  m = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  EXPECT_EQ(m->x, 689);
  EXPECT_EQ(m->y, -30);
  // A failed read repeats the buttons but moves nothing.
  service_.mouse.readResult = os::IN_INPUTLOST;
  m = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  EXPECT_EQ(m->x, 689);
  EXPECT_EQ(m->buttons[0], 0x80);
  // Absolute axes take the device's values.
  service_.mouse.readResult = os::IN_OK;
  MOUSE_setstate(INPUT_STATE_AXISMODE, INPUT_AXIS_ABSOLUTE);
  EXPECT_TRUE(service_.mouse.absolute);
  m = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  // The device's own 50 replaces the sum of 689 and is not added to it.
  EXPECT_EQ(m->x, 50);
  EXPECT_EQ(g_errors, "");
}

TEST_F(DeviceLayerTest, WindowModeTakesPositionButtonsAndWheelMessages) {
  OpenWindow();
  MOUSE_init();
  MOUSE_setlimits(0, 0, 0, 639, 479, 200);
  EXPECT_EQ(MOUSE_getstate(INPUT_STATE_ACCESSMODE), INPUT_ACCESS_WINDOW);
  os::SendWindowMessage(window_, os::WMSG_LBUTTONDOWN, os::MK_LEFT, os::MakeLParam(30, 40));
  // The wheel step travels in the high word of the first parameter, and steps add up until the
  // next read.
  os::SendWindowMessage(window_, os::WMSG_MOUSEWHEEL, 120u << 16, 0);
  os::SendWindowMessage(window_, os::WMSG_MOUSEWHEEL, 120u << 16, 0);
  auto* m = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  EXPECT_EQ(m->x, 30);
  EXPECT_EQ(m->y, 40);
  EXPECT_EQ(m->wheel, 200);  // 240 clamped to the wheel limit
  // In window mode a held button reads 112, not the 0x80 of a device read, so code that serves
  // both modes should test for nonzero.
  EXPECT_EQ(m->buttons[0], 112);
  EXPECT_EQ(m->buttons[1], 0);
  // Going through 16 bits puts -120 into the high word as 0xFF88. The result is 200 - 120 = 80, so
  // the sum was clamped when stored and did not stay at 240.
  os::SendWindowMessage(window_, os::WMSG_MOUSEWHEEL,
                        static_cast<uint32_t>(static_cast<uint16_t>(-120)) << 16, 0);
  m = reinterpret_cast<const MouseStateRecord*>(MOUSE_getstate(INPUT_STATE_READ));
  EXPECT_EQ(m->wheel, 80);
}

TEST_F(DeviceLayerTest, WrongSelectorsAreFatalErrors) {
  AddJoystick(false);
  ASSERT_TRUE(INPUT_init());
  // Selectors the layer does not know report an error and return 0 or false once the hook comes
  // back.
  EXPECT_EQ(INPUT_getstate(Pad(0), 42), 0);
  EXPECT_FALSE(INPUT_setstate(Pad(0), 3, 0));
  EXPECT_FALSE(MOUSE_setstate(1, 0));
  EXPECT_EQ(MOUSE_getstate(11), 0);
  EXPECT_EQ(g_errors,
            "[INPUT] - Invalid getstate (42)\n[INPUT] - Invalid setstate (3)\n[MOUSE] - Invalid setstate\n"
            "[MOUSE] - Invalid getstate\n");
  g_errors.clear();
  // Without a device the mouse cannot change its access mode (the mode is kept).
  EXPECT_EQ(MOUSE_getstate(INPUT_STATE_ABOUT), 0);
  EXPECT_FALSE(MOUSE_setstate(INPUT_STATE_ACCESSMODE, INPUT_ACCESS_EXCLUSIVE));
  // The new mode was stored even though the call before returned false.
  EXPECT_EQ(MOUSE_getstate(INPUT_STATE_ACCESSMODE), INPUT_ACCESS_EXCLUSIVE);
  EXPECT_EQ(g_errors,
            "MOUSE_getstate(INPUT_STATE_ABOUT) - Error initializing Direct Input\n"
            "MOUSE_setstate(INPUT_STATE_ACCESSMODE) - Cannot change the access mode as Direct Input was not "
            "initialized correctly\n");
}

TEST_F(DeviceLayerTest, DevicesReportWhatTheyHaveAndRepeatTheirLastState) {
  fake::DeviceScript* pad = AddJoystick(true);
  ASSERT_TRUE(INPUT_init());
  // The count covers the keyboard at 0, the mouse at 1 and the pad at 2.
  EXPECT_EQ(INPUT_getstate(0, INPUT_STATE_COUNT), 3);
  EXPECT_TRUE(INPUT_isdevice(Pad(0)));
  EXPECT_FALSE(INPUT_isdevice(Pad(1)));
  // An index outside the list gives 0 without a fatal error; the empty g_errors at the end
  // confirms it.
  EXPECT_EQ(INPUT_getstate(Pad(1), INPUT_STATE_COUNT), 0);
  EXPECT_EQ(INPUT_getstate(-1, INPUT_STATE_READ), 0);
  EXPECT_TRUE(pad->exclusive);                // controllers exclusive,
  EXPECT_FALSE(service_.keyboard.exclusive);  // the keyboard and mouse shared

  auto* info = reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(Pad(0), INPUT_STATE_ABOUT));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->type, 0x404u);
  EXPECT_EQ(info->flags, INPUT_INFO_ATTACHED | INPUT_INFO_FORCEFEEDBACK);
  EXPECT_EQ(info->axisMask, 0x0Bu);
  // One bit for each of the 12 buttons: (1 << 12) - 1 is 0xFFF.
  EXPECT_EQ(info->buttonMask, 0xFFFu);
  EXPECT_EQ(info->hatMask, 1u);
  // The 300 characters are cut to 259, which leaves room for the terminator in 260 bytes.
  EXPECT_EQ(std::strlen(info->productName), 259u);
  EXPECT_STREQ(info->instanceName, "Pad");

  os::JoystickState s{};
  s.x = 0;
  s.y = 0xFFFF;
  s.buttons[3] = 0x80;
  std::memcpy(pad->state, &s, sizeof(s));
  // The result is an integer that carries a pointer. The entry holds the device kind followed by
  // raw state bytes, which memcpy turns into a JoystickState.
  auto* entry = reinterpret_cast<const InputEntryState*>(INPUT_getstate(Pad(0), INPUT_STATE_READ));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->type, 4u);
  os::JoystickState got;
  std::memcpy(&got, entry->state, sizeof(got));
  EXPECT_EQ(got.y, 0xFFFF);
  EXPECT_EQ(got.buttons[3], 0x80);
  // Lost: the read fails after re-acquiring, and the last state stands.
  int acquiresBefore = pad->acquires;
  pad->acquired = false;
  pad->readResult = os::IN_INPUTLOST;
  entry = reinterpret_cast<const InputEntryState*>(INPUT_getstate(Pad(0), INPUT_STATE_READ));
  std::memcpy(&got, entry->state, sizeof(got));
  EXPECT_EQ(got.y, 0xFFFF);
  EXPECT_EQ(got.buttons[3], 0x80);
  // The layer tries to acquire a lost device again before it falls back on the stored state.
  EXPECT_GT(pad->acquires, acquiresBefore);

  // Axis modes: 3 absolute, 2 relative.
  EXPECT_EQ(INPUT_getstate(Pad(0), INPUT_STATE_AXISMODE), INPUT_AXIS_ABSOLUTE);
  EXPECT_TRUE(INPUT_setstate(Pad(0), INPUT_STATE_AXISMODE, INPUT_AXIS_RELATIVE));
  EXPECT_EQ(INPUT_getstate(Pad(0), INPUT_STATE_AXISMODE), INPUT_AXIS_RELATIVE);
  EXPECT_TRUE(INPUT_setstate(Pad(0), INPUT_STATE_AXISMODE, INPUT_AXIS_ABSOLUTE));
  EXPECT_TRUE(pad->absolute);
  EXPECT_EQ(g_errors, "");
}

TEST_F(DeviceLayerTest, ForceFeedbackEffects) {
  fake::DeviceScript* plain = AddJoystick(false);
  fake::DeviceScript* ff = AddJoystick(true);
  ASSERT_TRUE(INPUT_init());
  // The caller's units are percent and degrees. The device gets hundredths of both, so gain 100
  // becomes 10000 and direction 90 becomes 9000.
  InputEffectDescription d{};
  d.type = os::EFFECT_CONSTANT;
  int32_t magnitude = 10000;
  std::memcpy(d.params, &magnitude, 4);
  d.duration = 1000000;
  d.gain = 100;
  // A bit mask: 3 selects two axes, which is the axisCount checked below.
  d.axes = 3;
  d.triggerButton = -1;
  d.direction = 90;

  INPUT_releaseeffects(Pad(0));  // no force feedback: never made ready
  EXPECT_EQ(INPUT_createeffect(Pad(0), &d), -1);
  EXPECT_EQ(plain->resets, 0);
  EXPECT_EQ(INPUT_createeffect(Pad(1), &d), -1);  // not ready yet
  // Besides freeing effects this resets the device and makes it ready, so it has to come before
  // the first INPUT_createeffect.
  INPUT_releaseeffects(Pad(1));
  EXPECT_EQ(ff->resets, 1);
  int slot = INPUT_createeffect(Pad(1), &d);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(ff->effects.last.gain, 10000);
  EXPECT_EQ(ff->effects.last.direction[0], 9000);
  EXPECT_EQ(ff->effects.last.axisCount, 2);
  EXPECT_EQ(ff->effects.unloads, 1);  // made, then unloaded from the device
  d.type = 13;
  // A refused type takes no slot; the loop near the end still gets slot 1 next.
  EXPECT_EQ(INPUT_createeffect(Pad(1), &d), -1);  // no such type

  int32_t duration = 2000000;
  // Mode 3 meets the old value halfway: 1000000 and 2000000 give 1500000. It downloads the change
  // but does not start the effect.
  EXPECT_TRUE(INPUT_updateeffect(slot, 3, nullptr, &duration, nullptr, nullptr, nullptr, nullptr));
  int32_t stored = 0;
  int started = -1;
  ASSERT_TRUE(INPUT_geteffectslot(slot, &stored, &started));
  EXPECT_EQ(stored, 1500000);
  EXPECT_EQ(ff->effects.downloads, 1);
  EXPECT_EQ(started, 0);
  EXPECT_FALSE(INPUT_updateeffect(slot, 3, nullptr, &duration, nullptr, nullptr, nullptr, nullptr));

  // An endless effect that runs is not started again.
  int32_t endless = -1;
  // Mode 1 starts the effect as well, unless it is endless and already running.
  EXPECT_TRUE(INPUT_updateeffect(slot, 1, nullptr, &endless, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ff->effects.starts, 1);
  int32_t gain = 50;
  EXPECT_TRUE(INPUT_updateeffect(slot, 1, nullptr, nullptr, &gain, nullptr, nullptr, nullptr));
  EXPECT_FALSE(INPUT_updateeffect(slot, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ff->effects.starts, 1);
  EXPECT_EQ(ff->effects.last.gain, 5000);
  INPUT_stopeffect(slot);
  INPUT_geteffectslot(slot, nullptr, &started);
  EXPECT_EQ(started, 0);
  // The return value tells whether something changed, not whether the effect started: this call
  // returns false and still starts the stopped effect.
  EXPECT_FALSE(INPUT_updateeffect(slot, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ff->effects.starts, 2);
  // Mode 2 starts only when something changed.
  INPUT_stopalleffects(Pad(1));
  EXPECT_FALSE(INPUT_updateeffect(slot, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ff->effects.starts, 2);
  int32_t envelope[4] = {1, 2, 3, 4};
  EXPECT_TRUE(INPUT_updateeffect(slot, 2, nullptr, nullptr, nullptr, nullptr, nullptr, envelope));
  EXPECT_EQ(ff->effects.starts, 3);
  // The fourth envelope value is the fade time.
  EXPECT_EQ(ff->effects.last.fadeTime, 4);

  // The gain is held to 100 percent, so 150 gives 10000 and not 15000.
  INPUT_setforcegain(Pad(1), 150);
  EXPECT_EQ(ff->gain, 10000);
  INPUT_setforcegain(Pad(1), 30);
  EXPECT_EQ(ff->gain, 3000);
  // Auto-centre is refused while acquired: unacquire and set it again.
  ff->acquired = true;
  INPUT_setautocenter(Pad(1), 1);
  EXPECT_FALSE(ff->acquired);

  // The table holds 32 effects.
  d.type = os::EFFECT_SINE;
  // Slot 0 is still in use, so the 31 new effects take 1 to 31 in order and the next one is
  // refused.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(INPUT_createeffect(Pad(1), &d), i);
  EXPECT_EQ(INPUT_createeffect(Pad(1), &d), -1);
  // Empties the slots and takes back readiness, so INPUT_releaseeffects is needed again before
  // slot 0 can be filled.
  INPUT_endforcefeedback(Pad(1));
  EXPECT_FALSE(INPUT_geteffectslot(0, nullptr, nullptr));
  EXPECT_EQ(INPUT_createeffect(Pad(1), &d), -1);  // not ready any more
  INPUT_releaseeffects(Pad(1));
  EXPECT_EQ(INPUT_createeffect(Pad(1), &d), 0);
  EXPECT_FALSE(INPUT_updateeffect(-1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(INPUT_updateeffect(32, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// ------------------------------------------------------------- SDL's devices

struct RumbleLog {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

class VirtualStickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WINDOW_resetstate();
    // Passing null removes any replacement service, so the layer reads SDL's joysticks.
    old_ = os::SetInputService(nullptr);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    INPUT_shutdown();
    removeexithandler(INPUT_shutdown);
    // Counts down because detaching a joystick moves the indices of those after it.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    os::SetInputService(old_);
  }
  // Returns SDL's device index, negative on failure. That index is not the layer's, which Find
  // looks up by name.
  int Attach(SDL_JoystickType type, int axes, int buttons, int hats, const char* name, RumbleLog* rumble) {
    SDL_VirtualJoystickDesc desc;
    // Fields not set below must be zero, so that SDL sees no callbacks there.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    // Only a stick with a rumble callback shows force feedback to the layer. The callback is a
    // plain C function without captures, so it gets the log through userdata.
    if (rumble) {
      desc.userdata = rumble;
      desc.Rumble = [](void* user, Uint16 low, Uint16 high) {
        auto* log = static_cast<RumbleLog*>(user);
        ++log->calls;
        log->low = low;
        log->high = high;
        return 0;
      };
    }
    return SDL_JoystickAttachVirtualEx(&desc);
  }
  // The entry whose product name is the given one, -1 when none.
  static int Find(const char* name) {
    // Entries have no gaps, so the first index that is no device ends the search.
    for (int i = 0; INPUT_isdevice(i); ++i) {
      auto* info = reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(i, INPUT_STATE_ABOUT));
      if (info && std::strcmp(info->productName, name) == 0) return i;
    }
    return -1;
  }
  // Does a fresh read on each call. The entry is not checked for null, so pass an index that Find
  // returned.
  static os::JoystickState Read(int i) {
    os::JoystickState s;
    auto* entry = reinterpret_cast<const InputEntryState*>(INPUT_getstate(i, INPUT_STATE_READ));
    std::memcpy(&s, entry->state, sizeof(s));
    return s;
  }
  os::InputService* old_ = nullptr;
};

TEST_F(VirtualStickTest, AxesButtonsAndHatsShowInTheDeviceState) {
  int index = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 6, 1, "KIVO Test Stick", nullptr);
  ASSERT_GE(index, 0) << SDL_GetError();
  // Setting virtual axes, buttons and hats takes an open SDL handle, not an index.
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr);
  ASSERT_TRUE(INPUT_init());
  int i = Find("KIVO Test Stick");
  ASSERT_GE(i, 2);
  auto* info = reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(i, INPUT_STATE_ABOUT));
  EXPECT_EQ(info->type, 0x304u);
  EXPECT_EQ(info->axisMask, 7u);
  EXPECT_EQ(info->buttonMask, 0x3Fu);
  EXPECT_EQ(info->hatMask, 1u);
  EXPECT_EQ(info->flags & INPUT_INFO_FORCEFEEDBACK, 0u);

  struct Case {
    Sint16 value;
    int32_t expect;
  };
  // The signed axis is shifted to start at 0: -16384 + 32768 is 16384, or 0x4000.
  for (Case c : {Case{-32768, 0x0000}, Case{32767, 0xFFFF}, Case{0, 0x8000}, Case{-16384, 0x4000}}) {
    SDL_JoystickSetVirtualAxis(stick, 0, c.value);
    // Mirrors the value without leaving 16 bits: -32768 becomes 32767, where plain negation would
    // give 32768. Hence x and z add up to 0xFFFF.
    SDL_JoystickSetVirtualAxis(stick, 2, static_cast<Sint16>(-c.value - 1));
    os::JoystickState s = Read(i);
    EXPECT_EQ(s.x, c.expect) << c.value;
    EXPECT_EQ(s.z, 0xFFFF - c.expect) << c.value;
    EXPECT_EQ(s.y, 0x8000);
    EXPECT_EQ(s.rx, 0x8000);  // axes the stick lacks rest at the centre
  }
  SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(stick, 5, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
  os::JoystickState s = Read(i);
  EXPECT_EQ(s.buttons[0], 0x80);
  EXPECT_EQ(s.buttons[1], 0);
  EXPECT_EQ(s.buttons[5], 0x80);
  // Hats report hundredths of a degree clockwise from up, so right is 9000. A hat the stick lacks
  // reads as all ones, the value for centred.
  EXPECT_EQ(s.pov[0], 9000u);
  EXPECT_EQ(s.pov[1], 0xFFFFFFFFu);
  SDL_JoystickSetVirtualButton(stick, 0, SDL_RELEASED);
  EXPECT_EQ(Read(i).buttons[0], 0);
  SDL_JoystickClose(stick);
}

TEST_F(VirtualStickTest, RumbleStandsInForForceFeedback) {
  RumbleLog rumble;
  int index = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0,
                     "KIVO Test Pad", &rumble);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(INPUT_init());
  int i = Find("KIVO Test Pad");
  ASSERT_GE(i, 2);
  auto* info = reinterpret_cast<const InputDeviceInfoRecord*>(INPUT_getstate(i, INPUT_STATE_ABOUT));
  EXPECT_EQ(info->type & 0xFFFF, 0x404u);
  ASSERT_NE(info->flags & INPUT_INFO_FORCEFEEDBACK, 0u);

  // Makes the device ready; without it INPUT_createeffect would return -1.
  INPUT_releaseeffects(i);
  InputEffectDescription d{};
  d.type = os::EFFECT_CONSTANT;
  int32_t magnitude = 10000;
  std::memcpy(d.params, &magnitude, 4);
  d.duration = 1000000;
  d.gain = 100;
  d.triggerButton = -1;
  int slot = INPUT_createeffect(i, &d);
  ASSERT_GE(slot, 0);
  // Creating an effect leaves it unloaded, so it is downloaded before the start.
  INPUT_downloadeffect(slot);
  INPUT_starteffect(slot);
  int started = 0;
  INPUT_geteffectslot(slot, nullptr, &started);
  EXPECT_EQ(started, 1);
  // Magnitude 10000 at gain 100 is full strength, which drives both motors at 0xFFFF.
  EXPECT_EQ(rumble.low, 0xFFFF);
  EXPECT_EQ(rumble.high, 0xFFFF);
  // Half strength through the device gain.
  INPUT_setforcegain(i, 50);
  // Started again to send the strength with the new gain: half of 65535, cut to a whole number, is
  // 32767 or 0x7FFF.
  INPUT_starteffect(slot);
  EXPECT_EQ(rumble.low, 0x7FFF);
  INPUT_stopeffect(slot);
  EXPECT_EQ(rumble.low, 0);
}

}  // namespace
