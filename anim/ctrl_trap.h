// What the trap's stand-in records leave behind on the player body: the
// follow-up of a contact (type 5) record and the time left on a record's
// clock. The run-up of type 6 is anim/runup.h's (played through
// anim/runupplay.h), the intercept run of type 7 anim/interceptrun.h's.
#pragma once

#include "anim/body.h"

namespace Animation {

// What follows a contact (type 5) controller when its owner's task leaves
// it: the contact animation's follow-up sequence, else the run
// (LOCOMOTION_RUN_GROUP) at the body's pace; a run-up or an intercept run
// makes its own next. Played as a play-sequence controller (a
// locomotion node on a direction set); null for any other controller,
// without a sequence to play, or with the pool exhausted.
AnimationController* TrapFollowUp(const AnimController* c, const PlayerBody* body);

// Ticks until the record's end: a sequence's (duration - time) / rate;
// unbounded (a large number) without a sequence or a forward clock.
float RemainingTime(const AnimController* c);
// The same for the body's current controller of any kind: a stand-in's as
// above, a run-up's frames to its arrival, another's own (a locomotion node
// the match played never ends), 0 for none or for a body back on its own
// movement (what the match played has ended).
float CurrentRemainingTime(const PlayerBody* body);

}  // namespace Animation
