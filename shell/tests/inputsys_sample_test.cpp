// Sampling the local record: the offline cycle, the front-end filters, the
// pause latches and match sampling through the controller slots.
#include "frontend/standin_fe.h"
#include "frontend/standin_gui.h"
#include "shell/feloop.h"
#include "inputsys_testutil.h"

namespace {

using inputtest::Button;
using inputtest::g_readings;
using inputtest::InputSysTest;
using inputtest::Present;

TEST_F(InputSysTest, OfflineCycleGivesTheLocalRecordAsMachineZero) {
  Start();
  AddDevice(4, 4, 3);
  g_readings[4] = Present(Button(0));

  EXPECT_EQ(INPUTSYS_command(INPUTCMD_SAMPLE), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);  // stays ready until re-armed
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_ARRIVED), 1);

  InputFrame frame;
  INPUTSYS_command(INPUTCMD_GETFRAME, &frame);
  const ControllerRecord& local = frame.records[0];
  EXPECT_EQ(local.Word0(0) & (ENTRY_ACTIVE | ENTRY_BUTTONS), ENTRY_ACTIVE | Button(0));
  EXPECT_EQ(local.Word0(0) & ENTRY_PLUGMASK, ENTRY_PLUGCAME);  // the device came this tick
  EXPECT_EQ(local.bytes[4], 4);                                // pressing device
  for (int m = 1; m < 4; ++m)
    for (int i = 0; i < INPUT_RECORDSIZE; ++i) ASSERT_EQ(frame.records[m].bytes[i], 0);

  // The GUI re-arms; in the front end offline the next fetch waits for a
  // sample.
  INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_ARRIVED), 0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 0);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_SAMPLE), 1);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_FETCH), 1);
  // The plug event is kept from tick to tick; the button is no new press.
  EXPECT_EQ(INPUTSYS_currentFrame().records[0].Word0(0) & (ENTRY_PLUGMASK | ENTRY_BUTTONS), ENTRY_PLUGCAME);

  // The controlling machine's record.
  ControllerRecord controlling;
  INPUTSYS_command(INPUTCMD_GETCONTROLLINGRECORD, &controlling);
  EXPECT_EQ(std::memcmp(controlling.bytes, INPUTSYS_currentFrame().records[0].bytes, INPUT_RECORDSIZE), 0);

  // No sampling in mode 1.
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_NONE);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_SAMPLE), 0);
}

TEST_F(InputSysTest, LoopHookSamplesAndFetches) {
  Start();
  LoopInput* input = LOOP_getInput();
  EXPECT_TRUE(input->SampleTick());
  EXPECT_TRUE(input->FrameComplete());
  INPUTSYS_command(INPUTCMD_SHUTDOWN);
  EXPECT_NE(LOOP_getInput(), input);
}

// A fetched frame stays until the GUI's per-tick update re-arms the fetch
// (command 3, then 4 with 0): then each tick's frame is its own, in the
// front end and in the match.
TEST_F(InputSysTest, TheGuiUpdateReArmsTheNextFetch) {
  Start();
  AddDevice(2, 4, 3);  // device 0
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 0));
  LoopInput* input = LOOP_getInput();
  for (int mode : {INPUTMODE_FRONTEND, INPUTMODE_MATCH}) {
    SCOPED_TRACE(mode);
    INPUTSYS_command(INPUTCMD_SETMODE, nullptr, mode);
    auto seen = [] { return INPUTSYS_currentFrame().records[0].Word0(0) & ENTRY_BUTTONS; };
    g_readings[2] = Present(Button(0));
    ASSERT_TRUE(input->SampleTick());
    ASSERT_TRUE(input->FrameComplete());
    const uint32_t pressed = seen();
    EXPECT_NE(pressed, 0u);
    g_readings[2] = Present(0);
    ASSERT_TRUE(input->SampleTick());
    ASSERT_TRUE(input->FrameComplete());
    EXPECT_EQ(seen(), pressed);  // not re-armed: the old frame again
    GUI_Update(-1);
    EXPECT_EQ(INPUTSYS_command(INPUTCMD_ARRIVED), 0);
    ASSERT_TRUE(input->FrameComplete() || (input->SampleTick() && input->FrameComplete()));
    EXPECT_EQ(seen(), 0u);
    GUI_Update(-1);
  }
}

// The stand-in menus: a direction moves the device towards a side, a button
// starts the match.
TEST_F(InputSysTest, StandInMenusTakeSidesAndStartOnAButton) {
  Start();
  AddDevice(2, 4, 3);  // device 0
  FRONTEND_standinReset();
  FE_setRunning(true);
  GUI_Start(0);
  LoopInput* input = LOOP_getInput();
  auto tick = [input](uint32_t word0) {
    g_readings[2] = Present(word0);
    input->SampleTick();
    input->FrameComplete();
    GUI_Update(-1);
  };
  tick(SYSDEVICE_RIGHT);
  EXPECT_EQ(INPUTSYS_getDeviceSide(0, 0), 1);
  tick(0);
  tick(SYSDEVICE_LEFT);  // back to no side
  EXPECT_EQ(INPUTSYS_getDeviceSide(0, 0), INPUT_NOSIDE);
  EXPECT_TRUE(FE_isRunning());
  tick(Button(8));  // the pause button starts nothing
  tick(0);
  EXPECT_TRUE(FE_isRunning());
  tick(Button(2));
  EXPECT_FALSE(FE_isRunning());
  EXPECT_EQ(FRONTEND_standin().buttonStarts, 1);
  GUI_Shutdown();
  FRONTEND_standinReset();
  FE_setRunning(true);
}

TEST_F(InputSysTest, FrontEndReportsPressesAndReleasesOnce) {
  Start();
  AddDevice(2, 4, 3);
  // Button 0 down for three ticks, then up.
  const uint32_t pattern[] = {Button(0), Button(0), Button(0) | Button(1), 0, 0};
  const uint32_t pressed[] = {Button(0), 0, Button(1), 0, 0};
  const uint32_t released[] = {0, 0, 0, 3, 0};
  for (int t = 0; t < 5; ++t) {
    g_readings[2] = Present(pattern[t]);
    const ControllerRecord& r = Tick();
    EXPECT_EQ(r.Word0(0) & ENTRY_BUTTONS, pressed[t]) << t;
    EXPECT_EQ(r.Word1(0) & ENTRY_RELEASED, released[t]) << t;
  }
}

TEST_F(InputSysTest, HeldDirectionRepeatsAfter25TicksThenEvery5) {
  Start();
  AddDevice(2, 4, 3);
  std::vector<int> reported;
  for (int t = 1; t <= 40; ++t) {
    g_readings[2] = Present(ENTRY_RIGHT);
    const ControllerRecord& r = Tick();
    if (r.Word1(0) & ENTRY_REPEATMASK) {
      EXPECT_EQ(r.Word1(0) & ENTRY_REPEATMASK, (ENTRY_RIGHT >> 8) << ENTRY_REPEATSHIFT);
      reported.push_back(t);
    }
    // A held direction shows in word 0 only on the tick it was pressed.
    EXPECT_EQ((r.Word0(0) & ENTRY_DIRECTIONS) != 0, t == 1) << t;
  }
  EXPECT_EQ(reported, (std::vector<int>{1, 25, 30, 35, 40}));
}

TEST_F(InputSysTest, StickFoldsIntoOneDirection) {
  struct Case {
    int x, y;
    uint32_t direction;
  };
  const Case cases[] = {
      {250, 220, ENTRY_RIGHT}, {220, 250, ENTRY_DOWN}, {30, 20, ENTRY_UP},     {20, 30, ENTRY_LEFT},
      {127, 10, ENTRY_UP},     {127, 200, ENTRY_DOWN}, {250, 10, ENTRY_RIGHT}, {10, 250, ENTRY_LEFT},
      {127, 127, 0},           {63, 127, ENTRY_LEFT},  {196, 196, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(INPUTSYS_stickDirection(c.x, c.y), c.direction) << c.x << "," << c.y;

  // Through sampling: a stick at rest at (0, 0) gives nothing; a stick gives
  // its direction when the pad shows none.
  Start();
  AddDevice(2, 4, 3);
  SysDeviceSample s = Present();
  s.sticks[0] = 250;
  s.sticks[1] = 220;
  g_readings[2] = s;
  EXPECT_EQ(Tick().Word0(0) & ENTRY_DIRECTIONS, ENTRY_RIGHT);
  s.sticks[0] = 0;
  s.sticks[1] = 0;
  g_readings[2] = s;
  EXPECT_EQ(Tick().Word0(0) & ENTRY_DIRECTIONS, 0u);
  s.sticks[0] = 30;
  s.sticks[1] = 20;
  g_readings[2] = s;
  EXPECT_EQ(Tick().Word0(0) & ENTRY_DIRECTIONS, ENTRY_UP);
}

TEST_F(InputSysTest, PauseShowsOnlyOnTheTickAfterItsRelease) {
  Start();
  AddDevice(3, 4, 3);
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 0));
  const bool held[] = {true, true, true, false, false};
  for (int t = 0; t < 5; ++t) {
    g_readings[3] = Present(held[t] ? ENTRY_PAUSE : 0u);
    const ControllerRecord& r = Tick();
    const bool shown = t == 3;
    EXPECT_EQ((r.Word0(0) & ENTRY_PAUSE) != 0, shown) << t;
    EXPECT_EQ(r.PauseRequest(), shown ? 1 : 0) << t;
    EXPECT_EQ(INPUTSYS_command(INPUTCMD_HOSTREQUEST), shown ? 1 : 0) << t;
    uint8_t buffer[8] = {};
    EXPECT_EQ(INPUTSYS_command(INPUTCMD_TAKEPAUSE, buffer), shown ? 1 : 0);
    if (shown) {
      EXPECT_EQ(buffer[0], 0);  // machine
      EXPECT_EQ(buffer[1], 3);  // the device from byte 10
      EXPECT_EQ(buffer[2], 1);
      EXPECT_EQ(INPUTSYS_command(INPUTCMD_PAUSINGDEVICE), 3);
    }
  }
}

TEST_F(InputSysTest, UnassignedDeviceCannotPauseWhileOthersPlay) {
  Start();
  AddDevice(3, 4, 3);  // slot 0: plays
  AddDevice(5, 4, 3);  // slot 1: unassigned
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 1));
  g_readings[5] = Present(ENTRY_PAUSE);
  Tick();
  g_readings[5] = Present();
  const ControllerRecord& r = Tick();
  EXPECT_EQ(r.PauseRequest(), 0);
  EXPECT_EQ(r.bytes[10], 5);  // it still pressed a button

  // Playing saved highlights, anyone may stop them.
  Settings_SetInt("PLAYING_SAVED_HIGHLIGHTS", 1);
  BE_setPlayMode(PLAYMODE_SAVED_HIGHLIGHTS);
  g_readings[5] = Present(ENTRY_PAUSE);
  Tick();
  g_readings[5] = Present();
  EXPECT_EQ(Tick().PauseRequest(), 1);
}

TEST_F(InputSysTest, KeyboardRequestCodeComesWithItsRelease) {
  Start();
  AddDevice(1, 3, 1);
  SysDeviceSample s = Present();
  s.request = 7;  // a request key held for two ticks
  g_readings[1] = s;
  EXPECT_EQ(Tick().bytes[5], 0);
  EXPECT_EQ(Tick().bytes[5], 0);
  g_readings[1] = Present();
  const ControllerRecord& r = Tick();
  EXPECT_EQ(r.bytes[5], 7);
  EXPECT_EQ(r.bytes[4], 1);
  EXPECT_EQ(Tick().bytes[5], 0);
}

// When the loop falls behind it credits several ticks at once and each
// samples before any fetch: a key's request or the pause bit, present in one
// sample only, still reaches the fetched frame, and only once.
TEST_F(InputSysTest, OneShotEventsSurviveSamplesTakenBeforeAFetch) {
  struct Case {
    const char* name;
    int mode;
    int kind;          // 3 keyboard, 4 pad
    bool request;      // a request key (else the pause button)
  };
  const Case cases[] = {{"front-end key request", INPUTMODE_FRONTEND, 3, true},
                        {"match key request", INPUTMODE_MATCH, 3, true},
                        {"match pause button", INPUTMODE_MATCH, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    AddDevice(2, c.kind, c.kind == 3 ? 1 : 3);
    INPUTSYS_command(INPUTCMD_SETMODE, nullptr, c.mode);
    if (c.mode == INPUTMODE_MATCH) ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(0, 0));
    auto event = [&c](const ControllerRecord& r) {
      if (!c.request) return (r.Word0(0) & ENTRY_PAUSE) != 0;
      return c.mode == INPUTMODE_MATCH ? r.PauseRequest() == 15 : r.bytes[5] == 15;
    };
    SysDeviceSample held = Present(c.request ? 0u : ENTRY_PAUSE);
    if (c.request) held.request = 15;
    g_readings[2] = held;
    EXPECT_FALSE(event(Tick()));
    g_readings[2] = Present();
    for (int sample = 0; sample < 3; ++sample) INPUTSYS_command(INPUTCMD_SAMPLE);
    INPUTSYS_command(INPUTCMD_FETCH);
    INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
    EXPECT_TRUE(event(INPUTSYS_currentFrame().records[0]));
    EXPECT_FALSE(event(Tick()));
    INPUTSYS_command(INPUTCMD_SHUTDOWN);
    inputtest::ResetStandins();
  }
}

TEST_F(InputSysTest, MatchSamplingReadsThroughSlotsWithHeadingAndOwnMap) {
  Start();
  AddDevice(6, 4, 3);  // device 0
  AddDevice(7, 4, 3);  // device 1
  INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
  ASSERT_TRUE(INPUTSYS_assignLocalDeviceSide(1, 0));
  // Button 0 reads as physical button 2, button 1 is unbound; button 9 makes
  // the pad drive the second stick.
  int32_t words[3] = {1, 4, 0};
  INPUTSYS_command(INPUTCMD_BIND, words, 1);
  ASSERT_EQ(INPUTSYS_command(INPUTCMD_GETBINDING, &words[0], 1), 3);
  int32_t mask = 2;
  INPUTSYS_command(INPUTCMD_UNBIND, &mask, 1);
  CAMERA_viewStandin().present = true;
  CAMERA_viewStandin().view.heading = 1.5707964f;  // a quarter turn

  g_readings[6] = Present(Button(0));  // unassigned: no entry
  g_readings[7] = Present(Button(2) | Button(1));
  ControllerRecord r = Tick();
  EXPECT_EQ(r.Word0(0), 0u);
  // Physical button 2 reads as logical button 0 and as itself; button 1 is
  // unbound.
  EXPECT_EQ(r.Word0(1) & ENTRY_BUTTONS, Button(0) | Button(2));
  EXPECT_EQ((r.Word0(1) & ENTRY_DEVICEMASK) >> ENTRY_DEVICESHIFT, 1u);
  EXPECT_EQ(r.Heading(), 256);
  EXPECT_EQ(r.bytes[10], 7);  // the last device that pressed a button

  g_readings[6] = Present();
  g_readings[7] = Present(Button(9) | ENTRY_UP | ENTRY_LEFT);
  r = Tick();
  EXPECT_EQ(r.Word0(1) & ENTRY_DIRECTIONS, 0u);
  EXPECT_EQ(r.Stick(1, 0), 127);
  EXPECT_EQ(r.Stick(1, 2), 0);
  EXPECT_EQ(r.Stick(1, 3), 255);
}

// Random sticks come from the setting or from the match's soak switch.
TEST_F(InputSysTest, RandomInGameInputFillsTheFirstEntrysSticks) {
  for (bool bySwitch : {false, true}) {
    SCOPED_TRACE(bySwitch);
    Start();
    if (bySwitch)
      INPUTSYS_setRandomInput(true);
    else
      Settings_SetInt("RANDOM_INGAME_INPUT", 1);
    INPUTSYS_command(INPUTCMD_SETMODE, nullptr, INPUTMODE_MATCH);
    JEX_randomStandin().state = 12345;
    uint32_t x = 12345;
    uint8_t expected[4];
    for (uint8_t& e : expected) {
      x = x * 1664525u + 1013904223u;
      e = static_cast<uint8_t>(x % 255u);
    }
    const ControllerRecord& r = Tick();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.Stick(0, i), expected[i]) << i;
    EXPECT_EQ(JEX_randomStandin().draws, 4);
    INPUTSYS_command(INPUTCMD_SHUTDOWN);
    Settings_SetInt("RANDOM_INGAME_INPUT", 0);
    JEX_randomStandinReset();
  }
}

TEST_F(InputSysTest, MouseGivesPointerAndEdgeCode) {
  Start();
  INPUTSYS_setMouseReader(9, inputtest::FakeMouse);
  SysDeviceSample m;
  m.pointer = 100 | 200u << 12 | 1u << 24;
  g_readings[15] = m;
  int x = 0, y = 0;
  Tick();
  EXPECT_EQ(INPUTSYS_getControllerStick(0, &x, &y), POINTER_EDGE_DOWN);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  Tick();
  EXPECT_EQ(INPUTSYS_getControllerStick(0, &x, &y), 0);
  g_readings[15].pointer = 0;
  Tick();
  EXPECT_EQ(INPUTSYS_getControllerStick(0, &x, &y), POINTER_EDGE_UP);
}

TEST_F(InputSysTest, DeviceQueriesAndBlocking) {
  Start();
  AddDevice(2, 4, 3);
  AddDevice(3, 4, 3);
  g_readings[2] = Present(Button(8) | Button(9) | ENTRY_LEFT);
  g_readings[3] = Present(Button(1));
  EXPECT_EQ(INPUTSYS_getDeviceButtons(0), 0x300u);
  EXPECT_EQ(INPUTSYS_getDeviceDirection(0), ENTRY_LEFT >> 8);
  EXPECT_EQ(INPUTSYS_getAllButtons(), 0x302u);
  EXPECT_EQ(INPUTSYS_getDeviceButtons(8), 0u);
  EXPECT_EQ(INPUTSYS_getDeviceStateByte(0, 0), 1);
  EXPECT_EQ(INPUTSYS_getDeviceStateByte(0, 5), 0);
  INPUTSYS_command(INPUTCMD_BLOCK, nullptr, 0);
  EXPECT_EQ(INPUTSYS_getAllButtons(), 0x2u);
  const ControllerRecord& r = Tick();
  EXPECT_EQ(r.Word0(0), 0u);  // a blocked device is not read
  EXPECT_EQ(INPUTSYS_getDeviceState(0), 0);
  EXPECT_EQ(INPUTSYS_getDeviceState(1), 1);
  EXPECT_EQ(INPUTSYS_countActiveEntries(0), 1);
  EXPECT_TRUE(INPUTSYS_anyFaceButton());
  uint32_t released = 0;
  EXPECT_EQ(INPUTSYS_getControllerButtons(0, 1, &released), 0x2u);
  EXPECT_EQ(INPUTSYS_lastPressingEntry(0), 1);
  INPUTSYS_command(INPUTCMD_UNBLOCK, nullptr, 0);
  EXPECT_EQ(INPUTSYS_getAllButtons(), 0x302u);
  EXPECT_EQ(INPUTSYS_getDeviceCount(), 8);
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_PLUGEVENT, nullptr, 1), 1);  // came
  EXPECT_EQ(INPUTSYS_command(INPUTCMD_PLUGEVENT, nullptr, 99), 0);
}

}  // namespace
