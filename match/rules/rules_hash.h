// The rules' clock, period-end and shoot-out words, the referee's
// positioning and the linesmen, for the match state hash
// (match/core/hashstate.h).
#pragma once

struct StateHasher;

// The period-end words and the match-end record, the shoot-out record with
// the AI's kickers and the watch, the referee's record and body target, the
// linesmen's states and bodies.
void RULES_hashState(StateHasher& s);
