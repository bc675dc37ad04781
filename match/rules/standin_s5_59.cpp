#include "match/rules/standin_s5_59.h"

#include "match/core/standin_calls.h"
#include "match/players/standin_contact.h"

void CONTACT_kickNow(MatchPlayer* player, const float* target, float launch, MatchPlayer* receiver, int) {
  STANDINCALLS_note("CONTACT_kickNow");
  ContactStandin& contact = CONTACT_standin();
  if (contact.owner == player) contact.owner = nullptr;
  const float ticks = launch >= 1.0f ? launch : 1.0f;
  if (contact.launch) contact.launch(player, target, ticks, ticks, receiver);
}

bool PLAYER_isLeftFooted(const MatchPlayer*) {
  STANDINCALLS_note("PLAYER_isLeftFooted");
  return false;
}

float TEAM_getAttackRating(const MatchPlayer*) {
  STANDINCALLS_note("TEAM_getAttackRating");
  return 1.0f;
}
