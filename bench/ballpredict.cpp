// A full 480-tick prediction of the ball against a bare loop of the same
// drag and gravity (no ground, frame, nets or bookkeeping). Each iteration
// times both and reports the ratio (prediction time / bare loop time) as the
// counter "vs_bare".
#include <benchmark/benchmark.h>

#include <chrono>

#include "match/core/ballflight.h"
#include "match/core/ballgoal.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "platform/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReps = 64;

void SetUpBall() {
  SettingsStore* s = SettingsStore::Instance();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  s->SetFloat("BALL_AIR_RESISTANCE_XZ", 0.006f);
  s->SetFloat("BALL_AIR_RESISTANCE_Y", 0.003f);
  s->SetFloat("BALL_GRAVITY", -0.206f);
  s->SetFloat("BUMPY_GROUND_MIN_XZ_VEL", 16.0f);
  s->SetFloat("BUMPY_GROUND_MAX_VEL_UP", 1.5f);
  s->SetFloat("BALL_BOUNCE_COEFF_XZ", 0.8f);
  s->SetFloat("BALL_ROLLING_COEFF", 0.985f);
  s->SetFloat("BALL_BOUNCE_DAMPING", 4.0f);
  s->SetFloat("BALL_NL_BOUNCE_DAMPING_SPEED", 6.0f);
  s->SetFloat("BALL_L_BOUNCE_DAMPING", 0.55f);
  FIELD_clearRecord();
  FIELD_init(3552.0f, 5520.0f, -1);
  BALL_clearState();
  BALL_init();
}

// A lofted shot toward the +z goal: bounces, goal line, net.
float Bare(float vx, float vy, float vz, float rxz, float ry, float g) {
  float x = 0, y = 0, z = 0;
  for (int t = 0; t < BALL_RING; ++t) {
    x += vx, y += vy, z += vz;
    vx -= vx * rxz;
    vz -= vz * rxz;
    vy = vy - vy * ry + g;
  }
  return x + y + z;
}

void BM_Predict480(benchmark::State& state) {
  SetUpBall();
  const float rxz = BALL_state.airResistanceXZ, ry = BALL_state.airResistanceY, g = BALL_state.gravity;
  double predictTime = 0, bareTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      BALL_state.position[0] = 0, BALL_state.position[1] = 0, BALL_state.position[2] = 1000;
      BALL_launch(1.0f + r * 0.01f, 9, 24, 0.02f, 0.1f, BALL_RING, -2.0f);
      benchmark::DoNotOptimize(BALL_state.prediction.entries[BALL_RING - 1]);
    }
    auto b = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      float sum = Bare(1.0f + r * 0.01f, 9, 24, rxz, ry, g);
      benchmark::DoNotOptimize(sum);
    }
    auto c = Clock::now();
    predictTime += std::chrono::duration<double>(b - a).count();
    bareTime += std::chrono::duration<double>(c - b).count();
  }
  state.counters["vs_bare"] = bareTime > 0 ? predictTime / bareTime : 0;
}
BENCHMARK(BM_Predict480);

}  // namespace
