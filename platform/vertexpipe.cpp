// Software vertex pipeline: routines by mode word, clip codes and expansion.
#include "platform/vertexpipe.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstring>

#include "platform/vertexpipe_internal.h"

namespace {

using Routine = void (*)(uint32_t mode, int count, const uint8_t* points, uint8_t* output);
using PostPass = void (*)(int count, uint8_t* output);

struct Viewport {
  float sx, sy;                    // screen scale
  float cx, cy;                    // screen centre
  float znear, zfar;               // near and far distance
  float depthscale;                // 1 / (far - near)
  float left, top, right, bottom;  // clip rectangle
  float invnear, invfar;
};

// A 640 x 480 screen: the centre is 320 - 0.5 by 240 - 0.5 and the depth scale 1 / (500 - 1).
// Equal scales, 639 / 2 = 319.5, make the pixels square.
constexpr Viewport kStartViewport = {319.5f, 319.5f, 319.5f, 239.5f, 1.0f, 500.0f,       1.0f / 499.0f,
                                     0.0f,   0.0f,   640.0f, 480.0f, 1.0f, 1.0f / 500.0f};

// A projected vertex beyond the far distance has a depth of 1.0 or more.
constexpr float kFarDepthLimit = 1.0f;

// Pointers here are borrowed: the routines read matrix, buffers and indices through them at each
// call, so the caller keeps them alive and may change the contents between calls.
struct Pipeline {
  const MathMat3* matrix = nullptr;
  const MathVec3* translation = nullptr;
  int sourcestride = 0;
  int deststride = 0;
  const uint32_t* indices = nullptr;
  uint8_t* clipcodes = nullptr;
  MathVec3* cameraspace = nullptr;
  const uint32_t* expandcounts = nullptr;
  MathScreenVertex* expandoutput = nullptr;
  uint8_t* expandclipcodes = nullptr;
  Viewport viewport = kStartViewport;

  bool cached = false;
  uint32_t cachedmode = 0;
  Routine routine = nullptr;
  PostPass postpass = nullptr;
  int choices = 0;

  uint8_t clipand = 0;
  uint8_t clipor = 0;

  int sse = 0;
  int k3dnow = 0;
};

Pipeline g_pipe;

void Forget() { g_pipe.cached = false; }

// Only a null needs Forget, since a cached routine would otherwise follow the missing pointer. A
// new non-null pointer is picked up at the next call without a fresh choice.
template <typename T>
T* SetPointer(T*& slot, T* value) {
  T* previous = slot;
  slot = value;
  if (value == nullptr) Forget();
  return previous;
}

// Zero stands for the default, which MATH_transform fills in only while choosing a routine.
// Without Forget a cached routine would step by 0 bytes and use the same place for every point.
int SetStride(int& slot, int value) {
  const int previous = slot;
  slot = value;
  if (value == 0) Forget();
  return previous;
}

// ---- per-vertex arithmetic ------------------------------------------------

inline MathVec3 LoadPoint(const uint8_t* p) {
  MathVec3 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Compares the bits, so -0.0 (sign bit set) does not count as zero. It goes on to the division and
// gives w = minus infinity, which ClipCode then treats as behind the eye.
inline bool IsPositiveZero(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits == 0;
}

// (x, y, z) = camera-space point; fallback = w taken when z is +0.0.
inline MathScreenVertex Project(const MathVec3& c, float fallback, const Viewport& vp) {
  // With the start viewport, point (1, 1, 2) has w = 0.5, x = 159.75 + 319.5 = 479.25, y = 239.5 -
  // 159.75 = 79.75 and depth 1/499. SseRoutine repeats this order of operations to get equal bits,
  // so change both together.
  const float w = IsPositiveZero(c.z) ? fallback : 1.0f / c.z;
  MathScreenVertex v;
  v.x = c.x * vp.sx * w + vp.cx;
  v.y = vp.cy - c.y * vp.sy * w;
  v.z = (c.z - vp.znear) * vp.depthscale;
  v.w = w;
  return v;
}

// The edges belong to the inside: with right = 640, x = 640 gives no bit. A NaN coordinate fails
// every comparison and gives none either.
inline uint8_t RectCode(float x, float y, const Viewport& vp) {
  uint8_t code = 0;
  if (x < vp.left) code |= MATH_CLIP_LEFT;
  if (x > vp.right) code |= MATH_CLIP_RIGHT;
  if (y < vp.top) code |= MATH_CLIP_TOP;
  if (y > vp.bottom) code |= MATH_CLIP_BOTTOM;
  return code;
}

inline uint8_t ClipCode(const MathScreenVertex& v, const Viewport& vp) {
  uint8_t code = RectCode(v.x, v.y, vp);
  // A negative w mirrors the point through the centre, so its side bits come out swapped. 0x3D is
  // near plus the four sides: left and top (20) becomes near, bottom and right (41).
  if (v.w < 0.0f) {
    code ^= 0x3D;  // behind the eye: every side flips and the near bit is set
  } else if (v.w > vp.invnear) {
    // A w above 1 / near means that z is below near. The substituted w of a zero z, 10000 or
    // 100000, lands here too while near is greater than 0.0001.
    code |= MATH_CLIP_NEAR;
  } else if (v.z >= kFarDepthLimit) {
    code |= MATH_CLIP_FAR;
  }
  return code;
}

// The routines' arithmetic is p x M + T in single precision, each component
// ((px m0j + py m1j) + pz m2j) + tj; the rotating routines add a zero
// translation when there is none.

// The floating-point environment of the rotating routines: round to nearest,
// every exception masked, no flushing of tiny values. Restored afterwards.
class FpEnvironment {
 public:
  FpEnvironment() : saved_(_mm_getcsr()) { _mm_setcsr(0x1F80); }
  ~FpEnvironment() { _mm_setcsr(saved_); }
  FpEnvironment(const FpEnvironment&) = delete;
  FpEnvironment& operator=(const FpEnvironment&) = delete;

 private:
  unsigned saved_;
};

// The general body: every routine of the table as a choice of stages.
template <bool kRotate, bool kTranslate, bool kProject, bool kCamera, bool kIndexed>
void PlainRoutine(uint32_t, int count, const uint8_t* points, uint8_t* output) {
  const Pipeline& p = g_pipe;
  const Viewport vp = p.viewport;
  const std::ptrdiff_t sstride = p.sourcestride, dstride = p.deststride;
  // Local copies of the matrix and translation keep the loop's inputs fixed even if output
  // overlaps them. The pointers are followed only when their flag is set, since they may be null.
  MathMat3 m = {};
  if (kRotate) m = *p.matrix;
  MathVec3 t = {0.0f, 0.0f, 0.0f};
  if (kTranslate) t = *p.translation;
  // The w for z = +0.0 is ten times smaller once the point was rotated or translated.
  // MATH_projectpoint, which does neither, uses the larger value too.
  const float fallback = (kRotate || kTranslate) ? 10000.0f : 100000.0f;
  for (int k = 0; k < count; ++k) {
    const std::ptrdiff_t i = kIndexed ? static_cast<std::ptrdiff_t>(p.indices[k]) : k;
    // The point is copied out before anything is written, so an unindexed rotation may run in
    // place when both strides are equal and at least 12.
    const MathVec3 a = LoadPoint(points + i * sstride);
    MathVec3 c;
    if (kRotate) {
      c.x = a.x * m.m[0][0] + a.y * m.m[1][0] + a.z * m.m[2][0] + t.x;
      c.y = a.x * m.m[0][1] + a.y * m.m[1][1] + a.z * m.m[2][1] + t.y;
      c.z = a.x * m.m[0][2] + a.y * m.m[1][2] + a.z * m.m[2][2] + t.z;
    } else if (kTranslate) {
      c = {a.x + t.x, a.y + t.y, a.z + t.z};
    } else {
      c = a;
    }
    // Camera-space points are stored packed, at element i whatever the strides, so the buffer
    // needs room up to the highest index.
    if (kCamera) p.cameraspace[i] = c;
    if (kProject) {
      const MathScreenVertex v = Project(c, fallback, vp);
      std::memcpy(output + i * dstride, &v, sizeof v);
    } else {
      std::memcpy(output + i * dstride, &c, sizeof c);
    }
  }
}

// The SSE body of the rotating routines: the matrix rows in registers, one
// point per step. Same operations in the same order as the plain body, so the
// results are identical bit for bit.
template <bool kTranslate, bool kProject, bool kIndexed>
void SseRoutine(uint32_t, int count, const uint8_t* points, uint8_t* output) {
  const Pipeline& p = g_pipe;
  const Viewport vp = p.viewport;
  const std::ptrdiff_t sstride = p.sourcestride, dstride = p.deststride;
  const MathMat3& m = *p.matrix;
  // The rows are loaded once, and each point is then a sum of rows scaled by x, y and z: the same
  // products and order of additions as in PlainRoutine. The fourth lane is padding.
  const __m128 r0 = _mm_setr_ps(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f);
  const __m128 r1 = _mm_setr_ps(m.m[1][0], m.m[1][1], m.m[1][2], 0.0f);
  const __m128 r2 = _mm_setr_ps(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
  __m128 t = _mm_setzero_ps();
  if (kTranslate) t = _mm_setr_ps(p.translation->x, p.translation->y, p.translation->z, 0.0f);
  // Screen scale with y negated: cy + y (-sy) w equals cy - y sy w exactly.
  const __m128 scale = _mm_setr_ps(vp.sx, -vp.sy, 0.0f, 0.0f);
  const __m128 centre = _mm_setr_ps(vp.cx, vp.cy, 0.0f, 0.0f);
  const __m128 znear = _mm_set_ss(vp.znear);
  const __m128 depthscale = _mm_set_ss(vp.depthscale);
  const __m128 one = _mm_set_ss(1.0f);
  const __m128 fallback = _mm_set_ss(10000.0f);
  for (int k = 0; k < count; ++k) {
    const std::ptrdiff_t i = kIndexed ? static_cast<std::ptrdiff_t>(p.indices[k]) : k;
    const MathVec3 a = LoadPoint(points + i * sstride);
    __m128 c = _mm_mul_ps(_mm_set1_ps(a.x), r0);
    c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(a.y), r1));
    c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(a.z), r2));
    // A zero translation is still added when there is none, as in PlainRoutine: it turns a -0.0
    // sum into +0.0, and the zero test on z below depends on that sign.
    c = _mm_add_ps(c, t);
    uint8_t* out = output + i * dstride;
    if (kProject) {
      const __m128 z = _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2));
      const __m128 w = IsPositiveZero(_mm_cvtss_f32(z)) ? fallback : _mm_div_ss(one, z);
      const __m128 ww = _mm_shuffle_ps(w, w, 0);
      const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(c, scale), ww), centre);
      const __m128 zs = _mm_mul_ss(_mm_sub_ss(z, znear), depthscale);
      // (x_s, y_s, z_s, w)
      const __m128 zw = _mm_unpacklo_ps(zs, w);
      _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_movelh_ps(xy, zw));
    } else {
      // Two floats, then one: exactly 12 bytes, so that with a stride of 12 the following point is
      // not overwritten, as a 16-byte store would do.
      _mm_storel_pi(reinterpret_cast<__m64*>(out), c);
      _mm_store_ss(reinterpret_cast<float*>(out) + 2, _mm_movehl_ps(c, c));
    }
  }
}

// Entry of a rotating routine: picks the body at every call by the mode's
// bit 28 and the processor features.
template <bool kTranslate, bool kProject, bool kIndexed>
void RotatingRoutine(uint32_t mode, int count, const uint8_t* points, uint8_t* output) {
  FpEnvironment env;
  // A 3DNow! answer falls through to the plain body. The choice is not cached, so
  // MATH_setcpufeatures acts from the next call on.
  if (MATH_selectbody(mode, g_pipe.sse, g_pipe.k3dnow) == MATH_BODY_SSE) {
    SseRoutine<kTranslate, kProject, kIndexed>(mode, count, points, output);
  } else {
    PlainRoutine<true, kTranslate, kProject, false, kIndexed>(mode, count, points, output);
  }
}

// Routine table by mode & 31 (bit 0 indexed).
const Routine kRoutines[32] = {
    nullptr,
    nullptr,
    RotatingRoutine<false, false, false>,
    RotatingRoutine<false, false, true>,
    PlainRoutine<false, true, false, false, false>,
    PlainRoutine<false, true, false, false, true>,
    RotatingRoutine<true, false, false>,
    RotatingRoutine<true, false, true>,
    PlainRoutine<false, false, true, false, false>,
    PlainRoutine<false, false, true, false, true>,
    RotatingRoutine<false, true, false>,
    RotatingRoutine<false, true, true>,
    PlainRoutine<false, true, true, false, false>,
    PlainRoutine<false, true, true, false, true>,
    RotatingRoutine<true, true, false>,
    RotatingRoutine<true, true, true>,
    // Bit 4 set: camera-space points are kept by the projecting routines.
    nullptr,
    nullptr,
    RotatingRoutine<false, false, false>,
    RotatingRoutine<false, false, true>,
    PlainRoutine<false, true, false, false, false>,
    PlainRoutine<false, true, false, false, true>,
    RotatingRoutine<true, false, false>,
    RotatingRoutine<true, false, true>,
    PlainRoutine<false, false, true, true, false>,
    PlainRoutine<false, false, true, true, true>,
    PlainRoutine<true, false, true, true, false>,
    PlainRoutine<true, false, true, true, true>,
    PlainRoutine<false, true, true, true, false>,
    PlainRoutine<false, true, true, true, true>,
    PlainRoutine<true, true, true, true, false>,
    PlainRoutine<true, true, true, true, true>,
};

// ---- post-passes ------------------------------------------------------------

inline MathScreenVertex LoadVertex(const uint8_t* p) {
  MathScreenVertex v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <bool kIndexed>
void ClipPass(int count, uint8_t* output) {
  Pipeline& p = g_pipe;
  const std::ptrdiff_t stride = p.deststride;
  // These are the neutral start values for AND and OR. Codes 16 and 20 end as AND 16, so every
  // vertex is off the left side, and OR 20. An OR of 0 means nothing was marked.
  uint8_t all = 0xFF, any = 0;
  for (int k = 0; k < count; ++k) {
    const std::ptrdiff_t i = kIndexed ? static_cast<std::ptrdiff_t>(p.indices[k]) : k;
    const uint8_t code = ClipCode(LoadVertex(output + i * stride), p.viewport);
    p.clipcodes[i] = code;
    all &= code;
    any |= code;
  }
  p.clipand = all;
  p.clipor = any;
}

template <bool kClip>
void ExpandPass(int count, uint8_t* output) {
  Pipeline& p = g_pipe;
  // Codes come first, because the copies below take them from clipcodes. The unindexed pass is
  // enough: AdjustMode never lets expansion and indexing through together.
  if (kClip) ClipPass<false>(count, output);
  const std::ptrdiff_t stride = p.deststride;
  std::size_t n = 0;
  for (int i = 0; i < count; ++i) {
    const MathScreenVertex v = LoadVertex(output + i * stride);
    // Counts 2, 0, 1 give vertices 0, 0, 2: a zero drops its vertex. n runs on across vertices, so
    // expandoutput must hold the sum of the counts.
    for (uint32_t copy = 0; copy < p.expandcounts[i]; ++copy, ++n) {
      p.expandoutput[n] = v;
      if (kClip) p.expandclipcodes[n] = p.clipcodes[i];
    }
  }
}

// Mode word bits 16, 17 and 0 to the post-pass.
PostPass ChoosePostPass(uint32_t mode) {
  const bool clip = (mode & MATH_TF_CLIPCODES) != 0;
  const bool expand = (mode & MATH_TF_EXPAND) != 0;
  if (expand) return clip ? ExpandPass<true> : ExpandPass<false>;
  if (clip) return (mode & MATH_TF_INDEXED) ? ClipPass<true> : ClipPass<false>;
  return nullptr;
}

uint32_t AdjustMode(uint32_t mode) {
  Pipeline& p = g_pipe;
  if (p.translation == nullptr) mode &= ~MATH_TF_TRANSLATE;
  if (p.matrix == nullptr) mode &= ~MATH_TF_ROTATE;
  if (p.clipcodes == nullptr) mode &= ~MATH_TF_CLIPCODES;
  // Clip codes are settled just above, so a mode that lost them there is not denied expansion for
  // want of expandclipcodes.
  if (p.expandcounts == nullptr || p.expandoutput == nullptr ||
      ((mode & MATH_TF_CLIPCODES) && (mode & MATH_TF_EXPAND) && p.expandclipcodes == nullptr) ||
      (mode & MATH_TF_INDEXED)) {
    mode &= ~MATH_TF_EXPAND;
  }
  if (p.indices == nullptr) mode &= ~MATH_TF_INDEXED;
  // Projecting routines that keep camera-space points need somewhere to put them.
  if (p.cameraspace == nullptr) mode &= ~MATH_TF_CAMERASPACE;
  return mode;
}

}  // namespace

// ---- interface ------------------------------------------------------------

uint32_t MATH_transform(uint32_t mode, int count, const void* points, void* output) {
  Pipeline& p = g_pipe;
  // A request that lost bits in AdjustMode never equals cachedmode, so it is examined at every
  // call: mode 2 without a matrix is cached as 0 and works as soon as a matrix is set.
  if (!p.cached || mode != p.cachedmode) {
    mode = AdjustMode(mode);
    if (p.sourcestride == 0) p.sourcestride = 12;
    if (p.deststride == 0) p.deststride = 32;
    p.routine = kRoutines[mode & 31];
    p.postpass = ChoosePostPass(mode);
    p.cachedmode = mode;
    p.cached = true;
    ++p.choices;
  }
  if (count <= 0 || points == nullptr || output == nullptr) return 0;
  const uint32_t used = p.cachedmode;
  auto* out = static_cast<uint8_t*>(output);
  // Modes with no rotate, translate or project bit have no routine; the post-passes then work on
  // the vertices already in output.
  if (p.routine != nullptr) p.routine(used, count, static_cast<const uint8_t*>(points), out);
  // The post-passes read 16-byte vertices; a narrower destination step holds none.
  if (p.postpass != nullptr && p.deststride >= static_cast<int>(sizeof(MathScreenVertex))) {
    p.postpass(count, out);
  }
  return used;
}

const MathMat3* MATH_setmatrix(const MathMat3* matrix) { return SetPointer(g_pipe.matrix, matrix); }

const MathVec3* MATH_settranslation(const MathVec3* translation) {
  return SetPointer(g_pipe.translation, translation);
}

int MATH_setsourcestride(int bytes) { return SetStride(g_pipe.sourcestride, bytes); }

int MATH_setdeststride(int bytes) { return SetStride(g_pipe.deststride, bytes); }

const uint32_t* MATH_setindices(const uint32_t* indices) { return SetPointer(g_pipe.indices, indices); }

uint8_t* MATH_setclipcodes(uint8_t* codes) { return SetPointer(g_pipe.clipcodes, codes); }

MathVec3* MATH_setcameraspaceoutput(MathVec3* points) { return SetPointer(g_pipe.cameraspace, points); }

const uint32_t* MATH_setexpandcounts(const uint32_t* counts) {
  return SetPointer(g_pipe.expandcounts, counts);
}

MathScreenVertex* MATH_setexpandoutput(MathScreenVertex* vertices) {
  return SetPointer(g_pipe.expandoutput, vertices);
}

uint8_t* MATH_setexpandclipcodes(uint8_t* codes) { return SetPointer(g_pipe.expandclipcodes, codes); }

uint8_t MATH_getclipand() { return g_pipe.clipand; }

uint8_t MATH_getclipor() { return g_pipe.clipor; }

// Borrows the shared state for one call. Putting back a null matrix or a zero stride goes through
// the setters, so the cached choice is dropped with it.
uint32_t MATH_transformpoints(int count, const MathVec3* points, const MathMat3* matrix, MathVec3* output) {
  const MathMat3* oldmatrix = MATH_setmatrix(matrix);
  const int oldsource = MATH_setsourcestride(sizeof(MathVec3));
  const int olddest = MATH_setdeststride(sizeof(MathVec3));
  const uint32_t used = MATH_transform(MATH_TF_ROTATE, count, points, output);
  MATH_setmatrix(oldmatrix);
  MATH_setsourcestride(oldsource);
  MATH_setdeststride(olddest);
  return used;
}

uint32_t MATH_transformtranslate(int count, const MathVec3* points, const MathMat3* matrix,
                                 const MathVec3* translation, void* output, int stride) {
  const MathMat3* oldmatrix = MATH_setmatrix(matrix);
  const MathVec3* oldtranslation = MATH_settranslation(translation);
  const int olddest = MATH_setdeststride(stride);
  const uint32_t used = MATH_transform(MATH_TF_ROTATE | MATH_TF_TRANSLATE, count, points, output);
  MATH_setmatrix(oldmatrix);
  MATH_settranslation(oldtranslation);
  MATH_setdeststride(olddest);
  return used;
}

void MATH_setviewport(int x, int y, int width, int height, float znear, float zfar, float anglex,
                      float angley) {
  Viewport& vp = g_pipe.viewport;
  vp.left = static_cast<float>(x);
  vp.top = static_cast<float>(y);
  vp.right = static_cast<float>(x + width);
  vp.bottom = static_cast<float>(y + height);
  vp.znear = znear;
  vp.zfar = zfar;
  vp.invnear = 1.0f / znear;
  vp.invfar = 1.0f / zfar;
  vp.cx = static_cast<float>((width >> 1) + x) - 0.5f;
  vp.cy = static_cast<float>((height >> 1) + y) - 0.5f;
  // Half the width over the tangent of the half-angle: at 1/8 turn sine equals cosine, so a width
  // of 640 gives 639 / 2 = 319.5. The sines, near, far and far - near must not be 0, as all are
  // divisors.
  vp.sx = static_cast<float>(width - 1) * MATH_cosrev(anglex) / (2.0f * MATH_sinrev(anglex));
  vp.sy = static_cast<float>(height - 1) * MATH_cosrev(angley) / (2.0f * MATH_sinrev(angley));
  vp.depthscale = 1.0f / (zfar - znear);
}

void MATH_setviewportsquare(int x, int y, int width, int height, float znear, float zfar, float anglex) {
  // The tangent of angley is height / width times that of anglex. At 640 x 480 and 1/8 turn it is
  // 0.75, giving sy = 479 / 1.5 = 319.33, close to sx = 319.5.
  const float angley = MATH_atan2rev(static_cast<float>(height) * MATH_sinrev(anglex),
                                     static_cast<float>(width) * MATH_cosrev(anglex));
  MATH_setviewport(x, y, width, height, znear, zfar, anglex, angley);
}

void MATH_projectpoint(const MathVec3* point, float* x, float* y, float* z, float* w, uint8_t* clip) {
  Pipeline& p = g_pipe;
  const MathScreenVertex v = Project(*point, 100000.0f, p.viewport);
  if (x != nullptr) *x = v.x;
  if (y != nullptr) *y = v.y;
  if (z != nullptr) *z = v.z;
  if (w != nullptr) *w = v.w;
  if (clip != nullptr) {
    *clip = ClipCode(v, p.viewport);
    // This counts as a batch of one: the stored AND and OR are replaced, so read those of an
    // earlier transform first.
    p.clipand = p.clipor = *clip;
  }
}

// Undoes Project at z = 1, where w is 1: with the start viewport, xs = 639 gives 319.5 / 319.5 =
// 1.
void MATH_unproject(float xs, float ys, MathVec3* out) {
  const Viewport& vp = g_pipe.viewport;
  *out = {(xs - vp.cx) / vp.sx, (vp.cy - ys) / vp.sy, 1.0f};
}

void MATH_clipcode3(const MathVec3* point, uint8_t* code) {
  uint8_t c = RectCode(point->x, point->y, g_pipe.viewport);
  // Depth is tested directly. There is no w here, so the side bits are never flipped as ClipCode
  // does for a point behind the eye.
  if (point->z < 0.0f) {
    c |= MATH_CLIP_NEAR;
  } else if (point->z >= kFarDepthLimit) {
    c |= MATH_CLIP_FAR;
  }
  *code = c;
}

void MATH_clipcode2(const MathVec3* point, uint8_t* code) {
  *code = RectCode(point->x, point->y, g_pipe.viewport);
}

void MATH_setcpufeatures(int sse, int k3dnow) {
  g_pipe.sse = sse;
  g_pipe.k3dnow = k3dnow;
}

MathBody MATH_selectbody(uint32_t mode, int sse, int k3dnow) {
  if (mode & MATH_TF_FORCEPLAIN) return MATH_BODY_PLAIN;
  if (k3dnow) return MATH_BODY_3DNOW;
  if (sse) return MATH_BODY_SSE;
  return MATH_BODY_PLAIN;
}

int MATH_routinechoices() { return g_pipe.choices; }

void MATH_resetpipeline() { g_pipe = Pipeline(); }
