#include "match/players/standin_s6_46.h"

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "match/core/servicelog.h"
#include "match/players/standin_contact.h"

bool PLAYER_isInDribbleNode(MatchPlayer* player) {
  STANDINCALLS_note("PLAYER_isInDribbleNode");
  if (!player) return false;
  // A player without a body can still qualify through the trap test below.
  const Animation::AnimController* c = player->body ? player->body->GetController() : nullptr;
  if (c && c->type == Animation::ANIMCTRL_RECEIVE) return true;
  return player->task == CONTACT_TASK_TRAP && CONTACT_standin().owner == player &&
         !CONTACT_standinKickUnderWay(player);
}
