// The jostle controller (type 13, ANIMCTRL_JOSTLE in anim/body.h): the
// defender who goes shoulder to shoulder with the ball's receiver or
// carrier runs on it. It keeps the intended receiver's last turn or touch
// notice (JostleNotify), an owner to hold off, two speeds and a holding
// flag, and each tick (JostleDrive) moves the kinematic body:
// - its aim point is the notified touch target, else the owner's position,
//   else where the body stands;
// - beyond the set distance (220) from the aim it approaches at the
//   approach speed (state APPROACH);
// - nearer, with the holding flag set, it closes at the hold speed on the
//   owner's shoulder point (32 from him, 3/8 turn off his heading on the
//   body's side), or on the aim without an owner (CLOSING, and HOLD_BESIDE
//   once within the jostle reach of 62 of the aim);
//   with the flag clear it holds off 48 short of the aim (HOLD_OFF).
// Its speeds are closing speeds: the body runs at the owner's speed plus
// them. HOLD_OFF and HOLD_BESIDE are the two holding states. It is ready to
// strike after 8 ticks beside an owner within the reach, ready to charge
// after 4 ticks within reach plus 32.
//
// What it keeps beyond the common record lives in a fixed table beside the
// pool (one row per pool block); nothing allocates. Main thread only.
#pragma once

#include "anim/body.h"

namespace Animation {

enum JostleState { JOSTLE_APPROACH = 0, JOSTLE_CLOSING = 1, JOSTLE_HOLD_OFF = 2, JOSTLE_HOLD_BESIDE = 3 };

constexpr float JOSTLE_REACH = 62.0f;
constexpr float JOSTLE_DISTANCE = 220.0f;

// A jostle controller for the body, playing the jostle stand
// ("JOSTLE_STEP_LOOP" when the bank has it), with the body's heading error
// as turn offset and its speed; null for a null block or body.
AnimController* JostleCreate(AnimController* block, PlayerBody* body, float headingError, float speed,
                             float parameter);
// The jostle controller's settings (ignored by other controllers).
void JostleSetup(AnimController* c, bool holding, float approachSpeed, const PlayerBody* owner, float holdSpeed,
                 float distance);
// Forgets the notices and the ticks counted beside the owner.
void JostleReset(AnimController* c);
// Its aim point (false for another controller).
bool JostleGetAimPoint(const AnimController* c, float* out);
// Its state (-1 for another controller).
int JostleGetState(const AnimController* c);
bool JostleIsHolding(const AnimController* c);
bool JostleGetHoldingFlag(const AnimController* c);
const PlayerBody* JostleGetOwner(const AnimController* c);
float JostleGetApproachSpeed(const AnimController* c);
float JostleGetHoldSpeed(const AnimController* c);
bool JostleReadyToStrike(const AnimController* c);
bool JostleReadyToCharge(const AnimController* c);
// The blocking test: it has an owner, its holding flag is set, and the
// owner's heading to its body lies within 0.30555555 turn of the owner's
// heading to the ball.
bool JostleIsBlocking(const AnimController* c, const float* ball);
// One tick of its motion: state, counters, the body's move target and speed,
// and the facing it steers for: along its way to a move target, the owner's
// heading at his shoulder, else toward the aim.
void JostleDrive(AnimController* c);
// The type-13 controller's TurnToTarget: the turn from the body's heading to
// that facing, wrapped into [-0.5, 0.5); until the first drive the facing is
// the body's heading at creation. 0 for another controller.
float JostleTurnToTarget(const AnimController* c);

}  // namespace Animation
