/*
 * Turns per-frame animation curves into compact binary records, packs them into an exported block,
 * and reads them back to measure the loss. EncodeClip chooses key frames, splits off constant
 * channels and fills the byte vectors of an EncodedClip; the writing functions then pass those
 * vectors and their maps to an EboWriter, and FinishBlock produces the block. Records store the
 * addresses of their map vectors, so an encoded clip must not be copied or have its maps regrown
 * between encoding and writing. DecodeClip and MeasureError close the circle. Encoding, writing
 * and decoding report failure as a non-empty string.
 */
#include "anim/vornanim/enc/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/vornanim/enc/anmstruc_text.h"
#include "anim/vornanim/eval/ik.h"
#include "platform/memory.h"
#include "vorn/data/assetname.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/interned.h"
#include "vorn/data/typedb.h"

namespace VornAnim {

namespace {

// Writes little-endian values at absolute offsets in a byte vector, growing it with zeros as
// needed. Fields may therefore be written in any order, and a skipped field reads as 0. Growth can
// move the buffer, so a pointer into the vector must not be kept across a write that extends it.
struct Out {
  std::vector<uint8_t>* b;
  void Grow(size_t at, size_t n) {
    if (b->size() < at + n) b->resize(at + n, 0);
  }
  void U8(size_t at, uint32_t v) {
    Grow(at, 1);
    (*b)[at] = static_cast<uint8_t>(v);
  }
  void U16(size_t at, uint32_t v) {
    Grow(at, 2);
    (*b)[at] = static_cast<uint8_t>(v);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    Grow(at, 4);
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void F32(size_t at, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    U32(at, w);
  }
};

// Pointer fields in the records are 32 bits wide, so the low 32 bits of the address are stored.
// The target has to keep its buffer until the block is written.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Rounds halves upward, so 2.5 gives 3 and -2.5 gives -2. The clamp happens while the value is
// still a double, because converting an out-of-range double to int is undefined; NaN would pass
// through the clamp and is sent to lo first.
int RoundClamp(double v, int lo, int hi) {
  if (!(v == v)) return lo;
  return static_cast<int>(Clamp<double>(std::floor(v + 0.5), lo, hi));
}

using Quat = std::array<float, 4>;

float Dot(const Quat& a, const Quat& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// Delta keys stored for keys 0..keys-1 (see the checks).
uint32_t DeltaKeysFor(uint32_t keys, int s) {
  // Zero keys must leave here, before keys - 1 wraps.
  if (keys == 0) return 0;
  const uint32_t last = keys - 1, b = last >> s, perBlock = (1u << s) - 1;
  // Counts the keys that are not the first of their block. With s = 4 and 20 keys: last = 19, b =
  // 1, perBlock = 15, pos = 2, giving 15 + 2 + 1 = 18, which is 20 keys less 2 bases.
  const int32_t pos = static_cast<int32_t>(last & perBlock) - 1;
  return pos >= 0 ? perBlock * b + static_cast<uint32_t>(pos) + 1 : perBlock * b;
}

// Keys kept where a straight line between kept keys misses some channel by
// more than the tolerance; forced frames are always kept.
std::vector<uint16_t> ChooseKeys(const ClipIn& in, const std::vector<std::vector<Quat>>& rotations,
                                 float tolerance, const std::vector<bool>& forced) {
  const int last = in.lastFrame;
  std::vector<uint16_t> keys{0};
  if (last == 0) return keys;
  // Tells whether the frames strictly between a and b can be dropped. One forced frame, or one
  // channel value too far from the straight line, is enough to refuse the span.
  const auto fits = [&](int a, int b) {
    for (int f = a + 1; f < b; ++f) {
      if (forced[f]) return false;
      const float u = static_cast<float>(f - a) / static_cast<float>(b - a);
      for (const FloatCurve& c : in.floats) {
        const float v = c.values[a] + u * (c.values[b] - c.values[a]);
        if (std::fabs(v - c.values[f]) > tolerance) return false;
      }
      for (const auto& r : rotations)
        for (int k = 0; k < 4; ++k) {
          // Components are compared one by one, which works only because EncodeClip has already
          // put neighbouring rotations on one hemisphere. A jump from q to -q would draw the line
          // through zero and force needless keys.
          const float v = r[a][k] + u * (r[b][k] - r[a][k]);
          if (std::fabs(v - r[f][k]) > tolerance) return false;
        }
    }
    return true;
  };
  int a = 0;
  while (a < last) {
    // The next key is at least one frame further on, so the loop ends and the last frame is always
    // kept. The span then grows a frame at a time until the first misfit; longer spans beyond it
    // are not tried.
    int b = a + 1;
    // A tolerance of zero or less skips the search and keeps each frame as a key.
    if (tolerance > 0.0f)
      while (b + 1 <= last && fits(a, b + 1)) ++b;
    keys.push_back(static_cast<uint16_t>(b));
    a = b;
  }
  return keys;
}

// Compares with the first value and not with the neighbour, so a slow drift is noticed once its
// total passes the tolerance.
bool Constant(const std::vector<float>& v, float tolerance) {
  for (float x : v)
    if (std::fabs(x - v[0]) > tolerance) return false;
  return true;
}

// Packs four 12-bit codes into three 16-bit words. The first three components take the upper 12
// bits of a word each, and the fourth is spread over the three low nibbles, highest nibble first.
// Codes 1, 2, 3 and 0xABC become 0x001A, 0x002B and 0x003C.
std::array<uint16_t, 3> Pack(const Quat& q) {
  int c[4];
  for (int k = 0; k < 4; ++k) c[k] = RoundClamp((static_cast<double>(q[k]) + 1.0) / kPacked12, 0, 4095);
  return {static_cast<uint16_t>(c[0] << 4 | (c[3] >> 8)),
          static_cast<uint16_t>(c[1] << 4 | ((c[3] >> 4) & 15)),
          static_cast<uint16_t>(c[2] << 4 | (c[3] & 15))};
}

void PutPacked(Out& o, size_t at, const Quat& q) {
  const auto w = Pack(q);
  for (int k = 0; k < 3; ++k) o.U16(at + 2 * k, w[k]);
}

// Differences between consecutive keys inside the blocks.
void DeltaRange(const std::vector<float>& v, int s, float* lo, float* hi) {
  *lo = 0.0f;
  *hi = 0.0f;
  // Lets the first difference replace the starting zeros, so a channel that only rises gets a
  // range that does not include 0. If no difference is counted, both ends stay 0.
  bool any = false;
  for (size_t k = 1; k < v.size(); ++k) {
    // The first key of a block is stored as a base, so the step into it is never coded and must
    // not widen the range.
    if ((k & ((1u << s) - 1)) == 0) continue;
    const float d = v[k] - v[k - 1];
    if (!any || d < *lo) *lo = d;
    if (!any || d > *hi) *hi = d;
    any = true;
  }
}

// Writes header, per-channel quantisation and bases first, then computes the deltas by running the
// decoder over the partly filled record. keys holds one vector per channel, all of the same
// length. With no channels out->floats stays empty, which later means no record at all.
std::string EncodeFloats(const std::vector<std::vector<float>>& keys, const std::vector<uint16_t>& dofs,
                         int s, EncodedClip* out) {
  const uint32_t n = static_cast<uint32_t>(dofs.size());
  if (n == 0) return "";
  const uint32_t k = static_cast<uint32_t>(keys[0].size());
  const uint32_t blocks = ((k - 1) >> s) + 1, deltaKeys = DeltaKeysFor(k, s);
  // The base count goes into a 16-bit field.
  if (blocks * n > 65535) return "too many float bases";
  out->floatMap = dofs;
  // The count leads the map. This insertion can move the buffer, so it must come before the map's
  // address is stored in the record.
  out->floatMap.insert(out->floatMap.begin(), static_cast<uint16_t>(n));
  Out o{&out->floats};
  o.U32(0, Word(out->floatMap.data()));
  o.U16(4, n);
  o.U16(6, blocks * n);
  o.U16(10, static_cast<uint32_t>(s));
  // Per channel there are 8 bytes of offset and scale and 4 bytes of delta parameters, then come
  // the bases and the deltas. With 2 channels and 3 blocks the bases start at 12 + 24 = 36 and the
  // deltas at 36 + 12 = 48.
  const uint32_t basesAt = 12 + 12 * n, deltasAt = basesAt + 2 * blocks * n;
  // The record gets its full size now, because ch below keeps a pointer into this buffer while the
  // deltas are filled in.
  o.Grow(0, deltasAt + static_cast<size_t>(deltaKeys) * n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto& v = keys[i];
    const float lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
    // Spreads the channel's range over the 16-bit codes. A channel whose sampled keys are all
    // equal still gets a non-zero step, since the scale is a divisor below.
    const float scale = hi > lo ? (hi - lo) / 65535.0f : 1.0f / 65535.0f;
    float dlo, dhi;
    DeltaRange(v, s, &dlo, &dhi);
    // p0 inverts the deltaOffset formula, rounded down and lowered by one so that the offset lies
    // below the smallest step; p1 covers the span up to the largest step with some margin. In
    // units of scale, steps from -3 to 4 give p0 = 32766 - 1 = 32765, an offset of -5, and p1 =
    // ceil(9 / 2) + 2 = 7.
    const int p0 = RoundClamp(std::floor((static_cast<double>(dlo) / scale + 65535.0) / 2.0) - 1.0, 0, 65535);
    const double deltaOffset = static_cast<double>(scale) * (2.0 * p0 - 65535.0);
    const int p1 = RoundClamp(std::ceil((dhi - deltaOffset) / (2.0 * scale)) + 2.0, 0, 65535);
    o.F32(12 + 8 * i, lo);
    o.F32(16 + 8 * i, scale);
    o.U16(12 + 8 * n + 4 * i, static_cast<uint32_t>(p0));
    o.U16(14 + 8 * n + 4 * i, static_cast<uint32_t>(p1));
    // Bases are grouped by block, with all channels of one block side by side. b << s is the
    // block's first key.
    for (uint32_t b = 0; b < blocks; ++b)
      o.U16(basesAt + 2 * (b * n + i), static_cast<uint32_t>(RoundClamp((v[b << s] - lo) / scale, 0, 65535)));
  }
  // Deltas against the decoder's own reconstruction.
  const DeltaF1 ch(out->floats.data());
  std::vector<FloatDelta> d(n);
  PrepareFloatDeltas(ch, d.data());
  std::vector<float> rec(n);
  // Channels are replayed one at a time through a one-entry selection. The index is 16 bits
  // because the selection points at it; the limit on bases keeps n within that range.
  for (uint16_t i = 0; i < n; ++i) {
    const Selection one{&i, 1};
    for (uint32_t key = 0; key < k; ++key) {
      const BlockKey bk = SplitKey(s, static_cast<int>(key));
      // At the first key of a block the decoder starts again from the stored base, so rounding
      // errors do not cross block borders.
      if (bk.position < 0) {
        DecodeFloatKey(ch, d.data(), static_cast<int>(key), rec.data(), &one);
        continue;
      }
      // Measured from the value the decoder will have reached, not from the previous input key, so
      // each code also corrects earlier rounding. With step 1, offset 0 and inputs 0, 1.4, 2.8 the
      // codes are 1 and 2, ending at 3; plain input differences would give 1 and 1, ending at 2.
      const float want = keys[i][key] - rec[i] - d[i].offset;
      const int code = d[i].step > 0.0f ? RoundClamp(want / d[i].step, 0, 255) : 0;
      out->floats[deltasAt + DeltaKeyNumber(s, bk.block, bk.position) * n + i] = static_cast<uint8_t>(code);
      // Reads the code just stored, so the write above has to come first. Its result in rec is the
      // starting point for the next key.
      StepFloatKey(ch, d.data(), static_cast<int>(key), rec.data(), rec.data(), &one);
    }
  }
  // The delta bytes at the end are counted apart because AddClipRecords adds them to the block as
  // separate elements.
  out->floatsTail = deltaKeys * n;
  return "";
}

// The codes are the signed bytes stored in the record, and six tells whether the channel uses
// 6-bit or 4-bit deltas.
struct RotationPlan {
  int8_t offsetCode, scaleCode;
  bool six;
};

// Codes for a channel at 4 or 6 bits, and the largest error of its
// closed-loop reconstruction.
RotationPlan PlanRotation(const std::vector<Quat>& v, int s, bool six, float* error) {
  // All four components share one range, as the record holds a single offset and scale per
  // rotation channel.
  float lo = 0, hi = 0;
  bool any = false;
  for (size_t k = 1; k < v.size(); ++k) {
    if ((k & ((1u << s) - 1)) == 0) continue;
    for (int c = 0; c < 4; ++c) {
      const float d = v[k][c] - v[k - 1][c];
      if (!any || d < lo) lo = d;
      if (!any || d > hi) hi = d;
      any = true;
    }
  }
  const int top = six ? 63 : 15;
  const float scaleStep = six ? kRotScale6 : kRotScale4, scaleBias = six ? kRotScale6Bias : kRotScale4Bias;
  // The offset code is rounded down so that the lowest step is reachable, and the scale code below
  // is rounded up with one to spare so that the top code reaches the highest. The clamps to a
  // signed byte can still cut an extreme range short.
  const int o = RoundClamp(std::floor((lo - kRotOffsetBias) / kTwoOver255), -128, 127);
  const float offset = static_cast<float>(o) * kTwoOver255 + kRotOffsetBias;
  const int k = RoundClamp(std::ceil(((hi - offset) / top - scaleBias) / scaleStep) + 1.0, -128, 127);
  const float scale = static_cast<float>(k) * scaleStep + scaleBias;
  // The same arithmetic as the decoder's.
  float worst = 0.0f;
  Quat rec{};
  // Replays the channel as it will be decoded, so the reported error includes the packing of the
  // bases and the clamping of codes as well as the rounding of the deltas.
  for (size_t key = 0; key < v.size(); ++key) {
    if ((key & ((1u << s) - 1)) == 0) {
      const auto w = Pack(v[key]);
      uint8_t bytes[6];
      for (int j = 0; j < 3; ++j)
        bytes[2 * j] = static_cast<uint8_t>(w[j]), bytes[2 * j + 1] = static_cast<uint8_t>(w[j] >> 8);
      UnpackRotation(bytes, rec.data());
    } else {
      for (int c = 0; c < 4; ++c) {
        // A scale code can yield a scale of zero or below. Code 0 is then used, which leaves only
        // the offset to be added and avoids the division.
        const int code = scale > 0.0f ? RoundClamp((v[key][c] - rec[c] - offset) / scale, 0, top) : 0;
        rec[c] = rec[c] + (static_cast<float>(code) * scale + offset);
      }
    }
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(rec[c] - v[key][c]));
  }
  *error = worst;
  return {static_cast<int8_t>(o), static_cast<int8_t>(k), six};
}

// Gives each channel 4-bit or 6-bit deltas, sorts the channels by width, then fills the record in
// the same closed loop as EncodeFloats. Since the channels are reordered, record channel c stands
// for input channel order[c] from here on.
std::string EncodeRotations(const std::vector<std::vector<Quat>>& keys, const std::vector<uint16_t>& dofs,
                            int s, float maxError, EncodedClip* out) {
  const uint32_t n = static_cast<uint32_t>(dofs.size());
  if (n == 0) return "";
  const uint32_t k = static_cast<uint32_t>(keys[0].size());
  const uint32_t blocks = ((k - 1) >> s) + 1, deltaKeys = DeltaKeysFor(k, s);
  if (blocks * n > 65535) return "too many rotation bases";
  // 4-bit channels first.
  std::vector<RotationPlan> plans(n);
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < n; ++i) {
    float error;
    plans[i] = PlanRotation(keys[i], s, false, &error);
    // maxError decides between the widths and is not a bound on the result: the 6-bit plan is
    // taken whatever its own error.
    if (error > maxError) plans[i] = PlanRotation(keys[i], s, true, &error);
  }
  // Two passes put the 4-bit channels first and keep the input order within each width. The
  // decoder tells the widths apart only by whether a channel's index is below q.
  for (int six = 0; six < 2; ++six)
    for (uint32_t i = 0; i < n; ++i)
      if (plans[i].six == (six == 1)) order.push_back(i);
  const uint32_t q = static_cast<uint32_t>(
      std::count_if(plans.begin(), plans.end(), [](const RotationPlan& p) { return !p.six; }));
  // The size of the 4-bit area is stored in a 16-bit field, in units of one channel at one delta
  // key, 2 bytes each.
  if (static_cast<uint64_t>(q) * deltaKeys > 65535) return "4-bit delta area above 65535 units";
  out->count4 = static_cast<int>(q);
  out->rotationMap = {static_cast<uint16_t>(n)};
  // The destinations follow the same reordering as the channels; in input order they would send
  // rotations to the wrong place in the pose.
  for (uint32_t i : order) out->rotationMap.push_back(dofs[i]);
  Out o{&out->rotations};
  o.U32(0, Word(out->rotationMap.data()));
  o.U16(4, n);
  o.U16(6, blocks * n);
  o.U16(10, static_cast<uint32_t>(s));
  o.U16(12, q);
  o.U16(14, q * deltaKeys);
  // After the 16-byte header come 2 code bytes per channel, 6 bytes per base, the 4-bit area and
  // the 6-bit area. With n = 3, q = 2, one block and 3 delta keys: bases at 22, 4-bit area at 40,
  // 6-bit area at 52, and 61 bytes in all.
  const uint32_t basesAt = 16 + 2 * n, area4 = basesAt + 6 * blocks * n, area6 = area4 + 2 * q * deltaKeys;
  o.Grow(0, area6 + 3ull * (n - q) * deltaKeys);
  for (uint32_t c = 0; c < n; ++c) {
    const RotationPlan& p = plans[order[c]];
    o.U8(16 + 2 * c, static_cast<uint8_t>(p.offsetCode));
    o.U8(17 + 2 * c, static_cast<uint8_t>(p.scaleCode));
    for (uint32_t b = 0; b < blocks; ++b) PutPacked(o, basesAt + 6 * (b * n + c), keys[order[c]][b << s]);
  }
  const DeltaQ ch(out->rotations.data());
  std::vector<RotationDelta> d(n);
  PrepareRotationDeltas(ch, d.data());
  std::vector<float> rec(4 * n);
  for (uint16_t c = 0; c < n; ++c) {
    const Selection one{&c, 1};
    const auto& v = keys[order[c]];
    const int top = c < q ? 15 : 63;
    for (uint32_t key = 0; key < k; ++key) {
      const BlockKey bk = SplitKey(s, static_cast<int>(key));
      if (bk.position < 0) {
        DecodeRotationKey(ch, d.data(), static_cast<int>(key), rec.data(), &one);
        continue;
      }
      int code[4];
      for (int j = 0; j < 4; ++j)
        code[j] = d[c].scale > 0.0f
                      ? RoundClamp((v[key][j] - rec[4 * c + j] - d[c].offset) / d[c].scale, 0, top)
                      : 0;
      const uint32_t m = DeltaKeyNumber(s, bk.block, bk.position);
      uint8_t* p = out->rotations.data();
      if (c < q) {
        uint8_t* b = p + area4 + 2 * (q * m + c);
        // Read as a little-endian word, the four codes stand in component order from the top
        // nibble: 1, 2, 3, 4 are stored as 0x34, 0x12, the word 0x1234.
        b[0] = static_cast<uint8_t>(code[2] << 4 | code[3]);
        b[1] = static_cast<uint8_t>(code[0] << 4 | code[1]);
      } else {
        uint8_t* b = p + area6 + 3 * ((n - q) * m + (c - q));
        // Each byte carries one of the first three codes in its upper 6 bits and two bits of the
        // fourth below, highest pair first. Codes 1, 2, 3, 27 become the bytes 5, 10 and 15.
        b[0] = static_cast<uint8_t>(code[0] << 2 | (code[3] >> 4));
        b[1] = static_cast<uint8_t>(code[1] << 2 | ((code[3] >> 2) & 3));
        b[2] = static_cast<uint8_t>(code[2] << 2 | (code[3] & 3));
      }
      StepRotationKey(ch, d.data(), static_cast<int>(key), rec.data(), rec.data(), &one);
    }
  }
  // Only the 6-bit area counts as the tail; the 4-bit area remains in the part written as the main
  // record.
  out->rotationsTail = 3 * (n - q) * deltaKeys;
  return "";
}

// Gives the smallest width that can tell this many values apart: 5 values need 3 bits, 4 need 2,
// and a single value needs none.
int BitsFor(uint32_t values) {
  int w = 0;
  while (values > (1u << w)) ++w;
  return w;
}

// Appends bits with the highest bit of a value first, filling each byte from its top bit. Putting
// 5 with width 3 into an empty writer gives the byte 0xA0. Width 0 writes nothing.
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint32_t pos = 0;
  void Put(uint32_t v, int width) {
    for (int b = width - 1; b >= 0; --b) {
      if ((pos >> 3) >= bytes.size()) bytes.push_back(0);
      if ((v >> b) & 1) bytes[pos >> 3] |= static_cast<uint8_t>(0x80 >> (pos & 7));
      ++pos;
    }
  }
};

// Writes the events as one bit stream ordered by key, with a table of bit offsets that tells where
// each key's events start. Within a key the events keep their input order.
std::string EncodeEvents(const ClipIn& in, const std::vector<uint16_t>& keyFrames, EncodedClip* out) {
  const uint32_t t = static_cast<uint32_t>(in.eventTypes.size());
  if (t == 0 && in.events.empty()) return "";
  if (t > 65535) return "too many event types";
  const int w = BitsFor(t);
  // Maps a frame to its key index, with -1 for frames that are not keys. EncodeClip forces a key
  // on each event frame inside the clip, so an event finds a key here; without that it would be
  // dropped silently.
  std::vector<int> keyOf(static_cast<size_t>(in.lastFrame) + 1, -1);
  for (size_t k = 0; k < keyFrames.size(); ++k) keyOf[keyFrames[k]] = static_cast<int>(k);
  // One offset more than there are keys, so that the events of key f lie between offsets f and f +
  // 1, the last key included.
  const uint32_t c = static_cast<uint32_t>(keyFrames.size()) + 1;
  std::vector<uint16_t> offsets(c);
  BitWriter bits;
  for (size_t key = 0; key < keyFrames.size(); ++key) {
    offsets[key] = static_cast<uint16_t>(bits.pos);
    for (const EventIn& e : in.events) {
      // This range test must stay ahead of the next line, which uses the frame as an index.
      if (e.frame < 0 || e.frame > in.lastFrame) return "event frame outside the clip";
      if (keyOf[e.frame] != static_cast<int>(key)) continue;
      if (e.type < 0 || static_cast<uint32_t>(e.type) >= t) return "event of an unknown type";
      const EventTypeIn& type = in.eventTypes[e.type];
      bits.Put(static_cast<uint32_t>(e.type), w);
      for (size_t i = 0; i < type.widths.size(); ++i) {
        const int width = type.widths[i];
        // Parameters the event does not supply are written as 0, since a reader steps through the
        // stream by the type's widths alone. Surplus parameters are ignored.
        const uint32_t v = i < e.params.size() ? e.params[i] : 0;
        bits.Put(width ? v & ((1u << width) - 1) : 0, width);
      }
      // Bit positions are stored as 16-bit offsets.
      if (bits.pos > 65535) return "event stream above 65535 bits";
    }
  }
  offsets[c - 1] = static_cast<uint16_t>(bits.pos);
  Out o{&out->events};
  o.U16(0, t);
  o.U16(2, static_cast<uint32_t>(w));
  o.U16(4, c);
  o.U16(6, static_cast<uint32_t>(bits.bytes.size()));
  for (uint32_t i = 0; i < t; ++i) {
    const EventTypeIn& type = in.eventTypes[i];
    if (type.widths.size() > 6) return "more than six event parameters";
    uint32_t widths = 0;
    for (size_t p = 0; p < type.widths.size(); ++p) {
      if (type.widths[p] < 0 || type.widths[p] > 31) return "event parameter wider than 31 bits";
      // Each width takes 5 bits, so six of them use 30 bits of the word. Widths 3 and 8 give 3 + 8
      // * 32 = 259.
      widths |= static_cast<uint32_t>(type.widths[p]) << (5 * p);
    }
    o.U16(8 + 8 * i, type.value);
    // The low 13 bits hold the id and the top 3 the number of parameters: id 5 with 2 parameters
    // gives 5 + 2 * 8192 = 16389.
    o.U16(10 + 8 * i, (type.id & 0x1FFFu) | static_cast<uint32_t>(type.widths.size()) << 13);
    o.U32(12 + 8 * i, widths);
  }
  const uint32_t offsetsAt = 8 + 8 * t;
  for (uint32_t f = 0; f < c; ++f) o.U16(offsetsAt + 2 * f, offsets[f]);
  const uint32_t streamAt = offsetsAt + 2 * c;
  // The copy below writes straight into the vector, so the space must exist beforehand.
  o.Grow(streamAt, bits.bytes.size());
  if (!bits.bytes.empty()) std::memcpy(out->events.data() + streamAt, bits.bytes.data(), bits.bytes.size());
  return "";
}

std::string EncodeMask(const ClipIn& in, EncodedClip* out) {
  if (in.mask.empty()) return "";
  std::vector<MaskRunIn> runs = in.mask;
  // A count of at most 511 still fits the 16-bit field below together with the 7 low bits: 511 *
  // 128 + 127 = 65535.
  for (const MaskRunIn& r : runs)
    if (r.block < 0 || r.block >= kMaskBlocks || r.count > 511) return "mask run outside the blocks";
  // The end table can only describe runs grouped by block. The stable sort keeps the given order
  // of runs inside a block.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const MaskRunIn& a, const MaskRunIn& b) { return a.block < b.block; });
  Out o{&out->mask};
  // This field holds twice the number of blocks, which is also the length in bytes of the table of
  // ends that follows.
  o.U16(0, 2 * kMaskBlocks);
  o.U16(2, in.maskSymmetric ? 1 : 0);
  // Writes running totals: runs in blocks 0, 0 and 2 give the ends 2, 2, 3, and later blocks
  // repeat 3. A block's runs start where the one before it ended.
  for (int b = 0; b < kMaskBlocks; ++b)
    o.U16(4 + 2 * b, static_cast<uint32_t>(std::count_if(runs.begin(), runs.end(),
                                                         [b](const MaskRunIn& r) { return r.block <= b; })));
  const uint32_t at = 4 + 2 * kMaskBlocks;
  for (size_t r = 0; r < runs.size(); ++r) {
    o.U16(at + 4 * r, runs[r].first);
    // The count sits above 7 low bits, so count 3 with low 5 is stored as 3 * 128 + 5 = 389.
    o.U16(at + 4 * r + 2, static_cast<uint32_t>(runs[r].count) * 128 + (runs[r].low & 0x7F));
  }
  out->mask.resize(std::max<size_t>(out->mask.size(), at));
  out->maskTail = static_cast<uint32_t>(4 * runs.size());
  return "";
}

}  // namespace

// The steps depend on each other: rotations are aligned before keys are chosen, and keys are
// chosen before channels are sampled and events are assigned. out is cleared at the start, but
// after an error it can hold part of the records and should be thrown away.
std::string EncodeClip(const ClipIn& in, const EncodeOptions& options, EncodedClip* out) {
  *out = EncodedClip();
  out->name = in.name;
  out->lastFrame = in.lastFrame;
  const int s = options.blockShift;
  if (s < 0 || s > 15) return "block shift outside 0..15";
  if (in.lastFrame < 0 || in.lastFrame > 65535) return "last frame outside 0..65535";
  const size_t frames = static_cast<size_t>(in.lastFrame) + 1;
  for (const FloatCurve& c : in.floats)
    if (c.values.size() != frames) return "a float curve without one value per frame";
  for (const RotationCurve& c : in.rotations)
    if (c.values.size() != frames) return "a rotation curve without one value per frame";
  if (!in.root.empty() && in.root.size() != frames) return "a root track without one sample per frame";

  // Rotations on one hemisphere from key to key.
  std::vector<std::vector<Quat>> rotations;
  // q and -q are the same rotation, so a sample pointing away from its predecessor is negated.
  // Each comparison uses the predecessor as already corrected, which carries a flip along the
  // whole curve. Key choice, the constant test and the deltas all rely on small steps between
  // neighbours.
  for (const RotationCurve& c : in.rotations) {
    std::vector<Quat> v = c.values;
    for (size_t f = 1; f < v.size(); ++f)
      if (Dot(v[f], v[f - 1]) < 0.0f)
        for (float& x : v[f]) x = -x;
    rotations.push_back(v);
  }
  std::vector<bool> forced(frames, false);
  // Events are attached to keys, so their frames must survive the key reduction. A frame outside
  // the clip is passed over here and reported later by EncodeEvents.
  for (const EventIn& e : in.events)
    if (e.frame >= 0 && static_cast<size_t>(e.frame) < frames) forced[e.frame] = true;
  out->keyFrames = ChooseKeys(in, rotations, options.keyTolerance, forced);
  const std::vector<uint16_t>& keys = out->keyFrames;

  {
    Out o{&out->times};
    o.U8(0, in.loop ? 1 : 0);
    o.U8(1, 0);
    // Key 0 is implied and not listed, so the count is one less than the number of keys. Keys 0,
    // 4, 9 are stored as count 2 and the times 4, 9.
    o.U16(2, static_cast<uint32_t>(keys.size() - 1));
    for (size_t k = 1; k < keys.size(); ++k) o.U16(4 + 2 * (k - 1), keys[k]);
  }

  // Constant channels apart, the rest sampled at the keys.
  std::vector<std::vector<float>> floatKeys;
  std::vector<uint16_t> floatDofs;
  std::vector<float> constFloats;
  for (const FloatCurve& c : in.floats) {
    // Tests all frames and not just the kept keys. A constant channel keeps its value from frame 0
    // and leaves the delta records altogether.
    if (Constant(c.values, options.constTolerance)) {
      out->constFloatMap.push_back(c.dof);
      constFloats.push_back(c.values[0]);
      continue;
    }
    std::vector<float> v;
    for (uint16_t f : keys) v.push_back(c.values[f]);
    floatKeys.push_back(v);
    floatDofs.push_back(c.dof);
  }
  std::vector<std::vector<Quat>> rotationKeys;
  std::vector<uint16_t> rotationDofs;
  std::vector<Quat> constRotations;
  for (size_t i = 0; i < rotations.size(); ++i) {
    // Judged on the aligned rotations, so a curve that merely switches sign still counts as
    // constant.
    bool flat = true;
    for (const Quat& q : rotations[i])
      for (int c = 0; c < 4; ++c)
        flat = flat && std::fabs(q[c] - rotations[i][0][c]) <= options.constTolerance;
    if (flat) {
      out->constRotationMap.push_back(in.rotations[i].dof);
      constRotations.push_back(rotations[i][0]);
      continue;
    }
    std::vector<Quat> v;
    for (uint16_t f : keys) v.push_back(rotations[i][f]);
    rotationKeys.push_back(v);
    rotationDofs.push_back(in.rotations[i].dof);
  }
  if (std::string e = EncodeFloats(floatKeys, floatDofs, s, out); !e.empty()) return e;
  if (std::string e = EncodeRotations(rotationKeys, rotationDofs, s, options.rotationError, out); !e.empty())
    return e;

  if (!out->constFloatMap.empty()) {
    const uint32_t n = static_cast<uint32_t>(constFloats.size());
    // As with the other maps, the count goes in front before the address is taken, because the
    // insertion may move the buffer.
    out->constFloatMap.insert(out->constFloatMap.begin(), static_cast<uint16_t>(n));
    Out o{&out->constFloats};
    o.U32(0, Word(out->constFloatMap.data()));
    o.U16(4, n);
    for (uint32_t i = 0; i < n; ++i) o.F32(8 + 4 * i, constFloats[i]);
  }
  if (!out->constRotationMap.empty()) {
    const uint32_t n = static_cast<uint32_t>(constRotations.size());
    out->constRotationMap.insert(out->constRotationMap.begin(), static_cast<uint16_t>(n));
    Out o{&out->constRotations};
    o.U32(0, Word(out->constRotationMap.data()));
    o.U16(4, n);
    for (uint32_t i = 0; i < n; ++i) PutPacked(o, 8 + 6 * i, constRotations[i]);
  }

  if (!in.root.empty()) {
    float extent = 0.0f;
    // x and z share one scale, taken from the largest distance on either axis. An extent of 65.534
    // gives the scale 0.002, so x = -10 is stored as -5000. A track that stays at the origin uses
    // scale 1 to avoid dividing by zero.
    for (const RootSample& r : in.root) extent = std::max({extent, std::fabs(r.x), std::fabs(r.z)});
    const float scale = extent > 0.0f ? extent / 32767.0f : 1.0f;
    // The root track has one sample for each frame and takes no part in the key reduction.
    const uint32_t n = static_cast<uint32_t>(in.root.size());
    Out o{&out->root};
    o.F32(12, 1.0f);
    o.F32(16, scale);
    o.U16(20, n);
    for (uint32_t k = 0; k < n; ++k) {
      o.U16(24 + 4 * k,
            static_cast<uint16_t>(static_cast<int16_t>(RoundClamp(in.root[k].x / scale, -32767, 32767))));
      o.U16(26 + 4 * k,
            static_cast<uint16_t>(static_cast<int16_t>(RoundClamp(in.root[k].z / scale, -32767, 32767))));
      // Keeps only the fraction of a turn, so -0.25 becomes 0.75 and is stored as 49151. The
      // remainder below turns 65535, a full turn after rounding, back into 0.
      const double turn = in.root[k].facing - std::floor(in.root[k].facing);
      o.U16(24 + 4 * n + 2 * k, static_cast<uint32_t>(RoundClamp(turn * 65535.0, 0, 65535) % 65535));
    }
  }
  if (std::string e = EncodeEvents(in, keys, out); !e.empty()) return e;
  return EncodeMask(in, out);
}

namespace {

// Describes how one record goes into the block: the bytes before the tail as one element of type,
// the last tail bytes as elements of tailType spaced tailStride apart, and then the map, if there
// is one.
struct RecordOut {
  const char* kind;
  const char* type;
  const std::vector<uint8_t>* bytes;
  uint32_t tail;
  const char* tailType;
  uint32_t tailStride;
  const std::vector<uint16_t>* map;
};

}  // namespace

std::string WriteClipBlock(const EncodedClip& clip, VORN::TypeDatabase* db, std::vector<uint8_t>* block) {
  return WriteClipBlocks({&clip}, db, block);
}

namespace {

// Gives each non-empty record an object of its own, with its tail and map inside that object, and
// exports it as the clip name, a dot and the kind, for example walk.times.
std::string AddClipRecords(VORN::EboWriter& writer, const EncodedClip& clip) {
  const RecordOut records[] = {
      {"times", "VornAnim::TimeData_0", &clip.times, 0, nullptr, 0, nullptr},
      {"floats", "VornAnim::DeltaF1AnimData_0", &clip.floats, clip.floatsTail, "i8", 1, &clip.floatMap},
      {"rotations", "VornAnim::DeltaQAnimData_0", &clip.rotations, clip.rotationsTail, "i8", 1, &clip.rotationMap},
      {"constfloats", "VornAnim::DeltaF1ConstData_0", &clip.constFloats, 0, nullptr, 0, &clip.constFloatMap},
      {"constrotations", "VornAnim::DeltaQConstData_0", &clip.constRotations, 0, nullptr, 0,
       &clip.constRotationMap},
      {"root", "VornAnim::RootAnim_0", &clip.root, 0, nullptr, 0, nullptr},
      {"events", "VornAnim::EventBitPackAnimData_0", &clip.events, 0, nullptr, 0, nullptr},
      {"mask", "VornAnim::DofMask_0", &clip.mask, clip.maskTail, "VornAnim::DofMaskRun_0", 4, nullptr},
  };
  for (const RecordOut& r : records) {
    if (r.bytes->empty()) continue;
    const int object = writer.AddObject(0, 0);
    if (object < 0) return "no memory for the block";
    const uint8_t* p = r.bytes->data();
    if (writer.AddElement(object, r.type, p) != 1) return std::string("unknown record type ") + r.type;
    const size_t head = r.bytes->size() - r.tail;
    // Rows without a tail have stride 0, but then at already equals the size and the loop does not
    // run. A row with a tail must have a stride above 0 or the loop would not end.
    for (size_t at = head; at < r.bytes->size(); at += r.tailStride)
      if (writer.AddElement(object, r.tailType, p + at) != 1) return "cannot add a record's elements";
    // This is the same address that the encoder stored in the record's first field, which is how
    // the pointer and its target are matched.
    if (r.map && !r.map->empty() && writer.AddElement(object, "VornAnim::DofMap_0", r.map->data()) != 1)
      return "cannot add a destination map";
    const std::string name = clip.name + "." + r.kind;
    if (writer.AddExport(VORN::String(name.c_str()), VORN::AssetName(), p) != 1) return "export " + name + " refused";
  }
  return "";
}

// One record of a declared type as an object of its own, exported.
std::string AddExported(VORN::EboWriter& writer, const char* type, const std::vector<uint8_t>& bytes,
                        const std::string& name) {
  const int object = writer.AddObject(0, 0);
  if (object < 0) return "no memory for the block";
  if (writer.AddElement(object, type, bytes.data()) != 1) return std::string("unknown record type ") + type;
  if (writer.AddExport(VORN::String(name.c_str()), VORN::AssetName(), bytes.data()) != 1)
    return "export " + name + " refused";
  return "";
}

std::string FinishBlock(VORN::EboWriter& writer, std::vector<uint8_t>* block) {
  const uint32_t size = writer.ComputeSize();
  if (size == 0) return "block too large";
  auto* buffer =
      static_cast<uint8_t*>(MEM_allocaligned("VornAnim::Encoder", size, VORN::Ebo::kAlignment, 0, 0));
  if (!buffer) return "no memory for the block";
  const int status = writer.Write(3, buffer, size);
  // The caller's vector is replaced only after a successful write. The buffer is freed before the
  // status is tested, so both outcomes release it.
  if (status == 1) block->assign(buffer, buffer + size);
  MEM_free(buffer);
  if (status != 1) return "block writer: " + (writer.Failure().empty() ? std::to_string(status) : writer.Failure());
  return "";
}

}  // namespace

std::string WriteClipBlocks(const std::vector<const EncodedClip*>& clips, VORN::TypeDatabase* db,
                            std::vector<uint8_t>* block) {
  VORN::EboWriter writer(db);
  for (const EncodedClip* c : clips)
    if (std::string e = AddClipRecords(writer, *c); !e.empty()) return e;
  return FinishBlock(writer, block);
}

// Builds the animation headers that tie a clip's records together by address. They point into
// clip, so clip must stay unchanged and alive until they are written; the type names are kept in
// out because the headers store their words.
void BuildClipAnimations(const EncodedClip& clip, ClipAnimations* out) {
  out->skeletalType = VORN::String(kSkelDeltaAnimType);
  out->eventType = VORN::String(kEventAnimType);
  // An empty record becomes a null pointer, since data() of an empty vector need not be null.
  const auto ptr = [](const std::vector<uint8_t>& v) { return v.empty() ? 0u : Word(v.data()); };
  out->skeletal.assign(kSkelAnimBytes, 0);
  Out o{&out->skeletal};
  o.U32(0, out->skeletalType.Word());
  o.U16(kAnimLastFrameAt, static_cast<uint32_t>(clip.lastFrame));
  o.U32(12, ptr(clip.times));
  o.U32(16, ptr(clip.rotations));
  o.U32(20, ptr(clip.floats));
  o.U32(28, ptr(clip.constRotations));
  o.U32(32, ptr(clip.constFloats));
  out->events.clear();
  // Without events the vector stays empty, and AddAnimationObjects takes that as no event
  // animation to export.
  if (!clip.events.empty()) {
    out->events.assign(kEventAnimBytes, 0);
    Out e{&out->events};
    e.U32(0, out->eventType.Word());
    e.U16(kAnimLastFrameAt, static_cast<uint32_t>(clip.lastFrame));
    e.U32(12, ptr(clip.times));
    e.U32(16, ptr(clip.events));
  }
}

// Stores the chosen frames as plain floats with no quantisation. An empty keyFrames means that all
// frames are stored.
std::string EncodeRawClip(const ClipIn& in, const std::vector<int>& keyFrames, RawClip* out) {
  *out = RawClip();
  out->name = in.name;
  out->type = VORN::String(kRawAnimType);
  std::vector<int> frames = keyFrames;
  if (frames.empty())
    for (int f = 0; f <= in.lastFrame; ++f) frames.push_back(f);
  if (frames.front() != 0) return "the first raw key is not at frame 0";
  for (size_t i = 1; i < frames.size(); ++i)
    if (frames[i] <= frames[i - 1] || frames[i] > in.lastFrame || frames[i] > 65535) return "raw key frames not rising";
  if (frames.size() > 65535) return "too many raw keys";
  // Key times are written only for an explicit list. Otherwise the pointer stays 0, which
  // CheckRawAnim accepts as having no listed times.
  const bool listed = !keyFrames.empty();
  if (listed)
    for (size_t i = 1; i < frames.size(); ++i) out->keyTimes.push_back(static_cast<uint16_t>(frames[i]));
  // Rotations come before floats, the order in which CheckRawAnim assigns widths to map entries.
  // Unlike the delta maps, this one has no leading count.
  for (const RotationCurve& c : in.rotations) out->map.push_back(c.dof);
  for (const FloatCurve& c : in.floats) out->map.push_back(c.dof);
  const uint32_t keys = static_cast<uint32_t>(frames.size());
  const uint32_t perKey = 4u * static_cast<uint32_t>(in.rotations.size()) + static_cast<uint32_t>(in.floats.size());
  Out o{&out->record};
  o.Grow(0, RawAnim::kDataAt + 4ull * keys * perKey);
  o.U32(0, out->type.Word());
  o.U16(20, keys);
  o.U16(22, static_cast<uint32_t>(in.rotations.size()));
  o.U16(28, static_cast<uint32_t>(in.floats.size()));
  o.U32(32, keys * perKey);
  o.U8(36, in.loop ? 1 : 0);
  // The data is grouped by kind and then by key: all rotations of all keys, then all floats. With
  // 2 keys, 1 rotation and 3 floats the first 8 floats are rotations and the other 6 are single
  // values.
  uint32_t at = RawAnim::kDataAt;
  for (uint32_t k = 0; k < keys; ++k)
    for (const RotationCurve& c : in.rotations) {
      if (c.values.size() <= static_cast<size_t>(in.lastFrame)) return "a rotation curve shorter than the clip";
      for (int i = 0; i < 4; ++i, at += 4) o.F32(at, c.values[static_cast<size_t>(frames[k])][static_cast<size_t>(i)]);
    }
  for (uint32_t k = 0; k < keys; ++k)
    for (const FloatCurve& c : in.floats) {
      if (c.values.size() <= static_cast<size_t>(in.lastFrame)) return "a float curve shorter than the clip";
      o.F32(at, c.values[static_cast<size_t>(frames[k])]);
      at += 4;
    }
  // Both addresses are taken only now, when the vectors no longer grow.
  o.U32(12, out->keyTimes.empty() ? 0u : Word(out->keyTimes.data()));
  o.U32(16, out->map.empty() ? 0u : Word(out->map.data()));
  return "";
}

std::string WriteAnimationBlock(const std::vector<AnimationOut>& clips, VORN::TypeDatabase* db,
                                std::vector<uint8_t>* block) {
  VORN::EboWriter writer(db);
  if (std::string e = AddAnimationObjects(writer, clips); !e.empty()) return e;
  return FinishBlock(writer, block);
}

// The three parts of an entry are independent, and a null pointer leaves a part out. When clip is
// set, animations must be set too, as it is read without a test.
std::string AddAnimationObjects(VORN::EboWriter& writer, const std::vector<AnimationOut>& clips) {
  for (const AnimationOut& c : clips) {
    if (c.clip) {
      if (std::string e = AddClipRecords(writer, *c.clip); !e.empty()) return e;
      if (std::string e = AddExported(writer, "VornAnim::SkelDeltaAnim_0", c.animations->skeletal, c.clip->name);
          !e.empty())
        return e;
      if (!c.animations->events.empty())
        if (std::string e = AddExported(writer, "VornAnim::EventBitPackAnim_0", c.animations->events,
                                        c.clip->name + ".eventanim");
            !e.empty())
          return e;
    }
    if (c.raw) {
      const RawClip& r = *c.raw;
      const int object = writer.AddObject(0, 0);
      if (object < 0) return "no memory for the block";
      if (writer.AddElement(object, "VornAnim::RawAnimData_0", r.record.data()) != 1) return "cannot add a raw record";
      // The loop variable has to be a reference: its address is then that of the entry inside the
      // vector, which the record's pointer field refers to. A copy would give the address of a
      // temporary.
      for (const uint16_t& t : r.keyTimes)
        if (writer.AddElement(object, "i16", &t) != 1) return "cannot add raw key times";
      for (const uint16_t& d : r.map)
        if (writer.AddElement(object, "i16", &d) != 1) return "cannot add a raw map";
      const std::string name = r.name + ".raw";
      if (writer.AddExport(VORN::String(name.c_str()), VORN::AssetName(), r.record.data()) != 1)
        return "export " + name + " refused";
    }
    if (c.ik) {
      const std::vector<uint8_t>& b = *c.ik;
      if (b.size() < kIkHeadBytes) return "ik record shorter than its header";
      const IkRecord ik(b.data());
      // The size must match exactly, because the loops below find the parts from the header's
      // counts and the solve bytes by counting back from the end.
      if (b.size() != IkRecord::Bytes(ik.Solves(), ik.TwoBones(), ik.Aims())) return "ik record of a wrong size";
      const int object = writer.AddObject(0, 0);
      if (object < 0) return "no memory for the block";
      bool ok = writer.AddElement(object, "VornAnim::Ik_0", b.data()) == 1;
      for (int i = 0; i < ik.TwoBones(); ++i) ok = ok && writer.AddElement(object, "VornAnim::IkTwoBone_0", ik.TwoBone(i)) == 1;
      for (int i = 0; i < ik.Aims(); ++i) ok = ok && writer.AddElement(object, "VornAnim::IkAim_0", ik.Aim(i)) == 1;
      for (size_t at = b.size() - ik.Solves(); at < b.size(); ++at) ok = ok && writer.AddElement(object, "i8", &b[at]) == 1;
      if (!ok) return "cannot add an ik record";
      if (writer.AddExport(VORN::String(c.ikName.c_str()), VORN::AssetName(), b.data()) != 1)
        return "export " + c.ikName + " refused";
    }
  }
  return "";
}

const char* ChannelDeclarations() { return kAnimationStructureText; }

// The suffixes must stay equal to the kind names in AddClipRecords. A record that was empty when
// encoded was never exported, and DecodeClip treats a null entry as an absent channel group.
ClipRecords FindClipRecords(VORN::EboFile* block, const char* clipName) {
  ClipRecords r;
  const auto find = [&](const char* kind) -> const uint8_t* {
    const std::string name = std::string(clipName) + "." + kind;
    return static_cast<const uint8_t*>(block->FindExport(VORN::String(name.c_str())));
  };
  r.times = find("times");
  r.floats = find("floats");
  r.rotations = find("rotations");
  r.constFloats = find("constfloats");
  r.constRotations = find("constrotations");
  r.root = find("root");
  r.events = find("events");
  r.mask = find("mask");
  return r;
}

// Checks each record before reading it and stops at the first bad one. The result has one row of
// values per key, with channels in the order of floatDofs and rotationDofs; a rotation takes four
// values in its row.
std::string DecodeClip(VORN::EboFile* block, const ClipRecords& records, int lastFrame, uint32_t poseFloats,
                       DecodedClip* out) {
  *out = DecodedClip();
  if (!records.times) return "no key-time table";
  if (const char* why = CheckTimeData(RecordBytesIn(block, records.times), lastFrame)) return why;
  const TimeData table(records.times);
  const uint32_t keys = KeysNeeded(table, lastFrame);
  // Key 0 is added by hand because the tables written by EncodeClip do not list it. A table with
  // no times stands for a key on each frame.
  out->keyFrames.push_back(0);
  for (int i = 0; i < table.Count(); ++i) out->keyFrames.push_back(table.Time(i));
  if (table.Count() == 0)
    for (int f = 1; f <= lastFrame; ++f) out->keyFrames.push_back(static_cast<uint16_t>(f));
  if (records.floats) {
    if (const char* why = CheckDeltaF1(RecordBytesIn(block, records.floats), keys, poseFloats)) return why;
    const DeltaF1 ch(records.floats);
    std::vector<FloatDelta> d(ch.Count());
    PrepareFloatDeltas(ch, d.data());
    for (int i = 0; i < ch.Count(); ++i) out->floatDofs.push_back(ch.Map().Dof(i));
    std::vector<float> v(ch.Count());
    for (uint32_t k = 0; k < keys; ++k) {
      DecodeFloatKey(ch, d.data(), static_cast<int>(k), v.data());
      out->floatKeys.push_back(v);
    }
  }
  if (records.rotations) {
    if (const char* why = CheckDeltaQ(RecordBytesIn(block, records.rotations), keys, poseFloats)) return why;
    const DeltaQ ch(records.rotations);
    std::vector<RotationDelta> d(ch.Count());
    PrepareRotationDeltas(ch, d.data());
    for (int i = 0; i < ch.Count(); ++i) out->rotationDofs.push_back(ch.Map().Dof(i));
    std::vector<float> v(4u * ch.Count());
    for (uint32_t k = 0; k < keys; ++k) {
      DecodeRotationKey(ch, d.data(), static_cast<int>(k), v.data());
      out->rotationKeys.push_back(v);
    }
  }
  // A clip may have only constant channels, and then no rows exist yet. This makes one empty row
  // per key for the constants to be appended to.
  out->floatKeys.resize(keys);
  out->rotationKeys.resize(keys);
  if (records.constFloats) {
    if (const char* why = CheckConstFloats(RecordBytesIn(block, records.constFloats), poseFloats)) return why;
    const ConstChannels ch(records.constFloats);
    std::vector<float> v(ch.Count());
    CopyConstFloats(ch, v.data());
    // Constants go behind the moving channels in both the destination list and the rows, so one
    // index serves both.
    for (int i = 0; i < ch.Count(); ++i) out->floatDofs.push_back(ch.Map().Dof(i));
    for (auto& key : out->floatKeys) key.insert(key.end(), v.begin(), v.end());
  }
  if (records.constRotations) {
    if (const char* why = CheckConstRotations(RecordBytesIn(block, records.constRotations), poseFloats))
      return why;
    const ConstChannels ch(records.constRotations);
    std::vector<float> v(4u * ch.Count());
    DecodeConstRotations(ch, v.data());
    for (int i = 0; i < ch.Count(); ++i) out->rotationDofs.push_back(ch.Map().Dof(i));
    for (auto& key : out->rotationKeys) key.insert(key.end(), v.begin(), v.end());
  }
  return "";
}

// Rebuilds each frame by blending the two decoded keys around it and compares the result with the
// input, so the figures cover both dropped keys and quantisation. Channels are paired by
// destination; a channel found on one side only adds nothing.
ClipError MeasureError(const ClipIn& in, const DecodedClip& decoded) {
  ClipError e;
  double floatSum = 0, rotationSum = 0;
  uint64_t floatCount = 0, rotationCount = 0;
  const std::vector<uint16_t>& frames = decoded.keyFrames;
  if (frames.empty()) return e;
  for (int f = 0; f <= in.lastFrame; ++f) {
    size_t a = 0;
    while (a + 1 < frames.size() && frames[a + 1] <= f) ++a;
    // After the last key b falls back to a, and u becomes 0 instead of dividing by zero. With keys
    // at 0 and 4, frame 3 blends them with u = 0.75.
    const size_t b = a + 1 < frames.size() ? a + 1 : a;
    const float u =
        b == a ? 0.0f : static_cast<float>(f - frames[a]) / static_cast<float>(frames[b] - frames[a]);
    for (size_t i = 0; i < decoded.floatDofs.size(); ++i) {
      const auto src = std::find_if(in.floats.begin(), in.floats.end(),
                                    [&](const FloatCurve& c) { return c.dof == decoded.floatDofs[i]; });
      if (src == in.floats.end()) continue;
      const float va = decoded.floatKeys[a][i], vb = decoded.floatKeys[b][i];
      const float err = std::fabs(va + u * (vb - va) - src->values[f]);
      e.floatMax = std::max(e.floatMax, err);
      floatSum += err;
      ++floatCount;
    }
    for (size_t i = 0; i < decoded.rotationDofs.size(); ++i) {
      const auto src = std::find_if(in.rotations.begin(), in.rotations.end(),
                                    [&](const RotationCurve& c) { return c.dof == decoded.rotationDofs[i]; });
      if (src == in.rotations.end()) continue;
      // The encoder may have negated a rotation, so both signs are compared. The sign is chosen
      // once for all four components: choosing it per component would hide real errors.
      float plus = 0, minus = 0;
      for (int c = 0; c < 4; ++c) {
        const float va = decoded.rotationKeys[a][4 * i + c], vb = decoded.rotationKeys[b][4 * i + c];
        const float v = va + u * (vb - va);
        plus = std::max(plus, std::fabs(v - src->values[f][c]));
        minus = std::max(minus, std::fabs(v + src->values[f][c]));
      }
      const float err = std::min(plus, minus);
      e.rotationMax = std::max(e.rotationMax, err);
      rotationSum += err;
      ++rotationCount;
    }
  }
  // The means are taken over frames times matched channels. For rotations each term is the worst
  // of the four components, not their average.
  e.floatMean = floatCount ? static_cast<float>(floatSum / floatCount) : 0.0f;
  e.rotationMean = rotationCount ? static_cast<float>(rotationSum / rotationCount) : 0.0f;
  return e;
}

}  // namespace VornAnim
