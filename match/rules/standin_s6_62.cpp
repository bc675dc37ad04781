#include "match/rules/standin_s6_62.h"

#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/playerquery.h"
#include "match/rules/standin_referee.h"
#include "shell/matchsetup.h"

MatchPlayer* RULES_getFoulOffender() {
  STANDINCALLS_note("RULES_getFoulOffender");
  return RULES_foul.fouler;
}

const float* RULES_recordPracticeFoul(MatchPlayer* offender, MatchPlayer* victim, const float* position, bool) {
  STANDINCALLS_note("RULES_recordPracticeFoul");
  RULES_foul.fouler = offender;
  RULES_foul.fouled = victim;
  RULES_foul.card = 0;
  for (int i = 0; i < 3; ++i) RULES_foul.position[i] = position[i];
  return RULES_foul.position;
}

MatchPlayer* TEAM_getSetPieceTaker(int team, int entry) {
  STANDINCALLS_note("TEAM_getSetPieceTaker");
  const MatchTeam& t = AI_teams[team & 1];
  if (t.playerCount <= 0) return nullptr;
  const int id = MatchSetup::Instance()->teams[team & 1].GetSetPieceTaker(entry);
  if (MatchPlayer* p = id > 0 ? TEAM_findPlayerById(team & 1, id) : nullptr) return p;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->positionIndex != 0) return t.players[i];
  return t.players[0];
}
