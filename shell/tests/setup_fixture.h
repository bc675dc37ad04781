// Shared set-up of the match set-up, write-back and roster tests: a fresh
// settings store, an empty set-up record, the stand-ins of the services they
// call reset, and databases made with the image writer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "career/standin_queries.h"
#include "platform/settings.h"
#include "shell/db/tests/dbquerytestutil.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings()->Shutdown();
    Settings()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    *MatchSetup::Instance() = MatchSetup();
    career_standin::Reset();
  }
  void TearDown() override {
    MATCHSETUP_overrideDatabase(nullptr);
    // No set-up stays active for other tests (it answers whether the current
    // game is international), and no competition.
    *MatchSetup::Instance() = MatchSetup();
    career_standin::Reset();
    Settings()->Shutdown();
  }

  static SettingsStore* Settings() { return SettingsStore::Instance(); }
  static MatchSetup* Rec() { return MatchSetup::Instance(); }

  // Form thresholds 10, 20, ..., 90 for both kinds of player: a rating of r
  // gives level ceil(r / 10), 10 above 90.
  static void SetFormThresholds() {
    for (int i = 1; i <= 9; ++i) {
      Settings()->SetInt(("PLAYER/PLAYER_FORM_" + std::to_string(i)).c_str(), 10 * i);
      Settings()->SetInt(("PLAYER/GOALIE_FORM_" + std::to_string(i)).c_str(), 10 * i);
    }
  }
};
