/*
 * Steers a player's body towards an opponent or a noticed point and tracks how long he has stayed
 * close. The data it needs beyond the controller lives in g_extra, one row per controller, claimed
 * in JostleCreate and looked up by Find on each later call. JostleSetup supplies the owner and
 * speeds, then JostleDrive picks the state, updates the closeness counts and sends the body a
 * target or a stop. The query functions read what the last drive left, and fall back to neutral
 * answers when the controller has no row.
 */
#include "anim/ctrl_jostle.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/ctrlrows.h"
#include "anim/matchbank.h"
#include "platform/math.h"

namespace Animation {

namespace {

constexpr float kHoldOffGap = 48.0f;
constexpr float kBesideGap = 24.0f;
constexpr float kChargeMargin = 32.0f;
constexpr int kStrikeTicks = 8;
constexpr int kChargeTicks = 4;
// 110 degrees.
constexpr float kBlockingTurn = 0.30555555f;
constexpr float kShoulderGap = 32.0f;
// 135 degrees, halfway between straight beside the owner and straight behind him.
constexpr float kShoulderTurn = 0.375f;

struct Extra {
  const AnimController* controller = nullptr;
  PlayerBody* body = nullptr;
  const PlayerBody* owner = nullptr;
  bool holding = false;
  float approach = 0.0f;
  float hold = 0.0f;
  float distance = JOSTLE_DISTANCE;
  int state = JOSTLE_APPROACH;
  int besideTicks = 0;  // ticks within the reach of the owner
  int nearTicks = 0;    // ticks within the reach plus the charge margin
  float targetFacing = 0.0f;  // the facing the last drive steered for
};
Extra g_extra[ANIMCTRL_POOLSIZE];

// Rows are not cleared here when a controller ends; a row counts as taken only while its
// controller still has the jostle type.
bool Live(const Extra& e) { return e.controller && e.controller->type == ANIMCTRL_JOSTLE; }

Extra* Find(const AnimController* c) {
  if (!c || c->type != ANIMCTRL_JOSTLE) return nullptr;
  for (Extra& e : g_extra)
    if (e.controller == c) return &e;
  return nullptr;
}

Extra* Claim(const AnimController* c) { return ClaimControllerRow(g_extra, c, Live); }

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

float HeadingTo(const float* a, const float* b) {
  return WrapTurn(MATH_atan2rev(b[0] - a[0], b[2] - a[2]));
}

// A noticed point outranks the owner. With neither, the aim is the body's own position, so the
// distance is 0 and he stays where he is.
void Aim(const AnimController* c, const Extra& e, float* out) {
  const float* from = c->noticeKind == 2 ? c->noticeTarget
                      : e.owner          ? e.owner->GetPosition()
                      : e.body           ? e.body->GetPosition()
                                         : nullptr;
  for (int i = 0; i < 3; ++i) out[i] = from ? from[i] : 0.0f;
}

}  // namespace

AnimController* JostleCreate(AnimController* block, PlayerBody* body, float headingError, float speed, float) {
  if (!block || !body) {
    AbandonBlock(block);
    return nullptr;
  }
  JostleController(block, SequenceBank::FindByName("JOSTLE_STEP_LOOP"));
  block->turnOffset = headingError;
  block->speed = speed;
  // Without a free row the controller is still returned, but JostleDrive then does nothing for it.
  Extra* e = Claim(block);
  if (e) {
    e->body = body;
    // Starts at the present heading, so no turn is asked for before the first drive.
    e->targetFacing = body->GetHeading();
  }
  return block;
}

void JostleSetup(AnimController* c, bool holding, float approachSpeed, const PlayerBody* owner, float holdSpeed,
                 float distance) {
  Extra* e = Find(c);
  if (!e) return;
  // The counts measure closeness to one particular owner, so they restart when he changes and
  // survive repeated calls with the same one. The comparison has to come before the new owner is
  // stored.
  if (owner != e->owner) e->besideTicks = e->nearTicks = 0;
  e->holding = holding;
  e->approach = approachSpeed;
  e->owner = owner;
  e->hold = holdSpeed;
  e->distance = distance;
}

// Dropping the notice sends the aim back to the owner; the owner, speeds and state stay.
void JostleReset(AnimController* c) {
  Extra* e = Find(c);
  if (!e) return;
  c->noticeKind = 0;
  c->noticeTicks = 0;
  e->besideTicks = e->nearTicks = 0;
}

bool JostleGetAimPoint(const AnimController* c, float* out) {
  const Extra* e = Find(c);
  if (!e) return false;
  Aim(c, *e, out);
  return true;
}

int JostleGetState(const AnimController* c) {
  const Extra* e = Find(c);
  return e ? e->state : -1;
}

// Goes by the state, not the holding flag: holding off is the state reached with the flag false,
// so this can be true while JostleGetHoldingFlag is false.
bool JostleIsHolding(const AnimController* c) {
  const int s = JostleGetState(c);
  return s == JOSTLE_HOLD_OFF || s == JOSTLE_HOLD_BESIDE;
}

bool JostleGetHoldingFlag(const AnimController* c) {
  const Extra* e = Find(c);
  return e && e->holding;
}

const PlayerBody* JostleGetOwner(const AnimController* c) {
  const Extra* e = Find(c);
  return e ? e->owner : nullptr;
}

float JostleGetApproachSpeed(const AnimController* c) {
  const Extra* e = Find(c);
  return e ? e->approach : 0.0f;
}

float JostleGetHoldSpeed(const AnimController* c) {
  const Extra* e = Find(c);
  return e ? e->hold : 0.0f;
}

// The ticks must be consecutive, since one drive out of reach sets the count back to 0. The wider
// charge distance contains this one, so a player ready to strike is also ready to charge.
bool JostleReadyToStrike(const AnimController* c) {
  const Extra* e = Find(c);
  return e && e->owner && e->besideTicks >= kStrikeTicks;
}

bool JostleReadyToCharge(const AnimController* c) {
  const Extra* e = Find(c);
  return e && e->owner && e->nearTicks >= kChargeTicks;
}

// Compares the directions to the player and the ball as seen from the owner. With 0.9 and 0.1 the
// difference wraps to 0.2 of a turn and he blocks; with 0.5 and 0.1 it is 0.4 and he does not.
bool JostleIsBlocking(const AnimController* c, const float* ball) {
  const Extra* e = Find(c);
  if (!e || !e->owner || !e->holding || !e->body || !ball) return false;
  const float toPlayer = HeadingTo(e->owner->GetPosition(), e->body->GetPosition());
  const float toBall = HeadingTo(e->owner->GetPosition(), ball);
  return std::fabs(WrapTurn(toPlayer - toBall)) < kBlockingTurn;
}

void JostleDrive(AnimController* c) {
  Extra* e = Find(c);
  // A controller the body no longer plays must not steer it, and its counts stand still.
  if (!e || !e->body || e->body->GetController() != c) return;
  PlayerBody* b = e->body;
  float aim[3];
  Aim(c, *e, aim);
  const float d = Planar(b->GetPosition(), aim);
  if (d > e->distance)
    e->state = JOSTLE_APPROACH;
  else if (!e->holding)
    e->state = JOSTLE_HOLD_OFF;
  else
    e->state = d <= JOSTLE_REACH ? JOSTLE_HOLD_BESIDE : JOSTLE_CLOSING;
  if (e->owner) {
    // Measured to the owner even when a noticed point is the aim, so the counts can differ from
    // what the state suggests.
    const float o = Planar(b->GetPosition(), e->owner->GetPosition());
    e->besideTicks = o <= JOSTLE_REACH ? e->besideTicks + 1 : 0;
    e->nearTicks = o <= JOSTLE_REACH + kChargeMargin ? e->nearTicks + 1 : 0;
  }
  // Going in on an owner, he makes for the shoulder point on his side of
  // him (32 out, 3/8 turn off the owner's heading); otherwise he stops short
  // of the aim: by the hold-off gap while he holds off, by a shoulder's
  // width when he goes in.
  float point[3] = {aim[0], aim[1], aim[2]};
  if (e->owner && e->holding && e->state != JOSTLE_APPROACH) {
    // The sign tells which side of the owner's heading he is on. For an owner heading 0.2 and a
    // player at bearing 0.1 it is negative, and the point lies at 0.2 - 0.375 = -0.175.
    const float side =
        WrapTurn(HeadingTo(e->owner->GetPosition(), b->GetPosition()) - e->owner->GetHeading()) < 0.0f
            ? -kShoulderTurn
            : kShoulderTurn;
    PointAtDistance(e->owner->GetPosition(), kShoulderGap, WrapTurn(e->owner->GetHeading() + side), point);
    if (Planar(b->GetPosition(), point) > 1.0f) {
      e->targetFacing = HeadingTo(b->GetPosition(), point);
      b->SetTargetPosition(point, 1);
      // Added to the owner's own speed, so a positive hold speed gains on him while he runs.
      b->requestedSpeed = e->owner->speed + e->hold;
    } else {
      // Within one unit of the point he stops and faces the way the owner does.
      e->targetFacing = WrapTurn(e->owner->GetHeading());
      b->StopMovement();
      b->SetFacingRequest(e->owner->GetHeading());
    }
    return;
  }
  const float gap = e->state == JOSTLE_HOLD_OFF ? kHoldOffGap : kBesideGap;
  if (d > gap) {
    // The share of the way to cover: at distance 148 with a gap of 48 it is 100 / 148, which ends
    // 48 short of the aim. The test above keeps d from being 0.
    const float k = (d - gap) / d;
    point[0] = b->GetPosition()[0] + (aim[0] - b->GetPosition()[0]) * k;
    point[2] = b->GetPosition()[2] + (aim[2] - b->GetPosition()[2]) * k;
    e->targetFacing = HeadingTo(b->GetPosition(), point);
    b->SetTargetPosition(point, 1);
    const float own = e->owner ? e->owner->speed : 0.0f;
    b->requestedSpeed = own + (e->state == JOSTLE_APPROACH ? e->approach : e->hold);
  } else {
    e->targetFacing = HeadingTo(b->GetPosition(), aim);
    b->StopMovement();
    b->SetFacingRequest(e->targetFacing);
  }
}

// Wrapping gives the short way round: from heading 0.95 to 0.05 is a turn of 0.1, not -0.9.
float JostleTurnToTarget(const AnimController* c) {
  const Extra* e = Find(c);
  if (!e) return 0.0f;
  return WrapTurn(e->targetFacing - (e->body ? e->body->GetHeading() : c->heading));
}

}  // namespace Animation
