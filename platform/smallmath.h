// Small integer helpers and the matrix builders that work on one current
// matrix the way a fixed-function pipeline's matrix stack does.
//
// Matrices are 16 floats in rows; a point is a row vector multiplied from the
// left (p x M), so the translation sits in elements 12, 13 and 14.
#pragma once

#include <cstdint>

// Integer square root rounded down.
uint32_t MATH_isqrt(uint32_t value);
// low when value < low, else high when value > high, else value.
int MATH_clampint(int value, int low, int high);

void MATH_multiplyMatrix(float* m, const float* t);  // M = T x M
void MATH_rotateAxisAngle(float* m, float degrees, float x, float y, float z);
void MATH_translate(float* m, float x, float y, float z);
void MATH_translateByVector(float* m, const float* v);
void MATH_scale(float* m, float x, float y, float z);
// Replaces an affine matrix (last column 0, 0, 0, 1) by its inverse. A
// singular matrix is left as it is.
void MATH_invertMatrix(float* m);
void MATH_mat4mul2(const float* a, const float* b, float* out);  // out = A x B; out may be A or B
void MATH_mat4roty(float* out, float revolutions);
void MATH_mat4rotz(float* out, float revolutions);

// One sector (0..5) of the hue circle to red, green and blue: f is the
// position inside the sector (0..1), s the saturation, v the value. False,
// with nothing written, for a sector outside 0..5.
bool COLOUR_hsvsector(int sector, float f, float s, float v, float* r, float* g, float* b);
