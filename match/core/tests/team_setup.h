// Two teams for the frame's tests: a match set-up of sixteen a side (ids
// 1000 x (team + 1) + slot, slot i on line-up position i, 11-15 on the
// bench) and both teams started from it, each player's stand-in seat bound
// to his body. Formation id 0 is the shipped 4-4-2 (ClearMatch loads it).
#pragma once

#include "anim/body.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/core/teamquery.h"
#include "match/core/tests/formation_fixture.h"
#include "match/players/contactanim.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/referee.h"
#include "platform/settings.h"
#include "presentation/standin_stoppageanswer.h"
#include "shell/matchsetup.h"

namespace teamsetup {

// A fresh settings store, stand-ins, ball, match state and clock; the
// shipped formations.
inline void ClearMatch() {
  formtest::UseShipped();
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  AI_resetRecords();
  BALL_clearState();
  STANDINCALLS_reset();
  AI_state = MatchState{};
  AI_clock = MatchClockState{};
}

inline void FillMatchSetup() {
  MatchSetup* setup = MatchSetup::Instance();
  *setup = MatchSetup();
  for (int team = 0; team < 2; ++team)
    for (int slot = 0; slot < MATCHSETUP_SLOTS; ++slot) {
      MatchSetupPlayer& e = setup->teams[team].players[slot];
      e.playerId = 1000 * (team + 1) + slot;
      e.position = slot < MATCHSETUP_STARTERS ? slot : MATCHSETUP_BENCH;
      e.currentPosition = MATCHSETUP_UNSET;
    }
}

inline void StartTeams() {
  FillMatchSetup();
  TEAM_initPlayers();
  STATS_reset();
  for (int team = 0; team < 2; ++team) {
    TEAM_startMatch(team, TEAM_PLAYERS);
    TEAM_startPeriod(team, team, GAMESTATE_KICKOFF);
  }
  FORMATION_syncTeamSides();
  // One step of every player's task binds his seat.
  const int32_t state = AI_state.gameState;
  AI_state.gameState = GAMESTATE_INPLAY;
  TEAM_tickPlayers(0);
  TEAM_tickPlayers(1);
  AI_state.gameState = state;
}

// The match cleared and both teams started on the pitch of the data set.
inline void StartOnPitch() {
  ClearMatch();
  FIELD_clearRecord();
  FIELD_init(3552, 5520, 0);
  StartTeams();
}

// A whole match set up without a data set: the test's
// own sequence bank (so that kicks and traps play), the seed, the match
// started and restarts taking themselves. The caller starts the halves and
// ends with AI_exit and DIRECTOR_setPlaying(false). A test whose players
// must trap the ball adds the shipped contact and trap table (traps): the
// match binds its trap and contact records to that bank.
inline constexpr char kWholeMatchBank[] =
    "seq KICK_PASS kind=1 group=0 duration=24\nevent 28 12\n"
    "seq KICK_SHOT kind=1 group=1 duration=30\nevent 28 16\n"
    "seq TRAP_STAND kind=2 group=0 duration=16\nevent 28 6\n"
    "seq PHASE_MOVEGROUP kind=8 duration=40\n"
    "seq PLAYER_ARM_UP_MG kind=8 duration=40\n"
    // The reception node (a touch each stride), leaving into the kit's walk.
    "seq RECEIVE_RUN kind=2 group=20 duration=16 exit=PLAYER_WALK_MG\nevent 27 8 distance=24\n";
inline int SlotOfPlayer(int team, int32_t playerId) { return team * 11 + playerId % 1000; }
inline void StartWholeMatch(int32_t seed, bool traps = false) {
  AI_setHooks(nullptr, nullptr, SlotOfPlayer);
  RULES_registerEvents();  // the rules hear the ball go out
  AI_init(nullptr, nullptr, nullptr, 0, 0, 0, false, nullptr);
  std::string error;
  std::string bank = kWholeMatchBank;
  if (traps) bank += "\n" + seamtest::SourceText("tools/data_anim/contact.txt");
  EXPECT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
  if (traps) {
    TRAP_bindAnimations();
    CONTACT_bindAnimations();
  }
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  DIRECTOR_setPlaying(true);
}

inline MatchPlayer* Player(int team, int i) { return AI_teams[team].players[i]; }

// Puts the body on the ground at (x, z), standing.
inline void Place(MatchPlayer* p, float x, float z) {
  const float at[3] = {x, p->body->GetPosition()[1], z};
  p->body->SetPosition(at);
  p->body->hasMoveTarget = false;
}

}  // namespace teamsetup
