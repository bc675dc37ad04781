// Vertex pipeline throughput: points transformed per second by the pipeline's
// bodies, against a plain scalar loop in the same run.
#include "platform/vertexpipe.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/vertexpipe_internal.h"

namespace {

constexpr int kPoints = 4096;

// Points are row vectors, so the third column (0, 0, 1) passes z through unchanged, while x gains
// 0.1z and y loses 0.2z.
const MathMat3 kMatrix = {{{0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f}, {0.1f, -0.2f, 1.0f}}};
const MathVec3 kTranslation = {1.5f, -2.25f, 8.0f};

// Fixed formulas give every benchmark the same input. x climbs from -20 to 20.95 and z from 1 to
// 205.75, so z never reaches zero.
std::vector<MathVec3> Points() {
  std::vector<MathVec3> p(kPoints);
  for (int i = 0; i < kPoints; ++i) p[i] = {i * 0.01f - 20.0f, 3.0f - i * 0.002f, 1.0f + i * 0.05f};
  return p;
}

// The reference: p x M in a plain loop, packed output.
void BM_PlainScalarLoop(benchmark::State& state) {
  const std::vector<MathVec3> in = Points();
  std::vector<MathVec3> out(kPoints);
  const MathMat3& m = kMatrix;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const MathVec3 a = in[i];
      // Each output component takes one column of the matrix. Point 0 is (-20, 3, 1), so x = -16 -
      // 1.8 + 0.1 = -17.7.
      out[i].x = a.x * m.m[0][0] + a.y * m.m[1][0] + a.z * m.m[2][0];
      out[i].y = a.x * m.m[0][1] + a.y * m.m[1][1] + a.z * m.m[2][1];
      out[i].z = a.x * m.m[0][2] + a.y * m.m[1][2] + a.z * m.m[2][2];
    }
    // These two make the stored results count as used; without them the compiler could drop the
    // loop.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainScalarLoop);

// MATH_transformpoints (mode 2) on the plain (0) or SSE (1) body.
void BM_TransformPoints(benchmark::State& state) {
  MATH_resetpipeline();
  // The first argument picks the body, after a reset so that settings from an earlier benchmark do
  // not carry over.
  MATH_setcpufeatures(static_cast<int>(state.range(0)), 0);
  const std::vector<MathVec3> in = Points();
  std::vector<MathVec3> out(kPoints);
  for (auto _ : state) {
    MATH_transformpoints(kPoints, in.data(), &kMatrix, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  MATH_resetpipeline();
}
BENCHMARK(BM_TransformPoints)->Arg(0)->Arg(1);

// Rotate, translate and project (mode 14), optionally with clip codes.
void BM_RotateTranslateProject(benchmark::State& state) {
  MATH_resetpipeline();
  MATH_setcpufeatures(static_cast<int>(state.range(0)), 0);
  const std::vector<MathVec3> in = Points();
  std::vector<MathScreenVertex> out(kPoints);
  // One code per point. The pipeline is given this local buffer's address, and the closing reset
  // runs before the buffer is destroyed.
  std::vector<uint8_t> codes(kPoints);
  MATH_setmatrix(&kMatrix);
  MATH_settranslation(&kTranslation);
  MATH_setdeststride(sizeof(MathScreenVertex));
  MATH_setclipcodes(codes.data());
  const uint32_t mode =
      MATH_TF_ROTATE | MATH_TF_TRANSLATE | MATH_TF_PROJECT | (state.range(1) ? MATH_TF_CLIPCODES : 0);
  for (auto _ : state) {
    MATH_transform(mode, kPoints, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  MATH_resetpipeline();
}
// Each pair is body, then clip codes off or on.
BENCHMARK(BM_RotateTranslateProject)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

}  // namespace
