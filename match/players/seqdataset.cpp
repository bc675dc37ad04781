/*
 * Builds a sorted table of sequences from the animation bank and supplies the comparison functions
 * it uses. The create walks the bank search twice with the same arguments: the first pass counts,
 * the second fills one heap block sized from that count, which is then sorted in place. Each item
 * caches figures worked out from its sequence, so later readers need no bank search. The bank
 * keeps the search position itself, so no other search may start while a pass is running. The sort
 * order reaches qsort through a file-level variable set just before the sort.
 */
#include "match/players/seqdataset.h"

#include <cmath>
#include <cstdlib>

#include "anim/matchbank.h"
#include "anim/turnchoice.h"
#include "platform/memory.h"

namespace {

// The search the create runs twice: once to count, once to fill. The filter
// skips a mere continuation: a sequence that does not loop back (follow on
// with itself) and whose follow-up ends in its own phase.
const Animation::Bank::Sequence* Next(const Animation::Bank::Sequence* s, bool filter) {
  for (; s; s = Animation::SequenceBank::FindNext()) {
    const Animation::Bank::Sequence* next = s->GetNext();
    // Without the filter the first candidate is returned as it is. With it, a sequence survives if
    // it has no follow-up, follows on with itself, or ends in a phase different from its
    // follow-up's.
    if (!filter || !next || next == s || !SEQUENCE_matchesEndPhase(next, s)) return s;
  }
  return nullptr;
}

// qsort hands its callback no context, so the comparator travels through this variable; two sorts
// must not overlap.
AI::SequenceDataSet::Comparator g_sortBy = nullptr;

int CompareForSort(const void* a, const void* b) {
  return g_sortBy(static_cast<const SequenceDataSetItem*>(a), static_cast<const SequenceDataSetItem*>(b));
}

}  // namespace

namespace AI {

SequenceDataSet* SequenceDataSet::create(int kind, uint32_t mask, bool filter, Comparator comparator) {
  using Animation::SequenceBank;
  int count = 0;
  const auto first = [kind, mask] {
    return SequenceBank::FindFirst(Animation::SEQNODE_PLAIN, kind, 0xFFFF, static_cast<int32_t>(mask), false);
  };
  for (const Animation::Bank::Sequence* s = Next(first(), filter); s; s = Next(SequenceBank::FindNext(), filter))
    ++count;
  if (count == 0) return nullptr;
  // Header and items share one allocation: with 8-byte pointers that is 16 + 40 * count bytes, so
  // 136 for three items.
  void* block = MEM_alloc("AI::SequenceDataSet", sizeof(SequenceDataSet) + sizeof(SequenceDataSetItem) * count, 0);
  if (!block) return nullptr;
  SequenceDataSet* set = static_cast<SequenceDataSet*>(block);
  set->items = reinterpret_cast<SequenceDataSetItem*>(set + 1);
  set->count = 0;
  // The bound on count keeps the fill inside the block even if the second pass were to find more
  // than the first.
  for (const Animation::Bank::Sequence* s = Next(first(), filter); s && set->count < count;
       s = Next(SequenceBank::FindNext(), filter)) {
    SequenceDataSetItem& item = set->items[set->count++];
    item.sequence = s;
    const Animation::SequenceEntry travel = s->BankTravel(), own = s->OwnTravel();
    item.travelDistance = travel.travelDistance;
    item.travelDirection = travel.travelDirection;
    item.startPhase = travel.startPhase;
    item.ownDistance = own.travelDistance;
    item.turn = Animation::Bank::Sequence::TurnBetween(s, 0.0f, static_cast<float>(s->GetDuration()), false);
    item.ownDirection = own.travelDirection;
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, static_cast<float>(s->GetDuration()), &item.motionDirection,
                                       &item.motionDistance);
  }
  g_sortBy = comparator ? comparator : SEQUENCE_compareTravel;
  std::qsort(set->items, static_cast<size_t>(set->count), sizeof(SequenceDataSetItem), CompareForSort);
  return set;
}

void SequenceDataSet::destroy(SequenceDataSet** set) {
  if (!set || !*set) return;
  // The items lie in the tail of the same block, so this one free releases them too.
  MEM_free(*set);
  *set = nullptr;
}

}  // namespace AI

bool SEQUENCE_matchesEndPhase(const Animation::Bank::Sequence* a, const Animation::Bank::Sequence* b) {
  return Animation::EndsInSamePhase(a, b);
}

int SEQUENCE_compareTravel(const SequenceDataSetItem* a, const SequenceDataSetItem* b) {
  // Compared rather than subtracted: 3.7 - 3.2 cut to an int would be 0 and report a tie.
  if (a->travelDistance > b->travelDistance) return 1;
  if (a->travelDistance < b->travelDistance) return -1;
  return 0;
}
