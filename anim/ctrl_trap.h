// The controllers of the trap and its approaches, on the kinematic body:
// - blend (type 6): carries the body from where it stands to a point in the
//   ticks a run between the two speeds needs, arriving with a heading and a
//   speed; its end callback runs once when the blend is over;
// - run (type 7): runs the body toward a point at a speed (with arrival it
//   slows to stop there); it has no end of its own: its remaining time is
//   the distance left over its speed.
// The body.h constants ANIMCTRL_BLEND and _RUN name them. What they keep beyond the common controller record lives in a fixed
// table beside the pool (one row per pool block); nothing allocates.
#pragma once

#include "anim/body.h"

namespace Animation {

// Ticks a blend from `from` at startSpeed to `to` at endSpeed takes: the
// distance over the mean of the two speeds (a walk of 1.5 at least), at
// least 1; 0 when that needs more than 9 units a tick on average or more
// than 120 ticks (the blend cannot reach the end state).
int BlendTicks(const float* from, float startSpeed, const float* to, float endSpeed);

// A blend controller toward point, ending with heading and endSpeed; null
// for a null block or a blend that cannot reach the point (BlendTicks 0).
// onEnd (context) runs once at the blend's end (may be null).
AnimController* BlendController(AnimController* block, const Bank::Sequence* sequence, PlayerBody* body,
                                const float* point, float heading, float endSpeed,
                                void (*onEnd)(void* context), void* context);
// The blend's ticks (0 for another controller).
int BlendResult(const AnimController* c);

// A run controller toward point at speed; with arrive it slows to stop on
// the point.
AnimController* RunController(AnimController* block, const Bank::Sequence* sequence, PlayerBody* body,
                              const float* point, float speed, bool arrive);
void RunSetSpeed(AnimController* c, float speed);
void RunSetTarget(AnimController* c, const float* point);
void RunSetArrival(AnimController* c, bool arrive);
// The run's point (false for another controller).
bool RunGetTarget(const AnimController* c, float* out);

// What follows a contact (type 5), blend (type 6) or run (type 7)
// controller when its owner's task leaves it: the contact animation's
// follow-up sequence, else the run (LOCOMOTION_RUN_GROUP); a blend and a
// run go on in the run, at the speed (and, for the blend, the heading) they
// were bringing the body to. Played as a play-sequence controller (a
// locomotion node on a direction set); null for any other controller,
// without a sequence to play, or with the pool exhausted.
AnimationController* TrapFollowUp(const AnimController* c, const PlayerBody* body);

// Makes the controller current on the body and starts its motion: a blend
// slides the body to its point over its ticks, a run sets the body's move
// target and speed.
void PlayTrapController(PlayerBody* body, AnimController* c, float heading, float blend);

// Ticks until the controller's end: a blend's ticks left; a run's distance
// over its speed; a sequence's (duration - time) / rate for types 2 and 5;
// unbounded (a large number) for a play-sequence controller and a run at
// speed 0.
float RemainingTime(const AnimController* c, const PlayerBody* body);
// The same for the body's current controller of any kind: a stand-in's as
// above, another's own (a locomotion node never ends), 0 for none.
float CurrentRemainingTime(const PlayerBody* body);

}  // namespace Animation
