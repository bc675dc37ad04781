// Platform math: the 32-bit random generator, trigonometry with angles in
// turns (1.0 is a full circle), fixed-point trigonometry and division,
// 3-component vectors and 3x3 matrices, homogeneous 4-component vectors and
// 4x4 matrices.
//
// Conventions:
// - All values are single-precision floats; every operation rounds to float
//   (SSE arithmetic, no contraction), so results are the same on every build
//   and machine. Sine, cosine, tangent and arc functions are evaluated in
//   double precision and rounded to float once.
// - Matrices are row-major and transform row vectors: p' = p x M. A 4x4
//   matrix rotates with rows 0-2 and translates with row 3.
// - Fixed-point angles have 65536 steps a turn; the 1024-step functions look
//   up a quarter-wave sine table in 16.16 fixed point.
//
// The generator, the tables and these functions are meant for the main
// thread; the functions themselves keep no shared scratch.
#pragma once

#include <cstdint>

struct MathVec3 {
  float x, y, z;
};

// A homogeneous vector whose value is (x, y, z) / w.
struct MathVec4 {
  float x, y, z, w;
};

struct MathMat3 {
  float m[3][3];
};

struct MathMat4 {
  float m[4][4];
};

static_assert(sizeof(MathVec3) == 12 && sizeof(MathVec4) == 16);
static_assert(sizeof(MathMat3) == 36 && sizeof(MathMat4) == 64);

// 2 pi and 1 / (2 pi) as single-precision values.
constexpr float MATH_TWOPI = 6.2831854820251465f;
constexpr float MATH_INVTWOPI = 0.15915494f;

// ---- random numbers --------------------------------------------------------
void MATH_seedrand(uint32_t seed);
uint32_t MATH_getseed();
uint32_t MATH_rand();

// ---- trigonometry in turns -------------------------------------------------
float MATH_sqrt(float x);
// Roots of a t^2 + b t + c: 0, 1 or 2, the root of larger magnitude first. A
// linear equation (a = 0, b != 0) writes its root to both outputs and gives
// 1; so does a double root.
int MATH_solveQuadratic(float a, float b, float c, float* root1, float* root2);
float MATH_sinrev(float a);
float MATH_cosrev(float a);
float MATH_tanrev(float a);
void MATH_sincosrev(const float* a, float* sine, float* cosine);
// atan2(y, x) / (2 pi), in [-0.5, 0.5].
float MATH_atan2rev(float y, float x);

// ---- fixed point -----------------------------------------------------------
// 16.16 quotient a / b without overflow for large a. A zero divisor gives
// INT32_MAX for a positive a, INT32_MIN for a negative a and 0 for 0.
int32_t MATH_fixdiv(int32_t a, int32_t b);
// (a x 65536) / b with a 64-bit dividend; a zero divisor as MATH_fixdiv.
int32_t MATH_fixdivfast(int32_t a, int32_t b);
// Angle in 1024 steps a turn (low 10 bits count), 16.16 result.
int32_t MATH_sin1024(int32_t i);
int32_t MATH_cos1024(int32_t i);
void MATH_sincos1024(int32_t i, int32_t* sine, int32_t* cosine);
// Angle in 65536 steps a turn, 16.16 result, interpolated between table steps.
int32_t MATH_sinfixed(int32_t a);
int32_t MATH_cosfixed(int32_t a);
// Angle of (x, y) in 65536 steps a turn, in [-32768, 32768]; (0, 0) gives 8192.
int32_t MATH_iatan2(int32_t y, int32_t x);

// The 257-entry quarter-wave sine table and the 258-entry arctangent table.
const int32_t* MATH_sintable();
const int32_t* MATH_atantable();

// ---- vectors ---------------------------------------------------------------
// Outputs may alias inputs unless said otherwise.
float MATH_vec3dot(const MathVec3* a, const MathVec3* b);
void MATH_vec3cross(const MathVec3* a, const MathVec3* b, MathVec3* out);
void MATH_vec3crossnormal(const MathVec3* a, const MathVec3* b, MathVec3* out);
float MATH_vec3length(const MathVec3* v);
// |b - a|.
float MATH_vec3distance(const MathVec3* a, const MathVec3* b);
// v / |v|; v must not be zero.
void MATH_vec3normalize(const MathVec3* v, MathVec3* out);
void MATH_vec3setlength(const MathVec3* v, float length, MathVec3* out);
// Angle between a and b in turns (0 to 0.5).
float MATH_vec3angle(const MathVec3* a, const MathVec3* b);

// Arrays of count vectors; out may be the vectors array itself.
void MATH_vec3dotarray(int count, const MathVec3* vectors, const MathVec3* v, float* out);
void MATH_vec3addarray(int count, const MathVec3* vectors, const MathVec3* v, MathVec3* out);
void MATH_vec3subarray(int count, const MathVec3* vectors, const MathVec3* v, MathVec3* out);
void MATH_vec3scalearray(int count, const MathVec3* vectors, float s, MathVec3* out);

// ---- homogeneous vectors ---------------------------------------------------
// out[i] = a[i] + b as values, keeping a[i].w; returns the bits of the last w
// (0 for an empty array).
uint32_t MATH_hvec4addarray(int count, const MathVec4* a, const MathVec4* b, MathVec4* out);
uint32_t MATH_hvec4subarray(int count, const MathVec4* a, const MathVec4* b, MathVec4* out);
void MATH_hvec4scalearray(int count, const MathVec4* a, float s, MathVec4* out);
float MATH_hvec4dot(const MathVec4* a, const MathVec4* b);
void MATH_hvec4cross(const MathVec4* a, const MathVec4* b, MathVec4* out);
void MATH_hvec4crossnormal(const MathVec4* a, const MathVec4* b, MathVec4* out);
float MATH_hvec4length(const MathVec4* v);
float MATH_hvec4distance(const MathVec4* a, const MathVec4* b);
// out.xyz = v.xyz x (v.w / |v.xyz|): a value of length 1, w kept.
void MATH_vec3setlengthw(const MathVec4* v, MathVec4* out);
void MATH_hvec4setlength(const MathVec4* v, float length, MathVec4* out);
float MATH_hvec4angle(const MathVec4* a, const MathVec4* b);

// ---- 3x3 matrices ----------------------------------------------------------
void MATH_mat3rotx(float angle, MathMat3* out);
void MATH_mat3roty(float angle, MathMat3* out);
void MATH_mat3rotz(float angle, MathMat3* out);
// Rotation by angle (turns) about the normalised axis; angle 0 gives the
// identity whatever the axis.
void MATH_mat3rotaxis(const MathVec3* axis, float angle, MathMat3* out);
void MATH_mat3mul(const MathMat3* a, const MathMat3* b, MathMat3* out);
void MATH_mat3transpose(const MathMat3* m, MathMat3* out);
// Row 0 times v.x, row 1 times v.y, row 2 times v.z.
void MATH_mat3scalerows(const MathMat3* m, const MathVec3* v, MathMat3* out);

// ---- 4x4 matrices ----------------------------------------------------------
// out = a x b; out may be a or b.
void MATH_mat4mul(const MathMat4* a, const MathMat4* b, MathMat4* out);
// (x, y, z, 1) x m: three or four results.
void MATH_vec3transform(const MathVec3* p, const MathMat4* m, MathVec3* out);
void MATH_vec3transformh(const MathVec3* p, const MathMat4* m, MathVec4* out);
// (x, y, z, w) x m: four or the first three results.
void MATH_vec4transform(const MathVec4* p, const MathMat4* m, MathVec4* out);
void MATH_vec4transform3(const MathVec4* p, const MathMat4* m, MathVec3* out);
// out = m x R, R the rotation by angle (turns) about that axis.
void MATH_mat4rotatex(const MathMat4* m, float angle, MathMat4* out);
void MATH_mat4rotatey(const MathMat4* m, float angle, MathMat4* out);
void MATH_mat4rotatez(const MathMat4* m, float angle, MathMat4* out);
// out = m x T, T the identity with row 3 = t.
void MATH_mat4translate(const MathMat4* m, const MathVec4* t, MathMat4* out);
// Per row: columns 0, 1 kept; column 2 = a m[i][2] + b m[i][3]; column 3 = m[i][2].
void MATH_mat4perspective(const MathMat4* m, float a, float b, MathMat4* out);
// out[i][j] = m[i][j] x s[j].
void MATH_mat4scale(const MathMat4* m, const MathVec4* s, MathMat4* out);
void MATH_mat4transpose(const MathMat4* m, MathMat4* out);
