/*
 * Gives the same answers whoever the player is: not left-footed, and a rating of 1.
 */
#include "match/rules/standin_s5_59.h"

#include "match/core/standin_calls.h"

bool PLAYER_isLeftFooted(const MatchPlayer*) {
  STANDINCALLS_note("PLAYER_isLeftFooted");
  return false;
}

float TEAM_getAttackRating(const MatchPlayer*) {
  STANDINCALLS_note("TEAM_getAttackRating");
  return 1.0f;
}
