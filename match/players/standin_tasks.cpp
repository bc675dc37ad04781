#include "match/players/standin_tasks.h"

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "match/players/standin_contact.h"
#include "match/players/standin_seats.h"

namespace {

// The seat of the ball-contact and rules stand-ins that moves this player's
// body, bound on first use (and again when his body was made anew).
PlayerSeat* SeatOf(MatchPlayer* p) {
  PlayerSeat* s = SEATS_find(p);
  if (!s || s->body != p->body) s = SEATS_bind(p, p->team->side, p->lineupIndex, p->body->position, p->body);
  return s;
}

// The seat's stand-ins switch tasks by writing the seat's task word: a word
// that moved since the last agreement switches the player; otherwise the
// player's own switch is copied to the seat. False when the player was
// switched here (his new task runs from the next tick).
bool Agree(MatchPlayer* p, PlayerSeat* s) {
  if (s->task != s->syncedTask) {
    s->syncedTask = s->task;
    if (p->task != s->task) {
      PLAYER_setTask(p, s->task, 0, 0, 0);
      s->task = s->syncedTask = p->task;
      return false;
    }
  } else if (p->task != s->task) {
    s->task = s->syncedTask = p->task;
  }
  return true;
}

// The seat's kick playback runs under every task, as the kick goes on.
void KickPlayback(MatchPlayer* p, PlayerSeat* s) {
  CONTACT_runKickPlayback(s);
  Agree(p, s);
}

}  // namespace

bool STANDIN_trapOwnerPlay(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return true;
  seat->controller = CONTROLLER_getNumber(player->controller);
  const bool played = CONTACT_runOwnerPlay(seat);
  KickPlayback(player, seat);
  return played || player->task != TASK_TRAP;
}

void STANDIN_trapBallTaken(MatchPlayer* player) { CONTACT_standinGiveBall(SeatOf(player)); }

void STANDIN_taskHold(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return;
  player->body->ClearMoveTarget();
  KickPlayback(player, seat);
}

