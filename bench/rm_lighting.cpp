// The light manager's answer at a position (RM::LightMan::GetLighting: the
// grid's 2 x 3 weights, the camera-height multiplier, the cover map's
// shade, the rim turned by the view) against the six-block weighted sum
// alone, over the same points: the counter "vs_sum" is the answer's time
// over the sum's. The figures ask for it every second frame each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/summary.h"
#include "render/rm/lightman.h"

namespace {

using Clock = std::chrono::steady_clock;

// Points spread over the pitch and past its ends.
std::vector<float> Points() {
  std::vector<float> p;
  for (int i = 0; i < 64; ++i) {
    p.push_back(-2400.0f + 75.0f * static_cast<float>(i));
    p.push_back(0.0f);
    p.push_back(-3200.0f + 100.0f * static_cast<float>((i * 37) % 64));
  }
  return p;
}

// The six blocks weighted by x (two columns) and z (three rows), as the
// answer's core does, with nothing around it.
void WeightedSum(const float grid[6][40], const float* p, float out[40]) {
  const float u = p[0] < -2200.0f ? 0.0f : p[0] > 2200.0f ? 1.0f : (p[0] + 2200.0f) / 4400.0f;
  float w[3];
  const float z = p[2];
  if (z <= 0.0f) {
    const float t = z < -3000.0f ? 0.0f : (z + 3000.0f) / 3000.0f;
    w[0] = 1.0f - t, w[1] = t, w[2] = 0.0f;
  } else {
    const float t = z > 3000.0f ? 1.0f : z / 3000.0f;
    w[0] = 0.0f, w[1] = 1.0f - t, w[2] = t;
  }
  for (int k = 0; k < 40; ++k) out[k] = 0.0f;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col) {
      const float weight = w[row] * (col ? u : 1.0f - u);
      const float* b = grid[row * 2 + col];
      for (int k = 0; k < 40; ++k) out[k] += weight * b[k];
    }
}

void BM_GetLightingAgainstTheSum(benchmark::State& state) {
  RM::LightMan lm;
  lm.ResetDefaults();
  const float view[3][3] = {{0.8f, 0.0f, -0.6f}, {0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f}};
  static float grid[6][40];
  for (int b = 0; b < 6; ++b)
    for (int k = 0; k < 40; ++k) grid[b][k] = 0.01f * static_cast<float>(b * 40 + k);
  const std::vector<float> points = Points();
  const size_t n = points.size() / 3;
  double answerTime = 0, sumTime = 0;
  float sink = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (int r = 0; r < 16; ++r)
      for (size_t i = 0; i < n; ++i) sink += lm.GetLighting(&points[3 * i], true, view, 600.0f)[5];
    auto b = Clock::now();
    float out[40];
    for (int r = 0; r < 16; ++r)
      for (size_t i = 0; i < n; ++i) {
        WeightedSum(grid, &points[3 * i], out);
        sink += out[5];
      }
    auto c = Clock::now();
    benchmark::DoNotOptimize(sink);
    answerTime += std::chrono::duration<double>(b - a).count();
    sumTime += std::chrono::duration<double>(c - b).count();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16 * static_cast<int64_t>(n));
  if (sumTime > 0) {
    state.counters["vs_sum"] = answerTime / sumTime;
    benchsummary::Record("rm_lighting answer vs six-block sum", answerTime / sumTime, 4.0);
  }
}
BENCHMARK(BM_GetLightingAgainstTheSum);

}  // namespace
