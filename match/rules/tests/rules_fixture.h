// Both teams on the pitch, the officials' bodies made and the rules' clock
// cleared, for the tests of the clock, the shoot-out and the officials.
#pragma once

#include <gtest/gtest.h>

#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "match/core/tests/team_setup.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/shootout.h"

namespace rulestest {

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    ASSERT_TRUE(REFEREE_init());
    ASSERT_TRUE(LINESMAN_init());
    REFEREE_startMatch();
    LINESMAN_startMatch();
    STATS_block.scores[0] = STATS_block.scores[1] = 0;
  }
  void TearDown() override {
    EVENT_clearAll();
    REFEREE_exit();
    LINESMAN_exit();
    TEAM_exitPlayers();
    STATS_block.shootout = ShootoutRecord{};
    STATS_block.scores[0] = STATS_block.scores[1] = 0;
    AI_clock = MatchClockState{};
    AI_state = MatchState{};
    SettingsStore::Instance()->Shutdown();
  }
  static void Set(const char* key, int value) { SettingsStore::Instance()->SetInt(key, value); }
};

}  // namespace rulestest
