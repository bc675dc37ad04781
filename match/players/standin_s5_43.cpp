#include "match/players/standin_s5_43.h"

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "match/core/standin_calls.h"
#include "match/players/playertask.h"
#include "match/players/standin_contact.h"
#include "match/players/standin_seats.h"
#include "match/players/traptask.h"

void STANDIN_keeperTrap(MatchPlayer* keeper) {
  STANDINCALLS_note("STANDIN_keeperTrap");
  PlayerSeat* s = SEATS_find(keeper);
  if (!s || s->body != keeper->body)
    s = SEATS_bind(keeper, keeper->team->side, keeper->lineupIndex, keeper->body->position, keeper->body);
  TRAP_chooseStandAnimation(keeper, 0);
  if (s && s->task == CONTACT_TASK_TRAP && keeper->task != CONTACT_TASK_TRAP) {
    PLAYER_setTask(keeper, CONTACT_TASK_TRAP, 0, 0, 0);
    s->task = s->syncedTask = CONTACT_TASK_TRAP;
  }
}

bool STANDIN_keeperBallAtFeet(MatchPlayer* keeper) {
  STANDINCALLS_note("STANDIN_keeperBallAtFeet");
  const Animation::AnimController* c = keeper->body->GetController();
  if (c && c->type == Animation::ANIMCTRL_PLAYSEQUENCE && c->sequence) {
    const ContactPlayRequest request{c->sequence, c->speed, c->time, c->rate, nullptr};
    CONTACT_startFootControl(&request);
  } else if (c) {
    return false;
  }
  STANDIN_keeperTrap(keeper);
  return true;
}
