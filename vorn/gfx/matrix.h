// Matrices, quaternions and irradiance records of the graphics library.
//
// Matrices are 16 floats, row-major, used with row vectors: a point p
// transforms as p x M, the translation sits in row 3, and A x B applies A
// first. Quaternions are four floats (x, y, z, w). An irradiance record is 10
// rows of 4 floats (red, green, blue, alpha): row 0 the constant term, rows
// 1..3 the x², y², z² terms, 4..6 the xy, xz, yz terms and 7..9 the x, y, z
// terms of a quadratic function of the unit direction.
#pragma once

#include <cstdint>

namespace VORN {

struct Matrix44 {
  float m[4][4];

  void SetIdentity();
  void MakeTranslation(float x, float y, float z);
  void MultiplyBy(const Matrix44& b);              // this = this x b
  void PreMultiplyBy(const Matrix44& b);           // this = b x this
  void Scale(float x, float y, float z, float w);  // this = this x diag(x, y, z, w)
  float Determinant() const;
  // Writes the inverse to *out and returns the determinant. A matrix whose
  // determinant is negligible against the product of its four row lengths is
  // singular: *out stays as it was.
  static float InverseOf(const Matrix44& in, Matrix44* out);
  void Invert();
};

// out[i] = in[i] x m for n four-float vectors (in may be out).
void TransformVectors(const Matrix44& m, uint32_t n, const float (*in)[4], float (*out)[4]);
// The determinant rounded to float; exactly 0 returns 0 and leaves *out.
float InvertMatrix44(const Matrix44& in, Matrix44* out);
void TransposeMatrix44(const Matrix44& in, Matrix44* out);  // in may be out

void QuatToMatrix(const float q[4], Matrix44* out);
void QuatTransToMatrix(const float q[4], const float t[3], Matrix44* out);
// Rotation rows scaled by sx, sy, sz; no translation / with translation t.
void RotateByQuat(const float scale[3], const float q[4], Matrix44* out);
void TransformByQuatTrans(const float scale[3], const float q[4], const float t[3], Matrix44* out);
void MatrixToQuat(const Matrix44& m, float out[4]);
void QuatMultiply(const float p[4], const float q[4], float out[4]);  // out may be p or q
void CrossProduct(const float a[3], const float b[3], float out[3]);  // out may be a or b

using Irradiance = float[10][4];
void IrradianceClear(Irradiance record);
// Each row's channels times intensity x channel/255 of the ARGB colour.
void IrradianceScale(Irradiance record, float intensity, uint32_t colour);
// The record of the function d -> old(d x R) (R's upper 3x3).
void IrradianceRotate(Irradiance record, const Matrix44& r);

}  // namespace VORN
