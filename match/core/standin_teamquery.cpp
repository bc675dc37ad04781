#include "match/core/standin_teamquery.h"

#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"

MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer*) { return nullptr; }

void PLAYER_armDown(MatchPlayer*) {}

void TEAM_tickPlayers(int team) {
  MatchTeam& t = AI_teams[team];
  // The deepest outfield player: nearest the own goal line (flag 1 defends +z).
  const float ownGoal = t.attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  t.deepestPlayer = TEAM_findNearestAlongZ(ownGoal, team, 0);
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    ++p->taskTimer;
    if (p->contactCountdown > 0) --p->contactCountdown;
    if (p->positionIndex == 0)
      PLAYER_stepTaskAndEnergy(p);
    else
      PLAYER_tick(p);
  }
}

void TEAM_updateIdleMoves(int team) {
  MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) PLAYER_updateIdleMoveGroup(t.players[i]);
}
