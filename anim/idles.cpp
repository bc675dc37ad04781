/*
 * Gathers the bank's idle sequences into one table and turns random draws into playing nodes.
 * BuildIdleTable fills g_idles, ChooseIdle sums the admitted weights and then walks the same
 * records to find where the draw lands, and IdleChooser offers that choice in the form a body
 * calls. The records point into the bank, so the table must be rebuilt or cleared when the bank
 * changes.
 */
#include "anim/idles.h"

#include "anim/clipseq.h"
#include "anim/matchbank.h"
#include "platform/mathcrand.h"
#include "platform/print.h"

namespace Animation {

namespace {

IdleTable g_idles;

// The rate from one draw: 1 + ((draw mod 20) - 15) / 100.
float RateOf(uint32_t draw) { return 1.0f + (static_cast<float>(static_cast<int32_t>(draw % 20u)) - 15.0f) * 0.01f; }

// Both loops of ChooseIdle must use this one test, or the sum and the walk would disagree. Body
// flags of 0 or 1 admit nothing, because r.flags has lost its bit 0.
bool Admitted(const IdleRecord& r, uint32_t idleFlags) {
  return ((idleFlags & 1u) || !r.marked) && (r.flags & idleFlags) != 0;
}

const Bank::ClipSequence* AsClip(const Bank::Sequence* s) {
  return s && s->GetKind() == Bank::KIND_CLIP ? static_cast<const Bank::ClipSequence*>(s) : nullptr;
}

Bank::SequenceNodeController* Node(const Bank::Sequence* s, float rate, float start, bool mirror) {
  const Bank::ClipSequence* clip = AsClip(s);
  if (!clip) return nullptr;
  Bank::SequenceNodeController* n = Bank::SequenceNodeController::Make(clip, rate, start, mirror);
  if (n) AddRef(n);
  return n;
}

}  // namespace

uint32_t PlatformIdleRandom() { return static_cast<uint32_t>(CRAND_rand()); }

int BuildIdleTable() {
  g_idles = IdleTable{};
  int skipped = 0;
  // FindNext takes no argument, so the search keeps its place elsewhere; do not begin another
  // search inside this loop.
  for (const Bank::Sequence* s = SequenceBank::FindFirst(SEQNODE_PLAIN, IDLE_KIND, 0xFFFF, -1, false); s;
       s = SequenceBank::FindNext()) {
    if (g_idles.count == IDLE_TABLE_CAPACITY) {
      ++skipped;
      continue;
    }
    IdleRecord& r = g_idles.records[g_idles.count++];
    r.marked = (s->flags & 1u) != 0;
    r.flags = s->flags & ~1u;
    const Bank::EventRecord* weight = nullptr;
    // An idle without the event gets weight 0: it adds nothing to the sum and the walk can never
    // stop on it.
    r.weight = s->FindEvent(IDLE_WEIGHT_EVENT, &weight) ? weight->U32(4) : 0;
    r.sequence = s;
  }
  if (skipped)
    PRINT_alert("Animation: the idle table holds %d idles; %d more of the bank are left out\n", IDLE_TABLE_CAPACITY,
                skipped);
  Bank::ResetBodySerials();
  return g_idles.count;
}

void ClearIdleTable() { g_idles = IdleTable{}; }

const IdleTable& GetIdleTable() { return g_idles; }

int32_t NextIdleThreshold(IdleRandom random) {
  return IDLE_THRESHOLD_BASE + static_cast<int32_t>(random() % IDLE_THRESHOLD_SPREAD);
}

Bank::SequenceNodeController* ChooseIdle(const IdleChoiceBody& body, bool randomStart) {
  const IdleRandom random = body.random ? body.random : PlatformIdleRandom;
  // Rate and side are drawn before the table is read, so they are used up even when the default
  // idle plays.
  const float rate = RateOf(random());
  bool mirror = (random() & 1u) != 0;

  uint32_t sum = 0;
  for (int i = 0; i < g_idles.count; ++i)
    if (Admitted(g_idles.records[i], body.idleFlags)) sum += g_idles.records[i].weight;
  // The walk subtracts in signed arithmetic: weights are small counts.
  int64_t pick = sum > 0 ? static_cast<int64_t>(random() % sum) : 0;
  const IdleRecord* chosen = nullptr;
  for (int i = 0; i < g_idles.count && !chosen; ++i) {
    const IdleRecord& r = g_idles.records[i];
    if (!Admitted(r, body.idleFlags)) continue;
    // With weights 3, 0 and 5 and a draw of 3, pick goes 0, 0, -5 and the third record is taken;
    // draws 0 to 2 take the first.
    pick -= r.weight;
    if (pick < 0) chosen = &r;
  }

  if (!chosen) return Node(SequenceBank::FindByName(IDLE_DEFAULT_NAME), rate, 0.0f, mirror);
  float start = 0.0f;
  if (randomStart) {
    const Bank::ClipSequence* clip = AsClip(chosen->sequence);
    const int32_t length = clip ? static_cast<int32_t>(Bank::SequenceDuration(*clip)) : 0;
    // A sequence shorter than a frame has no frame to start in but its first.
    const uint32_t draw = random();
    start = length >= 1 ? static_cast<float>(draw % static_cast<uint32_t>(length)) : 0.0f;
  }
  // The side was drawn all the same, so the flag does not shift later draws.
  if (chosen->flags & IDLE_FLAG_UNMIRRORED) mirror = false;
  return Node(chosen->sequence, rate, start, mirror);
}

AnimationController** IdleChooser(AnimationController** out, Bank::AnimatedBody* /*body*/,
                                  AnimationController* /*current*/, float* /*heading*/, float* blendFrames,
                                  int32_t* /*curve*/, Bank::Chooser* next, void* data) {
  static const IdleChoiceBody kOutside;
  const IdleChoiceBody& choice = data ? *static_cast<const IdleChoiceBody*>(data) : kOutside;
  if (next) next->fn = IdleChooser;
  if (blendFrames) *blendFrames = IDLE_BLEND_FRAMES;
  *out = ChooseIdle(choice, false);
  return out;
}

}  // namespace Animation
