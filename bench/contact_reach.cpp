// All 89 trap reach tests of one player in one tick (what the trap choice
// may try) against the bare ball-prediction lookups they rest on (89
// queries of the predicted position at each record's contact tick). Each
// iteration times both and reports the ratio (reach tests / bare lookups) as
// the counter "vs_lookup".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "bench/placed_bodies.h"
#include "bench/summary.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/contactanim.h"
#include "tools/animbank/animbank_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReps = 200;

bool LoadShippedBank() {
  std::vector<uint8_t> image;
  std::string error;
  return animbank::CompileFolder(std::string(KIVO_SOURCE_DIR) + "/tools/data_anim", &image, &error) &&
         Animation::SequenceBank::Load(image.data(), image.size(), nullptr, 0);
}

// A ball rolling across the player's path, slowing down.
void RollingBall() {
  BALL_clearState();
  BallPrediction& r = BALL_state.prediction;
  for (int i = 0; i < BALLEV_COUNT; ++i) r.eventTicks[i] = -1;
  r.head = 0;
  r.tail = BALL_RING - 1;
  r.count = BALL_RING;
  float x = -200.0f, v = 9.0f;
  for (int n = 0; n < BALL_RING; ++n) {
    x += v;
    v *= 0.985f;
    r.entries[n].position[0] = x;
    r.entries[n].position[1] = n < 20 ? 20.0f - n : 0.0f;
    r.entries[n].position[2] = 120.0f;
  }
  BALL_state.velocity[0] = v;
}

void BM_TrapReach89(benchmark::State& state) {
  if (!LoadShippedBank()) {
    state.SkipWithError("no sequence bank");
    return;
  }
  TRAP_bindAnimations();
  RollingBall();
  PlayerBody& body = *benchbodies::Body(0);
  body.SetSpeed(5.0f);
  body.SetHeading(body.facingRequest = 0.05f);
  static MatchPlayer player{};
  player.body = &body;
  double reachTime = 0, lookupTime = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      int passed = 0;
      for (const ContactAnimation& rec : TrapAnimationTable) passed += CONTACT_testReach(&player, &rec, nullptr, 0);
      benchmark::DoNotOptimize(passed);
    }
    auto b = Clock::now();
    for (int r = 0; r < kReps; ++r) {
      float sum = 0, at[3];
      for (const ContactAnimation& rec : TrapAnimationTable) {
        BALL_predictPosition(rec.contactEvent ? rec.contactEvent->time : 0, true, at);
        sum += at[1];
      }
      benchmark::DoNotOptimize(sum);
    }
    auto c = Clock::now();
    reachTime += std::chrono::duration<double>(b - a).count();
    lookupTime += std::chrono::duration<double>(c - b).count();
  }
  const double ratio = lookupTime > 0 ? reachTime / lookupTime : 0;
  state.counters["vs_lookup"] = ratio;
  benchsummary::Record("89 trap reach tests / 89 prediction lookups", ratio, 12.0);
}
BENCHMARK(BM_TrapReach89);

}  // namespace
