// Shared set-up of the application shell's tests: a fresh settings store,
// the stand-ins of rendering, audio and the online layer reset, the shell's
// modules at their start, a machine of 1500 MHz with 512 MB, and user,
// configuration and run-time folders in a temporary folder of the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/standin_focus.h"
#include "net/online.h"
#include "net/standin_shell.h"
#include "os/window.h"
#include "platform/datapath.h"
#include "platform/settings.h"
#include "render/rm/config.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "render/sgr/texpool.h"
#include "render/rm/safearea.h"
#include "render/rm/manager.h"
#include "render/screentext.h"
#include "render/sgr/state.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/startup.h"
#include "shell/sysdevice.h"

namespace apptest {

inline SettingsStore* S() { return SettingsStore::Instance(); }

// A folder of its own for each test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kivo-appshell-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The renderer's state, flags, its screen-text record and the render
// configurations' reload list from their start values, on a card that shows every display mode.
inline void ResetRenderer() {
  SGR_state() = SGRState{};
  SGR_resetCardFlags();
  for (int i = 0; i < SGR_DISPLAYMODES; ++i) SGR_displayModes()[i].available = 1;
  SGR_setHalfSizeTextures(0);
  SGR_resetScreenTextRecord();
  RM_clearConfigReloadCallbacks();
}

// While it lives, the data paths find no file: the render configurations
// that the shell's quality choice loads are missing (with an alert line
// each), so a test needs neither the data set nor the file system, which
// these tests do not start.
class NoDataFiles {
 public:
  NoDataFiles() {
    static const DataPathHooks kNone = {[](const char*) { return false; }, [](const char*) { return 0u; },
                                        [](const char*, void*, uint32_t) { return 0u; },
                                        [](char*, int) { return false; }};
    DATAPATH_sethooks(&kNone);
  }
  ~NoDataFiles() { DATAPATH_sethooks(nullptr); }
};

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    setenv("XDG_DATA_HOME", (temp_ / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    ResetRenderer();
    AUDIO_focusStandinReset();
    ONLINE_shellStandinReset();
    ONLINE_standinReset();
    APP_resetState();
    APP_resetDisplayState();
    APP_resetStartupState();
    SYSDEVICE_reset();
    SystemInfo& info = APP_systemInfo();
    info.processorMHz = 1500;
    info.physicalMB = 512;
  }
  void TearDown() override {
    SYSDEVICE_reset();
    APP_resetState();
    APP_resetDisplayState();
    S()->Shutdown();
  }

  TempFolder temp_;
};

}  // namespace apptest
