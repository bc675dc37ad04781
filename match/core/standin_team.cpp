#include "match/core/standin_team.h"

#include "match/core/standin_calls.h"
#include "match/players/standin_seats.h"
#include "shell/matchsetup.h"

MatchTeam AI_teams[2];
MatchPlayer AI_players[22];

namespace {
TeamStandin g_team;
}

void TEAM_initPlayers() {
  STANDINCALLS_note("TEAM_initPlayers");
  SEATS_reset();
  for (int t = 0; t < 2; ++t) {
    MatchTeam& team = AI_teams[t];
    team.side = t;
    team.opponent = &AI_teams[1 - t];
    team.playerCount = 11;
    for (int i = 0; i < 11; ++i) {
      MatchPlayer& p = AI_players[t * 11 + i];
      p = MatchPlayer{};
      p.lineupIndex = i;
      p.playerId = 1000 * (t + 1) + i;
      p.positionIndex = i;  // the first is the goalkeeper
      p.team = &team;
      p.energy = 1.0f;
      p.task = 3;
      // Kick-off spots: a line of four, four and two across each half.
      const float across = static_cast<float>((i % 4) * 700 - 1050);
      const float depth = static_cast<float>(i == 0 ? 2500 : 2000 - (i - 1) / 4 * 700);
      const float spot[3] = {across, 0.0f, t == 0 ? -depth : depth};
      SEATS_bind(&p, t, i, spot);
      team.players[i] = &p;
    }
    team.goalkeeper = team.players[0];
  }
}

void TEAM_exitPlayers() {
  STANDINCALLS_note("TEAM_exitPlayers");
  SEATS_reset();
}
void TEAM_startMatch(int team) {
  STANDINCALLS_note("TEAM_startMatch");
  if (team != 0 && team != 1) return;
  // The team's players and formation from the set-up.
  MatchSetupTeam& setup = MatchSetup::Instance()->teams[team];
  AI_teams[team].formationId = setup.formationId;
  for (int i = 0; i < 11; ++i)
    if (const int32_t id = setup.GetPlayerSlot(i)->playerId) AI_players[team * 11 + i].playerId = id;
}

void TEAM_startPeriod(int team, int32_t direction, int32_t) {
  STANDINCALLS_note("TEAM_startPeriod");
  if (team == 0 || team == 1) AI_teams[team].attackDir = direction;
}

void TEAM_updateDifficultyRow(int) { STANDINCALLS_note("TEAM_updateDifficultyRow"); }
void TEAM_setSetPlayFlags(int, int) { STANDINCALLS_note("TEAM_setSetPlayFlags"); }
void TEAM_assignRestartRoles(int) { STANDINCALLS_note("TEAM_assignRestartRoles"); }
void TEAM_clearAdvantage(int team) {
  STANDINCALLS_note("TEAM_clearAdvantage");
  if (team == 0 || team == 1) AI_teams[team].advantageFlag = 0;
}
void TEAM_tick(int) { STANDINCALLS_note("TEAM_tick"); }
void TEAM_updateIdleMoves(int) { STANDINCALLS_note("TEAM_updateIdleMoves"); }
void TEAM_tickPlayers(int team) {
  STANDINCALLS_note("TEAM_tickPlayers");
  SEATS_runTasks(team);
}
void TEAM_updateCollisions(int) { STANDINCALLS_note("TEAM_updateCollisions"); }
void TEAM_tickSubstitutionsAndTactics(int) { STANDINCALLS_note("TEAM_tickSubstitutionsAndTactics"); }
void TEAM_resetSubstitutions() { STANDINCALLS_note("TEAM_resetSubstitutions"); }
void FORMATION_loadNames() { STANDINCALLS_note("FORMATION_loadNames"); }
void FORMATION_reset() { STANDINCALLS_note("FORMATION_reset"); }
void TEAM_resetPositioning() { STANDINCALLS_note("TEAM_resetPositioning"); }
void TEAM_updatePositioning(int32_t, int) { STANDINCALLS_note("TEAM_updatePositioning"); }
void AI_resetOffBallState() { STANDINCALLS_note("AI_resetOffBallState"); }
void AI_updateOffBallPositioning() { STANDINCALLS_note("AI_updateOffBallPositioning"); }
void STATS_reset() { STANDINCALLS_note("STATS_reset"); }
void STATS_finish() { STANDINCALLS_note("STATS_finish"); }
void STATS_applyJoinedMatch() { STANDINCALLS_note("STATS_applyJoinedMatch"); }
void STATS_countPossession(int32_t, int32_t, int32_t, int32_t) { STANDINCALLS_note("STATS_countPossession"); }
void CPU_resetState() { STANDINCALLS_note("CPU_resetState"); }
void TACTICS_readOptionValues(int) { STANDINCALLS_note("TACTICS_readOptionValues"); }
void TEAM_resetChallengeMargins() { STANDINCALLS_note("TEAM_resetChallengeMargins"); }
bool CPU_isGoalLineCrossingPredicted() { return false; }
void VORONOI_init() { STANDINCALLS_note("VORONOI_init"); }
void VORONOI_exit() { STANDINCALLS_note("VORONOI_exit"); }
void VORONOI_reset(int) { STANDINCALLS_note("VORONOI_reset"); }
int VORONOI_addSite(int, int32_t, int32_t, MatchPlayer*) { return g_team.sites++; }
void VORONOI_copy(int, int) { STANDINCALLS_note("VORONOI_copy"); }
void VORONOI_finish(int) { STANDINCALLS_note("VORONOI_finish"); }

TeamStandin& TEAM_standin() { return g_team; }
void TEAM_standinReset() { g_team = TeamStandin{}; }
