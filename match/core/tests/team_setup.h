// Two teams for the frame's tests: a match set-up of sixteen a side (ids
// 1000 x (team + 1) + slot, slot i on line-up position i, 11-15 on the
// bench) and both teams started from it, each player's stand-in seat bound
// to his body.
#pragma once

#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/standin_teamquery.h"
#include "shell/matchsetup.h"

namespace teamsetup {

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
  // One step of every player's task binds his seat.
  const int32_t state = AI_state.gameState;
  AI_state.gameState = GAMESTATE_INPLAY;
  TEAM_tickPlayers(0);
  TEAM_tickPlayers(1);
  AI_state.gameState = state;
}

}  // namespace teamsetup
