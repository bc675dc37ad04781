// Shared set-up of the phase, diagnostics and game-main tests: the main heap
// and the file system as the game's platform start leaves them, a fresh
// settings store, every stand-in back to its defaults, and a scratch
// working folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/standin_audio.h"
#include "frontend/standin_fe.h"
#include "frontend/standin_gui.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "net/online.h"
#include "net/standin_flow.h"
#include "platform/settings.h"
#include "presentation/standin_camera.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/rm/dirt.h"
#include "render/screentext.h"
#include "shell/diag.h"
#include "shell/feloop.h"
#include "shell/loop.h"
#include "shell/loop_input.h"
#include "shell/matchstep.h"
#include "shell/standin_log.h"

namespace entrytest {

inline uint64_t g_now = 0;
inline uint64_t ReadNow() { return g_now; }

inline void ResetAll() {
  SettingsStore::Instance()->Shutdown();
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  AI_resetRecords();
  AI_clock.periodFlags = 0;
  PRESENTATION_standinReset();
  AUDIO_standinReset();
  GUI_standinReset();
  ONLINE_standinReset();
  FLOW_standinReset();
  SGR_resetScreenTextRecord();
  FRONTEND_standinReset();
  STANDIN_reset();
  KEYBOARDPAD_script().clear();
  // The renderer not started, its queue and log empty.
  SGR_state() = SGRState{};
  SGR_resetDebugState();
  BE_resetPlayControl();
  FE_resetState();
  DIAG_resetState();
  LOOP_setInput(nullptr);
  LOOP_setFocusQuery(nullptr);
}

// A fixture working in a scratch folder of its own.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() /
              ("kivo_entry_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
    GameClock::SetSource(nullptr);
    FE_setLimiterHooks(nullptr, nullptr);
    ResetAll();
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace entrytest
