#include "match/core/standin_teamquery.h"

#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"

MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer*) { return nullptr; }

void TEAM_updateIdleMoves(int team) {
  MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) PLAYER_updateIdleMoveGroup(t.players[i]);
}
