/*
 * Checks the checksum, pair sorting, file name and small math helpers against known values and
 * simple reference versions. The longer CRC-32 and sort inputs come from a fixed-seed generator,
 * so a failure repeats exactly. The matrix tests build on two local helpers: one resets a matrix
 * to the identity, the other sends a point through it to show what a builder did.
 */
#include "platform/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/filename.h"
#include "platform/smallmath.h"
#include "platform/sort.h"

namespace {

TEST(ChecksumTest, Crc16MatchesThePublishedChecks) {
  EXPECT_EQ(CRC16_update("abc", 3, 0), 0x9738);
  EXPECT_EQ(CRC16_update("123456789", 9, 0), 0xBB3D);  // CRC-16/ARC check value
  // Running in pieces gives the same value.
  EXPECT_EQ(CRC16_update("456789", 6, CRC16_update("123", 3, 0)), 0xBB3D);
  // Empty input hands back the running value, which is what lets a caller chain pieces.
  EXPECT_EQ(CRC16_update("", 0, 0xFBEA), 0xFBEA);
}

// The same register walk done bit by bit.
uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
  // The register is filled from the first four bytes, so shorter input has no checksum and gives
  // 0.
  if (n < 4) return 0;
  uint32_t r = ~((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
  for (size_t i = 4; i < n; ++i)
    for (int b = 7; b >= 0; --b) {
      uint32_t top = r >> 31;
      // Data bits enter at the bottom and the polynomial is applied only when a 1 leaves the top.
      // The last 32 bits are therefore still in the register at the end, which is why the usual
      // CRC needs four zero bytes appended.
      r = (r << 1) | ((p[i] >> b) & 1u);
      if (top) r ^= 0x04C11DB7u;
    }
  return ~r;
}

TEST(ChecksumTest, Crc32ShiftsTheDataThroughTheRegister) {
  EXPECT_EQ(CRC32_compute("abc", 3), 0u);
  // Four bytes only fill the register; the two inversions cancel and the input comes back
  // unchanged.
  EXPECT_EQ(CRC32_compute("\x12\x34\x56\x78", 4), 0x12345678u);
  // With four zero bytes behind it the data meets the published MSB-first
  // CRC-32 (BZIP2 variant) of "123456789".
  EXPECT_EQ(CRC32_compute("123456789\0\0\0\0", 13), 0xFC891918u);
  std::vector<uint8_t> data(1000);
  uint32_t x = 1;
  for (auto& b : data) b = static_cast<uint8_t>((x = x * 214013u + 2531011u) >> 16);
  for (size_t n : {5, 17, 256, 1000})
    EXPECT_EQ(CRC32_compute(data.data(), n), BitwiseCrc32(data.data(), n)) << n;
}

TEST(SortTest, ShellSortRanksKeysLargestFirstWithTheirValues) {
  int keys[] = {3, 9, 1};
  int values[] = {30, 90, 10};
  SORT_shellsortpairs(3, keys, values);
  EXPECT_EQ(std::vector<int>(keys, keys + 3), (std::vector<int>{9, 3, 1}));
  EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{90, 30, 10}));

  // Long enough to use the larger gaps; negative keys compare signed.
  for (int count : {0, 1, 2, 14, 41, 500, 3000}) {
    std::vector<int> k(count), v(count);
    uint32_t x = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) {
      x = x * 214013u + 2531011u;
      // Keys run from -2^23 to 2^23 - 1, so the value 3 * k + 1 cannot overflow. Deriving the
      // value from the key exposes any pair that was split, and equal keys cannot upset the check.
      k[i] = static_cast<int>(x >> 8) - (1 << 23);
      v[i] = k[i] * 3 + 1;
    }
    std::vector<int> expected = k;
    std::sort(expected.begin(), expected.end(), std::greater<int>());
    SORT_shellsortpairs(count, k.data(), v.data());
    EXPECT_EQ(k, expected) << count;
    for (int i = 0; i < count; ++i) ASSERT_EQ(v[i], k[i] * 3 + 1);
  }
  // Equal keys: the result is the same walk on every machine.
  int ek[] = {1, 2, 1, 2, 1};
  int ev[] = {0, 1, 2, 3, 4};
  SORT_shellsortpairs(5, ek, ev);
  // Ties happen to keep their input order here, but a shell sort does not promise that for longer
  // input.
  EXPECT_EQ(std::vector<int>(ev, ev + 5), (std::vector<int>{1, 3, 0, 2, 4}));
}

TEST(SmallMathTest, FileNamesRootsAndClamps) {
  EXPECT_STREQ(PATH_filename("data\\cmn\\ini.big"), "ini.big");
  EXPECT_STREQ(PATH_filename("C:file"), "file");
  EXPECT_STREQ(PATH_filename("a/b/c.txt"), "c.txt");
  EXPECT_STREQ(PATH_filename("plain"), "plain");
  EXPECT_STREQ(PATH_filename("dir/"), "");

  EXPECT_EQ(MATH_isqrt(0), 0u);
  EXPECT_EQ(MATH_isqrt(255), 15u);
  EXPECT_EQ(MATH_isqrt(0xFFFFFFFFu), 65535u);
  for (uint32_t v = 0; v < 70000; ++v) {
    uint32_t r = MATH_isqrt(v);
    ASSERT_TRUE(r * r <= v && (r + 1) * (r + 1) > v) << v;
  }
  for (uint64_t r = 1; r < 65536; r += 97)
    for (int64_t d : {-1, 0, 1}) {
      // Tests both sides of a perfect square: for r = 98, 9603 must give 97 while 9604 and 9605
      // give 98.
      uint64_t v = r * r + d;
      uint64_t got = MATH_isqrt(static_cast<uint32_t>(v));
      ASSERT_TRUE(got * got <= v && (got + 1) * (got + 1) > v) << v;
    }

  EXPECT_EQ(MATH_clampint(5, 0, 10), 5);
  EXPECT_EQ(MATH_clampint(-5, 0, 10), 0);
  EXPECT_EQ(MATH_clampint(50, 0, 10), 10);
  EXPECT_EQ(MATH_clampint(20, 10, 0), 0);  // low above high: high for values at or above low
}

// Multiplies the point as a row vector, so the translation sits in m[12] to m[14]. The output
// needs room for four floats.
void Transform(const float* m, float x, float y, float z, float* out) {
  const float p[4] = {x, y, z, 1.0f};
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

TEST(SmallMathTest, MatrixBuildersWorkOnTheCurrentMatrix) {
  float m[16], out[4];
  Identity(m);
  MATH_translate(m, 1, 2, 3);
  Transform(m, 0, 0, 0, out);
  EXPECT_FLOAT_EQ(out[0], 1);
  EXPECT_FLOAT_EQ(out[1], 2);
  EXPECT_FLOAT_EQ(out[2], 3);

  // M = T x M: the newest builder acts on the point first.
  Identity(m);
  MATH_translate(m, 10, 0, 0);
  MATH_scale(m, 2, 2, 2);
  Transform(m, 1, 0, 0, out);
  // Scaling first gives 1 * 2 + 10 = 12; the opposite order would give 22.
  EXPECT_FLOAT_EQ(out[0], 12);

  float rz[16], axis[16];
  // The angle is in turns, so 0.25 carries x onto y. The axis builder below takes degrees, and its
  // axis of length 5 must give the same matrix, so it need not be a unit vector.
  MATH_mat4rotz(rz, 0.25f);
  Transform(rz, 1, 0, 0, out);
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], 1, 1e-6);
  Identity(axis);
  MATH_rotateAxisAngle(axis, 90, 0, 0, 5);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(axis[i], rz[i], 1e-6) << i;
  float ry[16];
  MATH_mat4roty(ry, 0.25f);
  Transform(ry, 1, 0, 0, out);
  EXPECT_NEAR(out[2], -1, 1e-6);

  // An affine matrix times its inverse is the identity; the product may
  // overwrite either input.
  Identity(m);
  MATH_scale(m, 2, 3, 4);
  MATH_rotateAxisAngle(m, 33, 1, 2, 3);
  const float v[3] = {5, -6, 7};
  MATH_translateByVector(m, v);
  float inv[16];
  std::memcpy(inv, m, sizeof(m));
  MATH_invertMatrix(inv);
  // The destination is also an input, so a product written out before all inputs are read would
  // spoil its own operands.
  MATH_mat4mul2(m, inv, m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1 : 0, 1e-5) << i;

  // The upper 3x3 part is all zero and has no inverse. Only finite results are required, so no
  // particular matrix is promised.
  float singular[16] = {};
  singular[15] = 1;
  MATH_invertMatrix(singular);
  for (float f : singular) EXPECT_TRUE(std::isfinite(f));
}

}  // namespace
