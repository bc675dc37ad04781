/*
 * Tests the raw bytes of animation channel records and gives null for a usable record or a short
 * reason for a bad one. A record check works from the outside in: header size first, then counts,
 * then the tables those counts imply, and last the targets of pointer fields, so a field is read
 * after the bytes holding it were proved present. KeyStore turns a key count into the bases and
 * deltas a channel must hold. Failures reach the log through one shared function pointer.
 */
#include "anim/vornanim/checks.h"

#include <cmath>
#include <cstdio>

namespace VornAnim {

namespace {

void DefaultLog(const char* what, const char* why) {
  std::fprintf(stderr, "VornAnim: %s skipped: %s\n", what, why);
}

// Shared by the whole process and changed without a lock. SetChannelLog swaps null for DefaultLog,
// so LogChannelFailure can call it without a test.
ChannelLog g_log = DefaultLog;

// Takes 64 bits so that sizes built from large counts do not wrap before the comparison.
bool Fits(const RecordBytes& r, uint64_t bytes) { return bytes <= r.size; }

// A pointer field's target with room for `bytes` inside the block.
const uint8_t* Target(const RecordBytes& r, uint32_t at, uint64_t bytes) {
  const uint8_t* p = detail::Address(detail::U32(r.record + at));
  // A target equal to blockEnd passes here, but then 0 bytes remain and the next test lets through
  // only a request for 0 bytes. This range test must come first, so that the difference below is
  // not negative.
  if (!p || p < r.blockBegin || p > r.blockEnd) return nullptr;
  if (bytes > static_cast<uint64_t>(r.blockEnd - p)) return nullptr;
  return p;
}

// Blocks and delta keys holding keys 0..keys-1 with block shift s.
void KeyStore(uint32_t keys, int s, uint64_t* blocks, uint64_t* deltaKeys) {
  *blocks = *deltaKeys = 0;
  // Without this return, keys - 1 would wrap to the largest 32-bit value.
  if (keys == 0) return;
  const uint32_t last = keys - 1;
  const uint64_t b = last >> s;
  // The first key of a block is stored as a base, so delta positions start at the second key and
  // -1 means the last key is itself a base. With s = 2 and 6 keys: last = 5, b = 1, pos = 0,
  // giving 2 blocks and 3 * 1 + 0 + 1 = 4 delta keys (1, 2, 3 and 5).
  const int64_t pos = static_cast<int64_t>(last & ((1u << s) - 1)) - 1;
  *blocks = b + 1;
  const uint64_t perBlock = (1u << s) - 1;
  *deltaKeys = pos >= 0 ? perBlock * b + static_cast<uint64_t>(pos) + 1 : perBlock * b;
}

const char* CheckMap(const RecordBytes& r, uint32_t at, uint32_t n, uint32_t poseFloats, bool rotations,
                     DofMap* map) {
  if (n == 0) return nullptr;
  // The map has one 16-bit entry more than there are channels; the encoder writes the count into
  // it.
  const uint8_t* p = Target(r, at, 2ull * (n + 1));
  if (!p) return "destination map outside the block";
  map->p = p;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t d = map->Dof(static_cast<int>(i));
    // A rotation fills four floats and must start at a multiple of 4. In a pose of 8 floats, 4
    // passes, 6 is misaligned and 8 would end at 12.
    if (rotations ? ((d & 3) != 0 || d + 4 > poseFloats) : d >= poseFloats)
      return "destination outside the pose";
  }
  return nullptr;
}

}  // namespace

void SetChannelLog(ChannelLog log) { g_log = log ? log : DefaultLog; }
void LogChannelFailure(const char* what, const char* why) { g_log(what, why); }

// With no listed times each frame is a key, so lastFrame 9 needs 10 keys. With n listed times the
// answer is n only for a table that lists its first key and does not loop; otherwise it is n + 1.
uint32_t KeysNeeded(TimeData table, int lastFrame) {
  const uint32_t n = table.Count();
  if (n == 0) return static_cast<uint32_t>(lastFrame < 0 ? 0 : lastFrame) + 1;
  if (!table.Loop() && table.FirstListed()) return n;
  return n + 1;
}

const char* CheckTimeData(const RecordBytes& r, int lastFrame) {
  if (!Fits(r, 4)) return "key-time table shorter than its header";
  const TimeData t(r.record);
  const uint32_t n = t.Count();
  if (!Fits(r, TimeData::SizeFor(n))) return "key times past the object";
  if (n == 0) return nullptr;
  // This is the lowest value allowed for the first entry, which is why entry 0 is compared with <
  // and later ones with <=. With key 0 implicit, the times 1, 4, 9 pass for last frame 9, while 0,
  // 4, 9 fail at once.
  uint32_t previous = t.FirstListed() ? 0 : 1;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t time = t.Time(static_cast<int>(i));
    if (i == 0 ? time < previous : time <= previous) return "key times not rising";
    previous = time;
  }
  if (static_cast<int>(previous) != lastFrame) return "last key time is not the last frame";
  return nullptr;
}

const char* CheckDeltaF1(const RecordBytes& r, uint32_t keys, uint32_t poseFloats) {
  if (!Fits(r, 12)) return "float channels shorter than their header";
  const DeltaF1 c(r.record);
  const uint32_t n = c.Count(), s = c.Shift();
  if (s > 15) return "block shift above 15";
  if (!Fits(r, c.DeltasAt())) return "float bases past the object";
  if (n == 0) return nullptr;
  // The test for n == 0 has to stay above this line, which divides by n.
  if (c.BaseCount() % n) return "base count not a multiple of the channels";
  uint64_t blocks, deltaKeys;
  KeyStore(keys, static_cast<int>(s), &blocks, &deltaKeys);
  // Each block holds one base per channel, so BaseCount / n is the number of blocks present. Spare
  // blocks are accepted.
  if (blocks > c.BaseCount() / n) return "fewer bases than the keys need";
  if (!Fits(r, c.DeltasAt() + deltaKeys * n)) return "float deltas past the object";
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(c.Offset(static_cast<int>(i))) || !std::isfinite(c.Scale(static_cast<int>(i))))
      return "float quantisation not finite";
  DofMap map;
  return CheckMap(r, 0, n, poseFloats, false, &map);
}

const char* CheckDeltaQ(const RecordBytes& r, uint32_t keys, uint32_t poseFloats) {
  if (!Fits(r, 16)) return "rotation channels shorter than their header";
  const DeltaQ c(r.record);
  const uint32_t n = c.Count(), q = c.Count4(), s = c.Shift();
  if (s > 15) return "block shift above 15";
  if (q > n) return "more 4-bit channels than channels";
  if (!Fits(r, c.Area6At())) return "rotation bases past the object";
  if (n == 0) return nullptr;
  if (c.BaseCount() % n) return "base count not a multiple of the channels";
  uint64_t blocks, deltaKeys;
  KeyStore(keys, static_cast<int>(s), &blocks, &deltaKeys);
  if (blocks > c.BaseCount() / n) return "fewer bases than the keys need";
  // The two widths live in separate areas. With 5 channels, 3 of them 4-bit, and 4 delta keys, the
  // first area needs 3 * 4 = 12 units and the second 3 * 2 * 4 = 24 bytes.
  if (static_cast<uint64_t>(c.Area4Units()) < q * deltaKeys) return "4-bit deltas fewer than the keys need";
  if (!Fits(r, c.Area6At() + 3ull * (n - q) * deltaKeys)) return "6-bit deltas past the object";
  DofMap map;
  return CheckMap(r, 0, n, poseFloats, true, &map);
}

const char* CheckConstFloats(const RecordBytes& r, uint32_t poseFloats) {
  if (!Fits(r, 8)) return "constant floats shorter than their header";
  const ConstChannels c(r.record);
  if (!Fits(r, 8ull + 4ull * c.Count())) return "constant floats past the object";
  DofMap map;
  return CheckMap(r, 0, c.Count(), poseFloats, false, &map);
}

const char* CheckConstRotations(const RecordBytes& r, uint32_t poseFloats) {
  if (!Fits(r, 8)) return "constant rotations shorter than their header";
  const ConstChannels c(r.record);
  if (!Fits(r, 8ull + 6ull * c.Count())) return "constant rotations past the object";
  DofMap map;
  return CheckMap(r, 0, c.Count(), poseFloats, true, &map);
}

const char* CheckRawAnim(const RecordBytes& r, uint32_t poseFloats) {
  if (!Fits(r, RawAnim::kDataAt)) return "raw animation shorter than its header";
  const RawAnim a(r.record);
  // Multiplied in 64 bits, then compared with the count stored in the record, so both must agree
  // before the data size is trusted.
  const uint64_t floats = static_cast<uint64_t>(a.Keys()) * a.FloatsPerKey();
  if (a.DataFloats() != floats || !Fits(r, RawAnim::kDataAt + 4 * floats)) return "raw keys past the object";
  if (detail::U32(r.record + 12)) {
    // The key at frame 0 is not listed, hence one time fewer than keys. Starting previous at 0
    // forces the first listed time to be at least 1.
    const uint32_t listed = a.Keys() > 0 ? a.Keys() - 1u : 0u;
    const uint8_t* times = Target(r, 12, 2ull * listed);
    if (!times) return "raw key times outside the block";
    for (uint32_t i = 0, previous = 0; i < listed; ++i) {
      const uint32_t t = detail::U16(times + 2 * i);
      if (t <= previous) return "raw key times not rising";
      previous = t;
    }
  }
  const uint32_t total =
      static_cast<uint32_t>(a.Quats()) + a.Trans() + a.Scales() + a.FloatTrans() + a.Floats();
  if (total == 0) return nullptr;
  // Entry 0 is the first rotation's, so the map holds one entry per channel.
  const uint8_t* p = Target(r, 16, 2ull * total);
  if (!p) return "destination map outside the block";
  for (uint32_t i = 0; i < total; ++i) {
    const uint32_t d = detail::U16(p + 2 * i);
    // The map runs through the channel kinds in a fixed order: rotations of 4 floats, translations
    // and scales of 3, then single floats.
    const uint32_t width =
        i < a.Quats() ? 4 : (i < static_cast<uint32_t>(a.Quats() + a.Trans() + a.Scales()) ? 3 : 1);
    if (d + width > poseFloats) return "destination outside the pose";
  }
  return nullptr;
}

const char* CheckRootAnim(const RecordBytes& r) {
  if (!Fits(r, 24)) return "root track shorter than its header";
  const RootAnim a(r.record);
  if (!Fits(r, RootAnim::SizeFor(a.Count()))) return "root keys past the object";
  if (!std::isfinite(a.Rate()) || !std::isfinite(a.Scale())) return "root rate or scale not finite";
  return nullptr;
}

const char* CheckEventTrack(const RecordBytes& r, uint32_t timeCount) {
  if (!Fits(r, 8)) return "event track shorter than its header";
  const EventTrack e(r.record);
  if (e.IndexBits() > 31) return "type index wider than 31 bits";
  if (!Fits(r, e.StreamAt())) return "event types past the object";
  if (!Fits(r, static_cast<uint64_t>(e.StreamAt()) + e.StreamBytes())) return "event stream past the object";
  for (int t = 0; t < e.Types(); ++t)
    if (e.TypeParams(t) > 6) return "more than six event parameters";
  const uint32_t c = e.Offsets();
  if (c == 0) return nullptr;
  // Equal neighbours are allowed, since a key without events has an empty range.
  for (uint32_t f = 0; f + 1 < c; ++f)
    if (e.Offset(static_cast<int>(f)) > e.Offset(static_cast<int>(f + 1))) return "frame offsets not rising";
  if (e.Offset(static_cast<int>(c - 1)) > 8u * static_cast<uint32_t>(e.StreamBytes()))
    return "frame offsets past the stream";
  // The c offsets bound c - 1 key ranges, and the first belongs to key 0, which the time list
  // leaves out. Five keys give c = 6 and need 4 listed times.
  if (c >= 2 && c - 2 > timeCount) return "more event frames than key times";
  return nullptr;
}

const char* CheckDofMask(const RecordBytes& r) {
  if (!Fits(r, 4)) return "mask shorter than its header";
  const DofMask m(r.record);
  if (!Fits(r, m.RunsAt())) return "mask block table past the object";
  // The ends are running totals of runs, so an empty block repeats the end before it and the last
  // end is the number of 4-byte runs that must fit.
  int previous = 0;
  for (int b = 0; b < m.Blocks(); ++b) {
    if (m.End(b) < previous) return "mask block ends not rising";
    previous = m.End(b);
  }
  if (!Fits(r, m.RunsAt() + 4ull * static_cast<uint32_t>(previous))) return "mask runs past the object";
  return nullptr;
}

}  // namespace VornAnim
