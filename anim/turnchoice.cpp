/*
 * Gathers the bank's turn moves into a table sorted by entry speed, picks the one that best fits a
 * wanted facing, travel and speed, and plays it on a node that steers out the remaining facing
 * error. BuildTurnDataSet fills one file-wide table, which stays until the next build or clear;
 * the choosing functions work on whatever set they are handed. ChooseTurnOrRun joins the steps:
 * ChooseTurnItem finds the item, ChooseAlternativeByPhase swaps in the variant nearest the stride,
 * and TurnNodeController plays it. The node needs Start before Update, because Start works out the
 * correction that Update applies.
 */
#include "anim/turnchoice.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/matchbank.h"
#include "platform/memory.h"

namespace Animation {

namespace {

constexpr float kEndMargin = 0.011111111f;
constexpr float kSpeedMargin = 0.25f;
constexpr float kEndPhaseTolerance = 0.013888889f;  // 1/72 turn

TurnItem* g_builtTurnItems = nullptr;
TurnDataSet g_builtTurnSet;

// The type check guards the downcast: a missing request and one of another type both come back as
// null, which callers treat as absent.
const Bank::SequenceRequest* SequenceRequestOf(const SequenceRequestBase* r) {
  return r && r->GetType() == SEQREQUEST_SEQUENCE ? static_cast<const Bank::SequenceRequest*>(r) : nullptr;
}

// A turn move the set keeps: the head of its alternatives, or one that ends
// otherwise than its head.
bool Kept(const Bank::Sequence* s) {
  // An alternative that ends like its head is left out here because ChooseAlternativeByPhase can
  // still reach it through the head.
  const Bank::Sequence* head = s->PeekGroupHead();
  return !head || head == s || !EndsInSamePhase(head, s);
}

// Starts a search that FindNext, which takes no arguments, carries on; starting another search
// inside such a loop would disturb it.
const Bank::Sequence* FirstTurnMove() {
  return SequenceBank::FindFirst(SEQNODE_PLAIN, TURN_KIND, 0xFFFF, static_cast<int32_t>(TURN_MOVE_FLAG), false);
}

}  // namespace

void FillTurnItem(TurnItem& item, const Bank::Sequence* s) {
  // The reset matters: a move without an own or follow-up request keeps the default values for
  // those fields.
  item = TurnItem{};
  item.sequence = s->GetKind() == Bank::KIND_CLIP ? static_cast<const Bank::ClipSequence*>(s) : nullptr;
  if (const Bank::SequenceRequest* own = SequenceRequestOf(s->GetOwnEntryData())) {
    item.speed = own->Speed();
    item.turn = own->TurnOffset();
    item.third = own->Phase();
  }
  if (const Bank::SequenceRequest* next = SequenceRequestOf(s->GetFollowUpRequest())) {
    item.followSpeed = next->Speed();
    item.followTurnOffset = next->TurnOffset();
  }
  const float duration = static_cast<float>(s->GetDuration());
  item.endHeading = Bank::Sequence::TurnBetween(s, 0.0f, duration, false);
  Bank::Sequence::MotionBetween(s, 0.0f, duration, &item.endDirection, &item.endDistance);
}

// Compares the turn over the whole length and both travel directions, each within 1/72 turn. Moves
// turning 0.25 and -0.25 differ by 0.5 and so do not match.
bool EndsInSamePhase(const Bank::Sequence* a, const Bank::Sequence* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const float turnA = Bank::Sequence::TurnBetween(a, 0.0f, static_cast<float>(a->GetDuration()), false);
  const float turnB = Bank::Sequence::TurnBetween(b, 0.0f, static_cast<float>(b->GetDuration()), false);
  return std::fabs(turnA - turnB) < kEndPhaseTolerance &&
         std::fabs(a->BankTravel().travelDirection - b->BankTravel().travelDirection) < kEndPhaseTolerance &&
         std::fabs(a->OwnTravel().travelDirection - b->OwnTravel().travelDirection) < kEndPhaseTolerance;
}

int BuildTurnDataSet() {
  ClearTurnDataSet();
  int count = 0;
  // The first pass only counts, to size the array; the second must apply the same filter, and its
  // n < count test keeps writes inside the allocation.
  for (const Bank::Sequence* s = FirstTurnMove(); s; s = SequenceBank::FindNext())
    if (s->GetKind() == Bank::KIND_CLIP && Kept(s)) ++count;
  if (count == 0) return 0;
  g_builtTurnItems = static_cast<TurnItem*>(MEM_alloc("AI::SequenceDataSet", sizeof(TurnItem) * count, 0));
  if (!g_builtTurnItems) return 0;
  int n = 0;
  for (const Bank::Sequence* s = FirstTurnMove(); s && n < count; s = SequenceBank::FindNext()) {
    if (s->GetKind() != Bank::KIND_CLIP || !Kept(s)) continue;
    TurnItem item;
    FillTurnItem(item, s);
    // By entry speed, equal speeds in bank order: an insertion from the end.
    int at = n++;
    for (; at > 0 && g_builtTurnItems[at - 1].speed > item.speed; --at) g_builtTurnItems[at] = g_builtTurnItems[at - 1];
    g_builtTurnItems[at] = item;
  }
  g_builtTurnSet = TurnDataSet{g_builtTurnItems, n};
  return n;
}

// Frees the array and empties the set together, so the shared set never points at freed items. A
// copy of the set taken earlier still would.
void ClearTurnDataSet() {
  MEM_free(g_builtTurnItems);
  g_builtTurnItems = nullptr;
  g_builtTurnSet = TurnDataSet{};
}

const TurnDataSet& GetTurnDataSet() { return g_builtTurnSet; }

int ChooseTurnItem(const TurnDataSet& set, const TurnChoiceBody& body, float wantedFacing, float wantedTravel,
                   float wantedSpeed, const TurnLimits& limits) {
  // m is the turn the body has to make, t the wanted travel relative to the wanted facing. When
  // neither m nor t's difference from the heading error exceeds the trigger, no turn is chosen,
  // even if an item would fit.
  const float m = WrapTurn(wantedFacing - body.heading);
  const float t = WrapTurn(wantedTravel - wantedFacing);
  const float w = body.headingError;
  if (!(std::fabs(m) > limits.trigger || std::fabs(t - w) > limits.trigger)) return -1;
  const float c = body.speed;
  // These four always describe the same item, the current best. Starting at FLT_MAX keeps the
  // first fitting item out of the tie rule, so it can enter only as clearly better.
  float bestL = FLT_MAX, bestM = FLT_MAX, bestI = FLT_MAX, bestJ = FLT_MAX;
  int best = -1;
  for (int n = 0; n < set.count; ++n) {
    const TurnItem& item = set.items[n];
    const float i = std::fabs(item.speed - c);
    if (i > limits.speed) continue;
    const float j = std::fabs(item.followSpeed - wantedSpeed);
    if (j > limits.exitSpeed) continue;
    if (item.sequence && (item.sequence->flags & TURN_FLAGGED) && !body.flaggedTurnsAllowed) continue;
    // Above speed 1 the start turn is measured against the body's heading error: an item turn of
    // 0.1 with an error of 0.1 gives 0. At lower speeds the same item counts as 0.1 off and may
    // break the limit.
    const float k = c > 1.0f ? WrapTurn(item.turn - w) : item.turn;
    if (std::fabs(k) > limits.turn) continue;
    const float l = std::fabs(WrapTurn(item.endHeading - m));
    if (l > limits.endHeading) continue;
    const float e = std::fabs(WrapTurn(item.followTurnOffset - t));
    if (e > limits.exitTurn) continue;
    const bool clearlyBetter = l < bestL - kEndMargin && IsBeyond(e, bestM, kEndMargin);
    // Near-equal facing errors are settled by entry speed, then exit speed. With a body at rest,
    // errors 0 and 0.005 tie, and entry speed 0.5 beats 1.0 because the gap exceeds 0.25. Each
    // item meets only the current best, so set order can decide the result.
    const bool tieBetter = std::fabs(l - bestL) < kEndMargin && IsBeyondOrNear(e, bestM, kEndMargin) &&
                           (IsBeyond(i, bestI, kSpeedMargin) ||
                            (IsBeyondOrNear(i, bestI, kSpeedMargin) && IsBeyond(j, bestJ, kSpeedMargin)));
    if (clearlyBetter || tieBetter) {
      best = n;
      bestL = l;
      bestM = e;
      bestI = i;
      bestJ = j;
    }
  }
  return best;
}

float StartPhaseOf(const Bank::Sequence* s) {
  const SequenceRequestBase* r = s ? s->GetOwnEntryData() : nullptr;
  if (!r || r->GetType() != SEQREQUEST_SEQUENCE) return 0.0f;
  return static_cast<const Bank::SequenceRequest*>(r)->Phase();
}

const Bank::Sequence* ChooseAlternativeByPhase(const Bank::Sequence* s, float phase, EndPhaseMatch match) {
  if (!s) return nullptr;
  const Bank::Sequence* best = s;
  float bestGap = std::fabs(HalfTurnDifference(StartPhaseOf(s), phase));
  const int count = s->CountAlternatives();
  for (int i = 0; i < count; ++i) {
    const Bank::Sequence* a = s->GetAlternative(i);
    if (!a || a == s) continue;
    if (!(match ? match(s, a) : false)) continue;
    const float gap = std::fabs(HalfTurnDifference(StartPhaseOf(a), phase));
    if (gap < bestGap) {
      best = a;
      bestGap = gap;
    }
  }
  return best;
}

TurnNodeController::TurnNodeController(const Bank::ClipSequence* sequence, const TurnItem& item, float wantedFacing)
    : SequenceNodeController(sequence, 1.0f, 0.0f, false),
      chosen_(sequence),
      item_(item),
      wantedFacing_(wantedFacing) {}

// Takes over the block: without a sequence it goes back to the pool here, so the caller must not
// free it after a null result.
TurnNodeController* TurnNodeController::Create(void* block, const Bank::ClipSequence* sequence, const TurnItem& item,
                                               float wantedFacing) {
  static_assert(sizeof(TurnNodeController) <= ANIMPOOL_BLOCKBYTES, "a turn node fits a pool block");
  if (!block) return nullptr;
  if (!sequence) {
    SequenceInstancePool::Instance().Free(block);
    return nullptr;
  }
  auto* c = new (block) TurnNodeController(sequence, item, wantedFacing);
  SequenceInstancePool::SetType(block, ANIMCTRL_SEQUENCENODE);
  return c;
}

void TurnNodeController::Start(const float* at, float startHeading) {
  SequenceNodeController::Start(at, startHeading);
  const float b = WrapTurn(wantedFacing_ - startHeading);
  const float remaining = GetTimeRemaining();
  // A move with no time left (or one held still) has nothing to spread the
  // correction over.
  headingStep_ = remaining > 0.0f && std::isfinite(remaining) && remaining != ANIMCTRL_NEVER_ENDS
                     ? WrapTurn(item_.endHeading - b) / remaining
                     : 0.0f;
}

void TurnNodeController::Update(float frames) {
  SequenceNodeController::Update(frames);
  // The base update applies the move's own motion first. The correction scales with frames, so
  // uneven steps add up to the same total.
  if (frames > 0.0f) SetHeading(WrapTurn(heading - headingStep_ * frames));
}

// Read from the sequence actually played, which may be an alternative and not the item's own
// sequence.
float TurnNodeController::GetBlendFrames(const TurnNodeController& node) {
  const Bank::FollowUpRecord* r = node.chosen_->GetOwnEntry();
  return r ? static_cast<float>(r->param1) : 0.0f;
}

int32_t TurnNodeController::GetBlendCurve(const TurnNodeController& node) {
  const Bank::FollowUpRecord* r = node.chosen_->GetOwnEntry();
  return r ? static_cast<int32_t>(r->param2) : 0;
}

TurnNodeController* ChooseTurnOrRun(const TurnDataSet& set, const TurnChoiceBody& body, float wantedFacing,
                                    float wantedTravel, float wantedSpeed, const TurnLimits& limits,
                                    EndPhaseMatch match) {
  const int n = ChooseTurnItem(set, body, wantedFacing, wantedTravel, wantedSpeed, limits);
  if (n < 0) return nullptr;
  const TurnItem& item = set.items[n];
  const Bank::Sequence* s = ChooseAlternativeByPhase(item.sequence, body.phase, match);
  if (!s || s->GetKind() != Bank::KIND_CLIP) return nullptr;
  void* block = SequenceInstancePool::Instance().Alloc(ANIMCTRL_SEQUENCENODE);
  TurnNodeController* c =
      TurnNodeController::Create(block, static_cast<const Bank::ClipSequence*>(s), item, wantedFacing);
  // The caller receives this reference and must Release it. The node's item still holds the values
  // of the chosen set entry, even when an alternative plays.
  if (c) AddRef(c);
  return c;
}

}  // namespace Animation
