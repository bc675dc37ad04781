// Both teams on the pitch, the officials' bodies made and the rules' clock
// cleared, for the tests of the clock, the shoot-out and the officials.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "anim/matchbank.h"
#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "match/core/tests/team_setup.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/shootout.h"
#include "platform/bigfile.h"

namespace rulestest {

// Loads the sequence bank of the built data set; false (with the reason)
// without a build tree named by KIVO_BINARY_DIR, the data set or its bank.
inline bool LoadBuiltBank(std::string* why) {
  const char* binary = std::getenv("KIVO_BINARY_DIR");
  if (!binary) return *why = "KIVO_BINARY_DIR names the build tree", false;
  std::ifstream in(std::string(binary) + "/data/cmn/be/dress0.big", std::ios::binary);
  static std::string dress;
  dress.assign(std::istreambuf_iterator<char>(in), {});
  if (dress.empty()) return *why = "the data set is not built", false;
  uint32_t size = 0;
  const uint8_t* bank = BIGFILE_member(dress.data(), dress.size(), "animlist.bin", &size);
  if (!bank || !seamtest::LoadBankImage(bank, size)) return *why = "no sequence bank", false;
  return true;
}

// The built data set's bank holds every named sequence, and the one that
// strikes the ball has its strike frame. Skipped without a build tree, failed
// with one that lacks the bank.
template <size_t N>
void ExpectBuiltBankHolds(const char* const (&names)[N], const char* striker) {
  std::string why;
  if (!LoadBuiltBank(&why)) {
    if (!std::getenv("KIVO_BINARY_DIR")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  for (const char* name : names) EXPECT_NE(Animation::SequenceBank::FindByName(name), nullptr) << name;
  const Animation::Bank::Sequence* strike = Animation::SequenceBank::FindByName(striker);
  EXPECT_NE(strike, nullptr) << striker;
  if (strike) EXPECT_NE(strike->FindEvent(Animation::SEQEVENT_STRIKE), nullptr) << striker;
  Animation::SequenceBank::Clear();
}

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
