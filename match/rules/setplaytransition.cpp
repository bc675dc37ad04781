#include "match/rules/setplaytransition.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/matchbank.h"

namespace {

using Animation::Bank::Sequence;

// The link of current passing the test whose phase lies nearest the turn;
// a link without a phase event is passed over, or taken at phase 0 when
// `unphasedAtZero`.
template <typename Fits>
const Sequence* NearestLink(const Sequence* current, float turn, bool unphasedAtZero, Fits fits) {
  const Sequence* best = nullptr;
  float bestGap = 0.0f;
  for (int i = 0; current && i < current->LinkCount(); ++i) {
    const Sequence* link = current->LinkTarget(i);
    float phase = 0.0f;
    if (!link || !(link->GetPhaseEvent(&phase) || unphasedAtZero) || !fits(link, phase)) continue;
    const float gap = std::fabs(Animation::WrapTurn(phase - turn));
    if (!best || gap < bestGap) {
      best = link;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace

bool SETPLAY_phaseWindowHolds(const Sequence* sequence, float turn) {
  const Animation::SequenceEvent* e = sequence->FindEvent(Animation::SEQEVENT_PHASE);
  if (!e) return false;
  if (e->below + e->above >= 1.0f) return true;
  const float off = Animation::WrapTurn(turn - e->angle);
  // The wrapped offset lies in [-0.5, 0.5): a window reaching past the half
  // turn on one side holds that far round from the other.
  return (off >= -e->below && off <= e->above) || off + 1.0f <= e->above || off - 1.0f >= -e->below;
}

const Sequence* SETPLAY_findPhaseTransition(const Sequence* current, float turn, uint32_t mask) {
  return NearestLink(current, turn, false, [turn, mask](const Sequence* link, float) {
    return (link->flags & mask) == mask && SETPLAY_phaseWindowHolds(link, turn);
  });
}

const Sequence* SETPLAY_findPairedTransition(const Sequence* current, const Sequence* paired, float turn) {
  if (!paired || !paired->FindEvent(Animation::SEQEVENT_PHASE)) return nullptr;
  return NearestLink(current, turn, false, [paired](const Sequence*, float phase) {
    return SETPLAY_phaseWindowHolds(paired, phase);
  });
}

const Sequence* SETPLAY_findNearestTransition(const Sequence* current, float turn, uint32_t mask, bool unphasedAtZero) {
  return NearestLink(current, turn, unphasedAtZero,
                     [mask](const Sequence* link, float) { return (link->flags & mask) == mask; });
}
