/*
 * Writes the playback state of a controller tree as a compact little-endian record, and turns one
 * record, or two with a factor between them, back into a pose. Saving runs WriteState first to
 * count and then to write, dropping fading branches until the record fits. Reading measures each
 * child within its bounds, parses cross-fades into current and previous children, and evaluates
 * them into slot sets, interpolating parameters where both records play the same source and
 * blending poses where they do not. The trim and nesting depths are globals that SaveState sets
 * and clears, so saves must not overlap.
 */
#include "anim/staterecord.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "anim/body.h"
#include "anim/clipseq.h"
#include "anim/controller.h"
#include "anim/crossfade.h"
#include "anim/figure.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "platform/byteorder.h"

namespace Animation {

using Bank::ClipSequence;
using Bank::PartCache;
using Bank::Sequence;

// ---- writing ---------------------------------------------------------------

namespace {
int g_trimDepth = 0;  // cross-fades at a depth below it keep their current branch only
int g_fadeDepth = 0;  // the nesting of the cross-fade being written
StateRecordCounts g_counts;
// Nested records a reader follows at most: a record of the slot's size
// nests far fewer (each level takes at least 12 bytes).
constexpr int kMaxNesting = 16;
}  // namespace

// At trim depth 1 only the outermost cross-fade, at depth 0, gives up its fading branch; at 2 the
// one nested in it does so too.
int StateRecordTrimDepth() { return g_trimDepth; }
// Returns the depth before the step, so the outermost cross-fade gets 0. Each call needs a
// matching LeaveStateCrossFade, or later siblings would count as nested deeper than they are.
int EnterStateCrossFade() { return g_fadeDepth++; }
void LeaveStateCrossFade() {
  if (g_fadeDepth > 0) --g_fadeDepth;
}
StateRecordCounts& StateRecordStats() { return g_counts; }

void PutStateWord(uint8_t* at, uint32_t w) { BYTES_putle32(at, w); }
void PutStateFloat(uint8_t* at, float f) { BYTES_putlefloat(at, f); }

// The size is added with or without a cursor, so a counting pass and a writing pass agree. The
// zero words fill the record to a clip's size, the length ChildAt steps over for it.
void WriteNothingState(uint8_t** cursor, uint32_t* bytes) {
  if (cursor && *cursor) {
    PutStateWord(*cursor, static_cast<uint32_t>(STATE_NOTHING));
    PutStateWord(*cursor + 4, 0);
    PutStateWord(*cursor + 8, 0);
    PutStateWord(*cursor + 12, 0);
    *cursor += STATE_CLIP_BYTES;
  }
  if (bytes) *bytes += STATE_CLIP_BYTES;
}

// Returns the bytes written and moves the cursor by as many. It returns 0 and writes nothing when
// the room cannot hold even the empty record; bytes may be null.
uint32_t AnimationController::SaveState(uint8_t** cursor, uint32_t* bytes, uint32_t room) {
  constexpr uint32_t kEmpty = STATE_LOOKAT_BYTES + 12;  // look-at, -1, size 8, -2
  if (room < kEmpty || !cursor || !*cursor) return 0;
  float look[2] = {0.0f, 0.0f};
  // Only a cross-fade at the root carries look-at values; another root saves zeros.
  if (GetType() == ANIMCTRL_CROSSFADE) {
    const auto* root = static_cast<const Bank::CrossFadeController*>(this);
    look[0] = root->LookAt(0);
    look[1] = root->LookAt(1);
  }
  // Count first: the record is written only once it is known to fit, the
  // cross-fades giving up their fading branch from the outermost in until
  // it does.
  g_fadeDepth = 0;
  uint32_t need = 0;
  int trim = 0;
  // Each pass counts the whole tree again with one more level trimmed. The nesting depth is
  // cleared after each pass so that the next starts at the outermost level.
  for (;; ++trim) {
    g_trimDepth = trim;
    need = STATE_LOOKAT_BYTES;
    WriteState(nullptr, &need);
    g_fadeDepth = 0;
    if (need <= room || trim >= kMaxNesting) break;
  }
  ++g_counts.saved;
  // Only records that fit untrimmed reach this maximum, since a need above the room has already
  // raised the trim.
  if (trim == 0 && need > g_counts.largest) g_counts.largest = need;
  if (trim > 0) ++g_counts.trimmed;
  uint8_t* at = *cursor;
  PutStateFloat(at, look[0]);
  PutStateFloat(at + 4, look[1]);
  if (need <= room) {
    uint8_t* q = at + STATE_LOOKAT_BYTES;
    uint32_t written = STATE_LOOKAT_BYTES;
    // The trim depth still holds the value that made the count fit. Clearing it before this call
    // would write the untrimmed tree and overrun the room.
    WriteState(&q, &written);
    need = written;
  } else {
    // Nothing trims to fit (a chain of current branches deeper than the
    // slot): the figure stands at rest in the replay.
    PutStateWord(at + 8, static_cast<uint32_t>(STATE_CROSSFADE));
    // The size is the offset from the record's first word to its closing word, so 8 means that no
    // child lies between them.
    PutStateWord(at + 12, 8);
    PutStateWord(at + 16, static_cast<uint32_t>(STATE_ABSENT));
    need = kEmpty;
  }
  g_trimDepth = 0;
  g_fadeDepth = 0;
  *cursor += need;
  if (bytes) *bytes += need;
  return need;
}

// ---- reading ---------------------------------------------------------------

namespace {

int32_t Word(const uint8_t* p) { return static_cast<int32_t>(BYTES_getle32(p)); }
float Float(const uint8_t* p) { return BYTES_getlefloat(p); }

// A child record found in a cross-fade: where, how long, its first word
// and, for a bank entry, the entry.
struct Child {
  // Points into the caller's record, which must outlive the child.
  const uint8_t* at = nullptr;
  uint32_t bytes = 0;
  int32_t id = STATE_ABSENT;
  const Sequence* entry = nullptr;
};

// Slot 0 is the current child and slot 1 the previous one, which is there only when second is
// true. The factor is what remains of the fade, as FadeOutWeight reads it.
struct Fade {
  Child slot[2];
  bool second = false;
  float factor = 0.0f;
  int32_t curve = 0;
};

// The record starting at p, bounded by end.
bool ChildAt(const uint8_t* p, const uint8_t* end, Child* c) {
  if (end - p < 4) return false;
  c->at = p;
  c->id = Word(p);
  c->entry = nullptr;
  const size_t left = static_cast<size_t>(end - p);
  if (c->id == STATE_CROSSFADE) {
    if (left < 12) return false;
    const uint32_t size = BYTES_getle32(p + 4);
    // The closing word must still lie within the bounds. At least 12 bytes are known to be left,
    // so the subtraction cannot wrap.
    if (size < 8 || size > left - 4) return false;
    // The nested record ends with its closing word, or with its factor and
    // curve when it fades.
    const uint32_t length = size + (Word(p + size) == STATE_ABSENT ? 4 : 8);
    // With clip children of 16 bytes, one child gives size 24 and length 28, and two give size 40
    // and length 48. A fade's factor cannot pass for the closing word, because the bits of -2 read
    // as a float are not a number and ParseFade refuses such a factor.
    if (length > left) return false;
    c->bytes = length;
    return true;
  }
  if (c->id == STATE_NOTHING) {
    c->bytes = STATE_CLIP_BYTES;
    return left >= STATE_CLIP_BYTES;
  }
  // Any other first word is a bank entry index. An unknown entry fails the parse, because without
  // its kind the record's length cannot be told.
  if (!Bank::FindBankEntry(static_cast<uint32_t>(c->id), &c->entry) || !c->entry) return false;
  switch (c->entry->GetKind()) {
    case Bank::KIND_CLIP:
      c->bytes = STATE_CLIP_BYTES;
      break;
    case Bank::KIND_VALUE_BLEND:
    case Bank::KIND_FRAME_BLEND:
    case Bank::KIND_DIRECTION_BLEND:
      c->bytes = STATE_SET_BYTES;
      break;
    default:
      return false;
  }
  return left >= c->bytes;
}

// A cross-fade record of exactly `bytes` or more (what follows is not
// read): its children and, while it fades, the factor and curve.
bool ParseFade(const uint8_t* p, uint32_t bytes, Fade* out) {
  *out = Fade{};
  if (bytes < 12 || Word(p) != STATE_CROSSFADE) return false;
  const uint32_t size = BYTES_getle32(p + 4);
  if (size < 8 || size > bytes - 4) return false;
  const uint8_t* const closing = p + size;
  const uint8_t* q = p + 8;
  int count = 0;
  // The children must fill the space up to the closing word exactly: a third child or stray bytes
  // leave q short of it and fail the record. No child at all is valid and is how SaveState writes
  // a figure at rest.
  while (q < closing && count < 2) {
    if (!ChildAt(q, closing, &out->slot[count])) return false;
    q += out->slot[count].bytes;
    ++count;
  }
  if (q != closing) return false;
  if (count == 2) {
    // A fade needs two words after the children, where a single child needs only the closing one.
    if (size > bytes - 8) return false;
    out->second = true;
    out->factor = Float(closing);
    out->curve = Word(closing + 4);
    if (!std::isfinite(out->factor)) return false;
  } else if (Word(closing) != STATE_ABSENT) {
    return false;
  }
  return true;
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The parameters of a child record of a bank entry, whatever its kind.
struct Params {
  bool mirror = false;
  // ReadParams tests these floats as one array starting at time, so their order and adjacency must
  // stay.
  float time = 0.0f, turn = 0.0f, key = 0.0f;
  int32_t wanted = 0;
  float words[4] = {0, 0, 0, 0};  // kind 6: speed, phase, facing, travel
};

// The layouts differ by kind: a clip or value set keeps the mirror flag first, a frame set keeps
// it last, after the wanted frame. ChildAt has already checked that the bytes are there.
bool ReadParams(const Child& c, Params* out) {
  const uint8_t* p = c.at;
  switch (c.entry->GetKind()) {
    case Bank::KIND_CLIP:
    case Bank::KIND_VALUE_BLEND:
      out->mirror = Word(p + 4) != 0;
      out->time = Float(p + 8);
      out->turn = Float(p + 12);
      out->key = c.entry->GetKind() == Bank::KIND_VALUE_BLEND ? Float(p + 16) : 0.0f;
      return Finite(&out->time, 3);
    case Bank::KIND_FRAME_BLEND:
      out->time = Float(p + 4);
      out->turn = Float(p + 8);
      out->wanted = Word(p + 12);
      out->mirror = Word(p + 16) != 0;
      return Finite(&out->time, 2);
    case Bank::KIND_DIRECTION_BLEND:
      for (int i = 0; i < 4; ++i) out->words[i] = Float(p + 4 + 4 * i);
      return Finite(out->words, 4);
    default:
      return false;
  }
}

bool EvaluateParams(SlotSet* pose, const Sequence* entry, const Params& v, PartCache* caches, bool layers) {
  switch (entry->GetKind()) {
    case Bank::KIND_CLIP:
      EvaluateClipSequence(*static_cast<const ClipSequence*>(entry), v.turn, v.mirror, v.time, pose, caches, layers);
      return true;
    case Bank::KIND_VALUE_BLEND:
      static_cast<const Bank::ValueBlendSet*>(entry)->Evaluate(v.key, v.turn, v.mirror, v.time, pose, caches, layers);
      return true;
    case Bank::KIND_FRAME_BLEND:
      static_cast<const Bank::FrameBlendSet*>(entry)->Evaluate(static_cast<float>(v.wanted), v.turn, v.mirror, v.time,
                                                               pose, caches, layers);
      return true;
    case Bank::KIND_DIRECTION_BLEND: {
      // A direction set is sampled from a record, so the words, possibly interpolated, are packed
      // into a temporary one in the layout ReadParams reads.
      uint8_t record[STATE_SET_BYTES];
      PutStateWord(record, entry->id);
      for (int i = 0; i < 4; ++i) PutStateFloat(record + 4 + 4 * i, v.words[i]);
      return Bank::DirectionBlendSet::SampleFromState(pose, record, caches, layers);
    }
    default:
      return false;
  }
}

// Declared ahead because evaluation recurses: a nested cross-fade leads from EvaluateChild through
// here and EvaluateAlone back to EvaluateChild.
bool EvaluatePair(SlotSet* pose, const Fade& a, const Fade* b, float f, PartCache* caches, bool layers, int depth);

bool EvaluateChild(SlotSet* pose, const Child& c, PartCache* caches, bool layers, int depth) {
  if (c.id == STATE_CROSSFADE) {
    Fade fade;
    // Depth grows by one with each nested cross-fade, so this limit bounds the recursion whatever
    // the record holds.
    if (depth >= kMaxNesting || !ParseFade(c.at, c.bytes, &fade)) return false;
    return EvaluatePair(pose, fade, nullptr, 0.0f, caches, layers, depth + 1);
  }
  Params v;
  if (!c.entry || !ReadParams(c, &v)) return false;
  return EvaluateParams(pose, c.entry, v, caches, layers);
}

// From the playback of a to that of b by f: a turn goes the short way.
float TurnLerp(float a, float b, float f) { return WrapTurn(a + f * WrapTurn(b - a)); }

// Time from a to b by f; b below a means b looped past the end of a
// playback of duration d.
float TimeLerp(float a, float b, float f, float d) {
  // At 58 going to 3 in a playback of 60, halfway is 58 + 0.5 * 5 = 60.5, which wraps to 0.5.
  // Without a positive duration the time runs straight from a to b.
  if (a <= b || !(d > 0.0f)) return a + f * (b - a);
  return std::fmod(a + f * (d + b - a), d);
}

// The first member's duration stands for the whole set when a looped time is interpolated. 0, for
// a first member that is no clip, makes TimeLerp go straight.
float FirstMemberDuration(const Sequence* set) {
  const Sequence* first = set->GetMember(0);
  return first && first->GetKind() == Bank::KIND_CLIP ? Bank::SequenceDuration(*static_cast<const ClipSequence*>(first))
                                                      : 0.0f;
}

// Tells whether two children can be interpolated by their parameters instead of by blending two
// poses. A mirror flag has no value in between, so clips and value sets must agree on it.
bool SameSource(const Child& a, const Child& b) {
  if (a.id != b.id || a.id == STATE_ABSENT) return false;
  // Two cross-fades count as the same here whatever they hold; EvaluatePair compares their
  // children one level down.
  if (a.id == STATE_CROSSFADE || a.id == STATE_NOTHING || !a.entry) return true;
  switch (a.entry->GetKind()) {
    case Bank::KIND_CLIP:
    case Bank::KIND_VALUE_BLEND:
      return (Word(a.at + 4) != 0) == (Word(b.at + 4) != 0);
    case Bank::KIND_FRAME_BLEND:
      return Word(a.at + 12) == Word(b.at + 12);
    default:
      return true;
  }
}

// Two children of the same source at f.
bool InterpolateChildren(SlotSet* pose, const Child& a, const Child& b, float f, PartCache* caches, bool layers,
                         int depth) {
  if (a.id == STATE_CROSSFADE) {
    Fade fa, fb;
    if (depth >= kMaxNesting || !ParseFade(a.at, a.bytes, &fa)) return false;
    // When the second record is not needed or does not parse, the first is evaluated alone.
    const bool withB = f > 0.0f && ParseFade(b.at, b.bytes, &fb);
    return EvaluatePair(pose, fa, withB ? &fb : nullptr, f, caches, layers, depth + 1);
  }
  Params va, vb;
  if (!a.entry || !ReadParams(a, &va) || !ReadParams(b, &vb)) return false;
  // Starting from the first child's values keeps the mirror flag and whatever the cases below do
  // not interpolate.
  Params v = va;
  switch (a.entry->GetKind()) {
    case Bank::KIND_CLIP:
      v.time = TimeLerp(va.time, vb.time, f, Bank::SequenceDuration(*static_cast<const ClipSequence*>(a.entry)));
      v.turn = TurnLerp(va.turn, vb.turn, f);
      break;
    case Bank::KIND_VALUE_BLEND:
      v.time = TimeLerp(va.time, vb.time, f, FirstMemberDuration(a.entry));
      v.turn = TurnLerp(va.turn, vb.turn, f);
      v.key = va.key + f * (vb.key - va.key);
      break;
    case Bank::KIND_FRAME_BLEND:
      v.time = TimeLerp(va.time, vb.time, f, FirstMemberDuration(a.entry));
      v.turn = TurnLerp(va.turn, vb.turn, f);
      v.wanted = static_cast<int32_t>(static_cast<float>(va.wanted) +
                                      f * static_cast<float>(vb.wanted - va.wanted));
      break;
    case Bank::KIND_DIRECTION_BLEND: {
      v.words[0] = va.words[0] + f * (vb.words[0] - va.words[0]);
      // The stride goes the short way round its cycle and stays a phase.
      float phase = va.words[1] + f * WrapTurn(vb.words[1] - va.words[1]);
      // From 0.9 to 0.1 the short way is +0.2, so at f 0.75 the phase is 1.05 and becomes 0.05.
      // For phases between 0 and 1 a step is at most half a cycle, so one correction is enough.
      if (phase >= 1.0f) phase -= 1.0f;
      if (phase < 0.0f) phase += 1.0f;
      v.words[1] = phase;
      v.words[2] = TurnLerp(va.words[2], vb.words[2], f);
      v.words[3] = TurnLerp(va.words[3], vb.words[3], f);
      break;
    }
    default:
      return false;
  }
  return EvaluateParams(pose, a.entry, v, caches, layers);
}

// The previous child's weight in a fade at the factor by the curve.
float FadeOutWeight(const Fade& f) { return 1.0f - BlendCurve(f.curve, 1.0f - f.factor); }

// b's pose into a slot set of the pose list, blended into the pose with
// weight w (b is skipped when no slot set is free).
template <typename Fn>
void BlendIn(SlotSet* pose, float w, Fn evaluate) {
  // The borrowed set is given back on both outcomes, and the pose is left as it was when the
  // evaluation fails.
  SlotSet* temp = AllocSlotSet();
  if (!temp) return;
  if (evaluate(temp)) CrossFadeSlots(pose, temp, w);
  FreeSlotSet(temp);
}

bool EvaluateAlone(SlotSet* pose, const Fade& a, PartCache* caches, bool layers, int depth) {
  // The current child is posed at full weight first, and the previous one is then faded over it,
  // so a failed previous child leaves the current pose whole.
  bool posed = EvaluateChild(pose, a.slot[0], caches, layers, depth);
  if (a.second) {
    BlendIn(pose, FadeOutWeight(a), [&](SlotSet* temp) {
      const bool p = EvaluateChild(temp, a.slot[1], caches, layers, depth);
      posed = posed || p;
      return p;
    });
  }
  return posed;
}

// Takes the finest match it can: the same single child interpolates parameters, two fades between
// the same children interpolate both and the weight, and anything else poses each record by itself
// and blends the second in by f.
bool EvaluatePair(SlotSet* pose, const Fade& a, const Fade* b, float f, PartCache* caches, bool layers, int depth) {
  if (f < 1.0f && b && SameSource(a.slot[0], b->slot[0])) {
    if (!a.second && !b->second) return InterpolateChildren(pose, a.slot[0], b->slot[0], f, caches, layers, depth);
    if (a.second && b->second && SameSource(a.slot[1], b->slot[1])) {
      bool posed = InterpolateChildren(pose, a.slot[0], b->slot[0], f, caches, layers, depth);
      // The curved weights are interpolated, not the raw factors, since the two fades may use
      // different curves. With 0.2 and 0.6 at f 0.5 the previous child gets 1 - 0.4 = 0.6.
      const float dA = BlendCurve(a.curve, 1.0f - a.factor), dB = BlendCurve(b->curve, 1.0f - b->factor);
      BlendIn(pose, 1.0f - (dA + f * (dB - dA)), [&](SlotSet* temp) {
        const bool p = InterpolateChildren(temp, a.slot[1], b->slot[1], f, caches, layers, depth);
        posed = posed || p;
        return p;
      });
      return posed;
    }
  }
  bool posed = EvaluateAlone(pose, a, caches, layers, depth);
  // A second record without children has no pose to give, so the first one stands alone.
  if (b && b->slot[0].id != STATE_ABSENT) {
    BlendIn(pose, f, [&](SlotSet* temp) {
      const bool p = EvaluateAlone(temp, *b, caches, layers, depth);
      posed = posed || p;
      return p;
    });
  }
  return posed;
}

}  // namespace

// The record starts at its first state word, after any look-at values. Bit 0 of the flags turns
// the layers on.
bool EvaluateStateRecord(SlotSet* pose, const uint8_t* record, uint32_t bytes, PartCache* caches, uint32_t flags) {
  if (!pose || !record) return false;
  Child c;
  if (!ChildAt(record, record + bytes, &c)) return false;
  return EvaluateChild(pose, c, caches, (flags & 1) != 0, 0);
}

bool InterpolateStateRecords(SlotSet* pose, const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes,
                             float f, PartCache* caches, uint32_t flags) {
  if (!pose || !a) return false;
  const bool layers = (flags & 1) != 0;
  Child ca, cb;
  if (!ChildAt(a, a + aBytes, &ca)) return false;
  const bool withB = b && ChildAt(b, b + bBytes, &cb);
  if (ca.id == STATE_CROSSFADE) {
    Fade fa, fb;
    if (!ParseFade(ca.at, ca.bytes, &fa)) return false;
    // A second record that is not a cross-fade, or does not parse, is left out, and the first
    // plays alone.
    const bool parsedB = f > 0.0f && withB && cb.id == STATE_CROSSFADE && ParseFade(cb.at, cb.bytes, &fb);
    return EvaluatePair(pose, fa, parsedB ? &fb : nullptr, f, caches, layers, 1);
  }
  if (withB && SameSource(ca, cb)) return InterpolateChildren(pose, ca, cb, f, caches, layers, 0);
  // Two playbacks: the second blended in by the factor.
  bool posed = EvaluateChild(pose, ca, caches, layers, 0);
  if (withB && f > 0.0f) {
    BlendIn(pose, f, [&](SlotSet* temp) {
      const bool p = EvaluateChild(temp, cb, caches, layers, 0);
      posed = posed || p;
      return p;
    });
  }
  return posed;
}

// True means that the record was filled, not that anything was posed: a state that cannot be read
// still gives the reset bones with the look-at applied. False comes from missing input, a missing
// figure or no free slot set.
bool PoseRecordFromStateRecords(PoseRecord* out, const uint8_t* a, uint32_t aBytes, const uint8_t* b,
                                uint32_t bBytes, float f, PartCache* caches, uint32_t flags, float tolerance) {
  const AnimationManager* m = GetAnimationManager();
  if (!out || !a || aBytes < STATE_LOOKAT_BYTES || !m || !m->HasFigure()) return false;
  // A second record too short for its look-at values counts as absent, which also keeps the size
  // below from wrapping.
  if (b && bBytes < STATE_LOOKAT_BYTES) b = nullptr;
  SlotSet* slots = AllocSlotSet();
  if (!slots) return false;
  float look[2] = {Float(a), Float(a + 4)};
  if (b)
    for (int i = 0; i < 2; ++i) look[i] += f * (Float(b + 4 * i) - look[i]);
  const uint8_t* ra = a + STATE_LOOKAT_BYTES;
  const uint8_t* rb = b ? b + STATE_LOOKAT_BYTES : nullptr;
  const uint32_t na = aBytes - STATE_LOOKAT_BYTES, nb = b ? bBytes - STATE_LOOKAT_BYTES : 0;
  bool posed;
  // From f 1 on, the second record is evaluated alone, which spares posing the first.
  if (b && f < 1.0f)
    posed = InterpolateStateRecords(slots, ra, na, rb, nb, f, caches, flags);
  else if (b)
    posed = EvaluateStateRecord(slots, rb, nb, caches, flags);
  else
    posed = EvaluateStateRecord(slots, ra, na, caches, flags);
  m->ResetBoneRecords(out);
  bool any = false;
  // The slots are evaluated only if at least one holds a tree; otherwise the reset bones remain.
  for (const PoseTree* t : slots->slots) any = any || t;
  if (posed && any) EvaluateSlots(slots, out, (flags & 1) != 0, tolerance);
  FreeSlotSet(slots);
  // Written after the pose and outside its condition, so that a figure at rest keeps its look-at
  // too.
  LookAtWords(out->bones, look[0], look[1]);
  return true;
}

// Goes through a borrowed pose record, given back on success and failure alike. The matrices are
// written only when this returns true.
bool PoseFromStateRecords(float* matrices, const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes,
                          float f, PartCache* caches, uint32_t flags, float tolerance) {
  if (!matrices) return false;
  PoseRecord* record = AllocPoseRecord();
  if (!record) return false;
  const bool ok = PoseRecordFromStateRecords(record, a, aBytes, b, bBytes, f, caches, flags, tolerance);
  if (ok) {
    // The palette is built about the origin, so placing the figure in the world is left to the
    // caller.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    GetAnimationManager()->ComputeBodyPalette(record, origin, matrices);
  }
  FreePoseRecord(record);
  return ok;
}

}  // namespace Animation
