/*
 * Checks a vertex pipeline that multiplies points by a matrix, adds a translation and projects
 * them to the screen, with index lists, clip codes and vertex expansion as options. Settings stay
 * in the pipeline between calls, so a test sets matrix, strides and buffers first and then calls
 * MATH_transform with a mode word. The word returned tells which steps ran, since steps whose
 * inputs are not set are dropped. Results are held against worked numbers and written-out
 * formulas, and the processor-specific bodies are compared byte by byte.
 */
#include "platform/vertexpipe.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/vertexpipe_internal.h"

namespace {

// Tests hand the pipeline addresses of their own local matrices and buffers, so the reset on both
// sides keeps such a pointer from dangling in the next test.
class VertexPipe : public ::testing::Test {
 protected:
  void SetUp() override { MATH_resetpipeline(); }
  void TearDown() override { MATH_resetpipeline(); }
};

// Points are row vectors, so the rows are the images of the axes: (1, 0, 0) becomes (0, 1, 0), and
// (1, 2, 3) becomes (-2, 1, 3).
const MathMat3 kQuarterZ = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};

TEST_F(VertexPipe, TransformPointsRotatesAndRestoresState) {
  const MathMat3 other = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
  MATH_setmatrix(&other);
  MATH_setdeststride(48);
  const MathVec3 in[2] = {{1, 0, 0}, {0, 0, 5}};
  MathVec3 out[2] = {};
  EXPECT_EQ(MATH_transformpoints(2, in, &kQuarterZ, out), MATH_TF_ROTATE);
  EXPECT_EQ(out[0].x, 0.0f);
  EXPECT_EQ(out[0].y, 1.0f);
  EXPECT_EQ(out[0].z, 0.0f);
  EXPECT_EQ(out[1].z, 5.0f);
  // The setters return the previous value, so setting the same value again reads the state without
  // changing it.
  EXPECT_EQ(MATH_setmatrix(&other), &other);
  EXPECT_EQ(MATH_setdeststride(48), 48);

  // With a translation and a wider output step.
  const MathVec3 t = {10, 20, 30};
  // A step of 16 bytes is four floats, so the second point starts at wide[4] and its z, 5 + 30, is
  // at wide[6].
  float wide[8] = {};
  EXPECT_EQ(MATH_transformtranslate(2, in, &kQuarterZ, &t, wide, 16), MATH_TF_ROTATE | MATH_TF_TRANSLATE);
  EXPECT_EQ(wide[0], 10.0f);
  EXPECT_EQ(wide[1], 21.0f);
  EXPECT_EQ(wide[6], 35.0f);
  EXPECT_EQ(MATH_settranslation(nullptr), nullptr);
}

TEST_F(VertexPipe, ModeIsAdjustedToWhatIsSet) {
  MATH_setmatrix(&kQuarterZ);
  const MathVec3 in = {1, 2, 3};
  MathVec3 out[4];
  MATH_setdeststride(12);
  // The word returned is the mode that ran: 6 is rotate (2) plus translate (4), and the translate
  // bit is dropped here.
  EXPECT_EQ(MATH_transform(6, 1, &in, out), 2u);        // no translation
  EXPECT_EQ(MATH_transform(3, 1, &in, out), 2u);        // no index list
  EXPECT_EQ(MATH_transform(0x10002, 1, &in, out), 2u);  // no clip-code buffer
  EXPECT_EQ(MATH_transform(0x20008, 1, &in, out), 8u);  // no expansion buffers
  EXPECT_EQ(MATH_transform(26, 1, &in, out), 10u);      // no camera-space buffer
  EXPECT_EQ(MATH_transform(2, 0, &in, out), 0u);
  EXPECT_EQ(MATH_transform(2, 1, nullptr, out), 0u);
  EXPECT_EQ(MATH_transform(2, 1, &in, nullptr), 0u);
  MATH_setmatrix(nullptr);
  EXPECT_EQ(MATH_transform(2, 1, &in, out), 0u);  // nothing left to do: mode 0
}

TEST_F(VertexPipe, RoutineIsChosenOncePerMode) {
  MATH_setmatrix(&kQuarterZ);
  const MathVec3 in = {1, 2, 3};
  MathVec3 out[2];
  MATH_transform(2, 1, &in, out);
  MATH_transform(2, 1, &in, out);
  EXPECT_EQ(MATH_routinechoices(), 1);
  const MathMat3 other = kQuarterZ;
  MATH_setmatrix(&other);  // a new matrix keeps the choice
  MATH_transform(2, 1, &in, out);
  EXPECT_EQ(MATH_routinechoices(), 1);
  // Going from set to unset costs a new choice, even though a matrix is set again before the next
  // transform.
  MATH_setmatrix(nullptr);
  MATH_setmatrix(&kQuarterZ);
  MATH_transform(2, 1, &in, out);
  EXPECT_EQ(MATH_routinechoices(), 2);
  MATH_setsourcestride(0);
  MATH_transform(2, 1, &in, out);
  EXPECT_EQ(MATH_routinechoices(), 3);
}

TEST_F(VertexPipe, StartViewportProjectsTheAxisToTheCentre) {
  const MathVec3 p = {0, 0, 2};
  float x, y, z, w;
  uint8_t clip = 0xFF;
  MATH_projectpoint(&p, &x, &y, &z, &w, &clip);
  // The centre is (640 - 1) / 2 and (480 - 1) / 2, w is 1 / 2, and z is (2 - 1) / 499 for depths 1
  // to 500.
  EXPECT_EQ(x, 319.5f);
  EXPECT_EQ(y, 239.5f);
  EXPECT_EQ(w, 0.5f);
  EXPECT_EQ(z, 1.0f / 499.0f);
  EXPECT_EQ(clip, 0);
  MATH_projectpoint(&p, nullptr, nullptr, nullptr, nullptr, nullptr);

  MathScreenVertex v[2];
  EXPECT_EQ(MATH_transform(MATH_TF_PROJECT, 1, &p, v), MATH_TF_PROJECT);
  EXPECT_EQ(v[0].x, 319.5f);
  EXPECT_EQ(v[0].y, 239.5f);
  EXPECT_EQ(v[0].w, 0.5f);
}

// The pipeline's arithmetic written out: p x M + T in float, then the
// projection formulas.
struct Reference {
  const MathMat3* m;
  const MathVec3* t;
  // Starts from p so that a step not asked for leaves the point unchanged. The rotation reads p
  // and writes c, which keeps the new x out of the sums for y and z; the translation comes last
  // and is not rotated.
  MathVec3 Camera(const MathVec3& p, bool rotate, bool translate) const {
    MathVec3 c = p;
    if (rotate) {
      c.x = p.x * m->m[0][0] + p.y * m->m[1][0] + p.z * m->m[2][0];
      c.y = p.x * m->m[0][1] + p.y * m->m[1][1] + p.z * m->m[2][1];
      c.z = p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2];
    }
    if (translate) c = {c.x + t->x, c.y + t->y, c.z + t->z};
    return c;
  }
};

// Uses the start viewport. Screen y grows downwards, hence the minus; depth 1 maps to 0 and 500 to
// 1. For (2, 0, 4), w is 0.25, x is 2 * 319.5 * 0.25 + 319.5 = 479.25 and z is 3 / 499.
MathScreenVertex Screen(const MathVec3& c) {
  const float w = 1.0f / c.z;
  return {c.x * 319.5f * w + 319.5f, 239.5f - c.y * 319.5f * w, (c.z - 1.0f) * (1.0f / 499.0f), w};
}

// The tolerance grows with the value but does not vanish near zero: about 0.032 at 319.5 and
// 0.0001 at 0.
void ExpectClose(float got, float want) { EXPECT_NEAR(got, want, 1e-4f * (1.0f + std::fabs(want))); }

// Every mode word 0..31, sequential and indexed, on every body: the results
// follow the formulas, and the plain, 3DNow! and SSE bodies agree bit for bit.
TEST_F(VertexPipe, EveryModeOnEveryBody) {
  const MathMat3 m = {{{0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f}, {0.1f, -0.2f, 1.0f}}};
  const MathVec3 t = {1.5f, -2.25f, 8.0f};
  std::vector<MathVec3> points;
  // Depth runs from 1 to 19 and the matrix leaves z as it is, so no point reaches the zero-depth
  // fallback that Screen lacks.
  for (int i = 0; i < 37; ++i) points.push_back({i * 0.37f - 6.0f, 3.0f - i * 0.21f, 1.0f + i * 0.5f});
  const int n = static_cast<int>(points.size());
  std::vector<uint32_t> indices;
  // 7 and 37 share no factor, so the list 0, 7, 14, 21, 28, 35, 5 and so on names each point once.
  for (int i = 0; i < n; ++i) indices.push_back(static_cast<uint32_t>((i * 7) % n));
  const Reference ref{&m, &t};

  for (uint32_t mode = 0; mode < 32; ++mode) {
    std::vector<std::vector<uint8_t>> results;
    for (int body = 0; body < 4; ++body) {
      MATH_resetpipeline();
      MATH_setmatrix(&m);
      MATH_settranslation(&t);
      MATH_setindices(indices.data());
      std::vector<MathVec3> camera(n, MathVec3{-1, -1, -1});
      MATH_setcameraspaceoutput(camera.data());
      // Body 0 keeps the processor features the reset leaves, 1 turns on SSE, 2 turns on 3DNow!,
      // and 3 offers SSE but forces the plain code.
      uint32_t run = mode;
      if (body == 1) MATH_setcpufeatures(1, 0);
      if (body == 2) MATH_setcpufeatures(0, 1);
      if (body == 3) {
        MATH_setcpufeatures(1, 0);
        run |= MATH_TF_FORCEPLAIN;
      }
      // Room for 32 bytes a vertex. No output step is set here, so the one left by the reset has
      // to be 32. The 0xAB fill exposes stray writes.
      std::vector<uint8_t> out(n * 32, 0xAB);
      ASSERT_EQ(MATH_transform(run, n, points.data(), out.data()) & 31, mode);
      std::vector<uint8_t> all = out;
      const bool projects = (mode & MATH_TF_PROJECT) != 0;
      if (projects && (mode & MATH_TF_CAMERASPACE)) {
        all.insert(all.end(), reinterpret_cast<uint8_t*>(camera.data()),
                   reinterpret_cast<uint8_t*>(camera.data() + n));
      }
      results.push_back(all);

      // The formulas are checked for body 0 alone; the others are tied to it by the byte
      // comparison after the loop.
      if (body != 0) continue;
      for (int k = 0; k < n; ++k) {
        // An indexed point is written at its own index, not at its place in the list, so i serves
        // for source and output alike.
        const int i = (mode & MATH_TF_INDEXED) ? static_cast<int>(indices[k]) : k;
        const MathVec3 c =
            ref.Camera(points[i], (mode & MATH_TF_ROTATE) != 0, (mode & MATH_TF_TRANSLATE) != 0);
        float got[4];
        std::memcpy(got, out.data() + i * 32, sizeof got);
        if (projects) {
          const MathScreenVertex s = Screen(c);
          ExpectClose(got[0], s.x);
          ExpectClose(got[1], s.y);
          ExpectClose(got[2], s.z);
          ExpectClose(got[3], s.w);
          if (mode & MATH_TF_CAMERASPACE) {
            ExpectClose(camera[i].x, c.x);
            ExpectClose(camera[i].z, c.z);
          }
        } else if (mode & (MATH_TF_ROTATE | MATH_TF_TRANSLATE)) {
          ExpectClose(got[0], c.x);
          ExpectClose(got[1], c.y);
          ExpectClose(got[2], c.z);
          // Only 12 bytes are written.
          uint32_t untouched;
          std::memcpy(&untouched, &got[3], 4);
          EXPECT_EQ(untouched, 0xABABABABu);
        } else {
          // Modes 0, 1, 16 and 17 get here: no rotation, translation or projection, so the output
          // stays as filled.
          EXPECT_EQ(out[i * 32], 0xAB);  // no routine
        }
      }
    }
    for (int body = 1; body < 4; ++body)
      EXPECT_EQ(results[body], results[0]) << "mode " << mode << " body " << body;
  }
}

TEST_F(VertexPipe, ZeroDepthTakesTheFallbackW) {
  const MathVec3 p = {0, 0, 0};
  MathScreenVertex v[1];
  MATH_transform(MATH_TF_PROJECT, 1, &p, v);
  EXPECT_EQ(v[0].w, 100000.0f);
  // Adding zero leaves the depth at 0, but the translating routine falls back to 10000 where
  // projection alone gives 100000.
  const MathVec3 t = {0, 0, 0};
  MATH_settranslation(&t);
  MATH_transform(MATH_TF_PROJECT | MATH_TF_TRANSLATE, 1, &p, v);
  EXPECT_EQ(v[0].w, 10000.0f);
  MATH_setmatrix(&kQuarterZ);
  for (int sse = 0; sse < 2; ++sse) {
    MATH_setcpufeatures(sse, 0);
    MATH_transform(MATH_TF_PROJECT | MATH_TF_ROTATE, 1, &p, v);
    EXPECT_EQ(v[0].w, 10000.0f);
    EXPECT_FALSE(std::isinf(v[0].x));
  }
}

TEST_F(VertexPipe, ClipCodesAndExpansion) {
  // Camera-space points: centre, left, right, above, below, behind, too near,
  // beyond the far distance.
  const MathVec3 pts[8] = {{0, 0, 10},   {-20, 0, 10}, {20, 0, 10},  {0, 20, 10},
                           {0, -20, 10}, {0, 0, -10},  {0, 0, 0.5f}, {0, 0, 600}};
  // For (20, 0, 10) the screen x is 20 * 319.5 / 10 + 319.5 = 958.5, past the right edge. The near
  // point has z = -0.5 / 499, below 0, and the far one 599 / 499, above 1.
  const uint8_t want[8] = {0,    MATH_CLIP_LEFT, MATH_CLIP_RIGHT, MATH_CLIP_TOP, MATH_CLIP_BOTTOM,
                           0x3D, MATH_CLIP_NEAR, MATH_CLIP_FAR};
  uint8_t codes[8];
  MATH_setclipcodes(codes);
  MathScreenVertex out[8];
  MATH_setdeststride(sizeof(MathScreenVertex));
  EXPECT_EQ(MATH_transform(MATH_TF_PROJECT | MATH_TF_CLIPCODES, 8, pts, out),
            MATH_TF_PROJECT | MATH_TF_CLIPCODES);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(codes[i], want[i]) << i;
  EXPECT_EQ(MATH_getclipand(), 0);
  EXPECT_EQ(MATH_getclipor(), 0x3F);

  // The post-pass alone (mode 16) over vertices already there.
  std::memset(codes, 0, sizeof codes);
  // The vertices are read from the output array, where the first call left them; their codes start
  // at codes[0] although the vertices start at out + 1.
  EXPECT_EQ(MATH_transform(MATH_TF_CLIPCODES, 2, pts + 1, out + 1), MATH_TF_CLIPCODES);
  EXPECT_EQ(codes[0], MATH_CLIP_LEFT);
  EXPECT_EQ(codes[1], MATH_CLIP_RIGHT);
  EXPECT_EQ(MATH_getclipand(), 0);
  EXPECT_EQ(MATH_getclipor(), MATH_CLIP_LEFT | MATH_CLIP_RIGHT);

  // Indexed: codes land at the output's index.
  const uint32_t idx[2] = {5, 2};
  MATH_setindices(idx);
  std::memset(codes, 0xEE, sizeof codes);
  MATH_transform(MATH_TF_PROJECT | MATH_TF_CLIPCODES | MATH_TF_INDEXED, 2, pts, out);
  EXPECT_EQ(codes[5], 0x3D);
  EXPECT_EQ(codes[2], MATH_CLIP_RIGHT);
  EXPECT_EQ(codes[0], 0xEE);
  MATH_setindices(nullptr);

  // Expansion: vertex i copied counts[i] times, with its clip code.
  const uint32_t counts[3] = {2, 0, 3};
  // Five slots hold 2 + 0 + 3 copies: 0 and 1 from vertex 0, 2 to 4 from vertex 2, and nothing
  // from vertex 1.
  MathScreenVertex expanded[5];
  uint8_t expandedcodes[5] = {};
  MATH_setexpandcounts(counts);
  MATH_setexpandoutput(expanded);
  // Clip codes and expansion together need the expansion's clip-code buffer.
  EXPECT_EQ(MATH_transform(MATH_TF_PROJECT | MATH_TF_EXPAND | MATH_TF_CLIPCODES, 3, pts, out), 0x10008u);
  MATH_setexpandclipcodes(expandedcodes);
  EXPECT_EQ(MATH_transform(MATH_TF_PROJECT | MATH_TF_EXPAND | MATH_TF_CLIPCODES, 3, pts, out), 0x30008u);
  EXPECT_EQ(std::memcmp(&expanded[0], &out[0], 16), 0);
  EXPECT_EQ(std::memcmp(&expanded[1], &out[0], 16), 0);
  EXPECT_EQ(std::memcmp(&expanded[4], &out[2], 16), 0);
  const uint8_t wantcodes[5] = {0, 0, MATH_CLIP_RIGHT, MATH_CLIP_RIGHT, MATH_CLIP_RIGHT};
  EXPECT_EQ(std::memcmp(expandedcodes, wantcodes, 5), 0);
  // Expansion alone, and never with an index list.
  std::memset(expanded, 0, sizeof expanded);
  EXPECT_EQ(MATH_transform(MATH_TF_PROJECT | MATH_TF_EXPAND, 3, pts, out), 0x20008u);
  EXPECT_EQ(std::memcmp(&expanded[3], &out[2], 16), 0);
  MATH_setindices(idx);
  EXPECT_EQ(MATH_transform(MATH_TF_PROJECT | MATH_TF_EXPAND | MATH_TF_INDEXED, 2, pts, out), 9u);
}

TEST_F(VertexPipe, PostPassesNeedSixteenByteVertices) {
  // Rotated points packed 12 bytes apart hold no vertices to clip: the
  // clip pass must not read past the last one.
  std::vector<MathVec3> in(3, MathVec3{1, 2, 3});
  // The third point ends at byte 36, while a 16-byte vertex read at offset 24 would run to byte
  // 40.
  std::vector<MathVec3> out(3);
  uint8_t codes[3] = {7, 7, 7};
  MATH_setmatrix(&kQuarterZ);
  MATH_setclipcodes(codes);
  MATH_setdeststride(12);
  MATH_transform(MATH_TF_ROTATE | MATH_TF_CLIPCODES, 3, in.data(), out.data());
  EXPECT_EQ(out[2].x, -2.0f);
  EXPECT_EQ(codes[0], 7);
}

TEST_F(VertexPipe, ViewportSetters) {
  MATH_setviewport(10, 20, 200, 100, 2.0f, 102.0f, 0.125f, 0.0625f);
  const MathVec3 centre = {0, 0, 4};
  float x, y, z, w;
  MATH_projectpoint(&centre, &x, &y, &z, &w, nullptr);
  // x is 10 + (200 - 1) / 2 and y is 20 + (100 - 1) / 2; the depth is (4 - 2) / (102 - 2).
  EXPECT_EQ(x, 109.5f);
  EXPECT_EQ(y, 69.5f);
  EXPECT_FLOAT_EQ(z, 0.02f);
  // Half-angle of an eighth of a turn: sx = (width - 1) / 2.
  const MathVec3 edge = {4, 0, 4};
  MATH_projectpoint(&edge, &x, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(x, 109.5f + 99.5f, 1e-3f);

  // Unprojecting a projected point gives its direction at depth 1.
  const MathVec3 p = {3, -1.5f, 6};
  MATH_projectpoint(&p, &x, &y, nullptr, nullptr, nullptr);
  MathVec3 d;
  MATH_unproject(x, y, &d);
  EXPECT_NEAR(d.x, 0.5f, 1e-5f);
  EXPECT_NEAR(d.y, -0.25f, 1e-5f);
  EXPECT_EQ(d.z, 1.0f);

  // Square pixels: the same scale on both axes.
  MATH_setviewportsquare(0, 0, 641, 481, 1.0f, 100.0f, 0.1f);
  const MathVec3 diag = {1, 1, 1};
  MATH_projectpoint(&diag, &x, &y, nullptr, nullptr, nullptr);
  EXPECT_NEAR(x - 319.5f, 239.5f - y, 0.5f);

  MATH_setviewport(0, 0, 640, 480, 1.0f, 500.0f, 0.125f, 0.125f);
  // These points are already in screen space, with z from 0 to 1. The last case shows that z = 1
  // counts as far, and the two-axis code ignores z.
  const struct {
    MathVec3 p;
    uint8_t three, two;
  } cases[] = {
      {{320, 240, 0.5f}, 0, 0},
      {{-1, 240, 0.5f}, MATH_CLIP_LEFT, MATH_CLIP_LEFT},
      {{641, -3, 0.5f}, MATH_CLIP_RIGHT | MATH_CLIP_TOP, MATH_CLIP_RIGHT | MATH_CLIP_TOP},
      {{320, 481, -0.1f}, MATH_CLIP_BOTTOM | MATH_CLIP_NEAR, MATH_CLIP_BOTTOM},
      {{320, 240, 1.0f}, MATH_CLIP_FAR, 0},
  };
  for (const auto& c : cases) {
    uint8_t code = 0xFF;
    MATH_clipcode3(&c.p, &code);
    EXPECT_EQ(code, c.three);
    MATH_clipcode2(&c.p, &code);
    EXPECT_EQ(code, c.two);
  }
}

// The arguments after the mode are SSE and 3DNow!. With both present 3DNow! wins, and the
// force-plain flag beats both.
TEST_F(VertexPipe, BodySelection) {
  EXPECT_EQ(MATH_selectbody(2, 0, 0), MATH_BODY_PLAIN);
  EXPECT_EQ(MATH_selectbody(2, 1, 0), MATH_BODY_SSE);
  EXPECT_EQ(MATH_selectbody(2, 1, 1), MATH_BODY_3DNOW);
  EXPECT_EQ(MATH_selectbody(2 | MATH_TF_FORCEPLAIN, 1, 1), MATH_BODY_PLAIN);
}

TEST_F(VertexPipe, FloatingPointEnvironmentIsRestored) {
  const unsigned before = _mm_getcsr();
  _mm_setcsr((before & ~0x6000u) | 0x2000u);  // round down
  const unsigned changed = _mm_getcsr();
  // Thirds and sevenths have no exact float form, so the rounding direction can show in the last
  // bits of the result.
  const MathMat3 m = {{{0.1f, 0.7f, 0.3f}, {1.0f / 3, 0.2f, 0.9f}, {0.6f, 1.0f / 7, 0.4f}}};
  const MathVec3 in = {1.0f / 3, 2.0f / 3, 0.1f};
  MathVec3 a, b;
  MATH_transformpoints(1, &in, &m, &a);
  // The whole register is compared, so the sticky exception flags must come back as well as the
  // rounding mode.
  EXPECT_EQ(_mm_getcsr(), changed);
  _mm_setcsr(before);
  MATH_transformpoints(1, &in, &m, &b);
  // The routine ran in round-to-nearest either way.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
