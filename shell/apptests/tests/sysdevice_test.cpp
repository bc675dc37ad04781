// Controller configuration over a recording input service: the device
// records, the user's configuration file (read, never written), the report,
// the readers, force feedback and rumble; and a virtual SDL joystick matched
// to its model row.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apptest.h"
#include "os/input.h"
#include "platform/dinput.h"
#include "platform/exit.h"
#include "platform/tests/fake_input.h"
#include "platform/window.h"
#include "shell/inputcfg.h"

namespace {

using apptest::AppShellTest;
using apptest::ReadFile;
using apptest::S;
using apptest::WriteFile;

fake::DeviceScript Pad(const char* name, int buttons, uint8_t axes, bool forceFeedback = false,
                       uint32_t sub = os::DEVSUB_GAMEPAD) {
  fake::DeviceScript s;
  s.info.type = os::DEVTYPE_JOYSTICK | (sub << 8);
  s.info.attached = true;
  s.info.forceFeedback = forceFeedback;
  s.info.productName = name;
  s.info.instanceName = std::string(name) + " #1";
  s.info.buttonCount = buttons;
  s.info.axisPresent = axes;
  s.info.axisCount = __builtin_popcount(axes);
  os::JoystickState centred{};
  centred.x = centred.y = centred.z = centred.rx = centred.ry = centred.rz = 0x8000;
  std::memcpy(s.state, &centred, sizeof(centred));
  return s;
}

os::JoystickState& StateOf(fake::DeviceScript& s) { return *reinterpret_cast<os::JoystickState*>(s.state); }

const SysDeviceRecord* RecordOfDevice(int device) {
  for (int i = 0; i < SYSDEVICE_recordCount(); ++i) {
    if (SYSDEVICE_record(i)->device == device) return SYSDEVICE_record(i);
  }
  return nullptr;
}

class SysDeviceTest : public AppShellTest {
 protected:
  void SetUp() override {
    AppShellTest::SetUp();
    old_ = os::SetInputService(&service_);
  }
  void TearDown() override {
    KEYBOARD_shutdown();
    MOUSE_shutdown();
    INPUT_shutdown();
    removeexithandler(INPUT_shutdown);
    os::SetInputService(old_);
    AppShellTest::TearDown();
  }
  void Start() {
    ASSERT_TRUE(INPUT_init());
    SYSDEVICE_initJoy();
  }
  std::string UserFolder() { return temp_ / "share/KIVO 2005"; }
  // A game controller of the service; it lives as long as the test's fixture
  // (the device layer shuts down in TearDown).
  template <typename... Args>
  fake::DeviceScript& AddPad(Args... args) {
    pads_.push_back(std::make_unique<fake::DeviceScript>(Pad(args...)));
    service_.joysticks.push_back(pads_.back().get());
    return *pads_.back();
  }

  std::vector<std::unique_ptr<fake::DeviceScript>> pads_;
  fake::Service service_;
  os::InputService* old_ = nullptr;
};

constexpr uint8_t kXYZRz = 1 | 2 | 4 | 32;

TEST_F(SysDeviceTest, DevicesBecomeRecordsAndTheUsersConfigurationSurvivesARestart) {
  AddPad("Logitech Dual Action", 12, kXYZRz);
  AddPad("Acme Pad", 10, 3);
  AddPad("Gravis Destroyer", 6, 3);
  AddPad("Acme Big Board", 14, 3);
  fake::DeviceScript& gone = AddPad("Logitech Dual Action", 12, 3);
  gone.info.attached = false;
  const std::string userConfig = UserFolder() + "/user/config.dat";
  const std::string userText =
      "\"Logitech Dual Action\" 12 \"mine\" 0 12 11 10 9 8 7 6 5 4 3 2 1 0 0 0 0\n"
      "\"Microsoft SideWinder game pad\" 8 \"mine\" 0 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  WriteFile(userConfig, userText);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Start();
    EXPECT_EQ(SYSDEVICE_userConfigPath(), userConfig);
    EXPECT_EQ(ReadFile(userConfig), userText);  // read, never written
    EXPECT_EQ(SYSDEVICE_mouseDevice(), 1);

    const SysDeviceRecord* keyboard = RecordOfDevice(0);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->kind, 3);
    EXPECT_EQ(keyboard->model, 1);
    EXPECT_EQ(keyboard->read, &SYSDEVICE_readKeyboard);

    const SysDeviceRecord* d = RecordOfDevice(2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, 4);
    EXPECT_EQ(d->model, 23);
    EXPECT_EQ(d->buttonCount, 12);
    EXPECT_EQ(d->codes[0], 12);  // the user's layout
    EXPECT_EQ(d->capabilities, kXYZRz);
    EXPECT_EQ(d->axisRange, 0xFFFF);
    EXPECT_EQ(d->read, &SYSDEVICE_readJoystick);

    const SysDeviceRecord* a = RecordOfDevice(3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->model, 3);  // no name, no brand, 10 buttons
    EXPECT_EQ(a->codes[0], 0);
    const SysDeviceRecord* g = RecordOfDevice(4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->model, 7);  // the brand's model and layout
    EXPECT_EQ(g->codes[3], 5);
    const SysDeviceRecord* b = RecordOfDevice(5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->model, 0);                 // 14 buttons: no default model
    EXPECT_EQ(RecordOfDevice(6), nullptr);  // not attached
    EXPECT_EQ(SYSDEVICE_recordCount(), 5);

    // Every known model's configuration, the user's first.
    int16_t codes[16];
    const char* name = nullptr;
    ASSERT_TRUE(SYSDEVICE_modelConfig(23, codes, &name));
    EXPECT_EQ(codes[0], 12);
    ASSERT_TRUE(SYSDEVICE_modelConfig(28, codes, &name));
    EXPECT_EQ(codes[0], 2);
    EXPECT_STREQ(name, "MicrosoftSideWindergamepad");
    EXPECT_FALSE(SYSDEVICE_modelConfig(44, codes, &name));

    const std::string report = ReadFile(SYSDEVICE_reportPath());
    EXPECT_EQ(std::string(SYSDEVICE_reportPath()), UserFolder() + "/user/devicereport.txt");
    EXPECT_EQ(report,
              "YES\t\"Logitech Dual Action\"\nNO\t\"Acme Pad\"\nNO\t\"Gravis Destroyer\"\n"
              "NO\t\"Acme Big Board\"\n");
    // Only the first call works.
    SYSDEVICE_initJoy();
    EXPECT_EQ(SYSDEVICE_recordCount(), 5);
    // A restart of the program.
    INPUT_shutdown();
    SYSDEVICE_reset();
  }
}

TEST_F(SysDeviceTest, DeviceNamesGoToTheUserFolderOnRequest) {
  AddPad("Acme Pad", 4, 3);
  S()->SetInt("DUMPDEVICENAMES", 1);
  Start();
  const std::string names = ReadFile(UserFolder() + "/kivo05_devicenames.txt");
  EXPECT_NE(names.find("product=Acme Pad, devicename=Acme Pad #1\n"), std::string::npos) << names;
  EXPECT_NE(names.find("product=Keyboard, "), std::string::npos);
}

TEST_F(SysDeviceTest, WithoutAUserFolderNothingIsWrittenAnywhere) {
  AddPad("Logitech Dual Action", 12, 3);
  unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const std::string oldHome = home ? home : "";
  unsetenv("HOME");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::create_directories(temp_ / "work");
  std::filesystem::current_path(temp_ / "work");
  S()->SetInt("DUMPDEVICENAMES", 1);
  Start();
  EXPECT_STREQ(SYSDEVICE_userConfigPath(), "");
  EXPECT_STREQ(SYSDEVICE_reportPath(), "");
  ASSERT_NE(RecordOfDevice(2), nullptr);
  EXPECT_EQ(RecordOfDevice(2)->model, 23);
  EXPECT_TRUE(std::filesystem::is_empty(temp_ / "work"));
  std::filesystem::current_path(cwd);
  if (home) setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(SysDeviceTest, JoystickReaderGivesDirectionsButtonsAndSticks) {
  fake::DeviceScript& pad = AddPad("Logitech Dual Action", 12, kXYZRz);
  Start();
  SysDeviceRecord* r = const_cast<SysDeviceRecord*>(RecordOfDevice(2));
  ASSERT_NE(r, nullptr);
  auto read = [&] {
    SysDeviceSample s;
    r->read(r, &s);
    return s;
  };
  // Untouched: only marked valid.
  SysDeviceSample s = read();
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.word0, 0u);
  os::JoystickState& js = StateOf(pad);
  // Full left and down with buttons 0 and 11: directions and buttons, but
  // the extremes start no analog reading.
  js.x = 0;
  js.y = 0xFFFF;
  js.buttons[0] = js.buttons[11] = 0x80;
  js.buttons[12] = 0x80;  // beyond the twelve
  s = read();
  EXPECT_EQ(s.word0, SYSDEVICE_LEFT | SYSDEVICE_DOWN | (1u << 12) | (1u << 23));
  EXPECT_EQ(s.word1 & SYSDEVICE_ANALOG, 0u);
  EXPECT_EQ(s.sticks[0], 127);
  // A value between starts the analog reading; the dead zone is 12 here.
  std::memset(js.buttons, 0, sizeof(js.buttons));
  js.x = 0x6000;   // 95
  js.y = 0x7400;   // 115: within 12 of 127
  js.z = 0xC000;   // 191: the second stick's horizontal for model 23
  js.rz = 0x2000;  // 31: its vertical
  s = read();
  EXPECT_EQ(s.word0, 0u);
  EXPECT_NE(s.word1 & SYSDEVICE_ANALOG, 0u);
  EXPECT_EQ(s.sticks[0], 95);
  EXPECT_EQ(s.sticks[1], 127);
  EXPECT_EQ(s.sticks[2], 191);
  EXPECT_EQ(s.sticks[3], 31);
  // Model 5 has a dead zone of 31.
  r->model = 5;
  js.x = 0x6800;  // 103
  s = read();
  EXPECT_EQ(s.sticks[0], 127);
  EXPECT_EQ(s.sticks[2], 31);  // Rz: present, and no slider
  r->model = 23;
  s = read();
  EXPECT_EQ(s.sticks[0], 103);
  // An unattached device is skipped.
  pad.info.attached = false;
  s = read();
  EXPECT_EQ(s.active, 0);
}

TEST_F(SysDeviceTest, SecondStickAxesByModel) {
  fake::DeviceScript& pad = AddPad("Logitech Dual Action", 12, 0x7F);
  Start();
  SysDeviceRecord* r = const_cast<SysDeviceRecord*>(RecordOfDevice(2));
  ASSERT_NE(r, nullptr);
  os::JoystickState& js = StateOf(pad);
  js.x = 0x6000;
  js.z = 0x0000;          // 0
  js.rx = 0x2000;         // 31
  js.ry = 0x4000;         // 63
  js.rz = 0xFFFF;         // 255
  js.slider[0] = 0xE000;  // 223
  struct Case {
    int model;
    uint32_t caps;
    int h, v;
  };
  const Case cases[] = {
      {23, 0x7F, 0, 255},    // Z and Rz
      {25, 0x7F, 255, 223},  // Rz and the slider
      {35, 0x7F, 255, 0},    // Rz and Z
      {26, 0x7F, 127, 127},  // none
      {3, 0x7F, 31, 63},     // Rx and Ry
      {3, 0x27, 255, 0},     // no rx/ry, no slider: Rz and Z
      {3, 0x67, 127, 127},   // a slider: neither
      {19, 0x67, 255, 223},  // rumble pad with a slider, Z and Rz
      {19, 0x47, 127, 127},  // ... without Rz
      {23, 0x03, 127, 127},  // the model's axes are missing
  };
  for (const Case& c : cases) {
    r->model = c.model;
    r->capabilities = c.caps;
    SysDeviceSample s;
    r->read(r, &s);
    EXPECT_EQ(s.sticks[2], c.h) << c.model << " caps " << c.caps;
    EXPECT_EQ(s.sticks[3], c.v) << c.model << " caps " << c.caps;
  }
}

TEST_F(SysDeviceTest, KeyboardReaderLatchesEscapeAndMapsKeys) {
  Start();
  SysDeviceRecord* r = const_cast<SysDeviceRecord*>(RecordOfDevice(0));
  ASSERT_NE(r, nullptr);
  KEYBOARD_init();
  uint8_t* keys = service_.keyboard.state;
  auto read = [&] {
    SysDeviceSample s;
    r->read(r, &s);
    return s;
  };
  keys[1] = 0x80;  // Escape: bound to 256 and 1 by default
  EXPECT_EQ(read().word0, (256u | 1u) << 12);
  EXPECT_EQ(read().word0, 0u);  // held: suppressed
  keys[1] = 0;
  EXPECT_EQ(read().word0, 0u);
  keys[1] = 0x80;
  EXPECT_EQ(read().word0, (256u | 1u) << 12);
  keys[1] = 0;
  read();

  keys[200] = 0x80;  // up arrow
  keys[71] = 0x80;   // keypad 7: up and left
  SysDeviceSample s = read();
  EXPECT_EQ(s.word0, SYSDEVICE_UP | SYSDEVICE_LEFT);
  EXPECT_EQ(s.request, 0);
  keys[71] = 0;
  keys[59] = 0x80;  // F1: request 2
  EXPECT_EQ(read().request, 2);
  keys[15] = 0x80;  // Tab: request 25, later in the table
  EXPECT_EQ(read().request, 25);
  keys[59] = keys[15] = 0;
  // Shift moves the directions onto the second stick.
  keys[42] = 0x80;
  keys[205] = 0x80;  // right arrow
  s = read();
  EXPECT_EQ(s.word0 & SYSDEVICE_DIRECTIONS, 0u);
  EXPECT_EQ(s.sticks[2], 255);  // right
  EXPECT_EQ(s.sticks[3], 255);  // up (the arrow still held)
  EXPECT_EQ(s.sticks[0], 127);
  keys[42] = keys[205] = keys[200] = 0;
  // Typed keys come from the key queue unless the input system is in the match.
  queuekey('a', 30);
  EXPECT_EQ(read().typedKey & 0xFFFF, static_cast<uint32_t>('a'));
  SysDeviceInputHooks hooks;
  hooks.samplingMode = [] { return 2; };
  SYSDEVICE_setInputHooks(&hooks);
  queuekey('b', 48);
  EXPECT_EQ(read().typedKey, 0u);
  SYSDEVICE_setInputHooks(nullptr);
  KEYBOARD_flush();
}

TEST_F(SysDeviceTest, DirectionsBecomeTheSecondStickOnRequest) {
  SysDeviceSample s;
  s.word0 = SYSDEVICE_LEFT | SYSDEVICE_DOWN | (1u << 12);
  s.sticks[0] = 3;
  SYSDEVICE_directionsToStick(&s, 0);
  EXPECT_EQ(s.sticks[0], 3);
  SYSDEVICE_directionsToStick(&s, 1);
  EXPECT_EQ(s.word0, 1u << 12);
  EXPECT_EQ(s.sticks[0], 127);
  EXPECT_EQ(s.sticks[2], 0);
  EXPECT_EQ(s.sticks[3], 0);
}

TEST_F(SysDeviceTest, MouseReaderScalesTheWindowPosition) {
  WINDOW_resetstate();
  ASSERT_TRUE(os::InitVideo());
  os::WindowHandle window = os::CreateAppWindow("mouse", 0, 0, 1024, 768, 0, APP_windowProc);
  ASSERT_NE(window, nullptr);
  setmainwindow(window, window, 0);
  MOUSE_init();
  struct Case {
    int x, y;
    uint32_t buttons;
    uint32_t want;
  };
  const Case cases[] = {
      {512, 384, os::MK_LEFT, 1024u | (1024u << 12) | (1u << 24)},
      {0, 0, os::MK_RIGHT, 1u << 25},
      {1023, 767, 0, 2000u | (1994u << 12)},  // held inside 24 and 20 of the edge
  };
  for (const Case& c : cases) {
    callmessagehandler(window, os::WMSG_MOUSEMOVE, c.buttons, os::MakeLParam(c.x, c.y), nullptr);
    SysDeviceSample s;
    SYSDEVICE_readMouse(nullptr, &s);
    EXPECT_EQ(s.pointer, c.want) << c.x << "," << c.y;
    EXPECT_EQ(s.active, 1);
  }
  MOUSE_shutdown();
  os::DestroyAppWindow(window);
  os::ShutdownVideo();
  WINDOW_resetstate();
}

TEST_F(SysDeviceTest, ForceFeedbackIsPreparedAndRumbleDurationsDoNotOverflow) {
  fake::DeviceScript& wheel = AddPad("Acme Wheel", 8, 3, true, os::DEVSUB_WHEEL);
  fake::DeviceScript& pad = AddPad("Acme Pad", 8, 3, true);
  AddPad("Acme Plain", 8, 3, false);
  Start();
  EXPECT_GE(SYSDEVICE_effectSlot(2), 0);
  EXPECT_GE(SYSDEVICE_effectSlot(3), 0);
  EXPECT_EQ(SYSDEVICE_effectSlot(4), -1);
  EXPECT_EQ(SYSDEVICE_effectSlot(0), -1);
  EXPECT_EQ(SYSDEVICE_effectSlot(99), -1);
  EXPECT_EQ(wheel.effects.last.direction[0], 9000);  // 90 degrees for a wheel
  EXPECT_EQ(pad.effects.last.direction[0], 0);
  EXPECT_EQ(pad.effects.last.duration, 1000000);
  int32_t magnitude;
  std::memcpy(&magnitude, pad.effects.last.params, sizeof(magnitude));
  EXPECT_EQ(magnitude, 10000);
  EXPECT_GE(pad.effects.starts, 1);

  EXPECT_EQ(SYSDEVICE_rumbleDuration(15), 1000000);
  EXPECT_EQ(SYSDEVICE_rumbleDuration(3), 200000);
  EXPECT_EQ(SYSDEVICE_rumbleDuration(5000), 333333333);  // beyond 32 bits before the division
  EXPECT_EQ(SYSDEVICE_rumbleDuration(0x7FFFFFFF), INT32_MAX);
  EXPECT_EQ(SYSDEVICE_rumbleDuration(-4), 0);
  EXPECT_EQ(SYSDEVICE_rumbleGain(5), 100);
  EXPECT_EQ(SYSDEVICE_rumbleGain(2), 40);
  EXPECT_EQ(SYSDEVICE_rumbleGain(9), 100);

  // Controller 1 plays with the second game controller found (the pad).
  const int starts = pad.effects.starts;
  SYSDEVICE_rumble(1, 2, 0, 3);
  EXPECT_GT(pad.effects.starts, starts);
  int32_t duration = 0;
  int started = 0;
  ASSERT_TRUE(INPUT_geteffectslot(SYSDEVICE_effectSlot(3), &duration, &started));
  EXPECT_EQ(duration, 200000);
  EXPECT_EQ(pad.effects.last.gain, 40 * 100);
  SYSDEVICE_rumble(2, 5, 0, 15);  // the plain pad has no effect: nothing
  SYSDEVICE_rumble(7, 5, 0, 15);  // no such controller
}

// A virtual joystick of SDL's: the real device layer finds it by its name.
TEST_F(AppShellTest, AVirtualSdlJoystickIsMatchedToItsModelRow) {
  WINDOW_resetstate();
  os::InputService* old = os::SetInputService(nullptr);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 4;
  desc.nbuttons = 12;
  desc.name = "Logitech Dual Action";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_TRUE(INPUT_init());
  SYSDEVICE_initJoy();
  const SysDeviceRecord* found = nullptr;
  for (int i = 0; i < SYSDEVICE_recordCount(); ++i) {
    char name[260];
    if (SYSDEVICE_record(i)->kind == 4 &&
        INPUTCFG_getDeviceName(SYSDEVICE_record(i)->device, name, sizeof(name)) &&
        std::strcmp(name, "Logitech Dual Action") == 0) {
      found = SYSDEVICE_record(i);
    }
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->model, 23);
  EXPECT_EQ(found->read, &SYSDEVICE_readJoystick);
  INPUT_shutdown();
  removeexithandler(INPUT_shutdown);
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
    if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
  }
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  os::SetInputService(old);
}

}  // namespace
