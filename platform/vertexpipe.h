// Software vertex pipeline: a small configurable transform engine for arrays
// of 3-float points.
//
// A mode word picks the work: optional rotation by a 3x3 matrix (p x M),
// optional translation, optional perspective projection to screen
// coordinates, optional clip codes, and an optional expansion that copies each
// projected vertex a given number of times. The state (matrix, translation,
// strides, buffers, viewport) is global and set by the setters below, each of
// which returns the previous value. Main thread only.
//
// The routines that rotate have a plain body and an SSE body; the SSE body
// gives bit-for-bit the same results (the same single-precision operations in
// the same order). Which one runs follows the processor features handed to
// MATH_setcpufeatures (plain until then); mode bit 28 forces the plain body.
#pragma once

#include <cstdint>

#include "platform/math.h"

// Mode word bits.
constexpr uint32_t MATH_TF_INDEXED = 1u << 0;
constexpr uint32_t MATH_TF_ROTATE = 1u << 1;
constexpr uint32_t MATH_TF_TRANSLATE = 1u << 2;
constexpr uint32_t MATH_TF_PROJECT = 1u << 3;
constexpr uint32_t MATH_TF_CAMERASPACE = 1u << 4;
constexpr uint32_t MATH_TF_CLIPCODES = 1u << 16;
constexpr uint32_t MATH_TF_EXPAND = 1u << 17;
constexpr uint32_t MATH_TF_FORCEPLAIN = 1u << 28;

// Clip code bits of a projected vertex.
constexpr uint8_t MATH_CLIP_NEAR = 1;
constexpr uint8_t MATH_CLIP_FAR = 2;
constexpr uint8_t MATH_CLIP_TOP = 4;
constexpr uint8_t MATH_CLIP_BOTTOM = 8;
constexpr uint8_t MATH_CLIP_LEFT = 16;
constexpr uint8_t MATH_CLIP_RIGHT = 32;

// A projected vertex: screen x, y, depth 0..1 and w = 1 / camera z.
struct MathScreenVertex {
  float x, y, z, w;
};
static_assert(sizeof(MathScreenVertex) == 16);

// Transforms count points (read at the source stride) into output (written at
// the destination stride, or at index[k] x stride in indexed modes), then runs
// the clip-code and expansion passes. Returns the mode actually used, 0 when
// count <= 0 or points or output is null.
uint32_t MATH_transform(uint32_t mode, int count, const void* points, void* output);

// State setters; each returns the previous value. Setting a null pointer or a
// zero stride makes the next MATH_transform choose its routine again.
const MathMat3* MATH_setmatrix(const MathMat3* matrix);
const MathVec3* MATH_settranslation(const MathVec3* translation);
int MATH_setsourcestride(int bytes);  // 0 means 12
int MATH_setdeststride(int bytes);    // 0 means 32
const uint32_t* MATH_setindices(const uint32_t* indices);
uint8_t* MATH_setclipcodes(uint8_t* codes);
MathVec3* MATH_setcameraspaceoutput(MathVec3* points);
const uint32_t* MATH_setexpandcounts(const uint32_t* counts);
MathScreenVertex* MATH_setexpandoutput(MathScreenVertex* vertices);
uint8_t* MATH_setexpandclipcodes(uint8_t* codes);

// The AND and the OR of all clip codes of the last call that made them.
uint8_t MATH_getclipand();
uint8_t MATH_getclipor();

// Rotates count packed points by the matrix into packed output (mode 2),
// leaving the pipeline's matrix and destination stride as they were.
uint32_t MATH_transformpoints(int count, const MathVec3* points, const MathMat3* matrix, MathVec3* output);
// The same with the translation (mode 6) and the given destination stride.
uint32_t MATH_transformtranslate(int count, const MathVec3* points, const MathMat3* matrix,
                                 const MathVec3* translation, void* output, int stride);

// The viewport: clip rectangle (x, y) to (x + width, y + height), near and far
// distance, half-angles of the field of view in turns.
void MATH_setviewport(int x, int y, int width, int height, float znear, float zfar, float anglex,
                      float angley);
// The same with the vertical half-angle chosen for square pixels.
void MATH_setviewportsquare(int x, int y, int width, int height, float znear, float zfar, float anglex);

// Projects one point (mode 8); null result pointers are skipped. With a clip
// byte the point's clip code is written there as well.
void MATH_projectpoint(const MathVec3* point, float* x, float* y, float* z, float* w, uint8_t* clip);
// The direction at depth 1 through a screen position.
void MATH_unproject(float xs, float ys, MathVec3* out);
// Clip code of a screen point: x, y against the clip rectangle; z: 1 when
// negative, 2 when 1.0 or more. MATH_clipcode2 tests x and y only.
void MATH_clipcode3(const MathVec3* point, uint8_t* code);
void MATH_clipcode2(const MathVec3* point, uint8_t* code);

// ---- processor-specific bodies ---------------------------------------------

// Body kinds of the rotating routines.
enum MathBody {
  MATH_BODY_PLAIN = 0,  // scalar single precision (the x87 body of old)
  MATH_BODY_3DNOW = 1,  // runs the plain body: x86-64 processors lack 3DNow!
  MATH_BODY_SSE = 2,
};

// Records the processor features the rotating routines choose by: the SSE and
// 3DNow! flags of processor detection (each 0 or 1). Called once after
// detection; until then the plain bodies run.
void MATH_setcpufeatures(int sse, int k3dnow);

// The body a rotating routine runs for a mode word and the given features:
// plain when mode bit 28 is set; else 3DNow! when k3dnow; else SSE when sse;
// else plain.
MathBody MATH_selectbody(uint32_t mode, int sse, int k3dnow);
