#include "anim/ctrl_trap.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/ctrlrows.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "platform/math.h"

namespace Animation {

namespace {

constexpr float kUnbounded = 1.0e9f;

// What a trap controller keeps beyond the common record, one row per live
// controller (the pool has ANIMCTRL_POOLSIZE blocks).
struct Extra {
  const AnimController* controller = nullptr;
  int type = 0;
  PlayerBody* body = nullptr;
  float point[3] = {0, 0, 0};
  float heading = 0.0f;
  float speed = 0.0f;
  int ticks = 0;
  bool arrive = false;
};
Extra g_extra[ANIMCTRL_POOLSIZE];

bool Live(const Extra& e) { return e.controller && e.controller->type == e.type && e.type != 0; }

Extra* Find(const AnimController* c, int type) {
  if (!c || c->type != type) return nullptr;
  for (Extra& e : g_extra)
    if (e.controller == c && e.type == type) return &e;
  return nullptr;
}

// The row of a controller being made: its old row, else a stale one.
Extra* Claim(const AnimController* c, int type) {
  Extra* row = ClaimControllerRow(g_extra, c, Live);
  if (row) row->type = type;
  return row;
}

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

AnimController* Start(AnimController* block, const Bank::Sequence* sequence, int type) {
  return StartRecord(block, type, sequence);
}

}  // namespace

AnimController* RunController(AnimController* block, const Bank::Sequence* sequence, PlayerBody* body,
                              const float* point, float speed, bool arrive) {
  if (!block) return nullptr;
  Start(block, sequence, ANIMCTRL_RUN);
  Extra* e = Claim(block, ANIMCTRL_RUN);
  e->body = body;
  for (int i = 0; i < 3; ++i) e->point[i] = point[i];
  e->speed = speed;
  e->arrive = arrive;
  return block;
}

namespace {
void Drive(Extra* e) {
  PlayerBody* b = e->body;
  if (!b || b->GetController() != e->controller) return;
  if (e->speed <= 0.0f) {
    b->ClearMoveTarget();
    return;
  }
  b->SetMoveTarget(e->point, e->arrive ? 1 : 0);
  b->requestedSpeed = e->speed;
}
}  // namespace

void RunSetSpeed(AnimController* c, float speed) {
  if (Extra* e = Find(c, ANIMCTRL_RUN)) {
    e->speed = speed;
    Drive(e);
  }
}

void RunSetTarget(AnimController* c, const float* point) {
  if (Extra* e = Find(c, ANIMCTRL_RUN)) {
    for (int i = 0; i < 3; ++i) e->point[i] = point[i];
    Drive(e);
  }
}

void RunSetArrival(AnimController* c, bool arrive) {
  if (Extra* e = Find(c, ANIMCTRL_RUN)) {
    e->arrive = arrive;
    Drive(e);
  }
}

bool RunGetTarget(const AnimController* c, float* out) {
  const Extra* e = Find(c, ANIMCTRL_RUN);
  if (!e) return false;
  for (int i = 0; i < 3; ++i) out[i] = e->point[i];
  return true;
}

AnimationController* TrapFollowUp(const AnimController* c, const PlayerBody* body) {
  if (!c || !body) return nullptr;
  const Bank::Sequence* next = SequenceBank::FindByName(LOCOMOTION_RUN_GROUP);
  float speed = body->speed;
  float turn = 0.0f;
  switch (c->type) {
    case ANIMCTRL_CONTACT:
      if (c->sequence && c->sequence->GetNext()) next = c->sequence->GetNext();
      break;
    case ANIMCTRL_RUN:
      if (const Extra* e = Find(c, ANIMCTRL_RUN)) speed = e->speed;
      break;
    default:
      return nullptr;
  }
  if (!next) return nullptr;
  // A locomotion set strides on from the body's pace and stride; a clip
  // sequence plays once from its first frame.
  if (Bank::AsDirectionSet(next)) return Bank::MakeLocomotion(next, turn, speed, body->runningPhase);
  return ClipNode(next, 1.0f);
}

void PlayTrapController(PlayerBody* body, AnimController* c, float heading, float blend) {
  if (!body || !c) return;
  body->SetController(c, heading, blend);
  if (Extra* r = Find(c, ANIMCTRL_RUN)) {
    Drive(r);
  }
}

float CurrentRemainingTime(const PlayerBody* body) {
  const AnimationController* c = body ? body->GetCurrent() : nullptr;
  if (!c) return 0.0f;
  if (const auto* clock = dynamic_cast<const AnimController*>(c)) return RemainingTime(clock, body);
  if (AsRunUp(c)) return RunUpTimeLeft(c);
  const float left = c->GetTimeRemaining();
  return left >= kUnbounded ? kUnbounded : left;
}

float RemainingTime(const AnimController* c, const PlayerBody* body) {
  if (!c) return 0.0f;
  switch (c->type) {
    case ANIMCTRL_RUN: {
      const Extra* e = Find(c, ANIMCTRL_RUN);
      if (!e || e->speed <= 0.0f) return kUnbounded;
      const PlayerBody* b = e->body ? e->body : body;
      return b ? Planar(b->GetPosition(), e->point) / e->speed : kUnbounded;
    }
    default: {
      if (!c->sequence || c->rate <= 0.0f) return kUnbounded;
      const float left = (static_cast<float>(c->sequence->GetDuration()) - c->time) / c->rate;
      return left > 0.0f ? left : 0.0f;
    }
  }
}

}  // namespace Animation
