#include "match/core/standin_teamquery.h"

#include "match/core/standin_calls.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"

MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer*) { return nullptr; }

void PLAYER_armDown(MatchPlayer*) {}

bool TEAM_removePlayer(int team, int32_t playerId) {
  STANDINCALLS_note("TEAM_removePlayer");
  MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (p->playerId != playerId) continue;
    for (int j = i; j + 1 < t.playerCount; ++j) t.players[j] = t.players[j + 1];
    t.players[--t.playerCount] = p;  // kept past the count, out of play
    p->excluded = 1;
    PLAYER_parkOffPitch(p);
    break;
  }
  return t.playerCount >= 7;
}

void TEAM_updateIdleMoves(int team) {
  MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) PLAYER_updateIdleMoveGroup(t.players[i]);
}
