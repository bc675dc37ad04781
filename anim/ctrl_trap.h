// What the stand-in records leave behind on the player body: the time left
// on a record's clock. The run-up of type 6 is anim/runup.h's (played through
// anim/runupplay.h), the intercept run of type 7 anim/interceptrun.h's.
#pragma once

#include "anim/body.h"

namespace Animation {

// Ticks until the record's end: a sequence's (duration - time) / rate;
// unbounded (a large number) without a sequence or a forward clock.
float RemainingTime(const AnimController* c);
// The same for the body's current controller of any kind: a stand-in's as
// above, a run-up's frames to its arrival, another's own (a locomotion node
// the match played never ends), 0 for none or for a body back on its own
// movement (what the match played has ended).
float CurrentRemainingTime(const PlayerBody* body);

}  // namespace Animation
