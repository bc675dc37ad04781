// Sequence data sets: a sorted table of every plain sequence of one kind in
// the sequence bank whose flags match a mask, with the travel and turn
// figures the animation choosers compare (the jostle controller, the
// stumbles). Built at AI init, read every tick, freed at AI exit.
//
// A data set is one tagged heap block ("AI::SequenceDataSet"): the count,
// the address of the items (the block's own tail) and the items, sized
// natively (the item holds a 64-bit sequence address). Nothing here
// allocates after create.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct SequenceDataSetItem {
  const Animation::Bank::Sequence* sequence;
  float travelDistance;   // the bank entry's
  float travelDirection;  // turns
  float startPhase;       // turns
  float ownDistance;      // the sequence's own entry
  float turn;             // turns over the sequence's duration
  float ownDirection;     // turns
  float motionDistance;   // moved between time 0 and the duration
  float motionDirection;  // turns
};

namespace AI {

class SequenceDataSet {
 public:
  using Comparator = int (*)(const SequenceDataSetItem* a, const SequenceDataSetItem* b);

  // The plain sequences of the kind whose flags share a bit with mask (mask
  // 0: carry no flags), in the bank's order, then sorted by the comparator
  // (SEQUENCE_compareTravel when null; equal items keep no promised order).
  // With filter set, a sequence that does not loop back and whose follow-up
  // matches its end phase is left out. Null when nothing matches or the
  // block cannot be allocated.
  static SequenceDataSet* create(int kind, uint32_t mask, bool filter, Comparator comparator);
  // Frees the block and nulls the pointer; a null set is accepted.
  static void destroy(SequenceDataSet** set);
  // Item n; no bounds check (callers keep n below count).
  SequenceDataSetItem* getItem(int n) { return items + n; }
  const SequenceDataSetItem* getItem(int n) const { return items + n; }

  int32_t count;
  SequenceDataSetItem* items;
};

}  // namespace AI

// True when a and b are the same sequence, or their turns over their
// durations, their bank entries' travel directions and their own entries'
// directions each differ by less than 1/72 turn.
bool SEQUENCE_matchesEndPhase(const Animation::Bank::Sequence* a, const Animation::Bank::Sequence* b);
// 1 when a travels farther (bank entry), -1 when less, 0 when equal.
int SEQUENCE_compareTravel(const SequenceDataSetItem* a, const SequenceDataSetItem* b);
