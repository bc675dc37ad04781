// The start-up choice of resolution and render quality from the machine's
// capabilities, the display-mode slots and the vertical-sync rule of the
// presentation set-up.
#include <gtest/gtest.h>

#include <array>

#include "apptest.h"
#include "os/input.h"
#include "platform/dinput.h"
#include "platform/tests/fake_input.h"

namespace {

using apptest::AppShellTest;
using apptest::S;
using apptest::ResetRenderer;

// One row of the machine table: the fields down to resolution are fed in, the three want fields
// are read back from the settings. Rows are filled by position, so a new field must go into each
// row at the same place.
struct MachineCase {
  const char* name;
  int videoMB;
  int mhz;
  int tnl;
  int limited;
  int physicalMB;
  int renderQuality;       // -1: "RENDER_QUALITY" not set
  const char* resolution;  // null: "RESOLUTION" not set
  int wantDefault;         // "OPTIONS/DEFAULTRESOLUTION"
  int wantResolution;      // "OPTIONS/RESOLUTION"
  int wantQuality;         // "OPTIONS/QUALITY"
};

class ResolutionQualityTest : public AppShellTest, public ::testing::WithParamInterface<MachineCase> {};

// Loads one machine into the renderer state, card flags and system information, runs both choices
// and reads back what they stored in the settings. At 64 MB with hardware TnL, 700, 1300 and 1500
// MHz give quality 0, 1 and 2.
TEST_P(ResolutionQualityTest, DefaultsFollowTheMachine) {
  const MachineCase& c = GetParam();
  SGR_state().videoMemoryMB = c.videoMB;
  SGR_cardFlags().hardwareDevice = static_cast<uint8_t>(c.tnl);
  SGR_cardFlags().lowEndCard = static_cast<uint8_t>(c.limited);
  APP_systemInfo().processorMHz = c.mhz;
  APP_systemInfo().physicalMB = c.physicalMB;
  // Quality 0 is a real setting, which is why "not set" is -1: the qualityKey row stores 0 and
  // gets 0 where the machine alone would give 2.
  if (c.renderQuality >= 0) S()->SetInt("RENDER_QUALITY", c.renderQuality);
  if (c.resolution) S()->SetString("RESOLUTION", c.resolution);
  APP_chooseDefaultResolution();
  APP_chooseRenderQuality();
  // The "RESOLUTION" key must not move the default: "1024x768x32" leaves it at 6 and changes only
  // the chosen mode, to 7. A size outside the table, or text with a fourth number, leaves both at
  // 6.
  EXPECT_EQ(S()->GetInt("OPTIONS/DEFAULTRESOLUTION"), c.wantDefault);
  EXPECT_EQ(S()->GetInt("OPTIONS/RESOLUTION"), c.wantResolution);
  EXPECT_EQ(S()->GetInt("OPTIONS/QUALITY"), c.wantQuality);
}

// Modes: 0 640x480x16 ... 4 1600x1200x16, 5 640x480x32, 6 800x600x32,
// 7 1024x768x32, 8 1280x1024x32, 9 1600x1200x32.
INSTANTIATE_TEST_SUITE_P(
    Machines, ResolutionQualityTest,
    ::testing::Values(MachineCase{"vram64_1300mhz", 64, 1300, 1, 0, 512, -1, nullptr, 6, 6, 1},
                      MachineCase{"vram64_1500mhz", 64, 1500, 1, 0, 512, -1, nullptr, 6, 6, 2},
                      MachineCase{"vram64_700mhz", 64, 700, 1, 0, 512, -1, nullptr, 6, 6, 0},
                      MachineCase{"vram32", 32, 1500, 1, 0, 512, -1, nullptr, 0, 0, 0},
                      MachineCase{"vram16", 16, 1500, 1, 0, 512, -1, nullptr, 0, 0, 0},
                      MachineCase{"noTnL_1500mhz", 128, 1500, 0, 0, 512, -1, nullptr, 6, 6, 1},
                      MachineCase{"noTnL_650mhz", 128, 650, 0, 0, 512, -1, nullptr, 5, 5, 0},
                      MachineCase{"limitedCard", 128, 1500, 1, 1, 512, -1, nullptr, 0, 0, 0},
                      MachineCase{"qualityKey", 128, 1500, 1, 0, 512, 0, nullptr, 6, 6, 0},
                      MachineCase{"qualityKeyOnSmallCard", 16, 650, 1, 0, 512, 2, nullptr, 0, 0, 2},
                      MachineCase{"resolutionKey", 128, 1500, 1, 0, 512, -1, "1024x768x32", 6, 7, 2},
                      MachineCase{"resolutionNotAMode", 128, 1500, 1, 0, 512, -1, "1024x700x32", 6, 6, 2},
                      MachineCase{"resolutionGarbage", 128, 1500, 1, 0, 512, -1, "1024x768x32x9", 6, 6, 2},
                      MachineCase{"smallMemory", 128, 1500, 1, 0, 64, -1, nullptr, 6, 6, 2}),
    [](const ::testing::TestParamInfo<MachineCase>& info) { return std::string(info.param.name); });

// Either kind of memory can narrow the table, and a low-end card with 64 MB ends up with the same
// modes as a 16 MB card. With 70 MB of physical memory only 640x480 and 800x600 remain, at both
// depths.
TEST_F(AppShellTest, RestrictionsFollowVideoAndPhysicalMemory) {
  struct Case {
    int videoMB, limited, physicalMB;
    const char* available;  // modes 0..9
  };
  const Case cases[] = {
      {16, 0, 512, "1110010000"}, {24, 0, 512, "1111011100"}, {64, 1, 512, "1110010000"},
      {64, 0, 512, "1111111111"}, {64, 0, 70, "1100011000"},  {32, 0, 64, "1100011000"},
  };
  for (const Case& c : cases) {
    // Slots closed by the previous row must not carry over: the fourth row expects all ten open
    // right after a row that closes six.
    ResetRenderer();
    SGR_state().videoMemoryMB = c.videoMB;
    SGR_cardFlags().lowEndCard = c.limited;
    APP_systemInfo().physicalMB = c.physicalMB;
    APP_restrictDisplayModes();
    std::string got;
    // Character i stands for mode i, so a failed comparison shows which mode differs: "1111011100"
    // has 4, 8 and 9 closed.
    for (int i = 0; i < SGR_DISPLAYMODES; ++i) got += SGR_displayModes()[i].available ? '1' : '0';
    EXPECT_EQ(got, c.available) << c.videoMB << " MB video, " << c.physicalMB << " MB";
  }
}

// The pick goes by height and wanted depth: 768 lines give mode 7 with 32 bits and mode 2 with 16.
TEST_F(AppShellTest, PickFallsBackToSixteenBitsThenToModeZero) {
  EXPECT_EQ(APP_pickDisplayMode(768, true), 7);
  EXPECT_EQ(APP_pickDisplayMode(768, false), 2);
  for (int i = 5; i <= 9; ++i) SGR_displayModes()[i].available = 0;
  EXPECT_EQ(APP_pickDisplayMode(600, true), 1);
  // Mode 0 is closed here as well, yet it is still the answer, so callers get a valid index but
  // not a promise that the mode is available.
  for (int i = 0; i <= 4; ++i) SGR_displayModes()[i].available = 0;
  EXPECT_EQ(APP_pickDisplayMode(600, true), 0);
  // Opens the slots again, so that the next pick fails on the height alone.
  ResetRenderer();
  EXPECT_EQ(APP_pickDisplayMode(400, true), 0);  // no mode is that low
}

TEST_F(AppShellTest, ResolutionTextIsParsedSafely) {
  struct Case {
    const char* text;
    bool ok;
    int w, h, d;
  };
  // Accepted text is exactly three numbers joined by "x". The refused rows cover a missing depth,
  // a zero width, a width out of range, a depth of 64, a trailing space and empty text.
  const Case cases[] = {
      {"1024x768x32", true, 1024, 768, 32}, {"640x480x16", true, 640, 480, 16},
      {"1024x768", false, 0, 0, 0},         {"0x480x16", false, 0, 0, 0},
      {"99999x480x16", false, 0, 0, 0},     {"640x480x64", false, 0, 0, 0},
      {"640x480x16 ", false, 0, 0, 0},      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The outputs are compared only after a successful parse; the test sets no rule for what they
    // hold after a refusal.
    int w = -1, h = -1, d = -1;
    EXPECT_EQ(APP_parseResolution(c.text, &w, &h, &d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(d, c.d);
    }
  }
  EXPECT_FALSE(APP_parseResolution(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(AppShellTest, SlotsStartWithTheirModesAndResolutionReplacesTheMatchSlot) {
  int w, h, d;
  APP_initDisplayModes();
  APP_getDisplayMode(0, &w, &h, &d);
  EXPECT_EQ((std::array{w, h, d}), (std::array{640, 480, 32}));
  APP_getDisplayMode(1, &w, &h, &d);
  EXPECT_EQ((std::array{w, h, d}), (std::array{640, 480, 16}));
  APP_getDisplayMode(2, &w, &h, &d);
  EXPECT_EQ((std::array{w, h, d}), (std::array{800, 600, 32}));
  // 1280x720 is none of the ten table modes, but the match slot takes it all the same, because a
  // slot holds a size and depth rather than a mode number.
  S()->SetString("RESOLUTION", "1280x720x32");
  APP_initDisplayModes();
  APP_getDisplayMode(1, &w, &h, &d);
  EXPECT_EQ((std::array{w, h, d}), (std::array{1280, 720, 32}));
  APP_getDisplayMode(3, &w, nullptr, nullptr);  // out of range: nothing
  // Making slot 1 current is what changes the reported screen size; filling the slot alone is not
  // checked to do so.
  APP_useDisplayMode(1);
  APP_getScreenSize(&w, &h);
  EXPECT_EQ((std::array{w, h}), (std::array{1280, 720}));
}

// The option is first brought to an available mode and written back, then slot 1 gets that mode
// and slot 0 a 32-bit 4:3 mode no wider. Option 9 with 8 and 9 closed steps down to 7, and both
// slots become 1024x768x32.
TEST_F(AppShellTest, SelectionStepsDownToAnAvailableModeAndPicksAFourByThreeFrontEnd) {
  // Each digit in unavailable is the number of a mode to close. The slot arrays hold width, height
  // and depth.
  struct Case {
    int option;
    const char* unavailable;
    int wantOption;
    int slot1[3];
    int slot0[3];
  };
  const Case cases[] = {
      {9, "89", 7, {1024, 768, 32}, {1024, 768, 32}},
      {8, "", 8, {1280, 1024, 32}, {1024, 768, 32}},  // 5:4: the widest 4:3 not wider
      {2, "", 2, {1024, 768, 16}, {1024, 768, 32}},
      {2, "567", 2, {1024, 768, 16}, {640, 480, 32}},   // none: slot 0 unchanged
      {12, "", 9, {1600, 1200, 32}, {1600, 1200, 32}},  // beyond the table
  };
  fake::Service service;
  os::InputService* old = os::SetInputService(&service);
  for (const Case& c : cases) {
    // These resets put the slots back to their starting sizes. The fourth row depends on it: it
    // expects slot 0 at 640x480x32 although the row before left it at 1024x768x32.
    ResetRenderer();
    SYSDEVICE_reset();
    APP_resetDisplayState();
    for (const char* p = c.unavailable; *p; ++p) SGR_displayModes()[*p - '0'].available = 0;
    S()->SetInt("OPTIONS/RESOLUTION", c.option);
    APP_selectDisplayFromOptions();
    EXPECT_EQ(S()->GetInt("OPTIONS/RESOLUTION"), c.wantOption) << c.option;
    int w, h, d;
    APP_getDisplayMode(1, &w, &h, &d);
    EXPECT_EQ((std::array{w, h, d}), (std::array{c.slot1[0], c.slot1[1], c.slot1[2]})) << c.option;
    APP_getDisplayMode(0, &w, &h, &d);
    EXPECT_EQ((std::array{w, h, d}), (std::array{c.slot0[0], c.slot0[1], c.slot0[2]})) << c.option;
    // The front end's set-up ran with slot 0.
    EXPECT_EQ(SGR_getScreenWidth(), static_cast<float>(c.slot0[0]));
  }
  // The devices came from the local service, so they are shut down before it is replaced and goes
  // out of scope.
  KEYBOARD_shutdown();
  MOUSE_shutdown();
  INPUT_shutdown();
  os::SetInputService(old);
}

// Here mode is the "VSYNC_MODE" value and autoFlag the card's vsyncAllowed; slot is 0 for the
// front end, 1 for the match and 2 for the desktop.
struct VSyncCase {
  int slot, mode, videoMB, autoFlag, want;
};

class VSyncTest : public AppShellTest, public ::testing::WithParamInterface<VSyncCase> {};

// Checks the rule twice: as a plain function of four values, then through the whole set-up, which
// has to collect the same values from the renderer state, the card flags and the settings.
TEST_P(VSyncTest, ThePresentationSetUpSetsIt) {
  const VSyncCase& c = GetParam();
  EXPECT_EQ(APP_chooseVSync(c.slot, c.mode, c.videoMB, c.autoFlag), c.want);
  fake::Service service;
  os::InputService* old = os::SetInputService(&service);
  SGR_state().videoMemoryMB = c.videoMB;
  SGR_cardFlags().vsyncAllowed = c.autoFlag;
  // The key and flags must be in place before the set-up, which decides the sync while it runs.
  S()->SetInt("VSYNC_MODE", c.mode);
  APP_setupPresentation(c.slot);
  EXPECT_EQ(SGR_state().vsync, c.want);
  KEYBOARD_shutdown();
  MOUSE_shutdown();
  INPUT_shutdown();
  os::SetInputService(old);
}

// Slot 0 wins over everything, even a forced 3. For slot 1, values 1 and 2 mean off, 3 means on
// whatever the memory or card, and the rest need both the card's flag and enough memory: 32 MB
// passes, 25 MB does not.
INSTANTIATE_TEST_SUITE_P(Table, VSyncTest,
                         ::testing::Values(VSyncCase{0, 3, 64, 1, 0},    // the front end never syncs
                                           VSyncCase{0, 0, 64, 1, 0},    //
                                           VSyncCase{1, 0, 32, 1, 1},    // automatic, enough memory
                                           VSyncCase{1, 0, 25, 1, 0},    // automatic, 25 MB is not enough
                                           VSyncCase{1, 0, 32, 0, 0},    // the card does not ask for it
                                           VSyncCase{1, 1, 64, 1, 0},    //
                                           VSyncCase{1, 2, 64, 1, 0},    //
                                           VSyncCase{1, 3, 16, 0, 1},    // forced on
                                           VSyncCase{1, 7, 64, 1, 1},    // other values: automatic
                                           VSyncCase{2, 3, 64, 1, 1}));  // the desktop slot follows the key

// Counts the keyboards and mice it makes.
class CountingService : public fake::Service {
 public:
  // Running totals that are never cleared; the test compares them before and after a second
  // set-up.
  int keyboards = 0, mice = 0;
  std::unique_ptr<os::InputDevice> CreateKeyboard() override {
    ++keyboards;
    return fake::Service::CreateKeyboard();
  }
  std::unique_ptr<os::InputDevice> CreateMouse() override {
    ++mice;
    return fake::Service::CreateMouse();
  }
};

// Sets up slot 0 and then a changed slot 1, and checks that the second run replaces the mode, the
// input devices, the safe area and the mouse limits.
TEST_F(AppShellTest, EveryPresentationSetUpSetsTheModeAndMakesTheInputDevicesAgain) {
  CountingService service;
  os::InputService* old = os::SetInputService(&service);
  S()->SetInt("WINDOWED", 1);
  // With no stencil bits the set-up has to switch hard player shadows to soft ones, which is
  // checked through the settings below.
  SGR_state().stencilBits = 0;  // no stencil shadows
  // A starting count, so that the later difference of 2 means one safe-area call for each set-up.
  const int safeAreas = RM_safeAreaSets();
  EXPECT_TRUE(APP_setupPresentation(0));
  EXPECT_EQ(SGR_getScreenWidth(), 640.0f);
  EXPECT_EQ(SGR_state().displayBits, 32);
  const int keyboards = service.keyboards, mice = service.mice;
  EXPECT_GE(keyboards, 1);
  EXPECT_GE(mice, 1);
  // The 16-bit text changes the display and back buffer depth to 16, while the depth buffer is
  // still expected at 32.
  S()->SetString("RESOLUTION", "800x600x16");
  APP_initDisplayModes();
  EXPECT_TRUE(APP_setupPresentation(1));
  EXPECT_GT(service.keyboards, keyboards);  // shut down and made again
  EXPECT_GT(service.mice, mice);

  const SGRState& mode = SGR_state();
  EXPECT_EQ(mode.screenWidth, 800.0f);
  EXPECT_EQ(mode.screenHeight, 600.0f);
  EXPECT_EQ(mode.displayBits, 16);
  EXPECT_EQ(mode.backBits, 16);
  EXPECT_EQ(mode.depthBits, 32);
  EXPECT_EQ(mode.windowed, 1);
  EXPECT_EQ(SGR_state().frontEndDisplay, 0);
  EXPECT_EQ(RM_safeAreaSets() - safeAreas, 2);
  EXPECT_EQ(S()->GetInt("RMCONFIG_DATA/PLAYERSHADOW_REPLACEHARDWITHSOFT"), 1);
  int minx, miny, minw, maxx, maxy, maxw;
  MOUSE_getlimits(&minx, &miny, &minw, &maxx, &maxy, &maxw);
  EXPECT_EQ(maxx, 800);
  EXPECT_EQ(maxy, 600);
  EXPECT_EQ(maxw, 0x3C000);
  KEYBOARD_shutdown();
  MOUSE_shutdown();
  INPUT_shutdown();
  os::SetInputService(old);
}

TEST_F(AppShellTest, RenderConfigurationFollowsQualityAndShadows) {
  apptest::NoDataFiles noFiles;
  fake::Service service;
  os::InputService* old = os::SetInputService(&service);
  struct Case {
    int quality, config;
  };
  // Qualities 0, 1 and 2 select configurations 4, 5 and 6; a value above the range, such as 7, is
  // held at 6.
  for (Case c : {Case{0, 4}, Case{1, 5}, Case{2, 6}, Case{7, 6}}) {
    S()->SetInt("OPTIONS/QUALITY", c.quality);
    APP_applyRenderConfig();
    EXPECT_EQ(RM_getRenderConfigIndex(), c.config);
  }
  // Existence is tested apart from the value, so that a missing key cannot pass for a stored 0.
  // The key appears only once the card disallows player shadows.
  EXPECT_FALSE(S()->Exists("RMCONFIG_DATA/PLAYERSHADOW_ENABLED"));
  SGR_cardFlags().playerShadowsAllowed = 0;
  APP_applyRenderConfig();
  EXPECT_TRUE(S()->Exists("RMCONFIG_DATA/PLAYERSHADOW_ENABLED"));
  EXPECT_EQ(S()->GetInt("RMCONFIG_DATA/PLAYERSHADOW_ENABLED"), 0);
  KEYBOARD_shutdown();
  MOUSE_shutdown();
  INPUT_shutdown();
  os::SetInputService(old);
}

}  // namespace

namespace {

// The callbacks are plain functions without a context argument, so their counts live here. Nothing
// clears them, so another test that uses them must do so first.
int g_calls[3] = {};
// A loss adds 10 and a regain adds 1, which keeps the two apart in one number: one of each would
// give 11.
void CallbackA(int lost, int) { g_calls[0] += lost ? 10 : 1; }
void CallbackB(int lost, int) { g_calls[1] += lost ? 10 : 1; }
void CallbackC(int lost, int) { g_calls[2] += lost ? 10 : 1; }

TEST_F(AppShellTest, FocusCallbacksAppendRemoveAndFillUp) {
  EXPECT_TRUE(APP_addFocusLostCallback(CallbackA));
  EXPECT_TRUE(APP_addFocusLostCallback(CallbackB));
  EXPECT_TRUE(APP_addFocusLostCallback(CallbackC));
  APP_removeFocusLostCallback(CallbackB);
  APP_removeFocusLostCallback(CallbackB);  // not there: nothing
  // Reaches the two callbacks still registered with lost at 0, so A and C count 1 and the removed
  // B stays at 0.
  APP_regainFocus();
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 0);
  EXPECT_EQ(g_calls[2], 1);
  EXPECT_EQ(AUDIO_focusStandin().resumes, 1);
  // Starts at 2 because A and C still hold entries. Adding B over and over succeeds, so duplicates
  // are allowed and each one takes an entry.
  for (int i = 2; i < APP_MAXFOCUSCALLBACKS; ++i) EXPECT_TRUE(APP_addFocusLostCallback(CallbackB));
  EXPECT_FALSE(APP_addFocusLostCallback(CallbackA));  // 32 in the table
  EXPECT_FALSE(APP_addFocusLostCallback(nullptr));
}

TEST_F(AppShellTest, NoFocusCheckWithoutAWindowOrWithNoLossFocus) {
  EXPECT_EQ(APP_checkFocus(0, 0), 0);  // no main window yet
  S()->SetInt("NOLOSSFOCUS", 1);
  EXPECT_EQ(APP_checkFocus(0, 0), 0);
  EXPECT_EQ(AUDIO_focusStandin().suspends, 0);
}

// Enters the front end twice and then the match, checking what each entry changes and what only
// the first entry does.
TEST_F(AppShellTest, PhaseEntriesSetThePresentationUp) {
  apptest::NoDataFiles noFiles;
  fake::Service service;
  os::InputService* old = os::SetInputService(&service);
  // Starts with a card that does not ask for baked lighting, so the later change to true can come
  // only from the reload.
  SGR_cardFlags().noHardwareLights = 0;
  APP_enterFrontEndPresentation();
  EXPECT_EQ(ONLINE_shellStandin().textPreparations, 1);
  EXPECT_EQ(SGR_state().frontEndDisplay, 1);
  EXPECT_FALSE(SGR_getBakedLighting());
  EXPECT_TRUE(APP_isInputContextDetached());
  EXPECT_TRUE(APP_isCursorShown());
  // A render configuration reload sets the baked lighting again (here for a
  // card that asks for it, whatever the configuration files say).
  SGR_cardFlags().noHardwareLights = 1;
  RM_loadRenderConfig(5);
  EXPECT_TRUE(SGR_getBakedLighting());
  // The context is detached the first time only.
  APP_restoreInputContext();
  APP_enterFrontEndPresentation();
  EXPECT_FALSE(APP_isInputContextDetached());
  // Two entries have run by now, but the reload callback must be registered once, or each reload
  // would run it again.
  EXPECT_EQ(RM_configReloadCallbackCount(), 1);

  // The match entry shows slot 1, so the slot is refilled from the key before entering.
  S()->SetString("RESOLUTION", "800x600x32");
  APP_initDisplayModes();
  APP_enterMatchPresentation();
  EXPECT_FALSE(APP_isCursorShown());
  int w = 0, h = 0;
  APP_getScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // Entering the match hid the cursor; it is shown again before the test leaves.
  APP_showCursor(true);
  KEYBOARD_shutdown();
  MOUSE_shutdown();
  INPUT_shutdown();
  os::SetInputService(old);
}

}  // namespace
