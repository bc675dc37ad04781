/*
 * Matrix, quaternion and irradiance arithmetic for row vectors: a point is multiplied from the
 * left, and the translation sits in row 3. Quaternions are stored x, y, z, w. The matrix members
 * and free functions share a few local helpers: Product for multiplication, Minor, Det and
 * Adjugate for inversion, Rotation for quaternions. Matrix products, inverses, transposes and
 * vector transforms finish a result in a local before storing it, so input and output may be the
 * same object.
 */
#include "vorn/gfx/matrix.h"

#include <cmath>
#include <cstring>

namespace VORN {

namespace {

// With row vectors `a` acts first and `b` second.
Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// The 3x3 minor of `a` without row `row` and column `col`, in double.
double Minor(const Matrix44& a, int row, int col) {
  // Cofactors subtract products that may be nearly equal; double keeps digits that float would
  // lose.
  double s[3][3];
  for (int i = 0, si = 0; i < 4; ++i) {
    if (i == row) continue;
    for (int j = 0, sj = 0; j < 4; ++j) {
      if (j == col) continue;
      s[si][sj++] = a.m[i][j];
    }
    // Advances only for rows that are kept, so the nine remaining elements close up in s.
    ++si;
  }
  return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
         s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
         s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

// Cofactor expansion along row 0, in double.
double Det(const Matrix44& a) {
  double d = 0;
  for (int j = 0; j < 4; ++j) d += ((j & 1) ? -1.0 : 1.0) * a.m[0][j] * Minor(a, 0, j);
  return d;
}

// out = adjugate / det.
void Adjugate(const Matrix44& a, double det, Matrix44* out) {
  Matrix44 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double cof = (((i + j) & 1) ? -1.0 : 1.0) * Minor(a, i, j);
      // The indices are swapped because the adjugate is the transposed cofactor matrix. The caller
      // must have ruled out det = 0.
      r.m[j][i] = static_cast<float>(cof / det);
    }
  }
  *out = r;
}

// Expects a unit quaternion and does not normalise it. (0, 0, 0.7071, 0.7071), a quarter turn
// about z, gives m[0][0] = 0 and m[0][1] = 1, so the x axis goes to y.
void Rotation(const float q[4], Matrix44* out) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  float(&m)[4][4] = out->m;
  m[0][0] = 1 - 2 * (y * y + z * z);
  m[0][1] = 2 * (x * y + z * w);
  m[0][2] = 2 * (x * z - y * w);
  m[1][0] = 2 * (x * y - z * w);
  m[1][1] = 1 - 2 * (x * x + z * z);
  m[1][2] = 2 * (y * z + x * w);
  m[2][0] = 2 * (x * z + y * w);
  m[2][1] = 2 * (y * z - x * w);
  m[2][2] = 1 - 2 * (x * x + y * y);
  m[0][3] = m[1][3] = m[2][3] = 0;
  m[3][0] = m[3][1] = m[3][2] = 0;
  m[3][3] = 1;
}

}  // namespace

void Matrix44::SetIdentity() {
  std::memset(m, 0, sizeof m);
  m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1;
}

void Matrix44::MakeTranslation(float x, float y, float z) {
  SetIdentity();
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
}

// Appends b: the result applies this matrix first, then b. PreMultiplyBy puts b in front.
void Matrix44::MultiplyBy(const Matrix44& b) { *this = Product(*this, b); }
void Matrix44::PreMultiplyBy(const Matrix44& b) { *this = Product(b, *this); }

// Scales columns, as a scaling applied after the matrix does, so the translation grows too: 10 in
// m[3][0] with x = 2 becomes 20. RotateByQuat scales rows instead.
void Matrix44::Scale(float x, float y, float z, float w) {
  for (auto& row : m) {
    row[0] *= x;
    row[1] *= y;
    row[2] *= z;
    row[3] *= w;
  }
}

float Matrix44::Determinant() const { return static_cast<float>(Det(*this)); }

// When the matrix counts as singular, *out is left untouched and the determinant is still
// returned, so a small non-zero result can mean that no inverse was written.
float Matrix44::InverseOf(const Matrix44& in, Matrix44* out) {
  const double det = Det(in);
  double lengths = 1;
  for (const auto& row : in.m) {
    // The product of the row lengths is the largest value the determinant can reach. A model
    // matrix scaled by 0.001 has det 1e-9 and lengths 1e-9, a ratio of 1, and is inverted.
    lengths *= std::sqrt(double{row[0]} * row[0] + double{row[1]} * row[1] + double{row[2]} * row[2] +
                         double{row[3]} * row[3]);
  }
  // Scale-relative: a uniformly small model matrix is not singular.
  if (!(std::fabs(det) > 1e-5 * lengths)) return static_cast<float>(det);
  Adjugate(in, det, out);
  return static_cast<float>(det);
}

void Matrix44::Invert() {
  const Matrix44 copy = *this;
  // A singular matrix stays as it was.
  InverseOf(copy, this);
}

// The fourth component is carried through the product and not divided out.
void TransformVectors(const Matrix44& m, uint32_t n, const float (*in)[4], float (*out)[4]) {
  for (uint32_t i = 0; i < n; ++i) {
    float v[4];
    for (int j = 0; j < 4; ++j) {
      v[j] = in[i][0] * m.m[0][j] + in[i][1] * m.m[1][j] + in[i][2] * m.m[2][j] + in[i][3] * m.m[3][j];
    }
    std::memcpy(out[i], v, sizeof v);
  }
}

float InvertMatrix44(const Matrix44& in, Matrix44* out) {
  const float det = static_cast<float>(Det(in));
  // Refuses only a determinant that is zero as a float, without the relative limit of InverseOf;
  // *out is then not written.
  if (det == 0.0f) return 0.0f;
  Adjugate(in, det, out);
  return det;
}

void TransposeMatrix44(const Matrix44& in, Matrix44* out) {
  Matrix44 t;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) t.m[j][i] = in.m[i][j];
  }
  *out = t;
}

void QuatToMatrix(const float q[4], Matrix44* out) { Rotation(q, out); }

void QuatTransToMatrix(const float q[4], const float t[3], Matrix44* out) {
  Rotation(q, out);
  out->m[3][0] = t[0];
  out->m[3][1] = t[1];
  out->m[3][2] = t[2];
}

// Scaling the rows applies the scale before the rotation, along the model's own axes.
void RotateByQuat(const float scale[3], const float q[4], Matrix44* out) {
  Rotation(q, out);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out->m[r][c] *= scale[r];
  }
}

void TransformByQuatTrans(const float scale[3], const float q[4], const float t[3], Matrix44* out) {
  RotateByQuat(scale, q, out);
  // Written after the scaling, so the translation is not scaled. The order for a point is scale,
  // rotate, translate.
  out->m[3][0] = t[0];
  out->m[3][1] = t[1];
  out->m[3][2] = t[2];
}

// Expects a pure rotation; scale in the matrix would distort the result. It is the inverse of
// Rotation, up to the sign of the whole quaternion.
void MatrixToQuat(const Matrix44& mat, float out[4]) {
  const auto& m = mat.m;
  const float t = m[0][0] + m[1][1] + m[2][2];
  float x, y, z, w;
  if (t >= 0) {
    // t + 1 equals 4w², so s is 2w and at least 1 here. A quarter turn about z has t = 1, s =
    // 1.4142, and w and z both 0.7071.
    const float s = std::sqrt(t + 1);
    w = s / 2;
    x = (m[1][2] - m[2][1]) * 0.5f / s;
    y = (m[2][0] - m[0][2]) * 0.5f / s;
    z = (m[0][1] - m[1][0]) * 0.5f / s;
  } else {
    // Near a half turn w approaches 0 and could not serve as divisor, so the largest diagonal
    // element picks the component to divide by. A half turn about x has the diagonal (1, -1, -1):
    // s = 2, x = 1, w = 0.
    int big = 0;
    if (m[1][1] > m[0][0]) big = 1;
    if (m[2][2] > m[big][big]) big = 2;
    if (big == 0) {
      const float s = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1);
      x = s / 2;
      y = (m[1][0] + m[0][1]) * 0.5f / s;
      z = (m[2][0] + m[0][2]) * 0.5f / s;
      w = (m[1][2] - m[2][1]) * 0.5f / s;
    } else if (big == 1) {
      const float s = std::sqrt(m[1][1] - m[2][2] - m[0][0] + 1);
      y = s / 2;
      z = (m[2][1] + m[1][2]) * 0.5f / s;
      x = (m[1][0] + m[0][1]) * 0.5f / s;
      w = (m[2][0] - m[0][2]) * 0.5f / s;
    } else {
      const float s = std::sqrt(m[2][2] - m[1][1] - m[0][0] + 1);
      z = s / 2;
      x = (m[2][0] + m[0][2]) * 0.5f / s;
      y = (m[2][1] + m[1][2]) * 0.5f / s;
      w = (m[0][1] - m[1][0]) * 0.5f / s;
    }
  }
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// For unit quaternions the product rotates by q first and then by p, the reverse of Product's
// order. The inputs are read before the first write, so out may be p or q.
void QuatMultiply(const float p[4], const float q[4], float out[4]) {
  const float px = p[0], py = p[1], pz = p[2], pw = p[3];
  const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  out[0] = pw * qx + px * qw + py * qz - pz * qy;
  out[1] = pw * qy - px * qz + py * qw + pz * qx;
  out[2] = pw * qz + px * qy - py * qx + pz * qw;
  out[3] = pw * qw - px * qx - py * qy - pz * qz;
}

void CrossProduct(const float a[3], const float b[3], float out[3]) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// 40 floats: the ten rows of four channels that IrradianceScale walks.
void IrradianceClear(Irradiance record) { std::memset(record, 0, sizeof(float) * 40); }

void IrradianceScale(Irradiance record, float intensity, uint32_t colour) {
  // The colour is packed as alpha, red, green, blue from the top byte down, while the columns run
  // red, green, blue, alpha. The constant is 1 / 255: 0xFF800000 at intensity 1 gives (0.502, 0,
  // 0, 1).
  const float f[4] = {static_cast<float>((colour >> 16) & 255) * intensity * 0.003921569f,
                      static_cast<float>((colour >> 8) & 255) * intensity * 0.003921569f,
                      static_cast<float>(colour & 255) * intensity * 0.003921569f,
                      static_cast<float>(colour >> 24) * intensity * 0.003921569f};
  for (int row = 0; row < 10; ++row) {
    for (int c = 0; c < 4; ++c) record[row][c] *= f[c];
  }
}

// Rows 1 to 6 are the coefficients of x², y², z², xy, xz and yz, rows 7 to 9 those of x, y and z.
// Afterwards the record gives for a direction v what it gave before for v times r. Row 0, the
// constant, does not change, and only the upper 3x3 of r is used.
void IrradianceRotate(Irradiance record, const Matrix44& r) {
  const float* r0 = r.m[0];
  const float* r1 = r.m[1];
  const float* r2 = r.m[2];
  for (int c = 0; c < 4; ++c) {
    // All the old coefficients are read first because the rows are overwritten below.
    const float k1 = record[1][c], k2 = record[2][c], k3 = record[3][c];
    const float k4 = record[4][c], k5 = record[5][c], k6 = record[6][c];
    auto f = [&](float x, float y, float z) {
      return k1 * x * x + k2 * y * y + k3 * z * z + k4 * x * y + k5 * x * z + k6 * y * z;
    };
    const float f0 = f(r0[0], r0[1], r0[2]);
    const float f1 = f(r1[0], r1[1], r1[2]);
    const float f2 = f(r2[0], r2[1], r2[2]);
    const float f01 = f(r0[0] + r1[0], r0[1] + r1[1], r0[2] + r1[2]);
    const float f02 = f(r0[0] + r2[0], r0[1] + r2[1], r0[2] + r2[2]);
    const float f12 = f(r1[0] + r2[0], r1[1] + r2[1], r1[2] + r2[2]);
    const float l[3] = {record[7][c], record[8][c], record[9][c]};
    record[1][c] = f0;
    record[2][c] = f1;
    record[3][c] = f2;
    // f(a + b) - f(a) - f(b) leaves just the mixed term. With only x² = 1 and a quarter turn about
    // z, r0 = (0, 1, 0) and r1 = (-1, 0, 0): f0 = 0, f1 = 1, f01 = 1, so xy stays 0 and x² has
    // become y².
    record[4][c] = f01 - f0 - f1;
    record[5][c] = f02 - f0 - f2;
    record[6][c] = f12 - f1 - f2;
    record[7][c] = r0[0] * l[0] + r0[1] * l[1] + r0[2] * l[2];
    record[8][c] = r1[0] * l[0] + r1[1] * l[1] + r1[2] * l[2];
    record[9][c] = r2[0] * l[0] + r2[1] * l[1] + r2[2] * l[2];
  }
}

}  // namespace VORN
