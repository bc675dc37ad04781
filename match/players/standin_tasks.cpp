#include "match/players/standin_tasks.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/standin_ai.h"
#include "match/core/ballstate.h"
#include "match/core/formation.h"
#include "match/core/offball.h"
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

constexpr int kKeeperHoldTask = 20;
constexpr int kKeeperHoldTicks = 50;
constexpr int kKeeperChargeTask = 21;
constexpr int kKeeperCollectRunTask = 15;
constexpr float kKeeperChargeSpeed = 9.0f;
constexpr float kKeeperFeet = 24.0f;

// The holding task: he stands with the ball for a while, then puts it at his
// feet and plays it on as the contact stand-in's owner does; without the
// ball he goes back to positioning.
void KeeperHolds(MatchPlayer* player) {
  player->body->ClearMoveTarget();
  if (BALL_getState().owner != player) {
    PLAYER_setTask(player, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  if (player->taskTimer < kKeeperHoldTicks || AI_state.gameState != GAMESTATE_INPLAY) return;
  GOALIE_setBallInHands(player, false);
  float feet[3];
  Animation::PointAtDistance(player->body->position, kKeeperFeet, player->body->heading, feet);
  feet[1] = 0.0f;
  BALL_place(feet, false);
  TRAP_chooseStandAnimation(player, 0);
}

// The charge: he runs at the position choice's target while it asks for a
// charge (codes 5 and 6) in play and no save is planned, else back to
// positioning; a collection he decides on the way starts its run.
void KeeperCharges(MatchPlayer* player) {
  const int state = AI_state.gameState;
  GoalieThreat threat;
  GOALIE_getThreat(player, &threat);
  float target[3];
  const int code = GOALIE_choosePosition(threat, player, target);
  if ((state != GAMESTATE_INPLAY && state != GAMESTATE_CLOCKSTOP) || GOALIE_isSavePlanned(player) ||
      (code != 5 && code != 6)) {
    PLAYER_setTask(player, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  if (!player->body->transitionInProgress) {
    GOALIE_decideCollection(player, 0);
    if (GOALIE_isCollectPlanned(player)) {
      GOALIE_setGetUpTimer(player, 0);
      GOALIE_alignSlowSequence(player);
      PLAYER_setTask(player, kKeeperCollectRunTask, 1, 0, 0);
      return;
    }
  }
  target[1] = 0.0f;
  player->body->requestedSpeed = kKeeperChargeSpeed;
  player->body->SetMoveTarget(target, 0);
  player->body->SetHeadingTowards(PLAYER_getHeadingToBall(player));
}

}  // namespace

void STANDIN_taskPositioning(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return;
  if (STANDIN_tryCpuTackle(player)) return;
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
  KickPlayback(player, seat);
}

void STANDIN_taskTrap(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return;
  seat->controller = CONTROLLER_getNumber(player->controller);
  TRAP_runTask(seat);
  KickPlayback(player, seat);
}

void STANDIN_taskKeeperLine(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return;
  // He faces the ball: the reference of his save offsets.
  GOALIE_setReferenceHeading(player, MATH_headingTo(player->body->position, BALL_getState().position));
  if (player->task == kKeeperHoldTask) {
    KeeperHolds(player);
    KickPlayback(player, seat);
    return;
  }
  if (player->task == kKeeperChargeTask) {
    KeeperCharges(player);
    KickPlayback(player, seat);
    return;
  }
  const float post = FIELD_pitch.halfGoalWidth;
  float x = BALL_getState().position[0];
  x = x < -post ? -post : (x > post ? post : x);
  // A team attacking -z (flag 1) keeps the +z goal.
  const float z = player->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float target[3] = {x, 0.0f, z};
  PLAYER_moveTo(player, target);
  GOALIE_updateStance(player);
  KickPlayback(player, seat);
}

void STANDIN_taskHold(MatchPlayer* player) {
  PlayerSeat* seat = SeatOf(player);
  if (!Agree(player, seat)) return;
  player->body->ClearMoveTarget();
  KickPlayback(player, seat);
}

void STANDIN_taskExit(MatchPlayer*) {}
