// The 22 seats bound to stand-in player records and a small sequence bank,
// for the tests of the player and rules stand-ins.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/seqbank.h"
#include "match/players/firstrequest.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/matchstate.h"
#include "match/core/matchapi.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/standin_seats.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "tools/animbank/animbank_writer.h"

namespace seamtest {

// A file of the source tree (KIVO_SOURCE_DIR, else the working folder) as
// text; empty when it cannot be read.
inline std::string SourceText(const char* relative) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compiles a bank from its text table and loads it; false with the reason.
inline bool LoadBank(const char* text, std::string* error) {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  return animbank::Parse(text, "bank", &entries, error) && animbank::Write(entries, &image, error) &&
         Animation::SequenceBank::Load(image.data(), image.size(), nullptr, 0);
}

// Stand-ins for the player records: only their addresses matter, but a
// routine that asks a record for its team finds a zeroed one (no team).
struct FakePlayer {
  alignas(MatchPlayer) unsigned char bytes[sizeof(MatchPlayer)];
};
inline FakePlayer g_players[SEATS_COUNT];
inline MatchPlayer* P(int side, int index) {
  return reinterpret_cast<MatchPlayer*>(&g_players[side * SEATS_PER_SIDE + index]);
}

inline const char kBank[] =
    "seq KICK_PASS kind=1 group=0 duration=24\nevent 28 12\n"
    "seq KICK_SHOT kind=1 group=1 duration=30\nevent 28 16\n"
    "seq TRAP_STAND kind=2 group=0 duration=16\nevent 28 6\n"
    "seq SHIELD_TRAP_STAND kind=2 group=1 duration=18\nevent 28 7\n"
    "seq STAND_IDLE kind=8 duration=60\n";

constexpr float kWidth = 3400.0f, kLength = 5250.0f;

class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AI_resetRecords();
    SEATS_reset();
    FIRSTREQUEST_resetStats();
    CONTROLLER_initAll();
    Animation::SequenceInstancePool::Reset();
    AI_clock.periodFlags = 0;
    FIELD_init(kWidth, kLength, 0);  // no loader here: the stadium stays empty
    std::string error;
    ASSERT_TRUE(LoadBank(kBank, &error)) << error;
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < SEATS_PER_SIDE; ++i) {
        const float spot[3] = {static_cast<float>(i * 100 - 500), 0.0f, side == 0 ? -400.0f : 400.0f};
        ASSERT_NE(SEATS_bind(P(side, i), side, i, spot), nullptr);
      }
  }
  void TearDown() override {
    SEATS_reset();
    Animation::SequenceBank::Clear();
    AI_resetRecords();
    AI_clock.periodFlags = 0;
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) SEATS_tick();
  }
};

}  // namespace seamtest
