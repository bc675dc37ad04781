/*
 * Checks the planar, intersection and quaternion helpers of the match geometry against answers
 * worked out by hand, and the quaternion ones also against double-precision arithmetic. Points are
 * x, y, z with y as height, and the planar helpers are expected to work on x and z. The tests
 * share no state, so they can run in any order. Several preset their outputs to odd values, which
 * shows whether a call wrote them.
 */
#include "match/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

TEST(Geometry, PlanarDistancesIgnoreHeight) {
  const float from[3] = {10, 50, 20}, to[3] = {13, -7, 16};
  float out[4];
  MATH_vectorAndDistanceXZ(from, to, out);
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[1], 3.0f);
  EXPECT_EQ(out[2], -4.0f);
  // The estimate is the longer offset plus half the shorter: offsets 3 and -4 give 4 + 1.5 = 5.5
  // where the true distance is 5.
  MATH_approxDistanceAndHeadingXZ(from, to, out);
  EXPECT_EQ(out[0], 4.0f + 1.5f);
  EXPECT_NEAR(out[3], std::atan2(3.0, -4.0) / (2 * M_PI), 1e-6);
  float d, h;
  const float east[3] = {10 + 7, 0, 20};
  // Headings are in turns, measured from +z towards +x, so a target due +x reads 0.25.
  MATH_distanceAndHeadingXZ(from, east, &d, &h);
  EXPECT_EQ(d, 7.0f);
  EXPECT_EQ(h, 0.25f);
}

TEST(Geometry, QuadraticCases) {
  struct Case {
    float a, b, c;
    // The expected return value, which counts distinct roots: a double root returns 1 but still
    // fills both outputs.
    int roots;
    float r1, r2;
  } cases[] = {
      {0, 0, 1, 0, 0, 0},     // no equation
      {0, 2, -4, 1, 2, 2},    // linear: the root twice
      {1, 0, 0, 1, 0, 0},     // double root 0
      {1, 0, 1, 0, 0, 0},     // negative discriminant
      {1, -3, 2, 2, 2, 1},    // b < 0 is negated first
      {-1, 3, -2, 2, 2, 1},   // same roots, other sign
      {1, 2, 1, 1, -1, -1},   // double root
  };
  for (const Case& c : cases) {
    float r1 = 99, r2 = 99;
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
    ASSERT_EQ(MATH_solveQuadratic(c.a, c.b, c.c, &r1, &r2), c.roots);
    // With no roots the outputs are not compared, so their contents are left open here.
    if (c.roots) {
      EXPECT_FLOAT_EQ(r1, c.r1);
      EXPECT_FLOAT_EQ(r2, c.r2);
    }
  }
}

TEST(Geometry, TangentPoints) {
  const float centre[3] = {100, 0, -50};
  const float on[3] = {103, 9, -46};  // 5 from the centre
  float a[3], b[3];
  // From a point on the circle both tangents touch at that point. The height of 9 must not matter:
  // the planar offsets 3 and 4 alone make the distance 5.
  ASSERT_TRUE(MATH_tangentPointsToCircle(on, centre, 5, a, b));
  for (const float* p : {a, b}) {
    EXPECT_FLOAT_EQ(p[0], 103);
    EXPECT_FLOAT_EQ(p[2], -46);
  }
  const float inside[3] = {101, 0, -50};
  EXPECT_FALSE(MATH_tangentPointsToCircle(inside, centre, 5, a, b));
  // A zero radius at the centre itself is refused, although the point is not inside the circle.
  EXPECT_FALSE(MATH_tangentPointsToCircle(centre, centre, 0, a, b));
  // From (10, 0): the tangents to the unit-free circle r = 5 touch where the
  // radius meets the tangent at a right angle.
  const float far[3] = {110, 0, -50};
  ASSERT_TRUE(MATH_tangentPointsToCircle(far, centre, 5, a, b));
  for (const float* p : {a, b}) {
    const float rx = p[0] - centre[0], rz = p[2] - centre[2];
    EXPECT_NEAR(rx * rx + rz * rz, 25.0f, 1e-3);
    EXPECT_NEAR(rx * (far[0] - p[0]) + rz * (far[2] - p[2]), 0.0f, 1e-3);
  }
  // Without this, one touch point returned twice would pass the checks above.
  EXPECT_NE(a[2], b[2]);
}

TEST(Geometry, LineCircle) {
  const float c[3] = {0, 0, 0};
  const float p[3] = {-10, 0, 0}, q[3] = {10, 0, 0};
  float t1, t2;
  // The results are fractions of the way from p to q: x = -5 is 5 of 20 units along, hence 0.25.
  ASSERT_TRUE(MATH_intersectLineCircle(p, q, c, 5, &t1, &t2));
  EXPECT_FLOAT_EQ(t1, 0.25f);
  EXPECT_FLOAT_EQ(t2, 0.75f);
  const float p2[3] = {-10, 0, 6}, q2[3] = {10, 0, 6};
  EXPECT_FALSE(MATH_intersectLineCircle(p2, q2, c, 5, &t1, &t2));
  t1 = t2 = 7;
  // A segment of no length has no direction, so it misses even with its point inside the circle,
  // and both outputs are set to 0.
  EXPECT_FALSE(MATH_intersectLineCircle(p, p, c, 20, &t1, &t2));
  EXPECT_EQ(t1, 0.0f);
  EXPECT_EQ(t2, 0.0f);
}

TEST(Geometry, RayCylinder) {
  const float axisPoint[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  float tin, tout, tmid = 42, nin[3], nout[3];
  // Parallel to the axis at exactly the radius: a hit with the limit floats.
  const float o[3] = {3, -5, 0};
  ASSERT_TRUE(MATH_intersectRayCylinder(o, up, axisPoint, up, 3, &tin, &tout, &tmid, nin, nout));
  // For a float, min() is the smallest positive normal value, not the most negative one.
  EXPECT_EQ(tin, std::numeric_limits<float>::min());
  EXPECT_EQ(tout, std::numeric_limits<float>::max());
  // The parallel case leaves the middle distance unwritten, so the preset 42 survives.
  EXPECT_EQ(tmid, 42.0f);
  // With no side surface crossed, both normals are the ray direction reversed.
  EXPECT_EQ(nin[1], -1.0f);
  EXPECT_EQ(nout[1], -1.0f);
  const float outside[3] = {3.5f, -5, 0};
  EXPECT_FALSE(MATH_intersectRayCylinder(outside, up, axisPoint, up, 3, &tin, &tout, &tmid, nin, nout));
  // Across the cylinder along +x at height 2: in at x = -3, out at x = 3.
  const float start[3] = {-10, 2, 0}, ux[3] = {1, 0, 0};
  ASSERT_TRUE(MATH_intersectRayCylinder(start, ux, axisPoint, up, 3, &tin, &tout, &tmid, nin, nout));
  EXPECT_FLOAT_EQ(tin, 7.0f);
  EXPECT_FLOAT_EQ(tout, 13.0f);
  // Halfway between entry and exit: (7 + 13) / 2.
  EXPECT_FLOAT_EQ(tmid, 10.0f);
  EXPECT_NEAR(nin[0], -1.0f, 1e-6);
  EXPECT_NEAR(nout[0], 1.0f, 1e-6);
  const float miss[3] = {-10, 2, 4};
  EXPECT_FALSE(MATH_intersectRayCylinder(miss, ux, axisPoint, up, 3, &tin, &tout, &tmid, nin, nout));
}

TEST(Geometry, CylinderNormalUsesTheForwardRoot) {
  const float a[3] = {0, 0, 0}, w[3] = {0, 1, 0}, e[3] = {0, 4, 3};
  float n[3];
  // The point is 4 along the axis and 3 off it in z; only the part off the axis shapes the normal.
  MATH_cylinderNormal(a, w, 3, e, n);
  EXPECT_FLOAT_EQ(n[0], 0);
  EXPECT_FLOAT_EQ(n[1], 0);
  EXPECT_FLOAT_EQ(n[2], 1);
}

// Double-precision references.
void MulD(const double* a, const double* b, double* o) {
  // The scalar part is stored last. The output is written while the inputs are still being read,
  // so it must not be the same array as either.
  o[3] = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  o[0] = a[1] * b[2] - a[2] * b[1] + a[0] * b[3] + b[0] * a[3];
  o[1] = a[2] * b[0] - a[0] * b[2] + a[1] * b[3] + b[1] * a[3];
  o[2] = a[0] * b[1] - a[1] * b[0] + a[2] * b[3] + b[2] * a[3];
}

TEST(Geometry, QuaternionsMatchDoublePrecision) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int n = 0; n < 200; ++n) {
    float axis[3] = {u(rng), u(rng), u(rng)};
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (float& c : axis) c /= len;
    const float angle = u(rng) * 0.5f;
    float q[4];
    MATH_quaternionFromAxisAngle(axis, angle, q);
    // The angle is in turns, so half of it in radians is angle * pi: a quarter turn gives pi / 4.
    const double half = angle * M_PI;
    const double qd[4] = {axis[0] * std::sin(half), axis[1] * std::sin(half), axis[2] * std::sin(half),
                          std::cos(half)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], qd[i], 1e-6);

    float r[4] = {u(rng), u(rng), u(rng), u(rng)};
    MATH_normaliseQuaternion(r);
    // Copied after normalising, so both products start from the same r.
    const double rd[4] = {r[0], r[1], r[2], r[3]};
    float p[4];
    double pd[4];
    MATH_multiplyQuaternion(q, r, p);
    MulD(qd, rd, pd);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], pd[i], 1e-6);

    // The matrix rotates a vector as q v q* does.
    float m[16];
    MATH_quaternionToMatrix(m, q);
    const double v[4] = {0.3, -0.7, 0.2, 0}, qc[4] = {-qd[0], -qd[1], -qd[2], qd[3]};
    double t[4], rot[4];
    MulD(qd, v, t);
    MulD(t, qc, rot);
    for (int j = 0; j < 3; ++j) {
      // The vector multiplies from the left: each group of four floats is the image of one axis,
      // and the translation would start at m[12].
      const double viaMatrix = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
      EXPECT_NEAR(viaMatrix, rot[j], 1e-5);
    }
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[12], 0.0f);

    // The blend takes the shorter arc and stays unit length.
    float s[4], neg[4] = {-r[0], -r[1], -r[2], -r[3]};
    MATH_slerpQuaternion(0.0f, q, neg, s);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], q[i], 1e-6);
    MATH_slerpQuaternion(1.0f, q, neg, s);
    // The target is -r. When q and r point the same way, -r is on the far side, so the blend ends
    // at its negation, r; otherwise it ends at -r itself.
    const float sign = (q[0] * r[0] + q[1] * r[1] + q[2] * r[2] + q[3] * r[3]) >= 0 ? 1.0f : -1.0f;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s[i], sign * r[i], 1e-6);
  }
  float zero[4] = {0, 0, 0, 0}, id[4];
  // A zero quaternion must stay zero: dividing by its length would give NaN, which fails the
  // comparison.
  MATH_normaliseQuaternion(zero);
  EXPECT_EQ(zero[3], 0.0f);
  MATH_identityQuaternion(id);
  EXPECT_EQ(id[3], 1.0f);
}

}  // namespace
