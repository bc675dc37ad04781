// Shared set-up of the render configuration tests: a fresh settings store in
// the program's static block and a print device that keeps each alert line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/print.h"
#include "platform/settings.h"

class ConfigStoreTest : public ::testing::Test {
 protected:
  static SettingsStore* S() { return SettingsStore::Instance(); }
  static std::vector<std::string>& AlertLines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::string Alerts() {
    std::string all;
    for (const std::string& a : AlertLines()) all += a;
    return all;
  }
  // True when every alert is a load's report without a refused file.
  static bool OnlyLoads() {
    for (const std::string& a : AlertLines())
      if (a.find("over the common file)\n") == std::string::npos) return false;
    return true;
  }

  void StartStore() {
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    AlertLines().clear();
    PRINT_setdevice(kCaptureDevice, "capture", Capture);
    PRINT_setdeviceon(kCaptureDevice, 1);
  }
  void StopStore() {
    PRINT_setdeviceon(kCaptureDevice, 0);
    S()->Shutdown();
  }

 private:
  static constexpr int kCaptureDevice = 5;
  static void Capture(int, const char* text) { AlertLines().push_back(text); }
};
