// The run-up (anim/runup.h) on the match's bodies: the match asks for a
// run from where a body stands to a point, arriving facing a heading at a
// speed (optionally in a given number of ticks), plays it, and the body
// goes where the run-up takes it.
//
// A run-up starts from the body's place, heading (facing and travel), pace
// and stride; it runs on the run direction set (LOCOMOTION_RUN_GROUP) with
// its facing turning from the body's heading to the end heading at 0.02 of
// a turn a frame, or over the whole run when that is shorter (facing mode
// 1). While it is the body's current controller
// it carries the body: position, heading, speed and stride are its own.
// When it has arrived (and the end callback, if any, has not played
// something else) the body strides on in what it makes next, still running
// the way it arrived at its speed.
#pragma once

#include "anim/body.h"
#include "anim/runup.h"

namespace Animation {

// A run-up for the body to the point in a fresh pool block (count 0), or
// null when the pool is exhausted, the run set is missing or no path
// reaches the point (in the required ticks when they are above 0).
Bank::AnimationControllerType6* RunUpTo(const PlayerBody* body, const float* point, float heading, float endSpeed,
                                        float requiredTicks = 0.0f);
// Whole ticks a run-up from a stand (position, heading, speed) to the
// point takes, arriving facing the heading at the end speed (in the
// required ticks when they are above 0); 0 when no path reaches it.
int RunUpTicks(const float* from, float fromHeading, float fromSpeed, const float* point, float heading,
               float endSpeed, float requiredTicks = 0.0f);
// The ticks the run-up plans (its arrival time rounded up); 0 for anything
// else or a run-up without a plan.
int RunUpResult(const AnimationController* c);
// The controller as a run-up, or null.
Bank::AnimationControllerType6* AsRunUp(AnimationController* c);
const Bank::AnimationControllerType6* AsRunUp(const AnimationController* c);
// Frames until a run-up arrives (0 once it has).
float RunUpTimeLeft(const AnimationController* c);

// Plays the run-up on the body (fading in over blend frames) with the end
// callback, which runs once as it arrives (may be null); the body's own
// move target goes.
void PlayRunUp(PlayerBody* body, Bank::AnimationControllerType6* c, float blend, void (*onEnd)(void* context),
               void* context);

// The body's part of a tick (from SplitAdvance): whether its current
// controller is a run that moves itself (a run-up, or an intercept run,
// anim/interceptrun.h) and so carries the body this tick; after the clocks
// ran, the body takes that run's place, headings, pace and stride; after
// the end check, an arrived run-up hands over to what it makes next.
bool RunCarries(const PlayerBody* body);
void RunMoveBody(PlayerBody* body);
void RunUpHandOver(PlayerBody* body);

}  // namespace Animation
