// Shared set-up of the input system's tests: the settings store, a fresh
// user folder, every stand-in reset, and fake devices whose readings the
// test sets.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jex/standin_random.h"
#include "shell/tests/aicmd_recorder.h"
#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/standin_seats.h"
#include "match/players/controller.h"
#include "net/online.h"
#include "net/standin_gamepackets.h"
#include "platform/settings.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "shell/app.h"
#include "shell/inputsys.h"
#include "shell/inputsys_internal.h"
#include "shell/loop_input.h"
#include "shell/matchstep.h"
#include "shell/sysdevice.h"

namespace inputtest {

// Readings of the fake devices, by device (DirectInput) index.
inline SysDeviceSample g_readings[16];
inline int g_reads[16];

inline void FakeRead(SysDeviceRecord* record, SysDeviceSample* out) {
  const int d = record->device;
  if (d < 0 || d >= 16) return;
  ++g_reads[d];
  *out = g_readings[d];
}

inline void FakeMouse(SysDeviceRecord*, SysDeviceSample* out) { *out = g_readings[15]; }

// A reading with the device present.
inline SysDeviceSample Present(uint32_t word0 = 0, uint32_t word1 = 0) {
  SysDeviceSample s;
  s.word0 = word0;
  s.word1 = word1;
  s.active = 1;
  return s;
}

inline uint32_t Button(int i) { return 1u << (12 + i); }

inline bool g_escape = false;
inline bool EscapeDown() { return g_escape; }

// Gives the ball to a player of the side (0 or 1); any other value: nobody.
inline void GiveBallTo(int side) {
  static MatchPlayer players[2];
  MatchPlayer* p = side == 0 || side == 1 ? &players[side] : nullptr;
  const float spot[3] = {0, 0, 0};
  if (p && !SEATS_find(p)) SEATS_bind(p, side, 1, spot);
  BALL_state.owner = p;
  BALL_state.intendedReceiver = nullptr;
}

inline void ResetStandins() {
  AI_resetRecords();
  AICMD_reset();
  aicmdtest::StartRecording();
  ONLINE_standinReset();
  ONLINE_packetStandinReset();
  CONTROLLER_initAll();
  CAMERA_viewStandinReset();
  BALL_clearState();
  SEATS_reset();
  JEX_randomStandinReset();
  PRESENTATION_standinReset();
  SYSDEVICE_reset();
  BE_resetPlayControl();
  for (auto& r : g_readings) r = SysDeviceSample{};
  for (int& n : g_reads) n = 0;
  g_escape = false;
}

class InputSysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kivo_input_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = std::getenv("XDG_DATA_HOME");
    hadXdg_ = old != nullptr;
    if (old) oldXdg_ = old;
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    APP_clearSaveFolder();
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    ResetStandins();
    INPUTSYS_select(nullptr);
    INPUTSYS_command(INPUTCMD_SHUTDOWN);
    LOOP_setInput(nullptr);
  }

  void TearDown() override {
    INPUTSYS_select(nullptr);
    INPUTSYS_command(INPUTCMD_SHUTDOWN);
    LOOP_setInput(nullptr);
    ResetStandins();
    SettingsStore::Instance()->Shutdown();
    APP_clearSaveFolder();
    if (hadXdg_)
      setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the input system in use with the escape query of the tests.
  void Start() {
    INPUTSYS_command(INPUTCMD_INIT);
    INPUTSYS_state().escapeDown = EscapeDown;
  }

  // Adds a device of the given kind (3 keyboard, 4 controller) and model.
  static void AddDevice(int device, int kind, int model) {
    SysDeviceRecord record;
    record.kind = kind;
    record.device = device;
    record.model = model;
    record.read = FakeRead;
    INPUTSYS_addDevice(record);
  }

  // One tick of the front end or the match: sample, fetch, and re-arm as the
  // GUI update does.
  static const ControllerRecord& Tick() {
    INPUTSYS_command(INPUTCMD_SAMPLE);
    INPUTSYS_command(INPUTCMD_FETCH);
    INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
    return INPUTSYS_currentFrame().records[0];
  }

  std::string dir_;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace inputtest
