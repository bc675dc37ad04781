// Two teams of eleven made from a match set-up record, with their bodies, on
// a 3360 x 5280 pitch (hw 1680, hl 2640), for the player and team tests.
// Team 0 attacks +z (flag 0), team 1 attacks -z. Slot i of each team plays
// line-up position i (slot 0 the goalkeeper), slots 11-15 sit on the bench;
// the formation is the shipped 4-4-2 (codes 2, 4, 6, 8, 14, 16, 18, 20, 26,
// 28 for slots 1-10); every attribute is 60 (good against thresholds 80 /
// 60 / 40), sprint speeds are 9.5 / 9.0 / 8.5 / 8.0 by grade, the first
// period lasts 300 s.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/cpudribble.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/hudevent.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/tactics.h"
#include "match/core/tests/formation_fixture.h"
#include "match/players/ballcontact.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/firstrequest.h"
#include "match/players/firsttry.h"
#include "match/players/goaliestate.h"
#include "match/players/onetwo.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerenergy.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/shield.h"
#include "match/players/skill.h"
#include "match/players/sniper.h"
#include "match/players/tests/seam_fixture.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace playertest {

constexpr float kWidth = 3360.0f, kLength = 5280.0f;

// The players' bank: the kit's locomotion comes with it (the move groups
// the reset and idle code resolve by name), and the two limps the shipped
// bank lacks are added on its speed sets.
inline const char kBank[] =
    "seq PLAYER_INJURY_LOWER_MG kind=8 duration=40\n"
    "seq PLAYER_INJURY_UPPER_MG kind=8 duration=40\n"
    "seq PHASE_MOVEGROUP kind=8 duration=40\n"
    "seq KEEPER_WITH_BALL2_01_05 kind=8 duration=40\n"
    "seq KEEPER_NO_BALL3_01_05 kind=8 duration=40\n"
    "seq PLAYER_ARM_UP_MG kind=8 duration=40\n"
    "seq TRAP_STAND kind=2 group=0 duration=16\nevent 28 6\n"
    "seq LOCO_INJURY_LOWER_DS node=7 kind=60 group=2 duration=32 set=direction\nentry LOCO_FORWARD_SS cap=2.0\n"
    "seq LOCO_INJURY_UPPER_DS node=7 kind=60 group=2 duration=32 set=direction\nentry LOCO_FORWARD_SS cap=3.0\n";

// Presentation slots: team * 11 + the id's set-up slot.
inline int SlotOf(int team, int32_t playerId) { return team * 11 + playerId % 1000; }

// The live HUD events in queue order.
inline std::vector<HudEvent> LiveHudEvents() {
  std::vector<HudEvent> live;
  for (int i = 0; i < HUDEVENT_COUNT; ++i)
    if (HUDEVENT_entries()[i].lifetime > 0) live.push_back(HUDEVENT_entries()[i]);
  return live;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    s->SetInt("ATTRIBUTE_EX", 80);
    s->SetInt("ATTRIBUTE_GOOD", 60);
    s->SetInt("ATTRIBUTE_AVG", 40);
    AI_tuning = AiTuning{};
    AI_tuning.sprintSpeedEx = 9.5f;
    AI_tuning.sprintSpeedGood = 9.0f;
    AI_tuning.sprintSpeedAvg = 8.5f;
    AI_tuning.sprintSpeedPoor = 8.0f;
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(kBank, &error)) << error;
    Animation::SequenceInstancePool::Reset();
    PLAYER_bindAttributeThresholds();
    FIELD_clearRecord();
    FIELD_init(kWidth, kLength, 0);
    AI_state = MatchState{};
    AI_clock = MatchClockState{};
    for (PeriodEntry& e : AI_periods) e = PeriodEntry{};
    AI_periods[0].durationSeconds = 300;
    AI_teams[0] = AI_teams[1] = MatchTeam{};
    BALL_clearState();
    AI_resetRecords();
    // The records a match's set-up clears (the reserved touch, the keepers',
    // the one-two, shield and skill records, the CPU's decision): a pass,
    // catch, one-two or whole match of an earlier test would stand here
    // otherwise. No difficulty rows either: a whole match leaves its rows
    // behind, and they roll bad passes.
    CONTACT_resetTouches();
    CPU_resetState();
    GOALIE_resetAll();
    ONETWO_reset();
    SHIELD_reset();
    SKILL_reset();
    CPU_clearDribbleSteer();
    DIFFICULTY_table = DifficultyTable{};
    CONTROLLER_initAll();
    HUDEVENT_resetAll();
    AI_hooks = AiHooks{nullptr, nullptr, SlotOf};
    FIRSTREQUEST_resetStats();
    FIRSTTIME_resetStats();
    PASS_resetSniperState();
    formtest::UseShipped();  // formation id 0: the shipped 4-4-2
    MatchSetup* setup = MatchSetup::Instance();
    *setup = MatchSetup();
    for (int team = 0; team < 2; ++team) {
      for (int slot = 0; slot < MATCHSETUP_SLOTS; ++slot) {
        MatchSetupPlayer& e = setup->teams[team].players[slot];
        e.playerId = 1000 * (team + 1) + slot;
        e.assetId = 500 + slot;
        e.position = slot < MATCHSETUP_STARTERS ? slot : MATCHSETUP_BENCH;
        e.currentPosition = MATCHSETUP_UNSET;
        for (uint8_t& a : e.attributes) a = 60;
      }
    }
    ASSERT_TRUE(TEAM_initPlayers());
  }

  void TearDown() override {
    AI_hooks = AiHooks{};
    TEAM_exitPlayers();
    Animation::SequenceInstancePool::Reset();
    Animation::SequenceBank::Clear();
    BALL_clearState();
    AI_resetRecords();
    CONTROLLER_initAll();
    *MatchSetup::Instance() = MatchSetup();
    SettingsStore::Instance()->Shutdown();
  }

 public:
  // The match start and first period as the AI runs them.
  static void StartMatch() {
    STATS_reset();
    TEAM_startMatch(0, TEAM_PLAYERS);
    TEAM_startMatch(1, TEAM_PLAYERS);
    TEAM_updateDifficultyRow(0);
    TEAM_updateDifficultyRow(1);
    TEAM_startPeriod(0, 0, GAMESTATE_KICKOFF);
    TEAM_startPeriod(1, 1, GAMESTATE_KICKOFF);
    FORMATION_syncTeamSides();
  }

  static MatchPlayer* P(int team, int i) { return AI_teams[team].players[i]; }
  static void Place(MatchPlayer* p, float x, float z) {
    const float at[3] = {x, 0.0f, z};
    p->body->SetPosition(at);
  }
  static void Ball(float x, float z) {
    BALL_state.position[0] = x;
    BALL_state.position[2] = z;
  }
};

}  // namespace playertest
