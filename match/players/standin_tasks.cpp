#include "match/players/standin_tasks.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/standin_ai.h"
#include "match/core/ballstate.h"
#include "match/core/formation.h"
#include "match/core/geometry.h"
#include "match/core/offball.h"
#include "match/core/tacticalfoul.h"
#include "match/players/playerquery.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/playertask.h"
#include "anim/turn.h"
#include "match/players/goaliecollect.h"
#include "match/players/goaliesave.h"
#include "match/players/standin_contact.h"
#include "match/players/controller.h"
#include "match/players/standin_seats.h"
#include "match/players/standin_s5_47a.h"
#include "match/rules/standin_referee.h"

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

void STANDIN_taskPositioning(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return;
  if (STANDIN_tryCpuTackle(player)) return;
  // A CPU defender may be sent in on the owner for a tactical foul.
  if (AI_state.gameState == GAMESTATE_INPLAY && !player->controller && player->positionIndex != 0 &&
      CPU_considerTacticalFoul())
    return;
  // The formation place the team positioning keeps for him, onside at a
  // dead ball, 48 inside the pitch.
  const int slot = player->formationSlot >= 0 && player->formationSlot < FORMATION_SLOTS ? player->formationSlot : 0;
  const MathVec3& place = TEAM_targets[player->team->side & 1].slot[slot];
  const float at[3] = {place.x, 0.0f, place.z};
  // In open play a CPU player follows his off-ball run: its target and its
  // speed, standing still when the run says 0.
  const bool run = AI_state.gameState == GAMESTATE_INPLAY && !player->controller && PLAYER_isRunValid(player);
  if (run) {
    PLAYER_getRunTarget(player, seat->target);
    player->body->requestedSpeed = PLAYER_getRunSpeed(player);
  } else if (AI_state.gameState == GAMESTATE_INPLAY) {
    for (int i = 0; i < 3; ++i) seat->target[i] = at[i];
  } else {
    PLAYER_keepTargetOnside(player, at, seat->target);
  }
  const float hw = FIELD_pitch.halfWidth - 48.0f, hl = FIELD_pitch.halfLength - 48.0f;
  seat->target[0] = std::fmax(-hw, std::fmin(hw, seat->target[0]));
  seat->target[2] = std::fmax(-hl, std::fmin(hl, seat->target[2]));
  seat->hasTarget = true;
  seat->controller = CONTROLLER_getNumber(player->controller);
  if (run && PLAYER_getRunSpeed(player) <= 0.0f) player->body->ClearMoveTarget();
  else RULES_runMoveTask(seat);
  // Before a kick-off a CPU player still walking to his row carries the
  // set-play flag, which the kick-off taker waits for.
  if (AI_state.gameState == GAMESTATE_KICKOFF)
    player->setPlayFlag = !player->controller && MATH_distanceXZ(player->body->position, seat->target) > 16.0f;
  KickPlayback(player, seat);
}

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

