#include "match/players/standin_seats.h"

#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/standin_contact.h"

namespace {

PlayerSeat g_seats[SEATS_COUNT];
int g_tick = 0;

}  // namespace

PlayerSeat* SEATS_bind(MatchPlayer* player, int side, int index, const float* kickOffSpot, PlayerBody* body) {
  if (side < 0 || side > 1 || index < 0 || index >= SEATS_PER_SIDE) return nullptr;
  PlayerSeat& s = g_seats[side * SEATS_PER_SIDE + index];
  s = PlayerSeat{};
  s.player = player;
  s.side = side;
  s.index = index;
  for (int i = 0; i < 3; ++i) s.kickOffSpot[i] = kickOffSpot[i];
  s.body = body ? body : &s.ownBody;
  if (body) return &s;
  s.body->SetPosition(kickOffSpot);
  s.body->heading = side == 0 ? 0.0f : -0.5f;
  s.body->targetHeading = s.body->heading;
  return &s;
}

PlayerSeat* SEATS_find(const MatchPlayer* player) {
  if (!player) return nullptr;
  for (PlayerSeat& s : g_seats) {
    if (s.player != player) continue;
    // A switch of his own that no stand-in task has seen yet (the positioning
    // tasks run no seat) reaches the seat's word now.
    if (s.body == player->body && s.task == s.syncedTask && player->task != s.task)
      s.task = s.syncedTask = player->task;
    return &s;
  }
  // A player of the match who has not met a stand-in yet takes his seat now
  // (his task may be one that runs no seat).
  if (!player->body || !player->team) return nullptr;
  MatchPlayer* p = const_cast<MatchPlayer*>(player);
  return SEATS_bind(p, p->team->side, p->lineupIndex, p->body->position, p->body);
}

PlayerSeat* SEATS_at(int side, int index) {
  if (side < 0 || side > 1 || index < 0 || index >= SEATS_PER_SIDE) return nullptr;
  PlayerSeat& s = g_seats[side * SEATS_PER_SIDE + index];
  return s.player ? &s : nullptr;
}

void RULES_runMoveTask(PlayerSeat* s) {
  float target[3];
  if (s->controller >= 0) {
    SEATS_getStickTargetPoint(s, target);
    s->body->SetMoveTarget(target, 0);
    return;
  }
  const float* t = s->hasTarget ? s->target : s->kickOffSpot;
  for (int i = 0; i < 3; ++i) target[i] = t[i];
  s->body->SetMoveTarget(target, 1);
}

bool RULES_isHoldTask(int task) { return (task >= 4 && task <= 12) || task == 25 || task == 26 || (task >= 40 && task <= 47); }

void SEATS_reset() {
  for (PlayerSeat& s : g_seats) {
    s.ownBody.SetController(nullptr, 0.0f, 0.0f);
    s = PlayerSeat{};
  }
  g_tick = 0;
}

namespace {

}  // namespace

void SEATS_feedContact() {
  ContactStandin& contact = CONTACT_standin();
  const float* ball = BALL_getState().position;
  for (int i = 0; i < 3; ++i) contact.ball[i] = ball[i];
  for (int t = 0; t < 2; ++t) contact.attackDirection[t] = AI_teams[t].attackDir == 1 ? -1 : 1;
}

namespace {

void RunTask(PlayerSeat& s) {
  // A task switch of the player's own that no stand-in task has seen (the
  // restart roles, the stoppage reactions) reaches the seat's word first, so
  // that a seat never holds a body its player's own task moves.
  if (s.body == s.player->body && s.task == s.syncedTask && s.player->task != s.task)
    s.task = s.syncedTask = s.player->task;
  if (s.task >= 0 && s.task <= 3)
    RULES_runMoveTask(&s);
  else if (s.task == CONTACT_TASK_TRAP)
    CONTACT_runOwnerPlay(&s);
  else if (RULES_isHoldTask(s.task))
    s.body->ClearMoveTarget();
  CONTACT_runKickPlayback(&s);
}

}  // namespace

void SEATS_tick() {
  ++g_tick;
  for (PlayerSeat& s : g_seats) {
    if (!s.player) continue;
    RunTask(s);
    Animation::SplitAdvance(s.body, 1);
  }
}

void SEATS_runTasks(int side) {
  if (side == 0) ++g_tick;
  for (PlayerSeat& s : g_seats)
    if (s.player && s.side == side) RunTask(s);
}

int SEATS_tickCount() { return g_tick; }
