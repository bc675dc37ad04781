/*
 * Samples animations into poses, user objects, morph weights, event handlers and root motion, with
 * one Evaluate function per kind of node. The nodes with sampling state keep it inside their own
 * memory, behind the input slots; where there are caches or selection lists, Init stores their
 * capacities and Evaluate derives the same offsets from them again. Those Evaluate functions first
 * make sure the state fits, then let the plug-in switch run, then refuse null inputs, and only
 * after CheckBound accepts the records do they decode anything. The compressed skeletal and user
 * evaluators share RunDelta, which decodes through per-group key caches, while the raw evaluator
 * reads its keys straight from the animation. The root evaluators hold no sampling state and skip
 * the switch.
 */
#include "anim/vornanim/eval/sampling.h"

#include <cmath>
#include <cstring>

#include "anim/vornanim/checks.h"
#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/templates.h"

namespace VornAnim {

namespace {

uint8_t* Bytes(void* node) { return static_cast<uint8_t*>(node); }
// Copies through memcpy, so the address need not be aligned to four bytes.
uint32_t Word(const void* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
// Reduces a pointer to the 32-bit address form used by the records. The state structs recognise an
// animation or mask by this word alone, so different content at the same address counts as the
// same record.
uint32_t AddressWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
int32_t InputCount(const void* node) { return static_cast<int32_t>(Word(static_cast<const uint8_t*>(node) + kNodeInputCountAt)); }
// Rounds up to a multiple of 16: 17 becomes 32 and 16 stays 16.
uint32_t Align16(uint32_t n) { return (n + 15u) & ~15u; }
// A null or non-finite time becomes 0, and the rest is clamped to ten million either way. The key
// searches cast the time to int32_t, which is undefined for values out of its range, so times must
// pass through here first.
float Time(const void* input) {
  float t = 0.0f;
  if (input) std::memcpy(&t, input, 4);
  if (!std::isfinite(t)) return 0.0f;
  constexpr float kLimit = 1e7f;
  return t > kLimit ? kLimit : (t < -kLimit ? -kLimit : t);
}
// Only a byte equal to 1 turns mirroring on; a null input or another value leaves it off.
bool MirrorOn(const void* input) { return input && *static_cast<const uint8_t*>(input) == 1; }

// The bytes of node data its template's instance holds (0: none known).
// The template was checked when the node was built from it.
uint32_t InstanceBytes(const void* node) {
  const void* objectInfo = detail::Address(Word(static_cast<const uint8_t*>(node) + kNodeTypeRecordAt));
  if (!objectInfo) return 0;
  const InstanceSize s = GetInstanceSize(objectInfo);
  return s.hasLayout ? s.size : 0;
}

// Whether the node's data holds a plug-in's fixed state.
bool Holds(const void* node, uint32_t stateBytes) {
  return InstanceBytes(node) >= SamplingStateAt(InputCount(node)) + stateBytes;
}

// The init data is read as an array of 16-bit counts. Without it each capacity is 0.
uint16_t InitCount(const void* initData, int i) {
  return initData ? detail::U16(static_cast<const uint8_t*>(initData) + 2 * i) : 0;
}

// ---- The state of the compressed (skeletal, user) and raw evaluators

// Groups of the compressed evaluators: three keyed (rotations, then two
// float groups) and three constant ones.
constexpr int kGroups = 6;

// The keys one group's two buffers really hold. They are kept per group because a group the
// animation lacks is skipped, and its buffers then stay as they were.
struct GroupKeys {
  int32_t keyA;
  int32_t keyB;
  uint32_t swapped;  // the cache's key A lies in the second buffer
};

// Head of a compressed node's state. The buffers located by AreasFor follow it in the same memory,
// so a changed member moves them too.
struct DeltaState {
  uint32_t seen;  // the animation the plug-in switch last saw
  // The animation whose deltas and constants are in the caches. It is set only at the end of
  // RunDelta, unlike seen, so an animation refused by the checks does not pass for a loaded one.
  uint32_t lastAnimation;
  uint32_t lastMask;
  // Key pair of the last evaluation. keyA is only the starting hint for the next FindKeys; what is
  // cached is told by the keys array.
  int32_t keyA;
  int32_t keyB;
  uint32_t flags;
  // Capacities count channels, not floats: a rotation channel takes four floats in each buffer.
  uint16_t caps[kGroups];
  // Number of valid entries in each selection list, read only while a mask is bound.
  uint16_t selected[kGroups];
  GroupKeys keys[3];
  SamplingCounters counters;
};
// Tells how the last evaluation ran, so a change of the mirror input can be noticed.
constexpr uint32_t kMirrored = 1;
// Set while the selection lists belong to a mask. The key caches then hold the selected channels
// only.
constexpr uint32_t kListsBuilt = 2;

// Where each area of a compressed node's state lies (from the state).
struct DeltaAreas {
  uint32_t bufA[3], bufB[3], deltas[3];
  uint32_t consts[3];
  uint32_t lists[kGroups];
  uint32_t end;
};

// Lays out buffers, deltas, constants and lists behind the state. With capacities 2, 3, 0, 1, 0, 0
// the first group takes 32 + 32 + 16 bytes, the second 12 + 12 + 24, the constants 16 and the
// lists 12: 156 bytes, rounded to 160. Init, Evaluate and the byte-count functions must pass equal
// capacities and the same lists flag, or they would disagree about where an area lies. The 16-bit
// lists come last so that they cannot misalign the float areas.
DeltaAreas AreasFor(const uint16_t* caps, bool lists) {
  DeltaAreas a{};
  uint32_t at = Align16(sizeof(DeltaState));
  for (int g = 0; g < 3; ++g) {
    const uint32_t floats = (g == 0 ? 4u : 1u) * caps[g];
    a.bufA[g] = at;
    at += 4 * floats;
    a.bufB[g] = at;
    at += 4 * floats;
    a.deltas[g] = at;
    at += 8u * caps[g];
  }
  for (int g = 0; g < 3; ++g) {
    a.consts[g] = at;
    at += 4u * (g == 0 ? 4u : 1u) * caps[3 + g];
  }
  for (int g = 0; g < kGroups; ++g) {
    a.lists[g] = at;
    // Without lists the offsets stay at the end of the constants and no room is reserved, so such
    // a node must not run masked.
    if (lists) at += 2u * caps[g];
  }
  a.end = Align16(at);
  return a;
}

// State of the raw evaluator. It needs no key buffers, because keys are read from the animation
// itself; only the selection lists follow it.
struct RawState {
  uint32_t seen;  // the animation the plug-in switch last saw
  uint32_t lastAnimation;
  uint32_t lastMask;
  int32_t keyA;
  uint32_t flags;
  uint16_t caps[5];
  uint16_t selected[5];
};

uint32_t RawListsAt() { return Align16(sizeof(RawState)); }
// Lists are packed by capacity: 3, 2, 0, 0, 1 channels need 12 bytes behind the aligned state,
// which rounds up to 16.
uint32_t RawBytesFor(const uint16_t* caps) {
  uint32_t n = 0;
  for (int g = 0; g < 5; ++g) n += caps[g];
  return Align16(RawListsAt() + 2 * n);
}

// Fixed-size state: the buffers have room for kMorphChannels weights, so no capacities come from
// init data.
struct MorphState {
  uint32_t seen;  // the animation the plug-in switch last saw
  uint32_t lastAnimation;
  int32_t keyA;
  int32_t keyB;
  // Nonzero when key A lies in bufB, the same convention as GroupKeys.
  uint32_t swapped;
  uint32_t channels;
  float bufA[kMorphChannels];
  float bufB[kMorphChannels];
  FloatDelta deltas[kMorphChannels];
};

struct EventState {
  uint32_t seen;  // the animation the plug-in switch last saw
  uint32_t lastAnimation;
  int32_t keyA;
  EventRecord record;
};

struct WordState {
  uint32_t seen;  // the animation the plug-in switch last saw
  uint32_t lastAnimation;
};

// Computes the address without testing the size. Callers go through Holds or FixedState before
// they touch the result.
template <typename State>
State* StateIn(void* node) {
  return reinterpret_cast<State*>(Bytes(node) + SamplingStateAt(InputCount(node)));
}

// Sizes a node whose data holds the fixed state: the caches fit the
// instance, or none is sized and any animation with channels is refused.
void SizeNode(void* node, uint16_t* caps, int n, uint32_t stateBytes) {
  if (InstanceBytes(node) < SamplingStateAt(InputCount(node)) + stateBytes) {
    LogChannelFailure("sampling node", "instance smaller than the caches its init data asks");
    for (int i = 0; i < n; ++i) caps[i] = 0;
  }
  // The capacities are an input of the record checks, so a verdict reached under earlier
  // capacities must not carry over.
  ForgetBound(node);
}

// A node too small for the fixed state is never touched.
template <typename State>
State* FixedState(void* node) {
  // Used by the Init functions, which log the failure here; the Evaluate functions repeat the
  // Holds test and return silently, so a node that is too small does not log at each evaluation.
  if (!Holds(node, sizeof(State))) {
    LogChannelFailure("sampling node", "instance smaller than the evaluator's state");
    return nullptr;
  }
  return StateIn<State>(node);
}

// The plug-in switch with the animation the node saw last: true when the
// caller returns. The switch reads the animation's type word, so a new
// animation must first hold one inside a registered block; one that does
// not is kept as seen and fails the node's own check.
bool Switched(void* node, uint32_t& seen, const void* animation) {
  if (animation && AddressWord(animation) != seen) {
    RecordBytes r;
    if (!LocateRecord(animation, &r) || r.size < 4) {
      // Remembering the refused address means the block lookup is not repeated while the input
      // stays the same.
      seen = AddressWord(animation);
      return false;
    }
  }
  // After a switch seen is not written, and the callers return at once without touching their
  // state again.
  if (SwitchPluginIfNeeded(node, detail::Address(seen), animation)) return true;
  seen = AddressWord(animation);
  return false;
}

// ---- Record checks

const char* Place(const void* record, RecordBytes* r) {
  // Turns a failed lookup into a reason string, so it chains with the other checks, where null
  // means usable.
  return LocateRecord(record, r) ? nullptr : "record in no data block";
}

// A compressed animation's header, its key-time table and its groups
// against the caches and the destination's floats.
const char* CheckDeltaAnim(const void* animation, uint32_t bytes, const uint16_t* caps, const int* fields,
                           uint32_t floats) {
  RecordBytes r;
  if (const char* why = Place(animation, &r)) return why;
  if (r.size < bytes) return "animation shorter than its header";
  const AnimRecord a(animation);
  // Without a time table there is one key per frame, frame 0 included: a last frame of 30 needs 31
  // keys.
  uint32_t keys = static_cast<uint32_t>(a.LastFrame()) + 1;
  if (a.Times()) {
    RecordBytes t;
    if (const char* why = Place(a.Times(), &t)) return why;
    if (const char* why = CheckTimeData(t, a.LastFrame())) return why;
    // With a table the needed keys follow from its entries, so a sparse animation is not asked for
    // a key at each frame.
    keys = KeysNeeded(TimeData(a.Times()), a.LastFrame());
  }
  for (int g = 0; g < kGroups; ++g) {
    // A negative field means this evaluator has no such group; a null field means this animation
    // leaves the group empty. Both are accepted.
    if (fields[g] < 0 || !a.Field(fields[g])) continue;
    RecordBytes c;
    if (const char* why = Place(a.Field(fields[g]), &c)) return why;
    // The group index decides the record format: 0 is keyed rotations, 1 and 2 keyed floats, 3
    // constant rotations, 4 and 5 constant floats.
    const char* why = g == 0   ? CheckDeltaQ(c, keys, floats)
                      : g < 3  ? CheckDeltaF1(c, keys, floats)
                      : g == 3 ? CheckConstRotations(c, floats)
                               : CheckConstFloats(c, floats);
    if (why) return why;
    const uint16_t count = g == 0 ? DeltaQ(c.record).Count()
                           : g < 3 ? DeltaF1(c.record).Count()
                                   : ConstChannels(c.record).Count();
    // The decoders write as many channels as the record counts, so this comparison is what keeps
    // them inside the areas sized at Init. A capacity of 0 still accepts a record with no
    // channels.
    if (count > caps[g]) return "more channels than the node's caches";
  }
  return nullptr;
}

struct SkelCheck {
  const void* animation;
  const void* pose;
  const void* mask;
  const uint16_t* caps;
};

// Maps a group to its field in the animation header; InitDelta uses the same number to pick the
// group's capacity from the init data.
constexpr int kSkelFields[kGroups] = {0, 1, 2, 3, 4, 5};
// User animations have no groups 2 and 5, and the constant groups move up: group 3 reads field 2
// and group 4 reads field 3.
constexpr int kUserFields[kGroups] = {0, 1, -1, 2, 3, -1};

// The order matters: the pose is checked before its layout is used, the mask is checked against
// that layout, and the animation against the pose floats it gives. A layout with 10 pose vectors
// allows float indices below 40.
const char* CheckSkel(const void* context) {
  const auto* c = static_cast<const SkelCheck*>(context);
  if (const char* why = CheckPoseRecord(c->pose, kAnyBoneCount)) return why;
  const PoseLayout layout = Pose(const_cast<void*>(c->pose)).Layout();
  if (const char* why = CheckMaskRecord(c->mask, layout.p)) return why;
  return CheckDeltaAnim(c->animation, kSkelAnimBytes, c->caps, kSkelFields, 4 * layout.PoseVectors());
}

// ---- The compressed evaluators

// One keyed group through its cache: loaded when changed, else updated.
struct GroupCache {
  // These two are the fixed buffers in node memory. The pointers inside cache are the roles key A
  // and key B, which can trade buffers when the keys advance.
  float* a;
  float* b;
  KeyCache cache;
};

GroupCache OpenCache(uint8_t* state, const DeltaAreas& areas, const DeltaState& s, int g) {
  auto* bufA = reinterpret_cast<float*>(state + areas.bufA[g]);
  auto* bufB = reinterpret_cast<float*>(state + areas.bufB[g]);
  GroupCache c{bufA, bufB, {}};
  // Restores the roles left by the last evaluation. Both buffers are handed over even when nothing
  // is loaded yet; the stored keys say what they hold.
  c.cache.a = s.keys[g].swapped ? bufB : bufA;
  c.cache.b = s.keys[g].swapped ? bufA : bufB;
  c.cache.keyA = s.keys[g].keyA;
  c.cache.keyB = s.keys[g].keyB;
  return c;
}

// Has to follow each load or update. If the exchanged roles were not saved, the next OpenCache
// would take key B's values for key A's.
void CloseCache(const GroupCache& c, DeltaState& s, int g) {
  s.keys[g] = {c.cache.keyA, c.cache.keyB, c.cache.a == c.b ? 1u : 0u};
  s.counters.fullDecodes += c.cache.fullDecodes;
  s.counters.steps += c.cache.steps;
}

// What differs between the skeletal and the user evaluator: field table, output base, mirror table
// and whether selection lists apply. The channel maps hold float indices counted from out.
struct DeltaJob {
  AnimRecord animation;
  const int* fields;
  float* out;
  const uint16_t* mirror;  // null: not mirrored
  bool masked;
};

// Steps 4 to 9 of the compressed evaluators (selection lists built by the
// caller when masked).
void RunDelta(uint8_t* state, DeltaState& s, const DeltaAreas& areas, const DeltaJob& job, float time,
              bool changed) {
  const AnimRecord& a = job.animation;
  // A new animation makes the prepared deltas and decoded constants stale. The changed argument is
  // weaker: same animation, but the caches hold a different choice of channels.
  const bool fresh = s.lastAnimation != AddressWord(a.p);
  const KeyPair keys = FindKeys(TimeData(a.Times()), time, a.LastFrame(), s.keyA);
  Selection sel[kGroups];
  for (int g = 0; g < kGroups; ++g)
    if (job.masked) sel[g] = {reinterpret_cast<const uint16_t*>(state + areas.lists[g]), s.selected[g]};
  // Null stands for all channels of the group; it is not the same as an empty list, which selects
  // none.
  const auto selection = [&](int g) -> const Selection* { return job.masked ? &sel[g] : nullptr; };
  // Key B lies before key A when a loop blends from the last key back to the first, for example
  // from key 30 to key 0. Only the rotation writer is told.
  const bool wrap = keys.keyB < keys.keyA;

  if (job.fields[0] >= 0 && a.Field(job.fields[0])) {
    const DeltaQ ch(a.Field(job.fields[0]));
    auto* deltas = reinterpret_cast<RotationDelta*>(state + areas.deltas[0]);
    bool load = changed;
    if (fresh) {
      // Deltas are prepared for all channels, without the selection. A new mask therefore only
      // needs the keys loaded again, not the deltas.
      PrepareRotationDeltas(ch, deltas);
      load = true;
    }
    GroupCache c = OpenCache(state, areas, s, 0);
    if (load)
      LoadRotationKeys(ch, deltas, keys, c.cache, selection(0));
    else
      UpdateRotationKeys(ch, deltas, keys, c.cache, selection(0));
    WriteRotations(ch.Map(), ch.Count(), keys.fraction, c.cache.a, c.cache.b, job.out, wrap, job.mirror,
                   selection(0));
    CloseCache(c, s, 0);
  }
  for (int g = 1; g < 3; ++g) {
    // A skipped group keeps its old cache. That does no harm, since the next animation that has
    // the group is fresh and loads it from the start.
    if (job.fields[g] < 0 || !a.Field(job.fields[g])) continue;
    const DeltaF1 ch(a.Field(job.fields[g]));
    auto* deltas = reinterpret_cast<FloatDelta*>(state + areas.deltas[g]);
    bool load = changed;
    if (fresh) {
      PrepareFloatDeltas(ch, deltas);
      load = true;
    }
    GroupCache c = OpenCache(state, areas, s, g);
    if (load)
      LoadFloatKeys(ch, deltas, keys, c.cache, selection(g));
    else
      UpdateFloatKeys(ch, deltas, keys, c.cache, selection(g));
    // Scales are written as they are.
    WriteFloats(ch.Map(), ch.Count(), keys.fraction, c.cache.a, c.cache.b, job.out, g == 1 ? job.mirror : nullptr,
                selection(g));
    CloseCache(c, s, g);
  }
  for (int g = 3; g < kGroups; ++g) {
    if (job.fields[g] < 0 || !a.Field(job.fields[g])) continue;
    const ConstChannels ch(a.Field(job.fields[g]));
    auto* cache = reinterpret_cast<float*>(state + areas.consts[g - 3]);
    // Constants do not depend on time, so they are decoded once and then only written to the
    // output at each evaluation.
    if (fresh || changed) {
      if (g == 3)
        DecodeConstRotations(ch, cache);
      else
        CopyConstFloats(ch, cache);
      ++s.counters.constDecodes;
    }
    if (g == 3)
      WriteConstRotations(ch, cache, job.out, job.mirror, selection(g));
    else
      WriteConstFloats(ch, cache, job.out, g == 4 ? job.mirror : nullptr, selection(g));
  }
  s.keyA = keys.keyA;
  s.keyB = keys.keyB;
  // Written last, because fresh above compares against the previous value.
  s.lastAnimation = AddressWord(a.p);
}

void InitDelta(const void* initData, void* node, const int* fields, bool lists) {
  auto* s = FixedState<DeltaState>(node);
  if (!s) return;
  *s = DeltaState{};
  for (int g = 0; g < kGroups; ++g)
    if (fields[g] >= 0) s->caps[g] = InitCount(initData, fields[g]);
  // Key -1 marks buffers that hold nothing yet.
  for (auto& k : s->keys) k = {-1, -1, 0};
  s->keyA = 0;
  // The lists flag must be the one the node's Evaluate passes to AreasFor, else the size tested
  // here is not the size used there.
  SizeNode(node, s->caps, kGroups, AreasFor(s->caps, lists).end);
}

// Mask blocks of the skeletal groups: rotations, positions, scales, then
// the constant groups alike.
int SkelBlock(int g, bool mirroredLists) {
  // Constant groups use the same mask blocks as their keyed counterparts, so a bone's rotation is
  // masked alike whether it is animated or constant.
  static constexpr int kPlain[kGroups] = {kMaskRotations, kMaskPositions, kMaskScales,
                                          kMaskRotations, kMaskPositions, kMaskScales};
  // Scales have no mirrored block, because they are not exchanged between sides.
  static constexpr int kMirrored[kGroups] = {kMaskMirrorRotations, kMaskMirrorPositions, kMaskScales,
                                             kMaskMirrorRotations, kMaskMirrorPositions, kMaskScales};
  return mirroredLists ? kMirrored[g] : kPlain[g];
}

// Takes the group index as the field index, which holds for skeletal animations only
// (kSkelFields). An absent group gives an empty map, and GroupCount gives 0 with it.
DofMap GroupMap(AnimRecord a, int g) {
  if (!a.Field(g)) return {};
  return g == 0 ? DeltaQ(a.Field(g)).Map() : g < 3 ? DeltaF1(a.Field(g)).Map() : ConstChannels(a.Field(g)).Map();
}
int GroupCount(AnimRecord a, int g) {
  if (!a.Field(g)) return 0;
  return g == 0 ? DeltaQ(a.Field(g)).Count() : g < 3 ? DeltaF1(a.Field(g)).Count() : ConstChannels(a.Field(g)).Count();
}

}  // namespace

// State begins at the next multiple of 16 after the node header and its input slots, so it depends
// on the input count.
uint32_t SamplingStateAt(int32_t inputs) { return Align16(EvalNodeBytes(inputs)); }

// The input count 5 and the list space must match what SkelDeltaAnimEval_Evaluate reads; the other
// size functions below are tied to their evaluators in the same way.
uint32_t SkelDeltaNodeBytes(const SkelInitData& d) {
  const uint16_t caps[kGroups] = {d.rotations, d.positions, d.scales, d.constRotations, d.constPositions, d.constScales};
  return SamplingStateAt(5) + AreasFor(caps, true).end;
}
// The two zeros are the groups that kUserFields marks as absent.
uint32_t UserDeltaNodeBytes(const UserInitData& d) {
  const uint16_t caps[kGroups] = {d.rotations, d.floats, 0, d.constRotations, d.constFloats, 0};
  return SamplingStateAt(3) + AreasFor(caps, false).end;
}
uint32_t RawNodeBytes(const RawInitData& d) {
  const uint16_t caps[5] = {d.rotations, d.positions, d.scales, d.floatPositions, d.floats};
  return SamplingStateAt(5) + RawBytesFor(caps);
}
uint32_t MorphNodeBytes() { return SamplingStateAt(3) + Align16(sizeof(MorphState)); }
uint32_t EventNodeBytes() { return SamplingStateAt(5) + Align16(sizeof(EventState)); }
// Nothing is added behind the inputs, as the root evaluators keep no sampling state.
uint32_t RootNodeBytes() { return EvalNodeBytes(4); }
uint32_t UserAttributeNodeBytes() { return SamplingStateAt(2) + 16; }

// Reads the state as a DeltaState without testing it, so the node must be one of the two
// compressed kinds and already initialised.
SamplingCounters NodeCounters(const void* node) {
  return StateIn<DeltaState>(const_cast<void*>(node))->counters;
}

// ---- Plug-in 6
void SkelDeltaAnimEval_Init(const void* initData, void* node) { InitDelta(initData, node, kSkelFields, true); }

void SkelDeltaAnimEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  void* pose = InputValue(node, 1);
  const void* animation = InputValue(node, 2);
  const bool mirrored = MirrorOn(InputValue(node, 3));
  const void* mask = InputValue(node, 4);
  auto* s = Holds(node, sizeof(DeltaState)) ? StateIn<DeltaState>(node) : nullptr;
  if (!s) return;
  // Runs before the null tests, so the switch also learns that the animation input has become
  // null.
  if (Switched(node, s->seen, animation)) return;
  if (!time || !pose || !animation) return;
  const SkelCheck check{animation, pose, mask, s->caps};
  if (!CheckBound(node, "SkelDeltaAnimEval", animation, Pose(pose).Layout().p, mask, CheckSkel, &check)) return;

  auto* state = reinterpret_cast<uint8_t*>(s);
  const DeltaAreas areas = AreasFor(s->caps, true);
  const AnimRecord a(animation);
  const PoseLayout layout = Pose(pose).Layout();
  bool changed = false;
  if (mask) {
    const DofMask m(mask);
    const bool was = (s->flags & kMirrored) != 0;
    // The lists depend on the mask, on the animation's channel maps and on mirroring, so a change
    // in one of them rebuilds the lists. Coming from an unmasked evaluation the flag is clear,
    // which rebuilds them as well.
    if (!(s->flags & kListsBuilt) || s->lastMask != AddressWord(mask) || s->lastAnimation != AddressWord(animation) ||
        was != mirrored) {
      // A symmetric mask uses the plain blocks even when mirrored; only an asymmetric one needs
      // the blocks made for the other side.
      const bool mirroredLists = mirrored && !m.Symmetric();
      for (int g = 0; g < kGroups; ++g)
        s->selected[g] = static_cast<uint16_t>(
            SelectChannels(m, SkelBlock(g, mirroredLists), GroupMap(a, g), GroupCount(a, g),
                           reinterpret_cast<uint16_t*>(state + areas.lists[g]), s->caps[g]));
      s->flags |= kListsBuilt;
      // The cached keys belong to the old selection, so RunDelta must load them again even for the
      // same animation and key pair.
      changed = true;
    }
  } else if (s->flags & kListsBuilt) {
    s->flags &= ~kListsBuilt;  // the caches held the selected channels only
    changed = true;
  }
  const DeltaJob job{a, kSkelFields, Pose(pose).Data(),
                     mirrored ? reinterpret_cast<const uint16_t*>(layout.Mirror()) : nullptr, mask != nullptr};
  RunDelta(state, *s, areas, job, Time(time), changed);
  s->lastMask = AddressWord(mask);
  // Replaces only the mirror bit and keeps kListsBuilt, which was settled above.
  s->flags = (s->flags & ~kMirrored) | (mirrored ? kMirrored : 0);
}

// ---- Plug-in 8
void UserDeltaAnimEval_Init(const void* initData, void* node) { InitDelta(initData, node, kUserFields, false); }

namespace {
struct UserCheck {
  const void* animation;
  const uint16_t* caps;
};
// Map entries are 16 bits wide, so a limit of 0x10000 floats excludes no index; what remains
// checked is the animation and the node's capacities.
const char* CheckUser(const void* context) {
  const auto* c = static_cast<const UserCheck*>(context);
  // The user object is the game's: its float indices are trusted to fit it.
  return CheckDeltaAnim(c->animation, kUserAnimBytes, c->caps, kUserFields, 0x10000);
}
}  // namespace

void UserDeltaAnimEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  auto* user = static_cast<uint8_t*>(InputValue(node, 1));
  const void* animation = InputValue(node, 2);
  auto* s = Holds(node, sizeof(DeltaState)) ? StateIn<DeltaState>(node) : nullptr;
  if (!s) return;
  if (Switched(node, s->seen, animation)) return;
  if (!time || !user || !animation) return;
  const UserCheck check{animation, s->caps};
  if (!CheckBound(node, "UserDeltaAnimEval", animation, nullptr, nullptr, CheckUser, &check)) return;
  const AnimRecord a(animation);
  const uint32_t pointer = a.FieldWord(4);
  // Copies the header word as it stands, a 32-bit address that is not followed here, into the user
  // object at byte 12.
  std::memcpy(user + 12, &pointer, 4);
  // Float indices count from the start of the user object, so index 4 is byte 16; pose indices
  // start only after the 16-byte pose header. With neither mask nor mirroring, caches are reloaded
  // in full only for a new animation.
  const DeltaJob job{a, kUserFields, reinterpret_cast<float*>(user), nullptr, false};
  RunDelta(reinterpret_cast<uint8_t*>(s), *s, AreasFor(s->caps, false), job, Time(time), false);
}

// ---- Plug-in 9
void MorphDeltaAnimEval_Init(const void*, void* node) {
  auto* s = FixedState<MorphState>(node);
  if (!s) return;
  *s = MorphState{};
  s->keyA = s->keyB = -1;
  // A one-element array lets SizeNode treat the fixed channel count like a capacity; channels then
  // takes whatever value it leaves.
  uint16_t caps[1] = {kMorphChannels};
  SizeNode(node, caps, 1, sizeof(MorphState));
  s->channels = caps[0];
}

namespace {
struct MorphCheck {
  const void* animation;
  uint32_t channels;
};
const char* CheckMorph(const void* context) {
  const auto* c = static_cast<const MorphCheck*>(context);
  RecordBytes r;
  if (const char* why = Place(c->animation, &r)) return why;
  if (r.size < kMorphAnimBytes) return "animation shorter than its header";
  const AnimRecord a(c->animation);
  uint32_t keys = static_cast<uint32_t>(a.LastFrame()) + 1;
  if (a.Times()) {
    RecordBytes t;
    if (const char* why = Place(a.Times(), &t)) return why;
    if (const char* why = CheckTimeData(t, a.LastFrame())) return why;
    keys = KeysNeeded(TimeData(a.Times()), a.LastFrame());
  }
  // An animation without weights is valid. Evaluate then leaves the weights as they are.
  if (!a.Field(0)) return nullptr;
  RecordBytes w;
  if (const char* why = Place(a.Field(0), &w)) return why;
  if (const char* why = CheckDeltaF1(w, keys, 0x10000)) return why;
  if (DeltaF1(w.record).Count() > c->channels) return "more weights than the node's caches";
  return nullptr;
}
}  // namespace

void MorphDeltaAnimEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  auto* weights = static_cast<float*>(InputValue(node, 1));
  const void* animation = InputValue(node, 2);
  auto* s = Holds(node, sizeof(MorphState)) ? StateIn<MorphState>(node) : nullptr;
  if (!s) return;
  if (Switched(node, s->seen, animation)) return;
  if (!time || !weights || !animation) return;
  const MorphCheck check{animation, s->channels};
  if (!CheckBound(node, "MorphDeltaAnimEval", animation, nullptr, nullptr, CheckMorph, &check)) return;
  const AnimRecord a(animation);
  // Returns before lastAnimation changes, so the cache of the previous animation stays usable if
  // that one comes back.
  if (!a.Field(0)) return;
  const DeltaF1 ch(a.Field(0));
  const KeyPair keys = FindKeys(TimeData(a.Times()), Time(time), a.LastFrame(), s->keyA);
  KeyCache c;
  c.a = s->swapped ? s->bufB : s->bufA;
  c.b = s->swapped ? s->bufA : s->bufB;
  c.keyA = s->keyA;
  c.keyB = s->keyB;
  // The same animation moves the cached keys on; another one needs its deltas prepared before the
  // keys are loaded.
  if (s->lastAnimation == AddressWord(animation)) {
    UpdateFloatKeys(ch, s->deltas, keys, c);
  } else {
    PrepareFloatDeltas(ch, s->deltas);
    LoadFloatKeys(ch, s->deltas, keys, c);
  }
  // Channel i goes straight to weights[i] and the channel map is not used, so the caller's array
  // needs room for Count() floats. Between 0.2 and 0.6 a fraction of 0.25 gives 0.3.
  for (int i = 0, n = ch.Count(); i < n; ++i) weights[i] = c.a[i] + keys.fraction * (c.b[i] - c.a[i]);
  s->keyA = c.keyA;
  s->keyB = c.keyB;
  s->swapped = c.a == s->bufB;
  s->lastAnimation = AddressWord(animation);
}

// ---- Plug-in 7
void EventBitPackAnimEval_Init(const void*, void* node) {
  auto* s = FixedState<EventState>(node);
  if (!s) return;
  *s = EventState{};
  ForgetBound(node);
}

namespace {
const char* CheckEvents(const void* animation) {
  RecordBytes r;
  if (const char* why = Place(animation, &r)) return why;
  if (r.size < kEventAnimBytes) return "animation shorter than its header";
  const AnimRecord a(animation);
  uint32_t timeCount = 0;
  if (a.Times()) {
    RecordBytes t;
    if (const char* why = Place(a.Times(), &t)) return why;
    if (const char* why = CheckTimeData(t, a.LastFrame())) return why;
    const TimeData table(a.Times());
    // A listed first key is left out of the count: 5 entries give 4, while an empty table stays at
    // 0. Evaluate must skip the same entry before it calls DeliverEvents.
    timeCount = table.Count() - (table.FirstListed() && table.Count() ? 1u : 0u);
  }
  if (!a.Field(0)) return "event animation without a track";
  RecordBytes e;
  if (const char* why = Place(a.Field(0), &e)) return why;
  return CheckEventTrack(e, timeCount);
}
}  // namespace

void EventBitPackAnimEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  const void* previousTime = InputValue(node, 1);
  auto* handler = static_cast<EventHandler*>(InputValue(node, 2));
  const void* animation = InputValue(node, 3);
  const void* mask = InputValue(node, 4);
  auto* s = Holds(node, sizeof(EventState)) ? StateIn<EventState>(node) : nullptr;
  if (!s) return;
  if (Switched(node, s->seen, animation)) return;
  if (!time || !previousTime || !handler || !animation) return;
  // The check takes a single context pointer, so animation and mask travel as a pair. The mask may
  // be null.
  const void* const records[2] = {animation, mask};
  if (!CheckBound(node, "EventBitPackAnimEval", animation, mask, nullptr, [](const void* context) -> const char* {
        const auto* pair = static_cast<const void* const*>(context);
        if (const char* why = CheckEvents(pair[0])) return why;
        if (!pair[1]) return nullptr;
        RecordBytes m;
        if (const char* why = Place(pair[1], &m)) return why;
        return CheckDofMask(m);
      }, records))
    return;
  s->lastAnimation = AddressWord(animation);
  const AnimRecord a(animation);
  if (!a.Times()) return;  // nothing happens without key times
  const TimeData table(a.Times());
  const float now = Time(time), before = Time(previousTime);
  // The range starts at the key after the previous time and ends at the key at or before the
  // current one, so consecutive calls join up. Going from between keys 2 and 3 to between keys 5
  // and 6 gives keys 3 to 5.
  const int from = FindKeys(table, before, a.LastFrame(), s->keyA).keyB;
  const KeyPair current = FindKeys(table, now, a.LastFrame(), s->keyA);
  const int to = current.keyA;
  // Moving forward inside one key interval gives from 3 and to 2, and nothing is delivered. When
  // time has gone back, as after a loop, to lies below from, for example 8 and 1, and the pair is
  // passed on in that order.
  if ((before <= now && from <= to) || (now < before && to < from)) {
    const bool first = table.FirstListed() && table.Count();
    const DofMask m(mask);
    // The listed first time is two bytes, so the pointer moves by 2 and the count drops by 1, in
    // step with CheckEvents.
    DeliverEvents(EventTrack(a.Field(0)), *handler, s->record, mask ? &m : nullptr, table.Times() + (first ? 2 : 0),
                  table.Count() - (first ? 1 : 0), from, to);
  }
  s->keyA = current.keyA;
}

// ---- Plug-in 10
void UserAttributeEval_Evaluate(void* node) {
  // Copies a block of attribute values from the animation's template into the user object; time
  // plays no part.
  auto* user = static_cast<uint8_t*>(InputValue(node, 0));
  const void* animation = InputValue(node, 1);
  auto* s = Holds(node, sizeof(WordState)) ? StateIn<WordState>(node) : nullptr;
  if (!s) return;
  if (Switched(node, s->seen, animation)) return;
  if (!user || !animation) return;
  s->lastAnimation = AddressWord(animation);
  if (!CheckBound(node, "UserAttributeEval", animation, nullptr, nullptr, [](const void* animation) -> const char* {
        RecordBytes r;
        if (const char* why = Place(animation, &r)) return why;
        if (r.size < 8) return "animation shorter than its header";
        const void* objectInfo = detail::Address(Word(static_cast<const uint8_t*>(animation) + 4));
        RecordBytes t;
        if (!objectInfo || !LocateRecord(objectInfo, &t)) return "animation template in no data block";
        if (const char* why = CheckTemplate(t)) return why;
        uint32_t bytes = 0;
        const uint8_t* block = ExtraData(objectInfo, &bytes);
        if (!block || bytes < 24) return "attribute block missing or short";
        // Three 16-bit counts are added in 32 bits, so neither the sum nor the six bytes per value
        // below can wrap.
        const uint32_t n = static_cast<uint32_t>(detail::U16(block + 10)) + detail::U16(block + 12) +
                           detail::U16(block + 14);
        // Each value needs four bytes plus a two-byte destination index behind the values: four
        // values end at byte 24 + 24 = 48.
        if (24u + 6u * n > bytes) return "attribute values past the block";
        return nullptr;
      }, animation))
    return;
  uint32_t bytes = 0;
  const uint8_t* block = ExtraData(detail::Address(Word(static_cast<const uint8_t*>(animation) + 4)), &bytes);
  const uint32_t n = static_cast<uint32_t>(detail::U16(block + 10)) + detail::U16(block + 12) + detail::U16(block + 14);
  const uint8_t* values = block + 24;
  const uint8_t* dests = values + 4 * n;
  // Copies the bits unchanged, so a value need not be a float. Destinations count four-byte words
  // from the start of the user object.
  for (uint32_t i = 0; i < n; ++i) std::memcpy(user + 4u * detail::U16(dests + 2 * i), values + 4 * i, 4);
  // Fills the same word the user evaluator sets from its header. It is written last, so it wins
  // over a value whose destination index is 3.
  std::memcpy(user + 12, block + 20, 4);
}

// ---- Plug-ins 13 and 14 (they do not switch plug-ins)
namespace {
// Shared gate of both root evaluators. The animation itself serves as the check's context.
bool RootReady(void* node, const char* what, const void* animation) {
  return CheckBound(node, what, animation, nullptr, nullptr, [](const void* animation) -> const char* {
    RecordBytes r;
    if (const char* why = Place(animation, &r)) return why;
    return CheckRootAnim(r);
  }, animation);
}
}  // namespace

void RootPosEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  const void* animation = InputValue(node, 1);
  const bool mirrored = MirrorOn(InputValue(node, 2));
  auto* out = static_cast<float*>(InputValue(node, 3));
  if (!time || !animation || !out || !RootReady(node, "RootPosEval", animation)) return;
  // Only components 0 and 2 are handed over for output; out[1] is not passed.
  SampleRootPosition(RootAnim(animation), Time(time), mirrored, &out[0], &out[2]);
}

void RootFacingEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  const void* animation = InputValue(node, 1);
  const bool mirrored = MirrorOn(InputValue(node, 2));
  auto* out = static_cast<float*>(InputValue(node, 3));
  if (!time || !animation || !out || !RootReady(node, "RootFacingEval", animation)) return;
  *out = SampleRootFacing(RootAnim(animation), Time(time), mirrored);
}

// ---- Plug-in 3
namespace {

constexpr int kRawGroups = 5;

// The defaults mean that key 0 is held without blending, which is the result for an animation of
// at most one key.
struct RawKeys {
  int32_t keyA = 0;
  int32_t keyB = 0;
  bool blend = false;
  float u = 0.0f;
  bool wrapped = false;  // keyB is key 0 after a loop
};

// Steps 1 to 4: the keys and fraction of time t.
RawKeys FindRawKeys(RawAnim a, float t, int32_t hint) {
  RawKeys k;
  const int32_t f = a.Keys();
  if (f <= 1) return k;  // one key: held
  const uint8_t* list = a.KeyTimes();
  const bool loop = a.Loop();
  // The list leaves out key 0, so K(j) is the time of key j + 1 and there are f - 1 entries.
  const auto K = [list](int32_t j) { return static_cast<int32_t>(detail::U16(list + 2 * j)); };
  // A loop lasts one frame beyond the last key. Key times 5, 10, 20 give a period of 21; without a
  // list, 4 keys give 4.
  const int32_t period = list ? K(f - 2) + 1 : f;
  int32_t i = static_cast<int32_t>(t);
  // Negative looping times move up by whole periods. With period 4, -9.5 truncates to -9, -9 / 4
  // is -2, and adding 3 * 4 gives 2.5. An exact multiple such as -4 lands on 4, the period itself,
  // which the code below wraps to 0.
  if (t < 0.0f) {
    if (loop)
      t += static_cast<float>((1 - i / period) * period);
    else
      t = 0.0f;
    i = static_cast<int32_t>(t);
  }
  if (list) {
    // Wraps the whole part and keeps the fraction: with period 21, 47.25 becomes 5.25.
    if (loop && i >= period) {
      const float frac = t - static_cast<float>(i);
      i %= period;
      t = static_cast<float>(i) + frac;
    }
    if (i < K(0)) {
      k.keyA = 0;
      k.blend = t != 0.0f;
      k.u = t / static_cast<float>(K(0));  // key times rise from 1
    } else {
      // The hint is a key index and j a list index one lower, hence hint - 1 clamped to the list.
      // The two loops walk back and then forward to the last entry not after i, so a time near the
      // previous one costs few steps.
      int32_t j = hint - 1 > f - 2 ? f - 2 : (hint - 1 < 0 ? 0 : hint - 1);
      while (j > 0 && K(j) > i) --j;
      while (j + 1 <= f - 2 && K(j + 1) <= i) ++j;
      k.keyA = j + 1;
      const float from = static_cast<float>(K(j));
      k.blend = t != from;
      // Past the last key the blend runs towards key 0 over the one extra frame, so no division is
      // needed: a last key at 20 and t = 20.25 give 0.25.
      if (k.keyA == f - 1) {
        k.u = t - from;
      } else {
        // Between keys at 10 and 20, t = 12.5 gives 0.25. Equal key times would divide by zero and
        // take 0 instead.
        const float gap = static_cast<float>(K(j + 1) - K(j));
        k.u = gap > 0.0f ? (t - from) / gap : 0.0f;
      }
    }
  } else {
    // Without a list the key index is the frame number. With 4 keys, t = 9.5 gives key 1 when
    // looping and key 3 otherwise; u is taken from the unwrapped i and is 0.5.
    k.keyA = i < f ? i : (loop ? i % f : f - 1);
    k.blend = t != static_cast<float>(i);
    k.u = t - static_cast<float>(i);
  }
  // Without a loop the last key is held. This also discards the u computed above, which can exceed
  // 1 for late times.
  if (k.keyA == f - 1 && !loop) k.blend = false;
  if (k.keyA >= f - 1) {
    k.keyA = f - 1;
    k.keyB = loop ? 0 : f - 1;
    k.wrapped = loop;
  } else {
    k.keyB = k.keyA + 1;
  }
  return k;
}

// Channel ranges of the raw groups in the map and the float widths.
struct RawGroups {
  // One channel map serves the five groups in sequence, so a channel number inside a group needs
  // first added before the map is read.
  int first[kRawGroups];
  int count[kRawGroups];
  const float* keys[kRawGroups];  // key data of each group
  uint32_t perKey[kRawGroups];
};
constexpr int kRawWidth[kRawGroups] = {4, 3, 3, 1, 1};

// Key data lies group after group, with the keys of one group together. Two rotations, one
// translation and three keys give 8 floats per key and 96 bytes for the rotations, so the
// translations start 96 bytes after kDataAt.
RawGroups GroupsOf(RawAnim a) {
  RawGroups g{};
  const int counts[kRawGroups] = {a.Quats(), a.Trans(), a.Scales(), a.FloatTrans(), a.Floats()};
  int first = 0;
  uint32_t at = RawAnim::kDataAt;
  for (int i = 0; i < kRawGroups; ++i) {
    g.first[i] = first;
    g.count[i] = counts[i];
    first += counts[i];
    g.perKey[i] = static_cast<uint32_t>(kRawWidth[i]) * counts[i];
    g.keys[i] = reinterpret_cast<const float*>(a.p + at);
    at += 4 * g.perKey[i] * a.Keys();
  }
  return g;
}

float KeyFloat(const float* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

struct RawCheck {
  const void* animation;
  const void* pose;
  const void* mask;
  const uint16_t* caps;
};

const char* CheckRaw(const void* context) {
  const auto* c = static_cast<const RawCheck*>(context);
  if (const char* why = CheckPoseRecord(c->pose, kAnyBoneCount)) return why;
  const PoseLayout layout = Pose(const_cast<void*>(c->pose)).Layout();
  if (const char* why = CheckMaskRecord(c->mask, layout.p)) return why;
  RecordBytes r;
  if (const char* why = Place(c->animation, &r)) return why;
  if (const char* why = CheckRawAnim(r, 4 * layout.PoseVectors())) return why;
  const RawAnim a(c->animation);
  // FindRawKeys answers key 0 even when there are no keys, so channels without a key must be
  // refused here.
  if (a.Keys() == 0 && a.FloatsPerKey()) return "raw animation without keys";
  const uint16_t counts[kRawGroups] = {a.Quats(), a.Trans(), a.Scales(), a.FloatTrans(), a.Floats()};
  // Capacities limit only the selection lists, and an unmasked evaluation does not use those.
  if (c->mask)
    for (int g = 0; g < kRawGroups; ++g)
      if (counts[g] > c->caps[g]) return "more channels than the node's caches";
  return nullptr;
}

// Writes channel c of group g at keys k into the pose, straight to its
// mirror partner when partner is set.
void WriteRaw(const RawGroups& groups, DofMap map, const RawKeys& k, int g, int c, float* pose,
              const uint16_t* partner) {
  const int w = kRawWidth[g];
  // With 8 floats per key, channel 1 of the rotations at key 2 starts at float 8 * 2 + 4 * 1 = 20.
  const float* A = groups.keys[g] + groups.perKey[g] * k.keyA + w * c;
  const float* B = groups.keys[g] + groups.perKey[g] * k.keyB + w * c;
  float v[4];
  float sign = 1.0f;
  // A quaternion and its negative are the same rotation. Across the loop seam the last and first
  // keys may differ in sign, and blending them unflipped would take the long way round. The test
  // is made only there.
  if (k.blend && g == 0 && k.wrapped) {
    float dot = 0.0f;
    for (int i = 0; i < 4; ++i) dot += KeyFloat(A + i) * KeyFloat(B + i);
    if (dot < 0.0f) sign = -1.0f;
  }
  for (int i = 0; i < w; ++i) {
    const float a = KeyFloat(A + i);
    v[i] = k.blend ? a + k.u * (sign * KeyFloat(B + i) - a) : a;
  }
  const uint32_t d = map.Dof(groups.first[g] + c);
  // Scales and plain floats have no mirrored form and are written to their own place.
  if (!partner || g == 2 || g == 4) {
    for (int i = 0; i < w; ++i) pose[d + i] = v[i];
    return;
  }
  // The table has one entry per four-float vector and yields a float index: d = 12 reads entry 3,
  // and an entry of 20 sends the value to floats 20 to 23.
  const uint32_t m = partner[d >> 2];
  if (g == 0) {
    for (int i = 0; i < 4; ++i) pose[m + i] = MirrorRotationComponent(i, v[i]);
  } else if (g == 1) {
    for (int i = 0; i < 3; ++i) pose[m + i] = MirrorPositionComponent(i, v[i]);
  } else {
    // A single position component keeps its place within the partner vector: d = 13 is component 1
    // of vector 3.
    const int comp = static_cast<int>(d & 3);
    pose[m + comp] = MirrorPositionComponent(comp, v[0]);
  }
}

// The exchange pass of a mirrored evaluation over channel c of group g.
void ExchangeRaw(const RawGroups& groups, DofMap map, int g, int c, float* pose, const uint16_t* mirror) {
  // Expects both sides of a pair to be written already, because it swaps them in place. Groups 2
  // and 4 pass through unchanged.
  const uint32_t d = map.Dof(groups.first[g] + c);
  const uint32_t m = mirror[d >> 2];
  if (g == 0 || g == 1) {
    // Rotations negate y and z, positions x.
    const int width = g == 0 ? 4 : 3;
    const auto negated = [g](int i) { return g == 0 ? MirrorNegatesRotation(i) : i == kMirrorNegatedPosition; };
    // Of a pair, only the channel with the lower index does the exchange; if both did, the second
    // would undo the first. A vector that is its own partner is reflected in place.
    if (d < m) {
      for (int i = 0; i < width; ++i) {
        const float a = pose[d + i], b = pose[m + i];
        pose[d + i] = negated(i) ? -b : b;
        pose[m + i] = negated(i) ? -a : a;
      }
    } else if (d == m) {
      for (int i = 0; i < width; ++i)
        if (negated(i)) pose[d + i] = -pose[d + i];
    }
  } else if (g == 3) {
    // The same rule for one component: the vector starts are compared, and the component number is
    // the same on both sides.
    const uint32_t comp = d & 3, base = d & ~3u;
    // This c is the component and hides the channel parameter of the same name.
    const int c = static_cast<int>(comp);
    if (base < m) {
      const float a = pose[d], b = pose[m + comp];
      pose[d] = MirrorPositionComponent(c, b);
      pose[m + comp] = MirrorPositionComponent(c, a);
    } else if (base == m && c == kMirrorNegatedPosition) {
      pose[d] = -pose[d];
    }
  }
}

// Single-component positions and floats use the position and scale blocks, as their full-vector
// counterparts do.
int RawBlock(int g, bool mirroredLists) {
  static constexpr int kPlain[kRawGroups] = {kMaskRotations, kMaskPositions, kMaskScales, kMaskPositions, kMaskScales};
  static constexpr int kMirrored[kRawGroups] = {kMaskMirrorRotations, kMaskMirrorPositions, kMaskScales,
                                                kMaskMirrorPositions, kMaskScales};
  return mirroredLists ? kMirrored[g] : kPlain[g];
}

}  // namespace

void RawAnimEval_Init(const void* initData, void* node) {
  auto* s = FixedState<RawState>(node);
  if (!s) return;
  *s = RawState{};
  for (int g = 0; g < kRawGroups; ++g) s->caps[g] = InitCount(initData, g);
  SizeNode(node, s->caps, kRawGroups, RawBytesFor(s->caps));
}

void RawAnimEval_Evaluate(void* node) {
  const void* time = InputValue(node, 0);
  void* pose = InputValue(node, 1);
  const void* animation = InputValue(node, 2);
  const bool mirrored = MirrorOn(InputValue(node, 3));
  const void* mask = InputValue(node, 4);
  auto* s = Holds(node, sizeof(RawState)) ? StateIn<RawState>(node) : nullptr;
  if (!s) return;
  if (Switched(node, s->seen, animation)) return;
  if (!time || !pose || !animation) return;
  const RawCheck check{animation, pose, mask, s->caps};
  if (!CheckBound(node, "RawAnimEval", animation, Pose(pose).Layout().p, mask, CheckRaw, &check)) return;

  const RawAnim a(animation);
  const PoseLayout layout = Pose(pose).Layout();
  float* out = Pose(pose).Data();
  const auto* mirror = reinterpret_cast<const uint16_t*>(layout.Mirror());
  const RawKeys k = FindRawKeys(a, Time(time), s->keyA);
  // Kept as the hint for the next search; it has no influence on the result.
  s->keyA = k.keyA;
  const RawGroups groups = GroupsOf(a);
  const DofMap map = a.Map();
  auto* lists = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s) + RawListsAt());

  // The unmasked path writes the channels first and exchanges sides afterwards, since a swap needs
  // both partners in place.
  if (!mask) {
    for (int g = 0; g < kRawGroups; ++g)
      for (int c = 0; c < groups.count[g]; ++c) WriteRaw(groups, map, k, g, c, out, nullptr);
    if (mirrored)
      for (int g = 0; g < 4; ++g)
        for (int c = 0; c < groups.count[g]; ++c) ExchangeRaw(groups, map, g, c, out, mirror);
  } else {
    const DofMask m(mask);
    // An exchange changes both sides of a pair, but an asymmetric mask may admit only one. Such
    // masks therefore write each selected channel straight to its partner and skip the exchange.
    const bool direct = mirrored && !m.Symmetric();
    const uint32_t flags = mirrored ? kMirrored : 0;
    if (!(s->flags & kListsBuilt) || s->lastMask != AddressWord(mask) || s->lastAnimation != AddressWord(animation) ||
        (s->flags & kMirrored) != flags) {
      uint16_t* list = lists;
      for (int g = 0; g < kRawGroups; ++g) {
        // Shifts the map to the group's first channel at two bytes a channel, so the list holds
        // numbers relative to the group. WriteRaw adds first back itself.
        const DofMap sub{map.p + 2 * groups.first[g]};
        s->selected[g] = static_cast<uint16_t>(
            SelectChannels(m, RawBlock(g, direct), sub, groups.count[g], list, s->caps[g]));
        list += s->caps[g];
      }
      s->flags = kListsBuilt | flags;
    }
    const uint16_t* list = lists;
    for (int g = 0; g < kRawGroups; ++g) {
      for (int i = 0; i < s->selected[g]; ++i) WriteRaw(groups, map, k, g, list[i], out, direct ? mirror : nullptr);
      // Lists are spaced by capacity, not by the selected count; the loops that build and read
      // them must advance alike.
      list += s->caps[g];
    }
    if (mirrored && !direct) {
      list = lists;
      for (int g = 0; g < 4; ++g) {
        for (int i = 0; i < s->selected[g]; ++i) ExchangeRaw(groups, map, g, list[i], out, mirror);
        list += s->caps[g];
      }
    }
  }
  // Also stored without a mask, as 0. kListsBuilt stays set in that case, so this word is what
  // makes the next masked evaluation rebuild the lists.
  s->lastMask = AddressWord(mask);
  s->lastAnimation = AddressWord(animation);
}

}  // namespace VornAnim
