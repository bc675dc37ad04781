/*
 * Starts play with the ball at the goalkeeper's feet: a foot-control request built from his
 * running sequence where there is one, then the trap choice. The trap step keeps his seat's task
 * and his own in agreement.
 */
#include "match/players/standin_s5_43.h"

#include <cmath>

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/matchteam.h"
#include "match/core/servicelog.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/standin_contact.h"
#include "match/players/standin_seats.h"
#include "match/players/traptask.h"

void STANDIN_keeperTrap(MatchPlayer* keeper) {
  STANDINCALLS_note("STANDIN_keeperTrap");
  PlayerSeat* s = SEATS_find(keeper);
  // A seat holding another body is bound again to the keeper's. SEATS_bind resets the seat, and
  // gives null for a side or index out of range.
  if (!s || s->body != keeper->body)
    s = SEATS_bind(keeper, keeper->team->side, keeper->lineupIndex, keeper->body->position, keeper->body);
  TRAP_chooseStandAnimation(keeper, 0);
  if (s && s->task == CONTACT_TASK_TRAP && keeper->task != CONTACT_TASK_TRAP) {
    PLAYER_setTask(keeper, CONTACT_TASK_TRAP, 0, 0, 0);
    // Writing both words lets SEATS_find adopt his next task switch, which it does only while they
    // agree.
    s->task = s->syncedTask = CONTACT_TASK_TRAP;
  }
}

bool STANDIN_keeperBallAtFeet(MatchPlayer* keeper) {
  STANDINCALLS_note("STANDIN_keeperBallAtFeet");
  const Animation::AnimController* c = keeper->body->GetController();
  if (c && c->type == Animation::ANIMCTRL_PLAYSEQUENCE && c->sequence) {
    const float length = static_cast<float>(c->sequence->duration);
    // Phase is the played fraction of the sequence, wrapped for loops: time 70 with length 50
    // gives 20 / 50 = 0.4. fmod keeps the sign of a negative time, hence the clamp to 0 in the
    // request.
    const float phase = length > 0.0f ? std::fmod(c->time, length) / length : 0.0f;
    const ContactPlayRequest request{c->sequence, c->speed, phase < 0.0f ? 0.0f : phase, c->rate, nullptr, keeper};
    CONTACT_startFootControl(&request);
  } else if (c) {
    return false;
  }
  STANDIN_keeperTrap(keeper);
  return true;
}
