/*
 * Checks the math library against formulas, the C library and values worked out by hand. The
 * random generators are compared draw by draw with copies written out in the test. Angles come in
 * three units: 65536 or 1024 steps to a turn for the fixed-point functions, and whole turns for
 * the float ones. Vectors are rows multiplied from the left, p x M, so a matrix product applies
 * its left factor first and a translation sits in row 3. Many calls are repeated with the output
 * placed over an input, which the functions must allow.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/mathcrand.h"

namespace {

// ---- random generator ----------------------------------------------------------

// The generator written out step by step: six words, an add-with-carry chain
// where a carry is the overflow of the whole addition, then the counter.
struct ReferenceRand {
  // The state. A draw adds from w4 down to w0, and w5 counts the draws.
  uint32_t w0, w1, w2, w3, w4, w5;

  // The additions and subtractions wrap modulo 2^32, so any seed is valid.
  explicit ReferenceRand(uint32_t seed)
      : w0(seed - 231928234u),
        w1(seed - 2010044695u),
        w2(seed - 970662609u),
        w3(seed + 117621916u),
        w4(seed - 1640677507u),
        w5(seed + 1876900708u) {}

  static uint32_t AddCarry(uint32_t a, uint32_t b, uint32_t cin, uint32_t* cout) {
    // Adding in 64 bits keeps the carry in bit 32. Comparing a 32-bit sum with a would miss a
    // case: with b = 0xFFFFFFFF and a carry in of 1, the sum equals a although it overflowed.
    const uint64_t s = uint64_t{a} + b + cin;
    *cout = static_cast<uint32_t>(s >> 32);
    return static_cast<uint32_t>(s);
  }

  uint32_t Next() {
    uint32_t c1, c2, c3, c4, unused;
    w4 = AddCarry(w4, w5, 0, &c1);
    // Adds the w4 just computed, not the old one; the lines below depend on their order in the
    // same way.
    w3 = AddCarry(w3, w4, c1, &c2);
    w2 = AddCarry(w2, w3, c2, &c3);
    w1 = AddCarry(w1, w2, c3, &c4);
    w0 = AddCarry(w0, w1, c4, &unused);
    // The counter moves after the chain, so the draw used its old value. The increment passes to
    // the next word when a word wraps to 0, and can reach w0 before it is returned.
    w5 = w5 + 1;
    if (w5 == 0) {
      w4 = w4 + 1;
      if (w4 == 0) {
        w3 = w3 + 1;
        if (w3 == 0) {
          w2 = w2 + 1;
          if (w2 == 0) {
            w1 = w1 + 1;
            if (w1 == 0) w0 = w0 + 1;
          }
        }
      }
    }
    return w0;
  }
};

TEST(MathRand, MatchesTheFormulaForSeveralSeeds) {
  // The last seed wraps W5 on the first step (seed + 1876900708 = 0xFFFFFFFF),
  // so the counter's carry into W4 is exercised too.
  for (uint32_t seed : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu - 1876900708u}) {
    // The generator keeps its state between calls, so seeding here makes the test independent of
    // draws made by earlier ones.
    MATH_seedrand(seed);
    EXPECT_EQ(MATH_getseed(), seed);
    ReferenceRand ref(seed);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(MATH_rand(), ref.Next()) << "seed " << seed << " draw " << i;
    }
  }
}

TEST(MathRand, ReseedingRepeatsTheSequence) {
  MATH_seedrand(77);
  std::vector<uint32_t> first;
  for (int i = 0; i < 10; ++i) first.push_back(MATH_rand());
  MATH_seedrand(77);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(MATH_rand(), first[i]);
}

TEST(MathCrand, ClassicSequenceAndShuffle) {
  CRAND_srand(1);
  // The classic generator's first draws from seed 1.
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(CRAND_rand(), e);

  // The shuffle walks up from the second element swapping with rand() % (i + 1).
  CRAND_srand(7);
  uint32_t x = 7;
  auto lcg = [&x] {
    x = x * 214013u + 2531011u;
    return static_cast<int>((x >> 16) & 0x7FFF);
  };
  std::vector<int> ref = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Nine draws for ten elements: the first picks 0 or 1, the last 0 to 9. The order of the draws
  // matters, since a different one would give another permutation from the same seed.
  for (int i = 1; i < 10; ++i) std::swap(ref[i], ref[lcg() % (i + 1)]);
  std::vector<int> got = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CRAND_shuffle(got.begin(), got.end());
  EXPECT_EQ(got, ref);
  EXPECT_LE(CRAND_rand(), CRAND_MAX);
}

// ---- tables and fixed point ---------------------------------------------------------

TEST(MathFixed, TablesFollowTheirFormulas) {
  const double pi = 3.14159265358979323846;
  const int32_t* sine = MATH_sintable();
  // A quarter turn is 256 of 1024 steps. Both ends are included, so there are 257 entries and the
  // last is exactly 65536, or 1.0.
  for (int i = 0; i <= 256; ++i) {
    EXPECT_EQ(sine[i], std::lround(std::sin(i * 2 * pi / 1024) * 65536)) << i;
  }
  const int32_t* atan = MATH_atantable();
  for (int i = 0; i <= 256; ++i) {
    // The index is a ratio in 256ths and the entry an angle with 65536 to a turn. Ratio 1 is an
    // eighth of a turn, 8192.
    EXPECT_EQ(atan[i], std::lround(std::atan(i / 256.0) * 65536 / (2 * pi))) << i;
  }
  // One entry beyond ratio 1 exists and repeats its value.
  EXPECT_EQ(atan[257], 8192);
}

TEST(MathFixed, KnownValues) {
  EXPECT_EQ(MATH_sinfixed(16384), 65536);
  EXPECT_EQ(MATH_cosfixed(0), 65536);
  // 768 of 1024 steps is three quarters of a turn, where the sine is -1.
  EXPECT_EQ(MATH_sin1024(768), -65536);
  EXPECT_EQ(MATH_cos1024(512), -65536);
  EXPECT_EQ(MATH_sin1024(1024 + 256), 65536);  // only the low 10 bits count
  int32_t s, c;
  MATH_sincos1024(128, &s, &c);
  // An eighth of a turn: 0.70711 x 65536 = 46340.95, rounded to 46341.
  EXPECT_EQ(s, 46341);
  EXPECT_EQ(c, 46341);

  EXPECT_EQ(MATH_fixdiv(7, 2), 229376);  // 3.5 in 16.16
  EXPECT_EQ(MATH_fixdiv(-7, 2), -229376);
  EXPECT_EQ(MATH_fixdivfast(7, 2), 229376);
  // A dividend whose x 65536 overflows 32 bits still divides.
  EXPECT_EQ(MATH_fixdiv(1000000, 1000), 1000 * 65536);
  EXPECT_EQ(MATH_fixdivfast(1000000, 1000), 1000 * 65536);
}

TEST(MathFixed, FixdivAgreesWithWideDivision) {
  MATH_seedrand(99);
  for (int i = 0; i < 5000; ++i) {
    // The random shifts spread the operands from full 32-bit size down to a few bits, with both
    // signs kept.
    const int32_t a = static_cast<int32_t>(MATH_rand()) >> (MATH_rand() & 15);
    int32_t b = static_cast<int32_t>(MATH_rand()) >> (MATH_rand() & 31);
    // A zero divisor has its own defined results, tested separately.
    if (b == 0) b = 3;
    // The product stays within 48 bits, so 64 are enough. The division rounds toward zero, as the
    // functions must.
    const int64_t wide = (int64_t{a} * 65536) / b;
    // Quotients that do not fit in 32 bits are skipped, since this comparison covers exact results
    // and not wrapping.
    if (wide < INT32_MIN || wide > INT32_MAX) continue;
    ASSERT_EQ(MATH_fixdiv(a, b), wide) << a << " / " << b;
    ASSERT_EQ(MATH_fixdivfast(a, b), wide) << a << " / " << b;
  }
}

TEST(MathFixed, DivisionByZeroAndOverflowAreDefined) {
  // The result takes the sign of the dividend and the largest size there is; 0 / 0 gives 0.
  EXPECT_EQ(MATH_fixdiv(5, 0), INT32_MAX);
  EXPECT_EQ(MATH_fixdiv(-5, 0), INT32_MIN);
  EXPECT_EQ(MATH_fixdiv(0, 0), 0);
  EXPECT_EQ(MATH_fixdivfast(5, 0), INT32_MAX);
  EXPECT_EQ(MATH_fixdivfast(-5, 0), INT32_MIN);
  // INT32_MIN / -1 does not trap; the 16.16 result wraps.
  EXPECT_EQ(MATH_fixdiv(INT32_MIN, -1), 0);
  // The exact quotient is 2^47, whose low 32 bits are zero.
  EXPECT_EQ(MATH_fixdivfast(INT32_MIN, -1), 0);
}

TEST(MathFixed, Iatan2Octants) {
  // The arguments are y, then x. The half turn comes out as +32768, and the point 0, 0 gives 8192
  // instead of an error. INT32_MIN is included because its absolute value does not fit in 32 bits.
  struct Case {
    int32_t y, x, angle;
  } cases[] = {
      {0, 100, 0},       {100, 0, 16384},        {0, -100, 32768},      {-100, -100, -24576},
      {0, 0, 8192},      {100, 100, 8192},       {100, -100, 24576},    {-100, 100, -8192},
      {-100, 0, -16384}, {INT32_MIN, 0, -16384}, {0, INT32_MIN, 32768},
  };
  for (const Case& c : cases) EXPECT_EQ(MATH_iatan2(c.y, c.x), c.angle) << c.y << ", " << c.x;
}

// Largest errors against the C library, in 65536ths of a unit and of a turn.
TEST(MathFixed, SweepAgainstLibm) {
  const double pi = 3.14159265358979323846;
  double sinerr = 0, coserr = 0;
  // Covers one turn below zero and two from zero up, so negative angles and angles past a full
  // turn have to wrap correctly.
  for (int32_t a = -65536; a < 65536 * 2; ++a) {
    const double r = a * 2 * pi / 65536;
    sinerr = std::max(sinerr, std::fabs(MATH_sinfixed(a) - std::sin(r) * 65536));
    coserr = std::max(coserr, std::fabs(MATH_cosfixed(a) - std::cos(r) * 65536));
  }
  double atanerr = 0;
  for (int32_t y = -1000; y <= 1000; y += 7) {
    for (int32_t x = -1000; x <= 1000; x += 11) {
      if (x == 0 && y == 0) continue;
      const double exact = std::atan2(double(y), double(x)) * 65536 / (2 * pi);
      double diff = std::fabs(MATH_iatan2(y, x) - exact);
      // Two angles on either side of the half turn can differ by nearly 65536 as numbers; a
      // difference of 65535 counts as 1.
      diff = std::min(diff, std::fabs(diff - 65536));  // -32768 and 32768 are one angle
      atanerr = std::max(atanerr, diff);
    }
  }
  for (int32_t big : {INT32_MAX, 123456789, -987654321}) {
    // With x = 3 the ratio is huge and the angle lies close to a quarter turn. Scaling such a y in
    // 32 bits would overflow.
    const double exact = std::atan2(double(big), 3.0) * 65536 / (2 * pi);
    atanerr = std::max(atanerr, std::fabs(MATH_iatan2(big, 3) - exact));
  }
  std::printf("largest error: sinfixed %.3f, cosfixed %.3f (of 65536), iatan2 %.3f (of 65536 a turn)\n",
              sinerr, coserr, atanerr);
  // Linear steps between 1024 table points: a few units of 65536.
  EXPECT_LT(sinerr, 8.0);
  // Straight lines between the points are off by about 0.3 at most, before rounding. Using the
  // lower table point without interpolation could be off by about 400, so the limit also shows
  // that the values are interpolated.
  EXPECT_LT(coserr, 8.0);
  // The arctangent table interpolates in steps of 1/256; about 1 unit.
  EXPECT_LT(atanerr, 2.0);
}

// ---- trigonometry in turns -------------------------------------------------------------

TEST(MathTrig, TurnsAndConstants) {
  EXPECT_EQ(MATH_atan2rev(1, 0), 0.25f);
  EXPECT_EQ(MATH_atan2rev(0, 1), 0.0f);
  EXPECT_EQ(MATH_atan2rev(0, -1), 0.5f);
  // Negative zero keeps its sign: the angle approaches the half turn from below, giving -0.5 where
  // +0 gives 0.5.
  EXPECT_EQ(MATH_atan2rev(-0.0f, -1), -0.5f);
  EXPECT_EQ(MATH_sinrev(0.25f), 1.0f);
  EXPECT_EQ(MATH_cosrev(0.0f), 1.0f);
  // A twelfth of a turn is 30 degrees.
  EXPECT_NEAR(MATH_sinrev(1.0f / 12), 0.5f, 1e-7f);
  EXPECT_NEAR(MATH_tanrev(0.125f), 1.0f, 1e-6f);
  EXPECT_EQ(MATH_sqrt(2.25f), 1.5f);
  for (float a : {-0.3f, 0.1f, 0.7f, 12.34f}) {
    float s, c;
    MATH_sincosrev(&a, &s, &c);
    // Compared exactly, so the combined call must give the same bits as the separate ones for
    // these angles, negative and beyond one turn included.
    EXPECT_EQ(s, MATH_sinrev(a));
    EXPECT_EQ(c, MATH_cosrev(a));
  }
  // 2 pi and its inverse are the single-precision values.
  EXPECT_EQ(static_cast<double>(MATH_TWOPI), 6.2831854820251465);
  EXPECT_EQ(MATH_INVTWOPI, static_cast<float>(1 / 6.283185307179586));
}

// ---- vectors ------------------------------------------------------------------------------

MathVec3 V(float x, float y, float z) { return {x, y, z}; }

// A tolerance of 0 asks for exact equality, which suits small whole numbers and halves that floats
// hold exactly.
void ExpectVec(const MathVec3& v, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(MathVector, Basics) {
  const MathVec3 a = V(1, 2, 3), b = V(4, -5, 6);
  EXPECT_EQ(MATH_vec3dot(&a, &b), 12.0f);
  MathVec3 c;
  MATH_vec3cross(&a, &b, &c);
  // x is 2 x 6 - 3 x (-5) = 27, y is 3 x 4 - 1 x 6 = 6, and z is 1 x (-5) - 2 x 4 = -13.
  ExpectVec(c, 27, 6, -13, 0);
  c = a;
  // Works only if the whole result is computed before c is written, since the later components
  // still need the old x and y.
  MATH_vec3cross(&c, &b, &c);  // output over an input
  ExpectVec(c, 27, 6, -13, 0);
  MATH_vec3crossnormal(&a, &b, &c);
  EXPECT_NEAR(MATH_vec3length(&c), 1.0f, 1e-6f);
  EXPECT_NEAR(MATH_vec3dot(&c, &a), 0.0f, 1e-5f);

  const MathVec3 p = V(3, 4, 12);
  EXPECT_EQ(MATH_vec3length(&p), 13.0f);
  const MathVec3 zero = V(0, 0, 0);
  EXPECT_EQ(MATH_vec3distance(&zero, &p), 13.0f);
  MATH_vec3normalize(&p, &c);
  ExpectVec(c, 3.0f / 13, 4.0f / 13, 12.0f / 13);
  MATH_vec3setlength(&p, 26, &c);
  // The vector has length 13, so a length of 26 doubles it.
  ExpectVec(c, 6, 8, 24, 1e-5f);

  const MathVec3 x = V(2, 0, 0), y = V(0, 5, 0), nx = V(-1, 0, 0);
  EXPECT_NEAR(MATH_vec3angle(&x, &y), 0.25f, 1e-7f);
  EXPECT_NEAR(MATH_vec3angle(&x, &nx), 0.5f, 1e-7f);
  // Parallel vectors whose normalised dot rounds above 1 still give 0, not NaN.
  const MathVec3 q = V(0.1f, 0.7f, 0.3f);
  // Near a cosine of 1 a tiny rounding error becomes a much larger angle: 6e-8 in the dot product
  // is about 5e-5 of a turn. Hence the wider tolerance.
  EXPECT_NEAR(MATH_vec3angle(&q, &q), 0.0f, 1e-3f);
  EXPECT_FALSE(std::isnan(MATH_vec3angle(&q, &q)));
}

TEST(MathVector, Arrays) {
  MathVec3 vs[3] = {V(1, 2, 3), V(-1, 0, 1), V(0.5f, 0.5f, 0.5f)};
  const MathVec3 v = V(1, 1, 2);
  float dots[3];
  MATH_vec3dotarray(3, vs, &v, dots);
  EXPECT_EQ(dots[0], 9.0f);
  EXPECT_EQ(dots[1], 1.0f);
  EXPECT_EQ(dots[2], 2.0f);
  MathVec3 out[3];
  MATH_vec3addarray(3, vs, &v, out);
  ExpectVec(out[1], 0, 1, 3, 0);
  MATH_vec3subarray(3, vs, &v, out);
  ExpectVec(out[0], 0, 1, 1, 0);
  MATH_vec3scalearray(3, vs, 2, vs);  // in place
  ExpectVec(vs[2], 1, 1, 1, 0);
}

// ---- homogeneous vectors ---------------------------------------------------------------

MathVec3 Value(const MathVec4& h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }

TEST(MathHomogeneous, ArraysAddValues) {
  // A homogeneous vector stands for x, y, z divided by w, so the first entry has the value (1, 2,
  // 3).
  const MathVec4 a[4] = {{2, 4, 6, 2}, {1, 1, 1, 1}, {3, 3, 3, 3}, {6, 0, 3, 3}};
  const MathVec4 b = {1, 2, 3, 1};
  MathVec4 out[4];
  // The return value is the bit pattern of the last w, here 3.0f, which is why the test copies the
  // float's bits to compare.
  const uint32_t bits = MATH_hvec4addarray(4, a, &b, out);
  float lastw = 3;
  uint32_t lastbits;
  std::memcpy(&lastbits, &lastw, 4);
  EXPECT_EQ(bits, lastbits);
  for (int i = 0; i < 4; ++i) {
    // w is kept, so the sum must scale b by it. For the first entry x becomes 2 + 1 x 2 = 4, and 4
    // / 2 is 2, the value 1 plus 1.
    EXPECT_EQ(out[i].w, a[i].w);
    const MathVec3 sum = Value(out[i]), va = Value(a[i]);
    ExpectVec(sum, va.x + 1, va.y + 2, va.z + 3, 1e-6f);
  }
  MATH_hvec4subarray(4, a, &b, out);
  for (int i = 0; i < 4; ++i) {
    const MathVec3 d = Value(out[i]), va = Value(a[i]);
    ExpectVec(d, va.x - 1, va.y - 2, va.z - 3, 1e-6f);
  }
  EXPECT_EQ(MATH_hvec4addarray(0, a, &b, out), 0u);
  MATH_hvec4scalearray(1, a, 0.5f, out);
  // Scaling touches x, y and z and leaves w alone; scaling w as well would leave the value
  // unchanged.
  EXPECT_EQ(out[0].x, 1.0f);
  EXPECT_EQ(out[0].w, 2.0f);
}

TEST(MathHomogeneous, ValueFunctions) {
  const MathVec4 a = {6, 0, 0, 2}, b = {0, 8, 0, 4};  // values (3,0,0) and (0,2,0)
  EXPECT_EQ(MATH_hvec4dot(&a, &b), 0.0f);
  const MathVec4 c = {2, 4, 0, 2};  // value (1,2,0)
  EXPECT_EQ(MATH_hvec4dot(&a, &c), 3.0f);
  EXPECT_EQ(MATH_hvec4length(&a), 3.0f);
  EXPECT_NEAR(MATH_hvec4distance(&a, &b), std::sqrt(13.0f), 1e-6f);
  MathVec4 x;
  MATH_hvec4cross(&a, &b, &x);
  ExpectVec(Value(x), 0, 0, 6);
  MATH_hvec4crossnormal(&a, &b, &x);
  ExpectVec(Value(x), 0, 0, 1);
  const MathVec4 n = {3, 4, 0, -5};
  MATH_vec3setlengthw(&n, &x);
  EXPECT_EQ(x.w, -5.0f);
  // The result keeps w = -5, so x and y must be -3 and -4 for the value to be (0.6, 0.8, 0), a
  // unit vector along the x, y, z of n.
  ExpectVec(Value(x), 0.6f, 0.8f, 0);
  MATH_hvec4setlength(&n, 10, &x);
  // The direction comes from x, y, z without regard to the sign of w: the result points along (3,
  // 4, 0), although n divided by its w is (-0.6, -0.8, 0).
  ExpectVec(Value(x), 6, 8, 0, 1e-5f);
  EXPECT_NEAR(MATH_hvec4angle(&a, &b), 0.25f, 1e-7f);
  // The same rule applies to the angle, measured to (3, 4, 0) and not to its opposite.
  EXPECT_NEAR(MATH_hvec4angle(&a, &n), MATH_atan2rev(0.8f, 0.6f), 1e-6f);
}

// ---- matrices -----------------------------------------------------------------------------

void ExpectMat3(const MathMat3& m, const double (&e)[3][3], double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], e[i][j], tol) << i << "," << j;
}

TEST(MathMatrix3, RotationsAndProducts) {
  MathMat3 r;
  MATH_mat3rotz(0.25f, &r);
  // p x M turns x into y.
  const double quarterz[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  ExpectMat3(r, quarterz, 1e-7);

  // Axis rotations equal the general axis rotation about that axis.
  const MathVec3 axes[3] = {V(3, 0, 0), V(0, 0.5f, 0), V(0, 0, 2)};
  void (*rot[3])(float, MathMat3*) = {MATH_mat3rotx, MATH_mat3roty, MATH_mat3rotz};
  for (int k = 0; k < 3; ++k) {
    MathMat3 a, b;
    rot[k](0.17f, &a);
    // The axes have lengths 3, 0.5 and 2, so the general rotation has to normalise its axis
    // itself.
    MATH_mat3rotaxis(&axes[k], 0.17f, &b);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-6f);
  }

  // Angle 0 is the identity whatever the axis, even a zero one.
  const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const MathVec3 zeroaxis = V(0, 0, 0);
  // A zero axis cannot be normalised, so angle 0 has to give the identity without dividing by its
  // length.
  MATH_mat3rotaxis(&zeroaxis, 0.0f, &r);
  ExpectMat3(r, identity, 0);

  // A rotation times its transpose is the identity; out may be an operand.
  const MathVec3 axis = V(1, 2, -2);
  MATH_mat3rotaxis(&axis, 0.31f, &r);
  MathMat3 t, p = r;
  MATH_mat3transpose(&r, &t);
  // The output is the left operand here and the right one in the second product, because writing
  // too early would spoil different elements in each case.
  MATH_mat3mul(&p, &t, &p);
  ExpectMat3(p, identity, 1e-6);
  t = r;
  MATH_mat3transpose(&t, &t);
  MATH_mat3mul(&r, &t, &t);
  ExpectMat3(t, identity, 1e-6);

  // A third of a turn about (1,1,1) cycles the axes: x -> y.
  const MathVec3 diag = V(1, 1, 1);
  MATH_mat3rotaxis(&diag, 1.0f / 3, &r);
  const double cycle[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  ExpectMat3(r, cycle, 1e-6);

  const MathVec3 s = V(2, 3, 4);
  MATH_mat3scalerows(&r, &s, &p);
  // Row i is multiplied by component i of s, so the 1 in row 2 becomes 4.
  const double scaled[3][3] = {{0, 2, 0}, {0, 0, 3}, {4, 0, 0}};
  ExpectMat3(p, scaled, 1e-5);
}

MathMat4 Identity4() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

void ExpectMat4(const MathMat4& m, const double (&e)[4][4], double tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], e[i][j], tol) << i << "," << j;
}

// Product in double, written out in the test.
void Multiply(const double (&a)[4][4], const double (&b)[4][4], double (&out)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // The output is cleared while a and b are still being read, so it must be a different array
      // from both.
      out[i][j] = 0;
      for (int k = 0; k < 4; ++k) out[i][j] += a[i][k] * b[k][j];
    }
}

void ToDouble(const MathMat4& m, double (&out)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = m.m[i][j];
}

TEST(MathMatrix4, RotateTranslateAndInverse) {
  // M = rotate about x, y and z, then translate by (5, -2, 7).
  MathMat4 m = Identity4();
  // Each call multiplies on the right and writes back into m, so a point is turned about x first,
  // then y, then z.
  MATH_mat4rotatex(&m, 0.1f, &m);
  MATH_mat4rotatey(&m, -0.2f, &m);
  MATH_mat4rotatez(&m, 0.35f, &m);
  const MathVec4 t = {5, -2, 7, 1};
  MATH_mat4translate(&m, &t, &m);
  EXPECT_EQ(m.m[3][0], 5.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);

  // The same product built independently from the rotation formulas.
  const double pi = 3.14159265358979323846;
  auto rx = [&](double a, double(&r)[4][4]) {
    const double c = std::cos(a * 2 * pi), s = std::sin(a * 2 * pi);
    const double v[4][4] = {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}};
    std::memcpy(r, v, sizeof v);
  };
  auto ry = [&](double a, double(&r)[4][4]) {
    const double c = std::cos(a * 2 * pi), s = std::sin(a * 2 * pi);
    const double v[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    std::memcpy(r, v, sizeof v);
  };
  auto rz = [&](double a, double(&r)[4][4]) {
    const double c = std::cos(a * 2 * pi), s = std::sin(a * 2 * pi);
    const double v[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(r, v, sizeof v);
  };
  double a[4][4], b[4][4], ab[4][4], e[4][4];
  rx(0.1, a);
  ry(-0.2, b);
  Multiply(a, b, ab);
  rz(0.35, a);
  Multiply(ab, a, e);
  // Before the translation row 3 is (0, 0, 0, 1), so multiplying by the translation on the right
  // changes that row alone.
  e[3][0] = 5, e[3][1] = -2, e[3][2] = 7;
  ExpectMat4(m, e, 1e-6);

  // Inverse of a rigid motion: transposed rotation, translation -t R^T.
  MathMat4 inv = Identity4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv.m[i][j] = m.m[j][i];
  for (int j = 0; j < 3; ++j) {
    // Uses the transposed rotation already stored in inv, so the loop above must run first.
    inv.m[3][j] = -(m.m[3][0] * inv.m[0][j] + m.m[3][1] * inv.m[1][j] + m.m[3][2] * inv.m[2][j]);
  }
  MathMat4 prod;
  MATH_mat4mul(&inv, &m, &prod);
  double id[4][4];
  ToDouble(Identity4(), id);
  ExpectMat4(prod, id, 1e-5);

  // Output over either operand.
  MathMat4 x = inv;
  MATH_mat4mul(&x, &m, &x);
  ExpectMat4(x, id, 1e-5);
  x = m;
  MATH_mat4mul(&inv, &x, &x);
  ExpectMat4(x, id, 1e-5);
  x = m;
  // Both operands and the output are the same matrix here, the hardest case for writing in place.
  MATH_mat4mul(&x, &x, &x);
  double mm[4][4], md[4][4];
  ToDouble(m, md);
  Multiply(md, md, mm);
  ExpectMat4(x, mm, 1e-4);

  // Points: p x M and back.
  const MathVec3 p = V(1, 2, 3);
  MathVec3 q, back;
  MATH_vec3transform(&p, &m, &q);
  MATH_vec3transform(&q, &inv, &back);
  ExpectVec(back, 1, 2, 3, 1e-5f);
  MathVec4 h;
  MATH_vec3transformh(&p, &m, &h);
  EXPECT_NEAR(h.x, q.x, 1e-6f);
  // The last column of a rigid motion is (0, 0, 0, 1), so w stays exactly 1.
  EXPECT_EQ(h.w, 1.0f);
  // The point p scaled by 2, w included; dividing by w after the transform must give the same
  // place as q.
  const MathVec4 p4 = {2, 4, 6, 2};
  MathVec4 h4;
  MATH_vec4transform(&p4, &m, &h4);
  EXPECT_NEAR(h4.x / h4.w, q.x, 1e-5f);
  EXPECT_NEAR(h4.z / h4.w, q.z, 1e-5f);
  MathVec3 h3;
  MATH_vec4transform3(&p4, &m, &h3);
  // The three-component form returns x, y and z before any division by w, hence the comparison
  // with h4.y itself.
  EXPECT_EQ(h3.y, h4.y);
}

TEST(MathMatrix4, TranslatePerspectiveScaleTranspose) {
  MathMat4 m;
  // The entries 0.5 to 8 are all different, none is zero and floats hold them exactly, so a
  // mixed-up row or column shows.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1) * 0.5f;
  double md[4][4];
  ToDouble(m, md);

  // Translate: m x T with T's row 3 = t.
  const MathVec4 t = {1, 2, 3, 4};
  // With w = 4 the last column is scaled too. Row 0 is (0.5, 1, 1.5, 2), so its first element
  // becomes 0.5 + 2 x 1 = 2.5 and its last 2 x 4 = 8.
  double td[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 4}}, e[4][4];
  Multiply(md, td, e);
  MathMat4 out;
  MATH_mat4translate(&m, &t, &out);
  ExpectMat4(out, e, 1e-5);

  MATH_mat4perspective(&m, 2, 3, &out);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out.m[i][0], m.m[i][0]);
    EXPECT_EQ(out.m[i][1], m.m[i][1]);
    // For row 0 this is 2 x 1.5 + 3 x 2 = 9, and the old third element, 1.5, moves into the last
    // column.
    EXPECT_EQ(out.m[i][2], 2 * m.m[i][2] + 3 * m.m[i][3]);
    EXPECT_EQ(out.m[i][3], m.m[i][2]);
  }

  const MathVec4 s = {1, -1, 0.5f, 2};
  MATH_mat4scale(&m, &s, &out);
  // Component j scales column j, unlike the row scaling of the 3 x 3 call. Element [2][1] is 5 and
  // becomes -5; scaling by rows would give 2.5.
  EXPECT_EQ(out.m[2][1], -m.m[2][1]);
  EXPECT_EQ(out.m[3][3], 2 * m.m[3][3]);

  out = m;
  // In place, both elements of a pair must be read before either is written.
  MATH_mat4transpose(&out, &out);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(out.m[i][j], m.m[j][i]);
}

}  // namespace
