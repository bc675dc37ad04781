/*
 * Turns stored animation records into pose values for a given time. FindKeys maps the time to two
 * keys and a fraction, the load or update functions decode those keys into the two buffers of a
 * KeyCache, and the write functions blend the buffers into the pose. The delta tables must be
 * prepared before a key is decoded, and the constant caches filled before they are written.
 * Compressed keys come in blocks of one base key followed by deltas, so moving on by one key
 * inside a block costs one addition per value. Raw animation, root motion, masks and events have
 * their own readers, which do not use the key cache.
 */
#include "anim/vornanim/channels.h"

#include <cmath>
#include <utility>

namespace VornAnim {

namespace {

// Times are brought into this range first: beyond it a float has no
// fraction left and floor() would not fit an int.
constexpr float kTimeLimit = 1073741824.0f;

// NaN fails the comparison with itself and becomes 0. Infinities fall to the limits, so the float
// to int conversions that follow stay defined.
float SaneTime(float t) {
  if (!(t == t)) return 0.0f;
  if (t > kTimeLimit) return kTimeLimit;
  if (t < -kTimeLimit) return -kTimeLimit;
  return t;
}

int32_t Floor(float t) { return static_cast<int32_t>(std::floor(t)); }

// t brought into [0, period) the stored way: negative times move up by whole
// periods (integer division towards zero), times at or past the period keep
// their fraction on the reduced frame.
float WrapTime(float t, int32_t period) {
  // With period 10, -12.5 has floor -13, and -13 / 10 gives -1, so two periods are added and the
  // result is 7.5. An exact multiple such as -10 lands on 10 here and needs the reduction below to
  // become 0. The period must be at least 1.
  if (t < 0.0f) t = t + static_cast<float>(1 - Floor(t) / period) * static_cast<float>(period);
  const int32_t whole = Floor(t);
  if (whole >= period) t = static_cast<float>(whole % period) + (t - static_cast<float>(whole));
  return t;
}

// j with times[j] <= i < times[j + 1], searching from start and never leaving
// [lowest, n - 1].
int32_t Search(const uint8_t* times, int32_t n, int32_t i, int32_t start, int32_t lowest) {
  // Clamping the start keeps a stale hint from reading outside the table; it then costs extra
  // steps but does not change the result for ascending times. With lowest -1 the result can be -1,
  // meaning that i lies before the first listed time.
  int32_t j = start < lowest ? lowest : (start > n - 1 ? n - 1 : start);
  while (j > lowest && detail::U16(times + 2 * j) > i) --j;
  while (j + 1 < n && detail::U16(times + 2 * (j + 1)) <= i) ++j;
  return j;
}

// Position of t between two key times. Repeated or descending times give 0 instead of a division
// by zero or a negative span.
float Gap(float t, uint16_t from, uint16_t to) {
  const float gap = static_cast<float>(to) - static_cast<float>(from);
  return gap > 0.0f ? (t - static_cast<float>(from)) / gap : 0.0f;
}

// Keys after a key search from time t on a table whose key 0 lies at frame 0:
// (j + 1, j + 2) with the fraction between their times.
KeyPair ListedPair(const uint8_t* times, int32_t n, float t, int32_t hint) {
  // The list starts with key 1, so list index j belongs to key j + 1. With times {4, 10}, t = 7
  // finds j = 0 and gives keys 1 and 2 with fraction 0.5; t = 1 finds j = -1 and gives keys 0 and
  // 1 with fraction 0.25. The hint is a key number, hence the shift by one.
  const int32_t j = Search(times, n, Floor(t), hint - 1 < 0 ? 0 : hint - 1, -1);
  KeyPair k;
  k.keyA = j + 1;
  k.keyB = j + 2;
  if (k.keyA == 0) {
    k.fraction = Gap(t, 0, detail::U16(times));
  } else if (k.keyB <= n) {
    k.fraction = Gap(t, detail::U16(times + 2 * (k.keyA - 1)), detail::U16(times + 2 * (k.keyB - 1)));
  }
  // When t is at or past the last listed time, keyB is n + 1, a key that does not exist, and the
  // fraction is left 0. Both callers must test for keyB > n and replace the pair.
  return k;
}

// A selection with a null list counts as none, so every channel is taken. A list that is present
// but has count 0 selects nothing.
bool Selected(const Selection* sel) { return sel && sel->channels; }

// Each selected channel, or all `count` of them without a selection.
template <typename Each>
void ForEachChannel(int count, const Selection* sel, Each&& each) {
  // With a selection the count is not consulted, so the listed numbers must already be valid
  // channels of the group. Channels left out keep whatever their output held.
  if (Selected(sel)) {
    for (int k = 0; k < sel->count; ++k) each(static_cast<int>(sel->channels[k]));
  } else {
    for (int i = 0; i < count; ++i) each(i);
  }
}

}  // namespace

KeyPair FindKeys(TimeData table, float t, int lastFrame, int hint) {
  return FindKeys(table, false, t, lastFrame, hint);
}

KeyPair FindKeys(TimeData table, bool loopWithoutTable, float t, int lastFrame, int hint) {
  t = SaneTime(t);
  const int32_t last = lastFrame < 0 ? 0 : lastFrame;
  const int32_t n = table.Count();
  // The record's own loop flag wins; the argument matters when there is no table at all.
  const bool loop = table.p ? table.Loop() : loopWithoutTable;
  KeyPair k;
  if (n == 0) {
    if (!loop) {
      // The default pair is key 0 twice with fraction 0, which holds the first key before the
      // start.
      if (t < 0.0f) return k;
      if (t >= static_cast<float>(last)) return {last, last, 0.0f};
      k.keyA = Floor(t);
      k.keyB = k.keyA + 1;
      k.fraction = t - static_cast<float>(k.keyA);
      return k;
    }
    // A looping animation has one more frame than its last frame number, the span from the last
    // key back to key 0. With last 9, t = 9.25 gives keys 9 and 0 with fraction 0.25, and t = -0.5
    // gives the same keys with 0.5.
    const int32_t period = last + 1;
    t = WrapTime(t, period);
    const int32_t whole = Floor(t);
    k.keyA = whole % period;
    k.keyB = (k.keyA + 1) % period;
    k.fraction = t - static_cast<float>(whole);
    return k;
  }
  const uint8_t* times = table.Times();
  if (loop) {
    t = WrapTime(t, last + 1);
    k = ListedPair(times, n, t, hint);
    // Past the last listed key the pair closes the loop on key 0. The fraction within the current
    // frame fits a final key at lastFrame, whose closing span is one frame long.
    if (k.keyB > n) {
      k.keyA = n;
      k.keyB = 0;
      k.fraction = t - static_cast<float>(Floor(t));
    }
    return k;
  }
  // Here key 0 lies at frame 0 without being listed, so n times describe keys 0 to n. In the
  // branch after this one the list includes key 0, and the keys run from 0 to n - 1.
  if (!table.FirstListed()) {
    if (t < 0.0f) return k;
    if (t >= static_cast<float>(last)) return {n, n, 0.0f};
    k = ListedPair(times, n, t, hint);
    if (k.keyB > n) return {n, n, 0.0f};  // the list ends before the last frame
    return k;
  }
  if (t < static_cast<float>(detail::U16(times))) return k;
  if (t >= static_cast<float>(detail::U16(times + 2 * (n - 1)))) return {n - 1, n - 1, 0.0f};
  // List index and key number are the same in this form, so the hint goes in unshifted and the
  // search may not go below 0.
  const int32_t j = Search(times, n, Floor(t), hint, 0);
  if (j + 1 >= n) return {n - 1, n - 1, 0.0f};
  k.keyA = j;
  k.keyB = j + 1;
  k.fraction = Gap(t, detail::U16(times + 2 * j), detail::U16(times + 2 * (j + 1)));
  return k;
}

// ---- Float channels

void PrepareFloatDeltas(DeltaF1 channels, FloatDelta* out) {
  // Folds the per-channel constants so that a delta byte decodes as byte * step + offset. With
  // scale 1, P0 32768 and P1 255, the offset is 1 and the step about 2, so byte 10 means a change
  // of about 21.
  for (int i = 0, n = channels.Count(); i < n; ++i) {
    const float scale = channels.Scale(i);
    out[i].step = scale * static_cast<float>(channels.P1(i)) * kTwoOver255;
    out[i].offset = scale * static_cast<float>(2 * static_cast<int32_t>(channels.P0(i)) - 65535);
  }
}

namespace {

// Sums the block's base value and each delta up to the key. With shift 2, key 6 is block 1,
// position 1, so the value is base 1 plus deltas 3 and 4. A base key has position -1 and skips the
// loop.
inline void DecodeFloatChannel(DeltaF1 ch, const FloatDelta* d, BlockKey bk, int s, int i, float* out) {
  float v = static_cast<float>(ch.Base(static_cast<uint32_t>(bk.block), i)) * ch.Scale(i) + ch.Offset(i);
  for (int r = 0; r <= bk.position; ++r) {
    const uint32_t m = DeltaKeyNumber(s, bk.block, r);
    v += static_cast<float>(ch.Delta(m, i)) * d[i].step + d[i].offset;
  }
  out[i] = v;
}

// Reads and writes the same index, which is what lets out and prev be one buffer.
inline void StepFloatChannel(DeltaF1 ch, const FloatDelta* d, uint32_t m, int i, const float* prev,
                             float* out) {
  out[i] = prev[i] + (static_cast<float>(ch.Delta(m, i)) * d[i].step + d[i].offset);
}

}  // namespace

void DecodeFloatKey(DeltaF1 channels, const FloatDelta* deltas, int key, float* out, const Selection* sel) {
  const int s = channels.Shift();
  const BlockKey bk = SplitKey(s, key);
  ForEachChannel(channels.Count(), sel, [&](int c) { DecodeFloatChannel(channels, deltas, bk, s, c, out); });
}

void StepFloatKey(DeltaF1 channels, const FloatDelta* deltas, int key, const float* prev, float* out,
                  const Selection* sel) {
  const int s = channels.Shift();
  const BlockKey bk = SplitKey(s, key);
  // A base key has no delta to add, so out is left untouched. For other keys prev must hold the
  // key just before this one, with at least the same channels decoded.
  if (bk.position < 0) return;
  const uint32_t m = DeltaKeyNumber(s, bk.block, bk.position);
  ForEachChannel(channels.Count(), sel, [&](int c) { StepFloatChannel(channels, deltas, m, c, prev, out); });
}

namespace {

// Whether keyB can be reached from keyA by one delta. With shift 2, 5 to 6 can, but 7 to 8 starts
// a new block and needs a full decode, as do a held pair and the wrap to key 0.
bool NextInBlock(int shift, int keyA, int keyB) {
  return keyB == keyA + 1 && (keyB & ((1 << shift) - 1)) != 0;
}

// Fills both buffers whatever the cache held before. Key A must be decoded first, because the step
// builds key B from it.
template <typename View, typename Delta, typename DecodeFn, typename StepFn>
void LoadKeys(View ch, const Delta* d, const KeyPair& keys, KeyCache& c, const Selection* sel,
              DecodeFn decode, StepFn step) {
  decode(ch, d, keys.keyA, c.a, sel);
  ++c.fullDecodes;
  if (NextInBlock(ch.Shift(), keys.keyA, keys.keyB)) {
    step(ch, d, keys.keyB, c.a, c.b, sel);
    ++c.steps;
  } else {
    decode(ch, d, keys.keyB, c.b, sel);
    ++c.fullDecodes;
  }
  c.keyA = keys.keyA;
  c.keyB = keys.keyB;
}

// Reuses what the cache already holds. The cache does not record which selection it was decoded
// with, so after a change of selection it must be reset or loaded afresh, or equal key numbers
// would return stale channels.
template <typename View, typename Delta, typename DecodeFn, typename StepFn>
void UpdateKeys(View ch, const Delta* d, const KeyPair& keys, KeyCache& c, const Selection* sel,
                DecodeFn decode, StepFn step) {
  if (keys.keyA == c.keyA && keys.keyB == c.keyB) return;
  if (keys.keyA == c.keyB && c.keyB >= 0) {
    // Playback moved on to the next pair, so the old key B is the new key A. The swap exchanges
    // the pointers, not the values, so callers must read the buffers through the cache rather than
    // keep their own copies of the pointers.
    std::swap(c.a, c.b);
    ++c.swaps;
  } else {
    decode(ch, d, keys.keyA, c.a, sel);
    ++c.fullDecodes;
  }
  if (NextInBlock(ch.Shift(), keys.keyA, keys.keyB)) {
    step(ch, d, keys.keyB, c.a, c.b, sel);
    ++c.steps;
  } else {
    decode(ch, d, keys.keyB, c.b, sel);
    ++c.fullDecodes;
  }
  c.keyA = keys.keyA;
  c.keyB = keys.keyB;
}

}  // namespace

void LoadFloatKeys(DeltaF1 channels, const FloatDelta* deltas, const KeyPair& keys, KeyCache& cache,
                   const Selection* sel) {
  LoadKeys(channels, deltas, keys, cache, sel, DecodeFloatKey, StepFloatKey);
}

void UpdateFloatKeys(DeltaF1 channels, const FloatDelta* deltas, const KeyPair& keys, KeyCache& cache,
                     const Selection* sel) {
  UpdateKeys(channels, deltas, keys, cache, sel, DecodeFloatKey, StepFloatKey);
}

namespace {

// The destination is a single pose float, so mirroring splits it into vector and component.
// Destination 8 is component 0 of vector 2: if mirror[2] is 20, the value goes negated to
// pose[20], while destination 9 goes to pose[21] with its sign kept.
inline void WriteFloat(DofMap map, int i, float u, const float* a, const float* b, float* pose,
                       const uint16_t* mirror) {
  const float v = a[i] + u * (b[i] - a[i]);
  const uint16_t d = map.Dof(i);
  if (!mirror) {
    pose[d] = v;
    return;
  }
  const int c = d & 3;
  pose[mirror[d >> 2] + c] = MirrorPositionComponent(c, v);
}

}  // namespace

void WriteFloats(DofMap map, int count, float u, const float* a, const float* b, float* pose,
                 const uint16_t* mirror, const Selection* sel) {
  ForEachChannel(count, sel, [&](int c) { WriteFloat(map, c, u, a, b, pose, mirror); });
}

// ---- Rotation channels

void UnpackRotation(const uint8_t* packed, float* out) {
  const uint16_t w0 = detail::U16(packed), w1 = detail::U16(packed + 2), w2 = detail::U16(packed + 4);
  // The upper 12 bits of the three words are the first three components. The fourth is put
  // together from the low nibbles, the first word's being the highest. Codes 0 to 4095 then map to
  // -1 to about 1.
  const uint32_t c[4] = {static_cast<uint32_t>(w0 >> 4), static_cast<uint32_t>(w1 >> 4),
                         static_cast<uint32_t>(w2 >> 4),
                         static_cast<uint32_t>(((w0 & 15) << 8) | ((w1 & 15) << 4) | (w2 & 15))};
  for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(c[k]) * kPacked12 - 1.0f;
}

// Offset codes -128 to 127 span about -1 to 1. Scale codes run from about 0 to 2/15 for 4-bit
// channels and to 2/63 for 6-bit ones, so at the top code the largest delta digit, 15 or 63, adds
// about 2 in either format.
void PrepareRotationDeltas(DeltaQ channels, RotationDelta* out) {
  const int q = channels.Count4();
  for (int i = 0, n = channels.Count(); i < n; ++i) {
    const float o = static_cast<float>(channels.OffsetCode(i));
    const float k = static_cast<float>(channels.ScaleCode(i));
    out[i].offset = o * kTwoOver255 + kRotOffsetBias;
    out[i].scale = i < q ? k * kRotScale4 + kRotScale4Bias : k * kRotScale6 + kRotScale6Bias;
  }
}

namespace {

// In the 4-bit format the second byte comes first: bytes 0x34, 0x12 give 1, 2, 3, 4. In the 6-bit
// format each byte's upper six bits are one component, and the low pairs form the fourth, the
// first byte's pair highest.
inline void DeltaComponents(DeltaQ ch, uint32_t m, int i, uint32_t* d) {
  if (i < ch.Count4()) {
    const uint8_t* b = ch.Delta4(m, i);
    d[0] = b[1] >> 4;
    d[1] = b[1] & 15;
    d[2] = b[0] >> 4;
    d[3] = b[0] & 15;
  } else {
    const uint8_t* b = ch.Delta6(m, i);
    d[0] = b[0] >> 2;
    d[1] = b[1] >> 2;
    d[2] = b[2] >> 2;
    d[3] = static_cast<uint32_t>(((b[0] & 3) << 4) | ((b[1] & 3) << 2) | (b[2] & 3));
  }
}

inline void AddRotationDelta(DeltaQ ch, const RotationDelta* rd, uint32_t m, int i, const float* prev,
                             float* out) {
  uint32_t d[4];
  DeltaComponents(ch, m, i, d);
  for (int c = 0; c < 4; ++c)
    out[4 * i + c] = prev[4 * i + c] + (static_cast<float>(d[c]) * rd[i].scale + rd[i].offset);
}

// The output slot serves as the running sum: the base rotation is unpacked into it and each delta
// is added in place. The sum is not normalised.
inline void DecodeRotationChannel(DeltaQ ch, const RotationDelta* rd, BlockKey bk, int s, int i, float* out) {
  UnpackRotation(ch.Base(static_cast<uint32_t>(bk.block), i), out + 4 * i);
  for (int r = 0; r <= bk.position; ++r)
    AddRotationDelta(ch, rd, DeltaKeyNumber(s, bk.block, r), i, out, out);
}

}  // namespace

void DecodeRotationKey(DeltaQ channels, const RotationDelta* deltas, int key, float* out,
                       const Selection* sel) {
  const int s = channels.Shift();
  const BlockKey bk = SplitKey(s, key);
  ForEachChannel(channels.Count(), sel, [&](int c) { DecodeRotationChannel(channels, deltas, bk, s, c, out); });
}

void StepRotationKey(DeltaQ channels, const RotationDelta* deltas, int key, const float* prev, float* out,
                     const Selection* sel) {
  const int s = channels.Shift();
  const BlockKey bk = SplitKey(s, key);
  if (bk.position < 0) return;
  const uint32_t m = DeltaKeyNumber(s, bk.block, bk.position);
  ForEachChannel(channels.Count(), sel, [&](int c) { AddRotationDelta(channels, deltas, m, c, prev, out); });
}

void LoadRotationKeys(DeltaQ channels, const RotationDelta* deltas, const KeyPair& keys, KeyCache& cache,
                      const Selection* sel) {
  LoadKeys(channels, deltas, keys, cache, sel, DecodeRotationKey, StepRotationKey);
}

void UpdateRotationKeys(DeltaQ channels, const RotationDelta* deltas, const KeyPair& keys, KeyCache& cache,
                        const Selection* sel) {
  UpdateKeys(channels, deltas, keys, cache, sel, DecodeRotationKey, StepRotationKey);
}

namespace {

// A rotation fills a whole pose vector, so its destination must be a multiple of 4; the mirrored
// path looks up the partner by vector and would drop a component offset.
inline void PutRotation(uint16_t d, const float* v, float* pose, const uint16_t* mirror) {
  if (!mirror) {
    for (int c = 0; c < 4; ++c) pose[d + c] = v[c];
    return;
  }
  float* out = pose + mirror[d >> 2];
  for (int c = 0; c < 4; ++c) out[c] = MirrorRotationComponent(c, v[c]);
}

inline void WriteRotation(DofMap map, int i, float u, const float* a4, const float* b4, float* pose,
                          bool wrap, const uint16_t* mirror) {
  const float* a = a4 + 4 * i;
  // B is copied because it may be negated below, and the cached buffer has to stay as decoded for
  // later frames and for the swap to key A.
  float b[4] = {b4[4 * i], b4[4 * i + 1], b4[4 * i + 2], b4[4 * i + 3]};
  // A quaternion and its negative are the same rotation. Flipping B when the dot product is not
  // positive makes the blend take the shorter way round.
  if (wrap && a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] <= 0.0f)
    for (float& c : b) c = -c;
  float v[4];
  for (int c = 0; c < 4; ++c) v[c] = a[c] + u * (b[c] - a[c]);
  PutRotation(map.Dof(i), v, pose, mirror);
}

}  // namespace

void WriteRotations(DofMap map, int count, float u, const float* a, const float* b, float* pose, bool wrap,
                    const uint16_t* mirror, const Selection* sel) {
  ForEachChannel(count, sel, [&](int c) { WriteRotation(map, c, u, a, b, pose, wrap, mirror); });
}

// ---- Constant channels

void CopyConstFloats(ConstChannels channels, float* cache) {
  for (int i = 0, n = channels.Count(); i < n; ++i) cache[i] = channels.Value(i);
}

void DecodeConstRotations(ConstChannels channels, float* cache) {
  for (int i = 0, n = channels.Count(); i < n; ++i) UnpackRotation(channels.Packed(i), cache + 4 * i);
}

void WriteConstFloats(ConstChannels channels, const float* cache, float* pose, const uint16_t* mirror,
                      const Selection* sel) {
  // The cache stands for both keys with fraction 0, so the blend returns the stored value while
  // the mapping, mirroring and selection are shared with the animated channels. The cache must
  // have been filled by CopyConstFloats.
  WriteFloats(channels.Map(), channels.Count(), 0.0f, cache, cache, pose, mirror, sel);
}

void WriteConstRotations(ConstChannels channels, const float* cache, float* pose, const uint16_t* mirror,
                         const Selection* sel) {
  // The cache holds 4 floats per channel, from DecodeConstRotations. Both keys are the same, so no
  // sign test is needed.
  WriteRotations(channels.Map(), channels.Count(), 0.0f, cache, cache, pose, false, mirror, sel);
}

// ---- Raw animation

uint32_t RawAnim::GroupFloats(int group) const {
  switch (group) {
    case 0:
      return 4u * Quats();
    case 1:
      return 3u * Trans();
    case 2:
      return 3u * Scales();
    case 3:
      return FloatTrans();
    default:
      return Floats();
  }
}

// Data lies group by group, and within a group key by key. With 2 keys, 1 rotation and 1 position,
// float 2 of the position at key 1 is at 4 * 2 + 3 * 1 + 2 = 13, which is byte 48 + 52. The
// arguments are not range checked.
float RawAnim::KeyValue(int group, int k, uint32_t i) const {
  uint32_t at = 0;
  for (int g = 0; g < group; ++g) at += GroupFloats(g) * Keys();
  at += GroupFloats(group) * static_cast<uint32_t>(k) + i;
  return detail::F32(p + kDataAt + 4 * at);
}

// ---- Masks

int SelectChannels(DofMask mask, int block, DofMap map, int count, uint16_t* out, int capacity) {
  // A block the mask does not have selects no channels.
  if (block < 0 || block >= mask.Blocks()) return 0;
  int r = mask.BlockBegin(block);
  const int end = mask.BlockEnd(block);
  int stored = 0;
  // Runs and channels are walked together and r never moves back, so both the runs and the map's
  // destinations must be ascending.
  for (int i = 0; i < count && r < end; ++i) {
    const uint32_t d = map.Dof(i);
    while (r + 1 < end && mask.RunFirst(r + 1) <= d) ++r;
    const uint32_t first = mask.RunFirst(r);
    // Run lengths count 4-float vectors here: a run at 8 with count 2 covers pose floats 8 to 15.
    // Matches beyond the capacity are dropped.
    if (first <= d && d < first + 4u * mask.RunCount(r) && stored < capacity)
      out[stored++] = static_cast<uint16_t>(i);
  }
  return stored;
}

bool MaskHasEvent(DofMask mask, uint16_t id) {
  // A mask too short to have an event block lets no event through, unlike a null mask in
  // DeliverEvents, which lets them all through.
  if (mask.Blocks() <= kMaskEvents) return false;
  for (int r = mask.BlockBegin(kMaskEvents), end = mask.BlockEnd(kMaskEvents); r < end; ++r) {
    // Event runs count single ids, so a run at 100 with count 3 covers 100 to 102. The early break
    // relies on ascending runs.
    const uint32_t first = mask.RunFirst(r);
    if (first > id) break;
    if (id < first + mask.RunCount(r)) return true;
  }
  return false;
}

// ---- Root motion

namespace {

struct RootKeys {
  int32_t a, b;
  float u;
};

// Converts a time to two neighbouring keys: at rate 0.5, t = 5 is key position 2.5, giving keys 2
// and 3 with u 0.5. Past the end both keys clamp to the last, so u has no effect. The track must
// have at least one key, which both callers check first.
RootKeys RootSpan(RootAnim track, float t) {
  float k = SaneTime(t * track.Rate());
  const int32_t k0 = static_cast<int32_t>(k);  // truncation
  const float u = k - static_cast<float>(k0);
  const int32_t last = track.Count() - 1;
  const auto clamp = [last](int32_t v) { return v < 0 ? 0 : (v > last ? last : v); };
  return {clamp(k0), clamp(k0 + 1), u};
}

}  // namespace

float SampleRootFacing(RootAnim track, float t, bool mirror) {
  if (track.Count() == 0) return 0.0f;
  const RootKeys k = RootSpan(track, t);
  int32_t a = track.Facing(k.a), b = track.Facing(k.b);
  if (mirror) {
    a = -a;
    b = -b;
  }
  // Takes the shorter way round the turn by moving A a full turn. From 65000 to 500, A becomes
  // -535 and the halfway value is -17.5 units, just below 0, rather than a swing through half a
  // turn. This is why the result can lie outside 0 to 1.
  if (a - b > 32768) {
    a -= 65535;
  } else if (a - b < -32768) {
    a += 65535;
  }
  return (static_cast<float>(b - a) * k.u + static_cast<float>(a)) / 65535.0f;
}

void SampleRootPosition(RootAnim track, float t, bool mirror, float* x, float* z) {
  if (track.Count() == 0) {
    *x = *z = 0.0f;
    return;
  }
  // The stored coordinates are integers, scaled before the blend. Mirroring negates x and leaves
  // the forward axis z alone.
  const RootKeys k = RootSpan(track, t);
  const float s = track.Scale();
  const float xa = static_cast<float>(track.X(k.a)) * s, xb = static_cast<float>(track.X(k.b)) * s;
  const float za = static_cast<float>(track.Z(k.a)) * s, zb = static_cast<float>(track.Z(k.b)) * s;
  const float vx = xa + k.u * (xb - xa);
  *x = mirror ? -vx : vx;
  *z = za + k.u * (zb - za);
}

// ---- Events

uint32_t ReadBits(const uint8_t* stream, uint32_t streamBytes, uint32_t& pos, int width) {
  if (width <= 0) return 0;
  // The limit keeps the mask shift below 32 bits. A wider request also advances the position by
  // 31, not by the width asked for.
  if (width > 31) width = 31;
  const uint32_t at = pos >> 3;
  const int d = static_cast<int>(pos & 7);
  const auto byte = [&](uint32_t k) -> uint32_t { return at + k < streamBytes ? stream[at + k] : 0u; };
  const uint32_t mask = (1u << width) - 1;
  uint32_t value;
  if (8 - d - width >= 0) {
    value = (byte(0) >> (8 - d - width)) & mask;
  } else {
    // Up to 7 used bits plus 31 wanted ones can touch five bytes. The shift by 24 + d pushes the
    // used bits out at the top, leaving the value left-aligned. With bytes 0xA3, 0x50, position 6
    // and width 4, the result is binary 1101, or 13.
    const uint32_t window = (byte(0) << (24 + d)) | (byte(1) << (16 + d)) | (byte(2) << (8 + d)) |
                            (byte(3) << d) | (byte(4) >> (8 - d));
    value = (window >> (32 - width)) & mask;
  }
  pos += static_cast<uint32_t>(width);
  return value;
}

namespace {

void DeliverFrame(EventTrack track, int f, uint16_t time, EventHandler& handler, EventRecord& record,
                  const DofMask* mask) {
  const uint8_t* stream = track.Stream();
  const uint32_t bytes = track.StreamBytes();
  const int types = track.Types();
  // Offsets are bit positions, and a frame ends where the next begins, so the table has one entry
  // more than there are frames.
  uint32_t pos = track.Offset(f);
  const uint32_t end = track.Offset(f + 1);
  while (pos < end) {
    const uint32_t before = pos;
    const uint32_t index = ReadBits(stream, bytes, pos, track.IndexBits());
    // An unknown type has no known parameter widths, so the next event cannot be located and the
    // rest of the frame is given up.
    if (index >= static_cast<uint32_t>(types)) return;
    const int t = static_cast<int>(index);
    const uint16_t id = track.TypeId(t);
    int params = track.TypeParams(t);
    // The stored count has three bits and can be 7, while the record has room for 6.
    if (params > 6) params = 6;
    if (!mask || MaskHasEvent(*mask, id)) {
      record.id = id;
      record.value = track.TypeValue(t);
      record.time = time;
      record.paramCount = static_cast<uint16_t>(params);
      for (int i = 0; i < params; ++i)
        record.params[i] = ReadBits(stream, bytes, pos, track.ParamWidth(t, i));
      // The one record is reused for each event, so a handler must copy what it wants to keep.
      // Entries past paramCount may still hold values of an earlier event.
      handler.Deliver(record);
    } else {
      // A masked event must still be stepped over by its parameter widths, or the next type index
      // would be read from the wrong bits.
      for (int i = 0; i < params; ++i) pos += static_cast<uint32_t>(track.ParamWidth(t, i));
    }
    if (pos == before) return;  // an event of no bits would repeat for ever
  }
}

}  // namespace

void DeliverEvents(EventTrack track, EventHandler& handler, EventRecord& record, const DofMask* mask,
                   const uint8_t* keyTimes, int timeCount, int from, int to) {
  if (!keyTimes) return;
  const int frames = track.Offsets() - 1;
  if (frames < 1) return;
  // Both ends are inclusive, so a caller that passes the last delivered frame again as the start
  // gets its events twice.
  const auto clamp = [frames](int v) { return v < 0 ? 0 : (v > frames - 1 ? frames - 1 : v); };
  from = clamp(from);
  to = clamp(to);
  const auto timeOf = [&](int f) -> uint16_t {
    return f == 0 || f - 1 >= timeCount ? 0 : detail::U16(keyTimes + 2 * (f - 1));
  };
  const auto frame = [&](int f) { DeliverFrame(track, f, timeOf(f), handler, record, mask); };
  const bool frameZero = track.Offset(0) != track.Offset(1);
  // This has to be settled before from is raised to 1 below. Otherwise a request from 0 to 0 would
  // look like a wrap and deliver the whole track.
  const bool wraps = to < from;
  if (from == 0 && frameZero) {
    frame(0);
    from = 1;
  }
  if (wraps) {
    // With 5 frames, from 3 to 1 delivers frames 3, 4, 0 and 1, in that order.
    for (int f = from; f <= frames - 1; ++f) frame(f);
    if (frameZero) frame(0);
    for (int f = 1; f <= to; ++f) frame(f);
  } else {
    for (int f = from; f <= to; ++f) frame(f);
  }
}

}  // namespace VornAnim
