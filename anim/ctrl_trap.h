// The controllers of the trap and its approaches, on the kinematic body:
// - run (type 7): runs the body toward a point at a speed (with arrival it
//   slows to stop there); it has no end of its own: its remaining time is
//   the distance left over its speed.
// The body.h constant ANIMCTRL_RUN names it (the run-up of type 6 is
// anim/runup.h's). What it keeps beyond the common controller record lives in a fixed
// table beside the pool (one row per pool block); nothing allocates.
#pragma once

#include "anim/body.h"

namespace Animation {

// A run controller toward point at speed; with arrive it slows to stop on
// the point.
AnimController* RunController(AnimController* block, const Bank::Sequence* sequence, PlayerBody* body,
                              const float* point, float speed, bool arrive);
void RunSetSpeed(AnimController* c, float speed);
void RunSetTarget(AnimController* c, const float* point);
void RunSetArrival(AnimController* c, bool arrive);
// The run's point (false for another controller).
bool RunGetTarget(const AnimController* c, float* out);

// What follows a contact (type 5) or run (type 7) controller when its
// owner's task leaves it: the contact animation's follow-up sequence, else
// the run (LOCOMOTION_RUN_GROUP); a run goes on in the run at the speed it
// was bringing the body to; a run-up (anim/runup.h) makes its own next. Played as a play-sequence controller (a
// locomotion node on a direction set); null for any other controller,
// without a sequence to play, or with the pool exhausted.
AnimationController* TrapFollowUp(const AnimController* c, const PlayerBody* body);

// Makes the controller current on the body and starts its motion: a run
// sets the body's move target and speed.
void PlayTrapController(PlayerBody* body, AnimController* c, float heading, float blend);

// Ticks until the controller's end: a run's distance over its speed; a
// sequence's (duration - time) / rate for types 2 and 5; unbounded (a large
// number) for a play-sequence controller and a run at speed 0.
float RemainingTime(const AnimController* c, const PlayerBody* body);
// The same for the body's current controller of any kind: a stand-in's as
// above, a run-up's frames to its arrival, another's own (a locomotion node
// never ends), 0 for none.
float CurrentRemainingTime(const PlayerBody* body);

}  // namespace Animation
