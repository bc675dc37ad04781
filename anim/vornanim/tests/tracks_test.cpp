// Root tracks, event tracks, masks, constant channels and the record checks,
// on records laid out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/checks.h"
#include "anim/vornanim/tests/record_bytes.h"

namespace {

using namespace VornAnim;
using animtest::Bytes;
using animtest::Word;

Bytes Root(float rate, float scale, const std::vector<std::array<int, 3>>& keys) {
  Bytes b;
  b.F32(12, rate);
  b.F32(16, scale);
  const uint32_t n = static_cast<uint32_t>(keys.size());
  b.U16(20, n);
  for (uint32_t k = 0; k < n; ++k) {
    b.U16(24 + 4 * k, static_cast<uint16_t>(keys[k][0]));
    b.U16(26 + 4 * k, static_cast<uint16_t>(keys[k][1]));
    b.U16(24 + 4 * n + 2 * k, static_cast<uint32_t>(keys[k][2]));
  }
  return b;
}

TEST(RootTrack, FacingInterpolatesAcrossTheWrapUnwrapped) {
  const Bytes r = Root(1.0f, 0.5f, {{{10, -4, 65000}}, {{-20, 8, 500}}, {{0, 0, 500}}});
  const RootAnim track(r.P());
  // A = 65000 - 65535 = -535 before interpolating: halfway is (-535 + 500) / 2.
  EXPECT_FLOAT_EQ(SampleRootFacing(track, 0.5f, false), (1035.0f * 0.5f - 535.0f) / 65535.0f);
  EXPECT_FLOAT_EQ(SampleRootFacing(track, 0.0f, false), -535.0f / 65535.0f);
  // Mirrored: -65000 and -500, so B moves up a turn's units instead.
  EXPECT_FLOAT_EQ(SampleRootFacing(track, 0.5f, true),
                  ((-500.0f - (-65000.0f + 65535.0f)) * 0.5f + 535.0f) / 65535.0f);
  // Clamped to the keys at both ends (the same direction, not adjusted).
  EXPECT_FLOAT_EQ(SampleRootFacing(track, -3.0f, false), 65000.0f / 65535.0f);
  EXPECT_FLOAT_EQ(SampleRootFacing(track, 9.0f, false), 500.0f / 65535.0f);
  float x, z;
  SampleRootPosition(track, 0.25f, false, &x, &z);
  EXPECT_FLOAT_EQ(x, 5.0f + 0.25f * (-10.0f - 5.0f));
  EXPECT_FLOAT_EQ(z, -2.0f + 0.25f * 6.0f);
  SampleRootPosition(track, 0.25f, true, &x, &z);
  EXPECT_FLOAT_EQ(x, -(5.0f + 0.25f * (-10.0f - 5.0f)));
  // An empty track gives no motion.
  const Bytes empty = Root(1.0f, 1.0f, {});
  EXPECT_EQ(SampleRootFacing(RootAnim(empty.P()), 1.0f, false), 0.0f);
}

struct Recorder : EventHandler {
  void Deliver(const EventRecord& e) override { got.push_back(e); }
  std::vector<EventRecord> got;
};

// Three event frames (0, 1, 2) plus the end offset. Type 0: id 7, value 70,
// parameters of widths 3 and 0; type 1: id 9, value 90, one 12-bit
// parameter. Frame 0: type 0 (5, -); frame 1: nothing; frame 2: type 1
// (0xABC), type 0 (2, -).
Bytes EventBytes() {
  Bytes b;
  b.U16(0, 2);  // types
  b.U16(2, 1);  // type index bits
  b.U16(4, 4);  // offsets
  b.U16(8, 70);
  b.U16(10, 7 | (2 << 13));
  b.U32(12, 3 | (0 << 5));
  b.U16(16, 90);
  b.U16(18, 9 | (1 << 13));
  b.U32(20, 12);
  // Bits: frame 0 "0 101" (4 bits); frame 2 "1 101010111100" "0 010".
  const uint32_t offsetsAt = 24, streamAt = offsetsAt + 8;
  b.U16(offsetsAt, 0);
  b.U16(offsetsAt + 2, 4);
  b.U16(offsetsAt + 4, 4);
  b.U16(offsetsAt + 6, 4 + 13 + 4);
  // 0101 1101 0101 1110 0001 0 -> 0x5D 0x5E 0x10
  b.U8(streamAt, 0x5D);
  b.U8(streamAt + 1, 0x5E);
  b.U8(streamAt + 2, 0x10);
  b.U16(6, 3);
  return b;
}

TEST(EventTrack, DeliversOnceForwardAgainAfterAWrapFrameZeroAtBothPlaces) {
  const Bytes e = EventBytes();
  const EventTrack track(e.P());
  const uint16_t times[] = {4, 9};  // key times of frames 1 and 2
  Recorder r;
  EventRecord record{};
  DeliverEvents(track, r, record, nullptr, reinterpret_cast<const uint8_t*>(times), 2, 0, 0);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].id, 7);
  EXPECT_EQ(r.got[0].value, 70);
  EXPECT_EQ(r.got[0].time, 0);
  EXPECT_EQ(r.got[0].paramCount, 2);
  EXPECT_EQ(r.got[0].params[0], 5u);
  EXPECT_EQ(r.got[0].params[1], 0u);  // width 0: no bits
  DeliverEvents(track, r, record, nullptr, reinterpret_cast<const uint8_t*>(times), 2, 1, 2);
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got[1].id, 9);
  EXPECT_EQ(r.got[1].params[0], 0xABCu);
  EXPECT_EQ(r.got[1].time, 9);
  EXPECT_EQ(r.got[2].id, 7);
  EXPECT_EQ(r.got[2].params[0], 2u);
  // From frame 2 round to frame 1: frame 2, then frame 0 again.
  r.got.clear();
  DeliverEvents(track, r, record, nullptr, reinterpret_cast<const uint8_t*>(times), 2, 2, 1);
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got[0].id, 9);
  EXPECT_EQ(r.got[2].id, 7);
  EXPECT_EQ(r.got[2].time, 0);
  // No key times: nothing.
  r.got.clear();
  DeliverEvents(track, r, record, nullptr, nullptr, 0, 0, 2);
  EXPECT_TRUE(r.got.empty());
}

TEST(EventTrack, MaskedEventsAreSkippedWithTheirParameters) {
  const Bytes e = EventBytes();
  // A mask whose event block (7) holds ids 7..8 only.
  Bytes m;
  m.U16(0, 16);
  for (int b = 0; b < 7; ++b) m.U16(4 + 2 * b, 0);
  m.U16(4 + 14, 1);
  m.U16(20, 7);
  m.U16(22, 2 * 128);
  const DofMask mask(m.P());
  Recorder r;
  EventRecord record{};
  const uint16_t times[] = {4, 9};
  DeliverEvents(EventTrack(e.P()), r, record, &mask, reinterpret_cast<const uint8_t*>(times), 2, 0, 2);
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0].id, 7);
  EXPECT_EQ(r.got[1].id, 7);
  EXPECT_EQ(r.got[1].params[0], 2u);  // read after the skipped 12 bits
}

TEST(Masks, SelectChannelsByRunsAndMirroredConstants) {
  // Block 0: vectors 1..2 (floats 4..11) and vector 5 (20..23).
  Bytes m;
  m.U16(0, 16);
  for (int b = 0; b < 8; ++b) m.U16(4 + 2 * b, 2);
  m.U16(20, 4);
  m.U16(22, 2 * 128);
  m.U16(24, 20);
  m.U16(26, 1 * 128 + 7);
  const DofMask mask(m.P());
  ASSERT_EQ(CheckDofMask(m.Record()), nullptr);
  const std::vector<uint16_t> map = animtest::Map({0, 4, 8, 12, 16, 20});
  uint16_t out[8];
  const int n =
      SelectChannels(mask, kMaskRotations, DofMap{reinterpret_cast<const uint8_t*>(map.data())}, 6, out, 8);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 5);
  EXPECT_EQ(mask.RunLow(1), 7);
  EXPECT_EQ(
      SelectChannels(mask, kMaskPositions, DofMap{reinterpret_cast<const uint8_t*>(map.data())}, 6, out, 8),
      0);

  // Constant rotations: written as they are, or mirrored as (x, -y, -z, w)
  // into the partner vector; only the selected channels.
  Bytes c;
  c.U16(4, 2);
  for (int i = 0; i < 12; ++i) c.U8(8 + i, 0xFF);
  c.U16(14, 0);  // channel 1: x = 0 (-1), w's top nibble 0
  animtest::AppendMap(c, 0, {0, 4});
  ASSERT_EQ(CheckConstRotations(c.Record(), 8), nullptr);
  float cache[8], pose[8] = {}, mirrored[8] = {};
  DecodeConstRotations(ConstChannels(c.P()), cache);
  const uint16_t mirror[2] = {4, 0};
  WriteConstRotations(ConstChannels(c.P()), cache, pose);
  WriteConstRotations(ConstChannels(c.P()), cache, mirrored, mirror);
  EXPECT_EQ(pose[0], 1.0f);
  EXPECT_EQ(pose[4], -1.0f);
  EXPECT_EQ(mirrored[4], 1.0f);  // channel 0 into vector 1, y and z negated
  EXPECT_EQ(mirrored[5], -1.0f);
  EXPECT_EQ(mirrored[6], -1.0f);
  EXPECT_EQ(mirrored[0], -1.0f);  // channel 1 into vector 0, x as it is
  const uint16_t only1 = 1;
  const Selection sel{&only1, 1};
  float selected[8] = {};
  WriteConstRotations(ConstChannels(c.P()), cache, selected, nullptr, &sel);
  EXPECT_EQ(selected[0], 0.0f);
  EXPECT_EQ(selected[4], -1.0f);
}

int g_lines = 0;
void CountLine(const char*, const char*) { ++g_lines; }

TEST(RecordChecks, BadRecordsAreRefusedOnceWithOneLine) {
  SetChannelLog(CountLine);
  Bytes q;
  q.U16(4, 2);
  q.U16(6, 2);
  q.U16(10, 1);
  q.U16(12, 2);
  q.U16(14, 2);
  q.Grow(0, 16 + 4 + 12 + 4);
  animtest::AppendMap(q, 0, {0, 4});
  EXPECT_EQ(CheckDeltaQ(q.Record(), 2, 8), nullptr);
  // Each fault alone: too few bytes, too many keys, a map past the pose, a
  // shift too large, more 4-bit channels than channels.
  Bytes shortRecord = q;
  shortRecord.data.resize(30);
  EXPECT_NE(CheckDeltaQ(shortRecord.Record(), 2, 8), nullptr);
  EXPECT_NE(CheckDeltaQ(q.Record(), 3, 8), nullptr);
  EXPECT_NE(CheckDeltaQ(q.Record(), 2, 7), nullptr);
  Bytes shifted = q;
  shifted.U16(10, 16);
  EXPECT_NE(CheckDeltaQ(shifted.Record(), 2, 8), nullptr);
  Bytes many4 = q;
  many4.U16(12, 3);
  EXPECT_NE(CheckDeltaQ(many4.Record(), 2, 8), nullptr);

  // Key times: rising, from 1 when key 0 is implicit, ending at the last frame.
  const auto times = [](int flags, std::vector<uint16_t> t) {
    Bytes b;
    b.U8(1, static_cast<uint32_t>(flags));
    b.U16(2, static_cast<uint32_t>(t.size()));
    for (size_t i = 0; i < t.size(); ++i) b.U16(4 + 2 * i, t[i]);
    return b;
  };
  EXPECT_EQ(CheckTimeData(times(0, {2, 5}).Record(), 5), nullptr);
  EXPECT_EQ(CheckTimeData(times(1, {0, 5}).Record(), 5), nullptr);
  EXPECT_NE(CheckTimeData(times(0, {0, 5}).Record(), 5), nullptr);
  EXPECT_NE(CheckTimeData(times(0, {3, 3, 5}).Record(), 5), nullptr);
  EXPECT_NE(CheckTimeData(times(0, {2, 4}).Record(), 5), nullptr);

  // Event tracks: offsets rising inside the stream, frames with key times.
  const Bytes e = EventBytes();
  EXPECT_EQ(CheckEventTrack(e.Record(), 2), nullptr);
  EXPECT_NE(CheckEventTrack(e.Record(), 1), nullptr);
  Bytes falling = e;
  falling.U16(24 + 4, 2);
  EXPECT_NE(CheckEventTrack(falling.Record(), 2), nullptr);
  Bytes past = e;
  past.U16(24 + 6, 25);
  EXPECT_NE(CheckEventTrack(past.Record(), 2), nullptr);

  // Checked once: one line for a bad record, however often it is met.
  RecordCheck state;
  g_lines = 0;
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(CheckOnce(state, shortRecord.P(), "rotations",
                           [&] { return CheckDeltaQ(shortRecord.Record(), 2, 8); }));
  EXPECT_EQ(g_lines, 1);
  EXPECT_TRUE(CheckOnce(state, q.P(), "rotations", [&] { return CheckDeltaQ(q.Record(), 2, 8); }));
  SetChannelLog(nullptr);
}

}  // namespace
