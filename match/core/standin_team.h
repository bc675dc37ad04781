// The match's team and player records and the team, positioning,
// formation, statistics, tactics and Voronoi services that the AI frame
// calls.
//
// Stand-in until the players-and-teams, team-query, positioning, formation,
// statistics, tactics and Voronoi issues land: the records hold only
// the fields the frame reads (two teams of eleven, players at their
// kick-off spots); every service counts its call by name in the stand-in
// log (match/core/standin_calls.h) and does nothing else, except where a
// line below says so. Each later issue replaces its share.
#pragma once

#include <cstdint>

struct MatchTeam;

struct MatchPlayer {
  int32_t lineupIndex;
  int32_t playerId;
  int32_t positionIndex;  // 0: goalkeeper
  MatchTeam* team;
  int32_t siteHome;      // Voronoi site numbers
  int32_t siteAway;
  int32_t siteHomeKeeper;
  int32_t siteAwayKeeper;
  int32_t siteCombinedWork;
  int32_t siteCombined;
  int32_t siteCopy;
  float energy;
  void* controller;  // the human controller, null when the CPU steers
  int32_t task;
  uint8_t injured;
};

struct MatchTeam {
  int32_t side;
  int32_t attackDir;  // 1: attacks toward -z
  MatchTeam* opponent;
  MatchPlayer* players[11];
  MatchPlayer* goalkeeper;
  int32_t playerCount;
  int32_t humanControllers;
  int32_t formationId;
  int32_t advantageFlag;
};

extern MatchTeam AI_teams[2];
extern MatchPlayer AI_players[22];

// ---- players and teams -----------------------------------------------------
// The 22 records, each bound to a seat (match/players/standin_seats.h) whose
// body stands at his kick-off spot.
void TEAM_initPlayers();
void TEAM_exitPlayers();
void TEAM_startMatch(int team);  // player ids and formation from the set-up
void TEAM_startPeriod(int team, int32_t direction, int32_t gameState);
void TEAM_updateDifficultyRow(int team);
// ---- team queries and per-tick updates ------------------------------------
void TEAM_setSetPlayFlags(int team, int flag);
void TEAM_assignRestartRoles(int team);
void TEAM_clearAdvantage(int team);
void TEAM_tick(int team);
void TEAM_updateIdleMoves(int team);
void TEAM_tickPlayers(int team);  // the seats' stand-in tasks of the team
void TEAM_updateCollisions(int team);
void TEAM_tickSubstitutionsAndTactics(int team);
void TEAM_resetSubstitutions();
// ---- formations ------------------------------------------------------------
void FORMATION_loadNames();
void FORMATION_reset();
void FORMATION_applyTeamFormation(int team);  // in match/core/standin_teamsheet.cpp
// ---- positioning and off-ball ---------------------------------------------
void TEAM_resetPositioning();
void TEAM_updatePositioning(int32_t gameState, int flag);
void AI_resetOffBallState();
void AI_updateOffBallPositioning();
// ---- statistics -------------------------------------------------------------
void STATS_reset();
void STATS_finish();
void STATS_publish();  // counted in the shell's stand-in log (match/core/standin_match.cpp)
void STATS_applyJoinedMatch();
void STATS_countPossession(int32_t ticks, int32_t side, int32_t playerId, int32_t ballZ);
// ---- tactics and CPU -------------------------------------------------------
void CPU_resetState();
void TACTICS_readOptionValues(int team);
void TEAM_resetChallengeMargins();
// A predicted crossing of a goal line by the ball.
bool CPU_isGoalLineCrossingPredicted();
// ---- Voronoi sets -----------------------------------------------------------
void VORONOI_init();
void VORONOI_exit();
void VORONOI_reset(int set);
int VORONOI_addSite(int set, int32_t x, int32_t z, MatchPlayer* owner);
void VORONOI_copy(int from, int to);
void VORONOI_finish(int set);

// ---- stand-in controls (tests and tools) -----------------------------------
struct TeamStandin {
  int sites = 0;  // VORONOI_addSite calls
};
TeamStandin& TEAM_standin();
void TEAM_standinReset();
