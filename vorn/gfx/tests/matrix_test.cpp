/*
 * Checks the 4x4 matrix, quaternion and irradiance functions against hand-worked values and
 * against identities that must hold for random input. Points are row vectors: the translation sits
 * in row 3, and a.MultiplyBy(b) applies a first and b second. Quaternions are stored as x, y, z,
 * w. The random tests use fixed seeds, so a failing iteration can be repeated, and the tests share
 * no state.
 */
#include "vorn/gfx/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using VORN::Matrix44;

// Besides scale matrices, this makes outputs prefilled with 7, which reveal whether a function
// wrote to them.
Matrix44 Diag(float a, float b, float c, float d) {
  Matrix44 m;
  m.SetIdentity();
  m.m[0][0] = a;
  m.m[1][1] = b;
  m.m[2][2] = c;
  m.m[3][3] = d;
  return m;
}

// Four normal samples scaled to unit length favour no direction, so the rotations are spread
// evenly. A sample shorter than 1e-3 is drawn again, because dividing by it would magnify rounding
// errors.
void RandomQuat(std::mt19937& rng, float q[4]) {
  std::normal_distribution<float> n(0, 1);
  float len = 0;
  do {
    for (int i = 0; i < 4; ++i) q[i] = n(rng);
    len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  } while (len < 1e-3f);
  for (int i = 0; i < 4; ++i) q[i] /= len;
}

TEST(VornMatrixTest, QuaternionCases) {
  Matrix44 m;
  const float identity[4] = {0, 0, 0, 1};
  VORN::QuatToMatrix(identity, &m);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);
  }
  // A quaternion holds the sine and cosine of half the angle, so 45 degrees here makes a quarter
  // turn.
  const float s = std::sin(0.785398163f), c = std::cos(0.785398163f);
  const float quarter[4] = {0, 0, s, c};
  VORN::QuatToMatrix(quarter, &m);
  // The x axis must land on +y. A transposed matrix would send it to -y.
  const float p[1][4] = {{1, 0, 0, 1}};
  float out[1][4];
  VORN::TransformVectors(m, 1, p, out);
  EXPECT_NEAR(out[0][0], 0, 1e-6);
  EXPECT_NEAR(out[0][1], 1, 1e-6);

  // 180 degrees about x: trace -1, the m00 branch.
  const float half[4] = {1, 0, 0, 0};
  VORN::QuatToMatrix(half, &m);
  float q[4];
  VORN::MatrixToQuat(m, q);
  EXPECT_FLOAT_EQ(q[0], 1);
  EXPECT_FLOAT_EQ(q[1], 0);
  EXPECT_FLOAT_EQ(q[2], 0);
  EXPECT_FLOAT_EQ(q[3], 0);

  // The product composes rotations: quarter x quarter is half a turn about z.
  float r[4];
  // With s equal to c, z is 2 x s x c = 1 and w is c x c - s x s = 0.
  VORN::QuatMultiply(quarter, quarter, r);
  EXPECT_NEAR(r[2], 1, 1e-6);
  EXPECT_NEAR(r[3], 0, 1e-6);
}

TEST(VornMatrixTest, RandomRotationsRoundTrip) {
  std::mt19937 rng(7);
  for (int i = 0; i < 10000; ++i) {
    float q[4], back[4];
    RandomQuat(rng, q);
    Matrix44 m;
    VORN::QuatToMatrix(q, &m);
    VORN::MatrixToQuat(m, back);
    // q and -q describe the same rotation, so the result is flipped to the side of q before
    // comparing.
    const float sign = (q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3]) < 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 4; ++k) ASSERT_NEAR(back[k] * sign, q[k], 1e-6) << i;
  }
}

TEST(VornMatrixTest, InversesOfScaledAndSingularMatrices) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-2, 2);
  for (int n = 0; n < 100; ++n) {
    Matrix44 m, inv;
    for (auto& row : m.m) {
      for (float& v : row) v = u(rng);
    }
    // Close to singular, the inverse's rounding errors grow past the tolerance used below, so such
    // matrices are left out.
    if (std::fabs(m.Determinant()) < 0.05f) continue;
    VORN::InvertMatrix44(m, &inv);
    inv.MultiplyBy(m);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) ASSERT_NEAR(inv.m[i][j], i == j ? 1.0f : 0.0f, 1e-5) << n;
    }
  }

  // A model scaled by 0.02 inverts (its determinant is 8e-6).
  Matrix44 small = Diag(0.02f, 0.02f, 0.02f, 1), out = Diag(7, 7, 7, 7);
  // The result is the determinant, 0.02 cubed. A singularity limit set above 8e-6 would wrongly
  // refuse this model.
  EXPECT_NEAR(Matrix44::InverseOf(small, &out), 8e-6f, 1e-9f);
  EXPECT_NEAR(out.m[0][0], 50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(out.m[3][3], 1.0f);
  small.Invert();
  EXPECT_NEAR(small.m[2][2], 50.0f, 1e-3f);

  // Two equal rows: singular, the output stays.
  Matrix44 twice;
  twice.MakeTranslation(1, 2, 3);
  // Row 1 becomes 1, 0, 0, 0, the same as row 0, so the determinant is exactly 0.
  twice.m[1][0] = 1;
  twice.m[1][1] = 0;
  twice.m[1][2] = 0;
  out = Diag(7, 7, 7, 7);
  EXPECT_EQ(Matrix44::InverseOf(twice, &out), 0.0f);
  EXPECT_EQ(out.m[0][0], 7.0f);
  EXPECT_EQ(VORN::InvertMatrix44(twice, &out), 0.0f);
  EXPECT_EQ(out.m[0][0], 7.0f);
}

TEST(VornMatrixTest, ProductsScaleAndTranspose) {
  Matrix44 a, b;
  a.MakeTranslation(1, 2, 3);
  b = Diag(2, 2, 2, 1);
  Matrix44 ab = a;
  ab.MultiplyBy(b);  // translate, then scale
  EXPECT_FLOAT_EQ(ab.m[3][0], 2);
  Matrix44 ba = a;
  ba.PreMultiplyBy(b);  // scale, then translate
  EXPECT_FLOAT_EQ(ba.m[3][0], 1);
  ab.MultiplyBy(ab);  // the temporary lets the argument be the matrix itself
  // One pass maps x to 2x + 2, so two passes give 4x + 6.
  EXPECT_FLOAT_EQ(ab.m[3][0], 6);
  a.Scale(1, 1, 1, 2);
  // Scale works on columns: the 2 multiplies column 3 and leaves the translation in columns 0 to 2
  // alone. Scaling row 3 instead would make the y translation 4, and the check after the transpose
  // would fail.
  EXPECT_FLOAT_EQ(a.m[3][3], 2);
  // Source and destination are the same matrix, so no element may be overwritten before its mirror
  // has been read.
  VORN::TransposeMatrix44(a, &a);
  EXPECT_FLOAT_EQ(a.m[1][3], 2);
  EXPECT_FLOAT_EQ(a.m[3][1], 0);

  const float scale[3] = {2, 3, 4}, q[4] = {0, 0, 0, 1}, t[3] = {5, 6, 7};
  Matrix44 bone;
  VORN::TransformByQuatTrans(scale, q, t, &bone);
  EXPECT_FLOAT_EQ(bone.m[1][1], 3);
  // The translation stays 7 because the scale is applied before it; in the other order it would be
  // 28.
  EXPECT_FLOAT_EQ(bone.m[3][2], 7);
  float x[3] = {1, 0, 0};
  const float y[3] = {0, 1, 0};
  // The output is also the first input, so the function must finish reading x before it writes.
  VORN::CrossProduct(x, y, x);
  EXPECT_FLOAT_EQ(x[2], 1);
}

// The quadratic of one channel at a direction.
float Evaluate(const VORN::Irradiance r, int c, const float d[3]) {
  // Row 0 is the constant, rows 1 to 3 the squares, rows 4 to 6 the products xy, xz and yz, and
  // rows 7 to 9 the linear terms.
  return r[0][c] + r[1][c] * d[0] * d[0] + r[2][c] * d[1] * d[1] + r[3][c] * d[2] * d[2] +
         r[4][c] * d[0] * d[1] + r[5][c] * d[0] * d[2] + r[6][c] * d[1] * d[2] + r[7][c] * d[0] +
         r[8][c] * d[1] + r[9][c] * d[2];
}

TEST(VornMatrixTest, IrradianceRotateEvaluatesAtRotatedDirections) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int n = 0; n < 50; ++n) {
    VORN::Irradiance before, after;
    for (auto& row : before) {
      for (float& v : row) v = u(rng);
    }
    // The rotation works in place, so the original coefficients are kept for the comparison.
    std::memcpy(after, before, sizeof before);
    float q[4];
    RandomQuat(rng, q);
    Matrix44 r;
    VORN::QuatToMatrix(q, &r);
    VORN::IrradianceRotate(after, r);
    float d[3] = {u(rng), u(rng), u(rng)};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& v : d) v /= len;
    float rotated[3];
    for (int j = 0; j < 3; ++j) rotated[j] = d[0] * r.m[0][j] + d[1] * r.m[1][j] + d[2] * r.m[2][j];
    // Evaluating the rotated coefficients at d must equal evaluating the original ones at d times
    // r. Swapping the two sides would test the inverse rotation.
    for (int c = 0; c < 4; ++c) ASSERT_NEAR(Evaluate(after, c, d), Evaluate(before, c, rotated), 1e-5) << n;
  }
}

TEST(VornMatrixTest, IrradianceScaleByColourChannels) {
  VORN::Irradiance r;
  for (auto& row : r) {
    for (float& v : row) v = 1;
  }
  VORN::IrradianceScale(r, 2.0f, 0x80FF0040u);  // a 128, r 255, g 0, b 64
  // Red is 255, so channel 0 gets the full factor of 2. The colour word runs a, r, g, b from the
  // top byte, while the channels run r, g, b, a.
  EXPECT_NEAR(r[9][0], 2.0f, 1e-6);
  EXPECT_EQ(r[0][1], 0.0f);
  // 0.003921569 is 1/255, so blue gives 64 x 2 / 255, about 0.502.
  EXPECT_NEAR(r[3][2], 64 * 2 * 0.003921569f, 1e-6);
  EXPECT_NEAR(r[5][3], 128 * 2 * 0.003921569f, 1e-6);
  VORN::IrradianceClear(r);
  EXPECT_EQ(r[9][3], 0.0f);
}

}  // namespace
