#include "match/players/standin_seats.h"

#include "anim/angle.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/players/controller.h"
#include "platform/math.h"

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

namespace {

// A human's stick point: 240 along his stick (x across, y up the pitch),
// kept on the pitch; his own spot with the stick centred.
void StickTargetPoint(const PlayerSeat* s, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = s->body->position[i];
  const ControllerInputBlock* block = CONTROLLER_getActiveBlock(CONTROLLER_get(s->controller));
  if (block && (block->field[0] != 0 || block->field[1] != 0)) {
    const float heading = MATH_atan2rev(static_cast<float>(block->field[0]), static_cast<float>(block->field[1]));
    Animation::PointAtDistance(s->body->position, 240.0f, heading, out);
  }
  MathVec3 point = {out[0], out[1], out[2]};
  FIELD_clampToPitch(&point);
  out[0] = point.x;
  out[2] = point.z;
}

}  // namespace

void RULES_runMoveTask(PlayerSeat* s) {
  float target[3];
  if (s->controller >= 0) {
    StickTargetPoint(s, target);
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

void RunTask(PlayerSeat& s) {
  // A task switch of the player's own that no stand-in task has seen (the
  // restart roles, the stoppage reactions) reaches the seat's word first, so
  // that a seat never holds a body its player's own task moves.
  if (s.body == s.player->body && s.task == s.syncedTask && s.player->task != s.task)
    s.task = s.syncedTask = s.player->task;
  if (s.task >= 0 && s.task <= 3)
    RULES_runMoveTask(&s);
  else if (RULES_isHoldTask(s.task))
    s.body->ClearMoveTarget();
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
