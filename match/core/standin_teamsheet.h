// Stand-ins for the team-sheet and formation services of the match core that
// the match set-up and the roster writer call. They keep the least behaviour
// those callers need and record the calls; the match core replaces them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The team's line-up for a match into 16 player ids (zeroed first; 0 for a
// place it cannot fill): the first 16 "teamplayerlinks" rows of the team in
// "position" order, slots 0-10 starting, 11-15 substitutes. True when the
// team's formation has to be applied again (never here).
bool TEAMSHEET_readLineupForMatch(int teamId, int32_t* ids);
// The player id of the last set-up slot of team teamIndex (0 home, 1 away)
// that has neither matchFlag nor sentOff, is a substitute (effective position
// 32) when benchOnly is set and not one otherwise, and whose
// preferredPosition is not 0; -1 when none qualifies.
int TEAMSHEET_findAvailableSlot(int teamIndex, int position, int benchOnly);
// Replaces each of the ten set-piece entries whose player is in no slot, is
// sent off or is off the pitch by TEAMSHEET_findAvailableSlot (team, 30, 0).
void TEAMSHEET_findFirstFitPlayer(int teamIndex);
// Makes the squad's jersey numbers unique: recorded only.
void TEAMSHEET_readJerseyNumbers(int teamId);
// Applies the set-up team's formation: recorded only.
void FORMATION_applyTeamFormation(int teamIndex);

// The match's team sheet during play. Stand-in: each records its call; the
// pending swaps become substitutions (STATS_recordSubstitution) when applied.
void TEAM_removePlayer(int team, int32_t playerId);
void TEAM_swapRosterSlots(int team, int32_t playerOff, int32_t playerOn);
void TEAM_applyPendingSubstitutions(int team);

namespace teamsheet_standin {

struct State {
  // Replaces the line-up reader when set.
  std::function<bool(int teamId, int32_t* ids)> lineup;
  std::vector<int> jerseyNumberTeams;  // TEAMSHEET_readJerseyNumbers calls
  std::vector<int> formationTeams;     // FORMATION_applyTeamFormation calls
  std::vector<int> lineupTeams;        // TEAMSHEET_readLineupForMatch calls
  std::vector<int32_t> removed;        // TEAM_removePlayer ids
  struct Swap {
    int team;
    int32_t off, on;
  };
  std::vector<Swap> pendingSwaps;      // TEAM_swapRosterSlots, until applied
};

State& Get();
void Reset();

}  // namespace teamsheet_standin
