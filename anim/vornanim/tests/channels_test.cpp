// Channel decoding against records laid out by hand from the stored bit
// layouts, the key search, the key-pair caches and bit reading.
#include "anim/vornanim/channels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "anim/vornanim/tests/record_bytes.h"

namespace {

using namespace VornAnim;
using animtest::Bytes;
using animtest::Word;

// A base value is offset + scale x stored number. p0 and p1 code the deltas relative to scale: the
// delta offset is scale x (2 p0 - 65535) and the step is scale x p1 x 2 / 255.
struct F1Channel {
  float offset, scale;
  uint16_t p0, p1;
};

// Float channels: bases[block][channel], deltas[deltaKey][channel].
Bytes F1Record(const std::vector<uint16_t>& map, int shift, const std::vector<F1Channel>& ch,
               const std::vector<std::vector<uint16_t>>& bases,
               const std::vector<std::vector<uint8_t>>& deltas) {
  Bytes b;
  const uint32_t n = static_cast<uint32_t>(ch.size());
  // The record stores a word made from the map's address rather than the entries, so the callers
  // here keep the map alive beside the record.
  b.U32(0, Word(map.data()));
  b.U16(4, n);
  // Counts base values, not blocks: two blocks of two channels store 4.
  b.U16(6, static_cast<uint32_t>(bases.size() * n));
  b.U16(10, static_cast<uint32_t>(shift));
  // The offset and scale pairs of all channels come first, then all p0 and p1 pairs. With two
  // channels the floats fill bytes 12 to 27 and channel 0's p0 is at 28.
  for (uint32_t i = 0; i < n; ++i) {
    b.F32(12 + 8 * i, ch[i].offset);
    b.F32(16 + 8 * i, ch[i].scale);
    b.U16(12 + 8 * n + 4 * i, ch[i].p0);
    b.U16(14 + 8 * n + 4 * i, ch[i].p1);
  }
  // The 12 header bytes and 12 bytes per channel precede the bases, so with two channels they
  // start at 36. The delta bytes follow directly after the last base.
  size_t at = 12 + 12 * n;
  for (const auto& block : bases)
    for (uint16_t v : block) b.U16(at, v), at += 2;
  for (const auto& key : deltas)
    for (uint8_t v : key) b.U8(at++, v);
  return b;
}

// Rotation channels: codes {offset, scale} per channel, packed bases per
// block and channel, delta bytes per delta key (4-bit channels' 2 bytes each,
// then the 6-bit channels' 3 bytes each).
Bytes QRecord(const std::vector<uint16_t>& map, int shift, int q,
              const std::vector<std::pair<int8_t, int8_t>>& codes,
              const std::vector<std::vector<std::array<uint16_t, 3>>>& bases,
              const std::vector<std::vector<uint8_t>>& deltas4,
              const std::vector<std::vector<uint8_t>>& deltas6) {
  Bytes b;
  const uint32_t n = static_cast<uint32_t>(codes.size());
  b.U32(0, Word(map.data()));
  b.U16(4, n);
  b.U16(6, static_cast<uint32_t>(bases.size() * n));
  b.U16(10, static_cast<uint32_t>(shift));
  // The first q channels have 4-bit deltas and the remaining ones 6-bit deltas, so the channel
  // order decides the width.
  b.U16(12, static_cast<uint32_t>(q));
  // The number of 4-bit entries over all delta keys. At 2 bytes each, the 6-bit area begins twice
  // this many bytes after the 4-bit area.
  b.U16(14, static_cast<uint32_t>(deltas4.size() * q));
  for (uint32_t i = 0; i < n; ++i) {
    // The codes are signed; the cast keeps their bit pattern, so -128 is stored as 0x80.
    b.U8(16 + 2 * i, static_cast<uint8_t>(codes[i].first));
    b.U8(17 + 2 * i, static_cast<uint8_t>(codes[i].second));
  }
  size_t at = 16 + 2 * n;
  for (const auto& block : bases)
    for (const auto& w : block)
      for (uint16_t v : w) b.U16(at, v), at += 2;
  // The two widths form separate areas: the 4-bit deltas of all keys come first, then the 6-bit
  // deltas of all keys, not the two interleaved key by key.
  for (const auto& key : deltas4)
    for (uint8_t v : key) b.U8(at++, v);
  for (const auto& key : deltas6)
    for (uint8_t v : key) b.U8(at++, v);
  return b;
}

TEST(PackedRotation, BitLayoutAndRange) {
  // Six bytes hold four 12-bit components. 4095 steps of 0.0004884005 span 2, so all ones give 1
  // and all zeros give -1. Zero itself falls between codes 2047 and 2048.
  const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t zeros[6] = {};
  float q[4];
  UnpackRotation(ones, q);
  for (float c : q) EXPECT_EQ(c, 1.0f);
  UnpackRotation(zeros, q);
  for (float c : q) EXPECT_EQ(c, -1.0f);
  // x = 0x123, y = 0x456, z = 0x789, w = 0xABC: w's nibbles sit low in each word.
  const uint8_t mixed[6] = {0x3A, 0x12, 0x6B, 0x45, 0x9C, 0x78};
  // Read as little-endian words the bytes are 0x123A, 0x456B and 0x789C. The upper twelve bits
  // give x, y and z, and the low nibbles A, B and C join in that order to form w.
  UnpackRotation(mixed, q);
  const uint32_t expect[4] = {0x123, 0x456, 0x789, 0xABC};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(q[c], static_cast<float>(expect[c]) * 0.0004884005f - 1.0f) << c;
}

TEST(RotationCodes, OffsetAndScaleFromCodeBytes) {
  const std::vector<uint16_t> map = animtest::Map({0, 4});
  // One 4-bit channel followed by one 6-bit channel, with the codes at both ends of the signed
  // range, so the extremes of both scale formulas are covered.
  const Bytes rec = QRecord(map, 0, 1, {{-128, -128}, {127, 127}}, {{{0, 0, 0}, {0, 0, 0}}}, {}, {});
  RotationDelta d[2];
  PrepareRotationDeltas(DeltaQ(rec.P()), d);
  // offset = o x 2/255 + 0.003921628; 4-bit scale (k + 128)/255 x 2/15; 6-bit (k + 128)/255 x 2/63.
  EXPECT_FLOAT_EQ(d[0].offset, -128 * 0.007843138f + 0.003921628f);
  // Code -128 makes k + 128 zero, so this channel's deltas all equal its offset of about -1.
  EXPECT_NEAR(d[0].scale, 0.0f, 1e-6);
  EXPECT_NEAR(d[1].offset, 1.0f, 1e-5);
  EXPECT_NEAR(d[1].scale, 255.0 / 255.0 * 2.0 / 63.0, 1e-6);
  // The exact comparison fixes the constants and the order of the arithmetic: 127 x 0.000124494254
  // + 0.0159352645 is about 0.031746, which is 2/63.
  EXPECT_EQ(d[1].scale, 127 * 0.000124494254f + 0.0159352645f);
}

TEST(RotationDeltas, NibblesAndSixBitFieldsLandInTheirComponents) {
  const std::vector<uint16_t> map = animtest::Map({0, 4});
  // One block of two keys: a base key and one delta key. Channel 0 has 4-bit
  // deltas (b0 = 0x12, b1 = 0x34: x 3, y 4, z 1, w 2); channel 1 6-bit ones
  // (x 5, y 6, z 7, w = 01 10 11 = 27).
  const Bytes rec = QRecord(map, 1, 1, {{0, 0}, {0, 0}}, {{{0x8000, 0x8000, 0x8000}, {0, 0, 0}}},
                            {{0x12, 0x34}}, {{(5 << 2) | 1, (6 << 2) | 2, (7 << 2) | 3}});
  const DeltaQ ch(rec.P());
  RotationDelta d[2];
  PrepareRotationDeltas(ch, d);
  float base[8], key1[8];
  DecodeRotationKey(ch, d, 0, base);
  // A base key takes no delta.
  EXPECT_EQ(base[0], 0x800 * 0.0004884005f - 1.0f);
  EXPECT_EQ(base[3], -1.0f);
  EXPECT_EQ(base[4], -1.0f);
  DecodeRotationKey(ch, d, 1, key1);
  // For the 4-bit channel the first byte holds z and w and the second x and y. For the 6-bit
  // channel the upper six bits of the bytes are x, y and z, and the low bit pairs 1, 2, 3 make w =
  // 16 + 8 + 3 = 27.
  const float d4[4] = {3, 4, 1, 2}, d6[4] = {5, 6, 7, 27};
  for (int c = 0; c < 4; ++c) {
    // The delta is worked out in full before it is added to the base. The parentheses matter,
    // since another order could round differently and fail the exact comparison.
    EXPECT_EQ(key1[c], base[c] + (d4[c] * d[0].scale + d[0].offset)) << c;
    EXPECT_EQ(key1[4 + c], base[4 + c] + (d6[c] * d[1].scale + d[1].offset)) << c;
  }
}

TEST(FloatChannels, BaseThenDeltasOfTheBlock) {
  const std::vector<uint16_t> map = animtest::Map({5, 2});
  // scale 0.5, offset 1: base 10 is 6. p0 = 32768 gives a delta offset of
  // 0.5 x (65536 - 65535) = 0.5; p1 = 255 a step of 1.
  const Bytes rec = F1Record(map, 2, {{1.0f, 0.5f, 32768, 255}, {0.0f, 2.0f, 32767, 0}}, {{10, 3}, {20, 4}},
                             {{3, 9}, {0, 9}, {1, 9}, {7, 7}, {7, 7}, {7, 7}});
  const DeltaF1 ch(rec.P());
  FloatDelta d[2];
  PrepareFloatDeltas(ch, d);
  EXPECT_NEAR(d[0].step, 1.0f, 1e-6);
  EXPECT_EQ(d[0].offset, 0.5f);
  EXPECT_EQ(d[1].step, 0.0f);
  EXPECT_EQ(d[1].offset, -2.0f);
  float v[2];
  // Deltas add up within a block of four keys: key 1 is 6 + 0.5 + 3 = 9.5, key 2 adds 0.5 + 0 and
  // key 3 adds 0.5 + 1. Key 4 opens the second block and starts again from its base, 1 + 20 x 0.5
  // = 11.
  const float expect0[] = {6.0f, 9.5f, 10.0f, 11.5f, 11.0f};
  for (int key = 0; key < 5; ++key) {
    DecodeFloatKey(ch, d, key, v);
    EXPECT_NEAR(v[0], expect0[key], 1e-5) << key;
    // This channel's step is 0, so the delta bytes of 9 have no effect and each delta key moves by
    // the offset of -2. Key 4 is the second block's base, 4 x 2 = 8.
    EXPECT_EQ(v[1], key < 4 ? 6.0f - 2.0f * static_cast<float>(key) : 8.0f) << key;
  }
  // Stepping key 2 from key 1 gives what decoding it gives.
  float k1[2], k2[2];
  DecodeFloatKey(ch, d, 1, k1);
  // A step adds one delta to the previous key's values, so that key must already be decoded and
  // belong to the same block.
  StepFloatKey(ch, d, 2, k1, k2);
  DecodeFloatKey(ch, d, 2, v);
  EXPECT_EQ(k2[0], v[0]);
  EXPECT_EQ(k2[1], v[1]);

  // Written to the pose through the map; mirrored: the partner vector, x
  // negated (y and z as they are).
  float pose[16] = {};
  float a[2] = {1.0f, 2.0f}, b[2] = {3.0f, 6.0f};
  WriteFloats(ch.Map(), 2, 0.25f, a, b, pose);
  // Map entry 5 receives channel 0: 1 + 0.25 x (3 - 1) = 1.5. Entry 2 receives channel 1: 2 + 0.25
  // x 4 = 3.
  EXPECT_EQ(pose[5], 1.5f);
  EXPECT_EQ(pose[2], 3.0f);
  // Indexed by vector, each entry gives the first float of the partner vector. Float 5 is
  // component 1 of vector 1, whose partner starts at 12, so it lands at 13; float 2 lands at 8 +
  // 2.
  const uint16_t mirror[4] = {8, 12, 0, 4};
  float mirrored[16] = {};
  WriteFloats(ch.Map(), 2, 0.25f, a, b, mirrored, mirror);
  EXPECT_EQ(mirrored[12 + 1], 1.5f);
  EXPECT_EQ(mirrored[8 + 2], 3.0f);
}

TEST(WriteRotations, HemisphereTestOnlyOnWrapAndNoRenormalising) {
  const std::vector<uint16_t> map = animtest::Map({4});
  // DofMap is a view onto the vector's bytes, so map has to outlive it.
  const DofMap m{reinterpret_cast<const uint8_t*>(map.data())};
  struct Case {
    std::array<float, 4> a, b;
    bool wrap;
    std::array<float, 4> half;  // written at u = 0.5
  };
  const Case cases[] = {
      // Opposite signs across a wrap: B is negated first.
      {{0, 0, 0.6f, 0.8f}, {0, 0, -0.6f, -0.8f}, true, {0, 0, 0.6f, 0.8f}},
      // A dot product of exactly 0 negates too.
      {{1, 0, 0, 0}, {0, 1, 0, 0}, true, {0.5f, -0.5f, 0, 0}},
      // No wrap: interpolated as they are and not renormalised (here to zero).
      {{0, 0, 0.6f, 0.8f}, {0, 0, -0.6f, -0.8f}, false, {0, 0, 0, 0}},
      {{1, 0, 0, 0}, {0, 1, 0, 0}, false, {0.5f, 0.5f, 0, 0}},
  };
  for (const Case& c : cases) {
    float pose[8] = {};
    WriteRotations(m, 1, 0.5f, c.a.data(), c.b.data(), pose, c.wrap);
    // The map sends the channel to float 4, the second pose vector.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pose[4 + k], c.half[k]) << c.wrap << " " << k;
  }
  // Mirrored: (x, -y, -z, w) into the partner vector (the turn reflected
  // across the figure's middle plane, x sideways).
  const uint16_t mirror[2] = {4, 0};
  float pose[8] = {};
  const float q[4] = {0.1f, 0.2f, 0.3f, 0.9f};
  // Both keys are q and the fraction is 0, so the values written differ from q just by the
  // mirror's signs. Vector 1's mirror entry is 0, hence the result in the first four floats.
  WriteRotations(m, 1, 0.0f, q, q, pose, false, mirror);
  EXPECT_EQ(pose[0], 0.1f);
  EXPECT_EQ(pose[1], -0.2f);
  EXPECT_EQ(pose[2], -0.3f);
  EXPECT_EQ(pose[3], 0.9f);
  // A mirrored write goes to the partner vector and leaves the one named by the map as it was.
  EXPECT_EQ(pose[4], 0.0f);
}

// ---- Key search

std::vector<uint8_t> Table(bool loop, bool firstListed, std::vector<uint16_t> times) {
  // Byte 0 holds the loop flag, byte 1 tells whether the first listed time belongs to key 0, then
  // come the count and the times. Without that flag key 0 sits at frame 0 unlisted and entry i is
  // key i + 1. An empty list makes each frame a key.
  Bytes b;
  b.U8(0, loop ? 1 : 0);
  b.U8(1, firstListed ? 1 : 0);
  b.U16(2, static_cast<uint32_t>(times.size()));
  for (size_t i = 0; i < times.size(); ++i) b.U16(4 + 2 * i, times[i]);
  return b.data;
}

TEST(FindKeys, TheFiveCases) {
  struct Case {
    const char* what;
    bool loop, firstListed;
    std::vector<uint16_t> times;
    float t;
    int keyA, keyB;
    float fraction;
  };
  const int last = 10;
  // A looping clip repeats after last + 1 = 11 frames, the last key blending back to key 0. So
  // 12.25 becomes 1.25, between keys 1 and 2, and -0.75 becomes 10.25, a quarter of the way from
  // key 10 to key 0. Without looping, times outside the range stay on the end key with a fraction
  // of 0.
  const std::vector<Case> cases = {
      {"every frame, before", false, false, {}, -2.0f, 0, 0, 0.0f},
      {"every frame, inside", false, false, {}, 3.25f, 3, 4, 0.25f},
      {"every frame, last", false, false, {}, 10.0f, 10, 10, 0.0f},
      {"every frame, past", false, false, {}, 99.0f, 10, 10, 0.0f},
      {"every frame looping, inside", true, false, {}, 10.5f, 10, 0, 0.5f},
      {"every frame looping, next turn", true, false, {}, 12.25f, 1, 2, 0.25f},
      {"every frame looping, negative", true, false, {}, -0.75f, 10, 0, 0.25f},
      {"every frame looping, minus a period", true, false, {}, -11.0f, 0, 1, 0.0f},
      {"listed, before", false, false, {2, 6, 10}, -1.0f, 0, 0, 0.0f},
      {"listed, before the first listed", false, false, {2, 6, 10}, 1.0f, 0, 1, 0.5f},
      {"listed, exact", false, false, {2, 6, 10}, 6.0f, 2, 3, 0.0f},
      {"listed, between", false, false, {2, 6, 10}, 7.0f, 2, 3, 0.25f},
      {"listed, last frame", false, false, {2, 6, 10}, 10.0f, 3, 3, 0.0f},
      {"listed from key 0, before", false, true, {1, 6, 10}, 0.5f, 0, 0, 0.0f},
      {"listed from key 0, exact", false, true, {1, 6, 10}, 6.0f, 1, 2, 0.0f},
      {"listed from key 0, between", false, true, {1, 6, 10}, 3.5f, 0, 1, 0.5f},
      {"listed from key 0, last frame", false, true, {1, 6, 10}, 10.0f, 2, 2, 0.0f},
      {"listed looping, inside", true, false, {2, 6, 10}, 4.0f, 1, 2, 0.5f},
      {"listed looping, within the last frame", true, false, {2, 6, 10}, 10.5f, 3, 0, 0.5f},
      {"listed looping, negative", true, false, {2, 6, 10}, -10.0f, 0, 1, 0.5f},
      {"listed looping, later turn", true, false, {2, 6, 10}, 23.0f, 0, 1, 0.5f},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> table = Table(c.loop, c.firstListed, c.times);
    const KeyPair k = FindKeys(TimeData(table.data()), c.t, last, 0);
    EXPECT_EQ(k.keyA, c.keyA) << c.what;
    EXPECT_EQ(k.keyB, c.keyB) << c.what;
    EXPECT_FLOAT_EQ(k.fraction, c.fraction) << c.what;
  }
}

TEST(FindKeys, NeverPastTheStoredKeysNorAZeroGap) {
  // A list that ends before the last frame, and one whose first time is 0.
  const std::vector<uint8_t> shortList = Table(false, false, {2, 6});
  KeyPair k = FindKeys(TimeData(shortList.data()), 8.0f, 10, 0);
  // The unlisted key 0 and two listed ones make key 2 the last stored, although the clip runs on
  // to frame 10.
  EXPECT_LE(k.keyB, 2);
  const std::vector<uint8_t> zeroFirst = Table(false, false, {0, 4});
  k = FindKeys(TimeData(zeroFirst.data()), 0.0f, 4, 0);
  // Keys 0 and 1 both lie at frame 0. Dividing by that gap would give a fraction that is not
  // finite.
  EXPECT_TRUE(std::isfinite(k.fraction));
  const std::vector<uint8_t> flat = Table(false, true, {3, 3, 3});
  // The hint 5 lies beyond the three listed keys and must not lead the search outside the list.
  k = FindKeys(TimeData(flat.data()), 2.0f, 3, 5);
  EXPECT_LE(k.keyB, 2);
  // Not-a-number, both infinities and a time far too large for an int must still produce stored
  // keys and a finite fraction.
  for (float t : {NAN, INFINITY, -INFINITY, 3e38f}) {
    k = FindKeys(TimeData(zeroFirst.data()), t, 4, 0);
    EXPECT_TRUE(k.keyA >= 0 && k.keyB <= 2 && std::isfinite(k.fraction));
  }
}

TEST(FindKeys, AnyHintGivesTheSameAnswer) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(rng() % 12);
    std::vector<uint16_t> times;
    uint16_t t = 0;
    // Each time is 1 to 5 frames after the one before, so the list rises strictly and holds no
    // zero gaps.
    for (int i = 0; i < n; ++i) times.push_back(t = static_cast<uint16_t>(t + 1 + rng() % 5));
    const bool loop = rng() & 1, first = rng() & 1;
    const std::vector<uint8_t> table = Table(loop, first, times);
    const int last = times.back();
    for (int probe = 0; probe < 20; ++probe) {
      const float time = static_cast<float>(static_cast<int>(rng() % 4000) - 1000) / 100.0f;
      const KeyPair ref = FindKeys(TimeData(table.data()), time, last, 0);
      // The hint is just a starting point for the search. Values below 0 and beyond the last key
      // are included, and even the fraction must match exactly.
      for (int hint = -3; hint <= n + 3; ++hint) {
        const KeyPair k = FindKeys(TimeData(table.data()), time, last, hint);
        ASSERT_EQ(k.keyA, ref.keyA);
        ASSERT_EQ(k.keyB, ref.keyB);
        ASSERT_EQ(k.fraction, ref.fraction);
      }
      // With key 0 unlisted the keys run from 0 to n; with it listed they end at n - 1. The bound
      // n covers both.
      ASSERT_LE(ref.keyA, n);
      ASSERT_LE(ref.keyB, n);
    }
  }
}

// ---- Key-pair caches

struct RandomClip {
  explicit RandomClip(std::mt19937& rng, int shift, int keys) : map(), keysCount(keys) {
    // Rounds up so that a partly filled last block gets a base too: 17 keys with shift 3 give (17
    // + 7) >> 3 = 3 blocks.
    const int n = 3, blocks = (keys + (1 << shift) - 1) >> shift;
    // Each block gets a full set of delta rows, even where the clip ends early, which keeps the
    // rows at a fixed distance per block. Shift 0 gives no rows at all, since each key is then a
    // base.
    const int deltaKeys = blocks * ((1 << shift) - 1);
    std::vector<uint16_t> dofs;
    for (int i = 0; i < n; ++i) dofs.push_back(static_cast<uint16_t>(4 * i));
    map = animtest::Map(dofs);
    std::vector<F1Channel> ch;
    // Braced values are evaluated from left to right, so the random numbers reach the fields in
    // the same order with each compiler.
    for (int i = 0; i < n; ++i)
      ch.push_back({static_cast<float>(rng() % 100) / 7.0f, 0.001f * static_cast<float>(1 + rng() % 50),
                    static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())});
    std::vector<std::vector<uint16_t>> bases(blocks, std::vector<uint16_t>(n));
    for (auto& b : bases)
      for (auto& v : b) v = static_cast<uint16_t>(rng());
    std::vector<std::vector<uint8_t>> deltas(deltaKeys, std::vector<uint8_t>(n));
    for (auto& b : deltas)
      for (auto& v : b) v = static_cast<uint8_t>(rng());
    floats = F1Record(map, shift, ch, bases, deltas);
    std::vector<std::pair<int8_t, int8_t>> codes;
    for (int i = 0; i < n; ++i) codes.push_back({static_cast<int8_t>(rng()), static_cast<int8_t>(rng())});
    std::vector<std::vector<std::array<uint16_t, 3>>> qb(blocks, std::vector<std::array<uint16_t, 3>>(n));
    for (auto& b : qb)
      for (auto& w : b)
        w = {static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng())};
    // One 4-bit channel takes 2 bytes per row and the other two channels 3 bytes each, matching
    // the q of 1 passed to QRecord below.
    std::vector<std::vector<uint8_t>> d4(deltaKeys, std::vector<uint8_t>(2)),
        d6(deltaKeys, std::vector<uint8_t>(6));
    for (auto* area : {&d4, &d6})
      for (auto& b : *area)
        for (auto& v : b) v = static_cast<uint8_t>(rng());
    rotations = QRecord(map, shift, 1, codes, qb, d4, d6);
  }
  std::vector<uint16_t> map;
  int keysCount;
  Bytes floats, rotations;
};

TEST(KeyCache, CachedEqualsScratchOverRandomTimePaths) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    // Blocks of 1, 2, 4 or 8 keys and clips of 6 to 35 keys, so paths cross block borders at
    // different rates, or at each key.
    const int shift = static_cast<int>(rng() % 4), last = 5 + static_cast<int>(rng() % 30);
    RandomClip clip(rng, shift, last + 1);
    const DeltaF1 f(clip.floats.P());
    const DeltaQ q(clip.rotations.P());
    FloatDelta fd[3];
    RotationDelta qd[3];
    PrepareFloatDeltas(f, fd);
    PrepareRotationDeltas(q, qd);
    float fa[3], fb[3], qa[12], qb[12], sa3[12], sb3[12];
    // The caches work in buffers owned by the test. Results are compared through each cache's own
    // a and b, since a swap may change which buffer belongs to which key.
    KeyCache fc{fa, fb}, qc{qa, qb}, sc{sa3, sb3};
    // Channel 0 has 4-bit deltas and channel 2 has 6-bit ones, so the selected path is tested for
    // both widths.
    const uint16_t picked[2] = {0, 2};
    const Selection sel{picked, 2};
    const bool loop = rng() & 1;
    float t = 0.0f;
    // The first pair has to be loaded, because an update builds on the keys a cache already holds.
    bool first = true;
    for (int step = 0; step < 200; ++step) {
      const int kind = static_cast<int>(rng() % 10);
      // About six steps in ten go forward by 0.37, two go back by 0.6, and two jump by -20 to 39
      // frames, which exercises unchanged pairs, neighbouring pairs and distant ones.
      t += kind < 6 ? 0.37f : (kind < 8 ? -0.6f : static_cast<float>(rng() % 60) - 20.0f);
      const KeyPair k = FindKeys(TimeData(), loop, t, last, fc.keyA);
      if (first) {
        LoadFloatKeys(f, fd, k, fc);
        LoadRotationKeys(q, qd, k, qc);
        LoadRotationKeys(q, qd, k, sc, &sel);
        first = false;
      } else {
        UpdateFloatKeys(f, fd, k, fc);
        UpdateRotationKeys(q, qd, k, qc);
        UpdateRotationKeys(q, qd, k, sc, &sel);
      }
      // Decoding both keys from their block's base at each step is the reference. Comparing bytes
      // shows that values reached by many single steps do not drift from it.
      float sa[3], sb[3], ra[12], rb[12];
      DecodeFloatKey(f, fd, k.keyA, sa);
      DecodeFloatKey(f, fd, k.keyB, sb);
      DecodeRotationKey(q, qd, k.keyA, ra);
      DecodeRotationKey(q, qd, k.keyB, rb);
      ASSERT_EQ(0, std::memcmp(sa, fc.a, sizeof sa));
      ASSERT_EQ(0, std::memcmp(sb, fc.b, sizeof sb));
      ASSERT_EQ(0, std::memcmp(ra, qc.a, sizeof ra));
      ASSERT_EQ(0, std::memcmp(rb, qc.b, sizeof rb));
      // A selection keeps its own channels exact.
      for (int i : picked) {
        // 16 bytes are one channel's four floats. Channel 1 is left out because the selection does
        // not promise it.
        ASSERT_EQ(0, std::memcmp(ra + 4 * i, sc.a + 4 * i, 16));
        ASSERT_EQ(0, std::memcmp(rb + 4 * i, sc.b + 4 * i, 16));
      }
    }
  }
}

TEST(KeyCache, OneKeyForwardSwapsAndStepsOnceTheSamePairDecodesNothing) {
  std::mt19937 rng(3);
  RandomClip clip(rng, 3, 17);
  const DeltaQ q(clip.rotations.P());
  RotationDelta qd[3];
  PrepareRotationDeltas(q, qd);
  float qa[12], qb[12];
  KeyCache c{qa, qb};
  LoadRotationKeys(q, qd, FindKeys(TimeData(), 1.5f, 16, 0), c);  // keys 1, 2: one decode, one step
  EXPECT_EQ(c.fullDecodes, 1u);
  EXPECT_EQ(c.steps, 1u);
  UpdateRotationKeys(q, qd, FindKeys(TimeData(), 1.75f, 16, 1), c);
  // Both times lie between keys 1 and 2, so the total stays at the one decode and one step of the
  // load.
  EXPECT_EQ(c.fullDecodes + c.steps + c.swaps, 2u);
  // The cache holds keys 1 and 2 at the start. Each round the old second key becomes the first
  // through a swap, and the new second key is one step from it, all within the block of keys 0 to
  // 7.
  for (int key = 2; key < 6; ++key) {
    const KeyCache before = c;
    UpdateRotationKeys(q, qd, FindKeys(TimeData(), static_cast<float>(key) + 0.5f, 16, key), c);
    EXPECT_EQ(c.swaps - before.swaps, 1u) << key;
    EXPECT_EQ(c.steps - before.steps, 1u) << key;
    EXPECT_EQ(c.fullDecodes, before.fullDecodes) << key;
  }
  // Key 7 -> 8 crosses into the next block: its base key is decoded afresh.
  UpdateRotationKeys(q, qd, FindKeys(TimeData(), 6.5f, 16, 6), c);
  const uint32_t decodes = c.fullDecodes;
  UpdateRotationKeys(q, qd, FindKeys(TimeData(), 7.5f, 16, 7), c);
  EXPECT_EQ(c.fullDecodes, decodes + 1);
}

// ---- Bits

TEST(ReadBits, MostSignificantFirstAcrossBytes) {
  const uint8_t stream[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E};
  struct Case {
    uint32_t pos;
    int width;
  };
  // Inside one byte, across two, three and five bytes, and width 0.
  const Case cases[] = {{0, 1}, {1, 3}, {0, 8}, {4, 8}, {7, 2}, {3, 13}, {0, 16}, {7, 31}, {5, 27}, {9, 0}};
  for (const Case& c : cases) {
    uint32_t pos = c.pos;
    // ReadBits moves pos on by the width, which is why each case works on its own copy.
    const uint32_t v = ReadBits(stream, sizeof stream, pos, c.width);
    uint64_t all = 0;
    for (uint8_t byte : stream) all = all << 8 | byte;
    // The reference shifts the six bytes as one 48-bit number. For position 4 and width 8 the
    // shift is 36, which leaves 0xA53, and the mask gives 0x53.
    const uint64_t expect = c.width ? (all >> (48 - c.pos - c.width)) & ((1ull << c.width) - 1) : 0;
    EXPECT_EQ(v, expect) << c.pos << " " << c.width;
    EXPECT_EQ(pos, c.pos + static_cast<uint32_t>(c.width));
  }
  // Past the stream: zeros, never a read beyond it.
  uint32_t pos = 44;
  // Four bits remain at position 44, the low half of 0x7E. The eight missing bits read as zeros
  // below them, giving 0xE00.
  EXPECT_EQ(ReadBits(stream, sizeof stream, pos, 12), 0xEu << 8);
  pos = 60;
  EXPECT_EQ(ReadBits(stream, sizeof stream, pos, 31), 0u);
}

}  // namespace
