// Compressed animation channels: the stored records the animation library
// reads in place (key-time tables, delta-compressed float and rotation
// channels, constant channels, raw animations, root-motion tracks, bit-packed
// event tracks, channel masks) and how values are obtained from them.
//
// The records are data objects: they live in registered blocks
// (vorn/data/dataobjects.h), their pointer fields are 32-bit addresses after
// the fix-up, multi-byte fields are little-endian at the offsets given with
// each view. The views read them and never change them; nothing here
// allocates. Times are in animation frames. A pose is a flat float array in
// 4-float vectors; channels name their destination by a pose float index
// through a destination map (u16 entries, entry 0 unused, entry i + 1 the
// destination of channel i). A mirror table gives for each pose vector v the
// float index of the vector v maps to when an animation plays mirrored.
//
// The records are our data but come from files: each is checked once when
// first used (checks.h) and every operation here assumes a checked record.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/ptr32.h"

namespace VornAnim {

namespace detail {
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline float F32(const uint8_t* p) {
  const uint32_t w = U32(p);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
// A pointer field: the 32-bit address the fix-up wrote.
inline const uint8_t* Address(uint32_t word) { return Ptr32<const uint8_t>::FromWord(word).get(); }
}  // namespace detail

// Constants of the stored quantisation (single precision as stored data
// expects them).
constexpr float kTwoOver255 = 0.007843138f;
constexpr float kRotOffsetBias = 0.003921628f;
constexpr float kRotScale4 = 0.000522875867f;
constexpr float kRotScale4Bias = 0.06692811f;
constexpr float kRotScale6 = 0.000124494254f;
constexpr float kRotScale6Bias = 0.0159352645f;
constexpr float kPacked12 = 0.0004884005f;  // 2 / 4095

// A destination map: u16 entries, entry i + 1 for channel i.
struct DofMap {
  const uint8_t* p = nullptr;
  uint16_t Dof(int channel) const { return detail::U16(p + 2 + 2 * channel); }
};

// Key-time table (TimeData_0): 0 loop flag; 1 flags (bit 0: the list starts
// with key 0's time); 2 u16 n; 4 n u16 key times.
struct TimeData {
  explicit TimeData(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  bool Loop() const { return p && p[0] != 0; }
  bool FirstListed() const { return p && (p[1] & 1); }
  uint16_t Count() const { return p ? detail::U16(p + 2) : 0; }
  uint16_t Time(int i) const { return detail::U16(p + 4 + 2 * i); }
  const uint8_t* Times() const { return p + 4; }
  static uint32_t SizeFor(uint32_t n) { return 4 + 2 * n; }
  const uint8_t* p;
};

// Delta-compressed float channels (DeltaF1AnimData_0): 0 map pointer; 4 u16
// n; 6 u16 B base values; 8 reserved; 10 u16 block shift; 12 n x {f32 offset,
// f32 scale}; 12 + 8n n x {u16 p0, u16 p1}; 12 + 12n B u16 bases; then u8
// deltas, n per delta key.
struct DeltaF1 {
  explicit DeltaF1(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  DofMap Map() const { return {detail::Address(detail::U32(p))}; }
  uint16_t Count() const { return detail::U16(p + 4); }
  uint16_t BaseCount() const { return detail::U16(p + 6); }
  uint16_t Shift() const { return detail::U16(p + 10); }
  float Offset(int i) const { return detail::F32(p + 12 + 8 * i); }
  float Scale(int i) const { return detail::F32(p + 16 + 8 * i); }
  uint16_t P0(int i) const { return detail::U16(p + 12 + 8 * Count() + 4 * i); }
  uint16_t P1(int i) const { return detail::U16(p + 14 + 8 * Count() + 4 * i); }
  uint32_t BasesAt() const { return 12 + 12u * Count(); }
  uint32_t DeltasAt() const { return BasesAt() + 2u * BaseCount(); }
  uint16_t Base(uint32_t block, int i) const {
    return detail::U16(p + BasesAt() + 2 * (block * Count() + i));
  }
  uint8_t Delta(uint32_t m, int i) const { return p[DeltasAt() + m * Count() + i]; }
  const uint8_t* p;
};

// Delta-compressed rotation channels (DeltaQAnimData_0): 0 map pointer; 4 u16
// n; 6 u16 B; 8 reserved; 10 u16 block shift; 12 u16 q (channels 0..q-1 with
// 4-bit deltas, the rest 6-bit); 14 u16 P (4-bit area in 2-byte units); 16 n x
// {s8 offset code, s8 scale code}; 16 + 2n B packed rotations of 6 bytes;
// then the 4-bit area (2 bytes per 4-bit channel per delta key) and the 6-bit
// area (3 bytes per 6-bit channel per delta key).
struct DeltaQ {
  explicit DeltaQ(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  DofMap Map() const { return {detail::Address(detail::U32(p))}; }
  uint16_t Count() const { return detail::U16(p + 4); }
  uint16_t BaseCount() const { return detail::U16(p + 6); }
  uint16_t Shift() const { return detail::U16(p + 10); }
  uint16_t Count4() const { return detail::U16(p + 12); }
  uint16_t Area4Units() const { return detail::U16(p + 14); }
  int8_t OffsetCode(int i) const { return static_cast<int8_t>(p[16 + 2 * i]); }
  int8_t ScaleCode(int i) const { return static_cast<int8_t>(p[17 + 2 * i]); }
  uint32_t BasesAt() const { return 16 + 2u * Count(); }
  uint32_t Area4At() const { return BasesAt() + 6u * BaseCount(); }
  uint32_t Area6At() const { return Area4At() + 2u * Area4Units(); }
  const uint8_t* Base(uint32_t block, int i) const { return p + BasesAt() + 6 * (block * Count() + i); }
  const uint8_t* Delta4(uint32_t m, int i) const { return p + Area4At() + 2 * (Count4() * m + i); }
  const uint8_t* Delta6(uint32_t m, int i) const {
    return p + Area6At() + 3 * ((Count() - Count4()) * m + (i - Count4()));
  }
  const uint8_t* p;
};

// Constant channels (DeltaF1ConstData_0 / DeltaQConstData_0): 0 map pointer;
// 4 u16 count; 6 reserved; 8 count floats, or count packed rotations.
struct ConstChannels {
  explicit ConstChannels(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  DofMap Map() const { return {detail::Address(detail::U32(p))}; }
  uint16_t Count() const { return detail::U16(p + 4); }
  float Value(int i) const { return detail::F32(p + 8 + 4 * i); }
  const uint8_t* Packed(int i) const { return p + 8 + 6 * i; }
  const uint8_t* p;
};

// Raw animation (RawAnimData_0): 0 interned type name; 12 key-time list pointer (null: every frame
// a key; u16 times of keys 1..F-1); 16 map pointer (all groups, entry 0 for
// the first rotation); 20 u16 F keys; 22 Nq rotations; 24 Nt positions; 26 Ns
// scales; 28 Nf single position floats; 30 Ng other floats; 32 u32 our count
// of key-data floats; 36 loop flag; 48 key data, group-major then key-major.
struct RawAnim {
  explicit RawAnim(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  const uint8_t* KeyTimes() const { return detail::Address(detail::U32(p + 12)); }
  // The raw map has no count entry: channel i's destination is its entry i.
  DofMap Map() const {
    const uint8_t* m = detail::Address(detail::U32(p + 16));
    return {m ? m - 2 : nullptr};
  }
  uint16_t Keys() const { return detail::U16(p + 20); }
  uint16_t Quats() const { return detail::U16(p + 22); }
  uint16_t Trans() const { return detail::U16(p + 24); }
  uint16_t Scales() const { return detail::U16(p + 26); }
  uint16_t FloatTrans() const { return detail::U16(p + 28); }
  uint16_t Floats() const { return detail::U16(p + 30); }
  uint32_t DataFloats() const { return detail::U32(p + 32); }
  bool Loop() const { return p[36] != 0; }
  // Floats per key of all groups.
  uint32_t FloatsPerKey() const {
    return 4u * Quats() + 3u * Trans() + 3u * Scales() + FloatTrans() + static_cast<uint32_t>(Floats());
  }
  // Floats per key of a group: 0 rotations (4 floats each), 1 positions
  // (3), 2 scales (3), 3 single position floats, 4 other floats.
  uint32_t GroupFloats(int group) const;
  // Float i of key k of a group.
  float KeyValue(int group, int k, uint32_t i) const;
  static constexpr uint32_t kDataAt = 48;
  const uint8_t* p;
};

// Root-motion track (RootAnim_0): 12 f32 rate (keys per frame); 16 f32
// position scale; 20 u16 n; 24 n x {s16 x, s16 z}; 24 + 4n n x u16 facing
// (65535 units to a turn).
struct RootAnim {
  explicit RootAnim(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  float Rate() const { return detail::F32(p + 12); }
  float Scale() const { return detail::F32(p + 16); }
  uint16_t Count() const { return detail::U16(p + 20); }
  int16_t X(int k) const { return detail::S16(p + 24 + 4 * k); }
  int16_t Z(int k) const { return detail::S16(p + 26 + 4 * k); }
  uint16_t Facing(int k) const { return detail::U16(p + 24 + 4 * Count() + 2 * k); }
  static uint32_t SizeFor(uint32_t n) { return 24 + 6 * n; }
  const uint8_t* p;
};

// Bit-packed event track (EventBitPackAnimData_0): 0 u16 T types; 2 u16 W
// bits of a type index; 4 u16 C frame offsets; 6 u16 our byte length of the
// bit stream; 8 T x {u16 value, u16 id (low 13 bits) and parameter count
// (high 3), u32 widths (5 bits per parameter)}; 8 + 8T C u16 bit offsets;
// then the bit stream.
struct EventTrack {
  explicit EventTrack(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  uint16_t Types() const { return detail::U16(p); }
  uint16_t IndexBits() const { return detail::U16(p + 2); }
  uint16_t Offsets() const { return detail::U16(p + 4); }
  uint16_t StreamBytes() const { return detail::U16(p + 6); }
  uint16_t TypeValue(int t) const { return detail::U16(p + 8 + 8 * t); }
  uint16_t TypeId(int t) const { return detail::U16(p + 10 + 8 * t) & 0x1FFF; }
  int TypeParams(int t) const { return detail::U16(p + 10 + 8 * t) >> 13; }
  int ParamWidth(int t, int i) const {
    return static_cast<int>((detail::U32(p + 12 + 8 * t) >> (5 * i)) & 31);
  }
  uint16_t Offset(int f) const { return detail::U16(p + 8 + 8 * Types() + 2 * f); }
  uint32_t StreamAt() const { return 8 + 8u * Types() + 2u * Offsets(); }
  const uint8_t* Stream() const { return p + StreamAt(); }
  const uint8_t* p;
};

// Channel mask (DofMask_0): 0 u16 H (bytes of the end table); 2 flags (bit
// 0: mirror-symmetric); 4 end table (entry b: runs in blocks 0..b); then
// runs {u16 first, u16 count x 128 + low 7 bits}.
struct DofMask {
  explicit DofMask(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  uint16_t EndBytes() const { return detail::U16(p); }
  bool Symmetric() const { return detail::U16(p + 2) & 1; }
  int Blocks() const { return EndBytes() / 2; }
  uint16_t End(int b) const { return detail::U16(p + 4 + 2 * b); }
  int BlockBegin(int b) const { return b == 0 ? 0 : End(b - 1); }
  int BlockEnd(int b) const { return End(b); }
  uint32_t RunsAt() const { return 4 + 2u * (EndBytes() / 2); }
  uint16_t RunFirst(int r) const { return detail::U16(p + RunsAt() + 4 * r); }
  uint16_t RunCount(int r) const { return detail::U16(p + RunsAt() + 4 * r + 2) >> 7; }
  uint8_t RunLow(int r) const { return detail::U16(p + RunsAt() + 4 * r + 2) & 0x7F; }
  const uint8_t* p;
};

enum MaskBlock {
  kMaskRotations = 0,
  kMaskPositions,
  kMaskScales,
  kMaskCombine,
  kMaskBuild,
  kMaskMirrorRotations,
  kMaskMirrorPositions,
  kMaskEvents,
  kMaskBlocks
};

// ---- Key search

struct KeyPair {
  int32_t keyA = 0;
  int32_t keyB = 0;
  float fraction = 0.0f;
};

// The key pair and interpolation fraction for time t (see channels.cpp for
// the five cases). A null table is "every frame a key, not looping" unless
// loop says otherwise. The hint (the keyA found last time) only shortens the
// search. Never gives a key past the stored ones, nor divides by a zero gap.
KeyPair FindKeys(TimeData table, float t, int lastFrame, int hint);
KeyPair FindKeys(TimeData table, bool loopWithoutTable, float t, int lastFrame, int hint);

struct BlockKey {
  int32_t block;
  int32_t position;  // -1: the block's base key
};
inline BlockKey SplitKey(int shift, int key) { return {key >> shift, (key & ((1 << shift) - 1)) - 1}; }
// Global number of delta key j of a block.
inline uint32_t DeltaKeyNumber(int shift, int block, int position) {
  return static_cast<uint32_t>(((1 << shift) - 1) * block + position);
}

// A list of channel numbers (in channel order) that a group evaluates; null
// or a null list means every channel.
struct Selection {
  const uint16_t* channels = nullptr;
  int32_t count = 0;
};

// A cached key pair of one channel group: two caller-owned buffers (n floats
// for float channels, 4n for rotations) and the keys they hold. The counters
// tell how much decoding was done.
struct KeyCache {
  float* a = nullptr;
  float* b = nullptr;
  int32_t keyA = -1;
  int32_t keyB = -1;
  uint32_t fullDecodes = 0;
  uint32_t steps = 0;
  uint32_t swaps = 0;
  void Reset() { keyA = keyB = -1; }
};

// ---- Float channels

struct FloatDelta {
  float offset;
  float step;
};
// {p0, p1} of each channel into the delta offset and step (n entries).
void PrepareFloatDeltas(DeltaF1 channels, FloatDelta* out);
void DecodeFloatKey(DeltaF1 channels, const FloatDelta* deltas, int key, float* out,
                    const Selection* sel = nullptr);
// out = prev plus key's deltas (out may be prev).
void StepFloatKey(DeltaF1 channels, const FloatDelta* deltas, int key, const float* prev, float* out,
                  const Selection* sel = nullptr);
void LoadFloatKeys(DeltaF1 channels, const FloatDelta* deltas, const KeyPair& keys, KeyCache& cache,
                   const Selection* sel = nullptr);
void UpdateFloatKeys(DeltaF1 channels, const FloatDelta* deltas, const KeyPair& keys, KeyCache& cache,
                     const Selection* sel = nullptr);
// Mirroring plays a pose as its left-right image: each vector goes to its
// partner's place (the mirror table) reflected across the figure's middle
// plane. The figure's sideways axis is x (x right, y up, z forward), so a
// mirrored position negates x, and a mirrored rotation (x, y, z, w) becomes
// (x, -y, -z, w); forward stays forward.
constexpr int kMirrorNegatedPosition = 0;
inline bool MirrorNegatesRotation(int component) { return component == 1 || component == 2; }
inline float MirrorPositionComponent(int component, float v) { return component == kMirrorNegatedPosition ? -v : v; }
inline float MirrorRotationComponent(int component, float v) { return MirrorNegatesRotation(component) ? -v : v; }

// Lerp of the two buffers into the pose; mirrored when a mirror table is
// given (pass none for scale channels, which are written as they are).
void WriteFloats(DofMap map, int count, float u, const float* a, const float* b, float* pose,
                 const uint16_t* mirror = nullptr, const Selection* sel = nullptr);

// ---- Rotation channels

struct RotationDelta {
  float offset;
  float scale;
};
// Four floats from a packed 6-byte rotation (no normalisation).
void UnpackRotation(const uint8_t* packed, float* out);
void PrepareRotationDeltas(DeltaQ channels, RotationDelta* out);
void DecodeRotationKey(DeltaQ channels, const RotationDelta* deltas, int key, float* out,
                       const Selection* sel = nullptr);
void StepRotationKey(DeltaQ channels, const RotationDelta* deltas, int key, const float* prev, float* out,
                     const Selection* sel = nullptr);
void LoadRotationKeys(DeltaQ channels, const RotationDelta* deltas, const KeyPair& keys, KeyCache& cache,
                      const Selection* sel = nullptr);
void UpdateRotationKeys(DeltaQ channels, const RotationDelta* deltas, const KeyPair& keys, KeyCache& cache,
                        const Selection* sel = nullptr);
// Component-wise lerp, not renormalised; with wrap set B is negated first
// when A.B <= 0. Mirrored: (x, -y, -z, w) into the partner vector.
void WriteRotations(DofMap map, int count, float u, const float* a, const float* b, float* pose, bool wrap,
                    const uint16_t* mirror = nullptr, const Selection* sel = nullptr);

// ---- Constant channels

void CopyConstFloats(ConstChannels channels, float* cache);
void DecodeConstRotations(ConstChannels channels, float* cache);
void WriteConstFloats(ConstChannels channels, const float* cache, float* pose,
                      const uint16_t* mirror = nullptr, const Selection* sel = nullptr);
void WriteConstRotations(ConstChannels channels, const float* cache, float* pose,
                         const uint16_t* mirror = nullptr, const Selection* sel = nullptr);

// ---- Masks

// Channel numbers (of count channels with the map) whose destination lies in
// a run of the mask's block, in channel order; at most capacity are stored.
// The number stored.
int SelectChannels(DofMask mask, int block, DofMap map, int count, uint16_t* out, int capacity);
// Whether an event id lies in a run of the mask's event block.
bool MaskHasEvent(DofMask mask, uint16_t id);

// ---- Root motion

// Facing at time t in turns (65535 units to a turn), not wrapped.
float SampleRootFacing(RootAnim track, float t, bool mirror);
void SampleRootPosition(RootAnim track, float t, bool mirror, float* x, float* z);

// ---- Events

// width bits (0..31) from bit position pos of a stream of streamBytes bytes,
// most significant first; the position advances by width. Bytes past the
// stream read as 0.
uint32_t ReadBits(const uint8_t* stream, uint32_t streamBytes, uint32_t& pos, int width);

struct EventRecord {
  uint16_t id;
  uint16_t value;
  uint16_t time;
  uint16_t paramCount;
  uint32_t params[6];
};

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual void Deliver(const EventRecord& event) = 0;
};

// Delivers the event frames from key `from` to key `to` (wrapping when to <
// from); frame f >= 1 has time keyTimes[f - 1] (u16 entries, timeCount of
// them), frame 0 time 0. Events whose id is not in the mask's event block
// are skipped (no mask: all are delivered). Without key times nothing is
// delivered.
void DeliverEvents(EventTrack track, EventHandler& handler, EventRecord& record, const DofMask* mask,
                   const uint8_t* keyTimes, int timeCount, int from, int to);

}  // namespace VornAnim
