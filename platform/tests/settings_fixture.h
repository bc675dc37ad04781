// Shared set-up of the settings tests: a fresh store in the program's static
// block, and a print device that collects the alert lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/print.h"
#include "platform/settings.h"

class SettingsTest : public ::testing::Test {
 protected:
  // Shutdown comes first so that keys left by an earlier test are dropped before Init reuses the
  // block. The console's state is read before it is switched off, for TearDown to restore.
  void SetUp() override {
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Captured().clear();
    console_ = PRINT_isdeviceon(PRINTDEV_CONSOLE);
    PRINT_setdevice(kCaptureDevice, "settings capture", Capture);
    PRINT_setdeviceon(kCaptureDevice, 1);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
  }
  void TearDown() override {
    PRINT_setdeviceon(kCaptureDevice, 0);
    PRINT_setdevice(kCaptureDevice, nullptr, nullptr);
    PRINT_setdeviceon(PRINTDEV_CONSOLE, console_);
    S()->Shutdown();
  }

  static SettingsStore* S() { return SettingsStore::Instance(); }
  // A static string, because the print callback carries no pointer to the fixture; SetUp clears
  // it.
  static std::string& Captured() {
    static std::string text;
    return text;
  }
  static int CapturedLines() {
    int n = 0;
    for (char c : Captured()) n += c == '\n';
    return n;
  }
  // Counts keys by walking the store's table; the empty default pattern is used for the total.
  static int KeyCount(const char* pattern = "") {
    SettingsKeyIterator it;
    it.Init(pattern, S()->Table());
    int n = 0;
    while (it.Next()) ++n;
    return n;
  }

 private:
  static constexpr int kCaptureDevice = 6;
  static void Capture(int, const char* text) { Captured() += text; }
  int console_ = 0;
};
