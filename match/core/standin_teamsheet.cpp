/*
 * Builds line-ups from the database, finds replacement players in the match set-up and keeps the
 * other calls as entries in one shared State. Roster swaps wait there until they are applied, when
 * they become recorded substitutions and leave the list. Setting the state's line-up function
 * takes the place of the database query.
 */
#include "match/core/standin_teamsheet.h"

#include <algorithm>
#include <utility>

#include "match/core/stats.h"
#include "shell/db/dbquery.h"
#include "shell/matchsetup.h"
#include "shell/matchsetup_db.h"

namespace teamsheet_standin {

State& Get() {
  static State state;
  return state;
}

// Assigning a new State drops the recorded calls, the pending swaps and the line-up function
// together.
void Reset() { Get() = State(); }

}  // namespace teamsheet_standin

using teamsheet_standin::Get;

bool TEAMSHEET_readLineupForMatch(int teamId, int32_t* ids) {
  Get().lineupTeams.push_back(teamId);
  // Zeroing comes before the line-up function as well, so places that neither it nor a short squad
  // fills read 0.
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i) ids[i] = 0;
  if (Get().lineup) return Get().lineup(teamId, ids);

  DbResultRef rows(
      MATCHSETUP_database().Select("teamplayerlinks").Where(DbIntEquals("teamid", teamId)).Run());
  std::vector<std::pair<int32_t, int32_t>> squad;  // position, player id
  for (int i = 0; i < rows->GetRowCount(); ++i) {
    const DbRow row = rows->GetRow(i);
    squad.emplace_back(row.GetInt("position"), row.GetInt("playerid"));
  }
  // The stable sort keeps rows of equal position in the order the query gave them.
  std::stable_sort(squad.begin(), squad.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < squad.size() && i < static_cast<size_t>(MATCHSETUP_SLOTS); ++i)
    ids[i] = squad[i].second;
  return false;
}

int TEAMSHEET_findAvailableSlot(int teamIndex, int position, int benchOnly) {
  (void)position;
  if (teamIndex < 0 || teamIndex > 1) return -1;
  const MatchSetupTeam& team = MatchSetup::Instance()->teams[teamIndex];
  int found = -1;
  for (const MatchSetupPlayer& p : team.players) {
    if (p.matchFlag || p.sentOff) continue;
    const bool bench = p.GetEffectivePosition() == MATCHSETUP_BENCH;
    if (bench != (benchOnly != 0)) continue;
    if (p.preferredPosition == 0) continue;
    found = p.playerId;
  }
  return found;
}

void TEAMSHEET_findFirstFitPlayer(int teamIndex) {
  if (teamIndex < 0 || teamIndex > 1) return;
  MatchSetupTeam& team = MatchSetup::Instance()->teams[teamIndex];
  bool asked = false;
  int replacement = -1;
  for (int entry = 0; entry < 10; ++entry) {
    const MatchSetupPlayer* p = team.FindPlayerSlotOrNull(team.GetSetPieceTaker(entry));
    if (p && !p->sentOff && p->GetEffectivePosition() < MATCHSETUP_BENCH) continue;
    // The search runs once at most, so several entries that need replacing all get the same
    // player, or -1 when nobody qualifies.
    if (!asked) {
      replacement = TEAMSHEET_findAvailableSlot(teamIndex, 30, 0);
      asked = true;
    }
    team.SetSetPieceTaker(entry, replacement);
  }
}

void TEAMSHEET_readJerseyNumbers(int teamId) { Get().jerseyNumberTeams.push_back(teamId); }

void FORMATION_applyTeamFormation(int teamIndex) { Get().formationTeams.push_back(teamIndex); }

void TEAM_removePlayer(int, int32_t playerId) { teamsheet_standin::Get().removed.push_back(playerId); }

void TEAM_swapRosterSlots(int team, int32_t playerOff, int32_t playerOn) {
  teamsheet_standin::Get().pendingSwaps.push_back({team, playerOff, playerOn});
}

void TEAM_applyPendingSubstitutions(int team) {
  auto& swaps = teamsheet_standin::Get().pendingSwaps;
  // Recording comes before erasing, because the erase removes the ids that the records need. The
  // other team's swaps stay queued.
  for (const auto& s : swaps)
    if (s.team == team) STATS_recordSubstitution(team, s.on, s.off);
  std::erase_if(swaps, [team](const auto& s) { return s.team == team; });
}
