// The phase-matched transitions at the end of a set-play run: when the
// runner's run or feint has played out and the delivery is still far off,
// he turns out of it along a linked transition and his marker answers with
// a transition paired to it. Each transition carries a phase event (type
// 21): its angle is the turn off the body's heading it leads into, and its
// window (angle - below .. angle + above, SETPLAY_phaseWindowHolds) the
// turns it serves. The runner's transition is the one whose window holds
// the turn he wants; the marker's is one whose phase lies inside the
// runner's transition's window, so the two leave the feint the same way.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

// Whether the phase window of the sequence's phase event (angle - below ..
// angle + above, compared as a wrapped turn) holds the turn; false without
// the event. A window whose extents add up to a whole turn holds every turn.
bool SETPLAY_phaseWindowHolds(const Animation::Bank::Sequence* sequence, float turn);

// The linked transition of current whose phase window holds the turn (turns
// off the heading); among several, the one whose phase lies nearest the
// turn (the first listed on a tie). With a mask only links whose flags
// carry every bit of it count. Null without a current sequence or when no
// link's window holds the turn.
const Animation::Bank::Sequence* SETPLAY_findPhaseTransition(const Animation::Bank::Sequence* current, float turn,
                                                       uint32_t mask = 0);

// The linked transition of current whose phase lies inside the paired
// sequence's phase window; among several, the one nearest the turn (the
// first listed on a tie). Null without either sequence, when the paired
// sequence has no phase event, or when no link's phase falls inside.
const Animation::Bank::Sequence* SETPLAY_findPairedTransition(const Animation::Bank::Sequence* current,
                                                        const Animation::Bank::Sequence* paired, float turn);

// The linked transition of current whose flags carry every bit of the mask
// and whose phase lies nearest the turn, whatever its window (the first
// listed on a tie); a link without a phase event is passed over, or taken
// at phase 0 when `unphasedAtZero`. Null when no link counts.
const Animation::Bank::Sequence* SETPLAY_findNearestTransition(const Animation::Bank::Sequence* current, float turn,
                                                         uint32_t mask, bool unphasedAtZero);
