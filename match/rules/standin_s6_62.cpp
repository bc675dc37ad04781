/*
 * Looks up a set-piece taker in the match set-up and falls back to the team's own player list when
 * nobody usable is named.
 */
#include "match/rules/standin_s6_62.h"

#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/playerquery.h"
#include "shell/matchsetup.h"

MatchPlayer* TEAM_getSetPieceTaker(int team, int entry) {
  STANDINCALLS_note("TEAM_getSetPieceTaker");
  // The mask keeps the index at 0 or 1, so a team of 3 reads team 1.
  const MatchTeam& t = AI_teams[team & 1];
  if (t.playerCount <= 0) return nullptr;
  const int id = MatchSetup::Instance()->teams[team & 1].GetSetPieceTaker(entry);
  // An id of 0 or less names nobody, and a named player who is not found also drops through to the
  // search below.
  if (MatchPlayer* p = id > 0 ? TEAM_findPlayerById(team & 1, id) : nullptr) return p;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->positionIndex != 0) return t.players[i];
  return t.players[0];
}
