// The controllers of the trap and its approaches, on the kinematic body:
// - variant (type 11): plays the bank's member of a variant group for a
//   turn offset.
// The body.h constant ANIMCTRL_VARIANT names it (the run-up of type 6 is
// anim/runup.h's, the intercept run of type 7 anim/interceptrun.h's). What
// it keeps beyond the common controller record lives in a fixed table
// beside the pool (one row per pool block); nothing allocates.
#pragma once

#include "anim/body.h"

namespace Animation {

// A variant controller (the variant player): plays the group's alternative
// for a wanted turn and the ball's height at contact (the member nearest the
// turn among those whose contact takes the height; the first member when
// none does). Its sequence is the group, its turn offset the wanted turn;
// null for a null block or a group without members.
AnimController* VariantController(AnimController* block, const Bank::Sequence* group, float turn, float height);
// The alternative a variant controller plays and the height it was chosen
// for (null and 0 for another controller).
const Bank::Sequence* VariantAlternative(const AnimController* c);
float VariantKey(const AnimController* c);

// What follows a contact (type 5) controller when its owner's task leaves
// it: the contact animation's follow-up sequence, else the run
// (LOCOMOTION_RUN_GROUP) at the body's pace; a run-up or an intercept run
// makes its own next. Played as a play-sequence controller (a
// locomotion node on a direction set); null for any other controller,
// without a sequence to play, or with the pool exhausted.
AnimationController* TrapFollowUp(const AnimController* c, const PlayerBody* body);

// Ticks until the controller's end: a sequence's (duration - time) / rate
// for types 2, 5 and 11; unbounded (a large number) for a play-sequence
// controller. A variant player counts by its alternative's length.
float RemainingTime(const AnimController* c, const PlayerBody* body);
// The same for the body's current controller of any kind: a stand-in's as
// above, a run-up's frames to its arrival, another's own (a locomotion node
// never ends), 0 for none.
float CurrentRemainingTime(const PlayerBody* body);

}  // namespace Animation
