// A 26-bone clip's rotations played frame by frame (half a frame per step,
// so most steps reuse the cached key pair or move it on by one key) through
// the key-pair cache, against decoding both keys afresh at every step. Both
// write the interpolated rotations into a pose; the ratio (processor time)
// is recorded for the summary table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "bench/alternate.h"
#include "bench/summary.h"
#include "platform/allocator.h"

namespace {

using namespace VornAnim;

constexpr int kBones = 26;
constexpr int kLastFrame = 119;

struct Clip {
  EncodedClip enc;
  std::vector<RotationDelta> deltas;
};

Clip& TheClip() {
  static Clip* clip = [] {
    if (!NuvelMemory::Startup(64u << 20)) std::abort();
    auto* c = new Clip();
    ClipIn in;
    in.name = "bench";
    in.lastFrame = kLastFrame;
    in.loop = true;
    for (int b = 0; b < kBones; ++b) {
      RotationCurve r;
      r.dof = static_cast<uint16_t>(4 * b);
      for (int f = 0; f <= kLastFrame; ++f) {
        const float a = 0.8f * std::sin(0.05f * f + 0.3f * b), s = std::sin(a / 2);
        const float x = std::sin(0.1f * b), y = std::cos(0.1f * b) * 0.6f, z = 0.8f;
        const float n = std::sqrt(x * x + y * y + z * z);
        r.values.push_back({x / n * s, y / n * s, z / n * s, std::cos(a / 2)});
      }
      in.rotations.push_back(r);
    }
    EncodeOptions options;
    options.blockShift = 3;
    if (!EncodeClip(in, options, &c->enc).empty()) std::abort();
    const DeltaQ q(c->enc.rotations.data());
    c->deltas.resize(q.Count());
    PrepareRotationDeltas(q, c->deltas.data());
    return c;
  }();
  return *clip;
}

constexpr int kSteps = 2 * (kLastFrame + 1);

void PlayCached(Clip& c, float* pose) {
  const DeltaQ q(c.enc.rotations.data());
  const TimeData times(c.enc.times.data());
  float a[4 * kBones], b[4 * kBones];
  KeyCache cache{a, b};
  for (int step = 0; step < kSteps; ++step) {
    const KeyPair k = FindKeys(times, 0.5f * step, kLastFrame, cache.keyA);
    if (step == 0)
      LoadRotationKeys(q, c.deltas.data(), k, cache);
    else
      UpdateRotationKeys(q, c.deltas.data(), k, cache);
    WriteRotations(q.Map(), q.Count(), k.fraction, cache.a, cache.b, pose, k.keyB < k.keyA);
    benchmark::DoNotOptimize(pose);
  }
}

void PlayFresh(Clip& c, float* pose) {
  const DeltaQ q(c.enc.rotations.data());
  const TimeData times(c.enc.times.data());
  float a[4 * kBones], b[4 * kBones];
  int hint = 0;
  for (int step = 0; step < kSteps; ++step) {
    const KeyPair k = FindKeys(times, 0.5f * step, kLastFrame, hint);
    hint = k.keyA;
    DecodeRotationKey(q, c.deltas.data(), k.keyA, a);
    DecodeRotationKey(q, c.deltas.data(), k.keyB, b);
    WriteRotations(q.Map(), q.Count(), k.fraction, a, b, pose, k.keyB < k.keyA);
    benchmark::DoNotOptimize(pose);
  }
}

void BM_CachedOverFresh(benchmark::State& state) {
  Clip& c = TheClip();
  float pose[4 * kBones];
  const double ratio = benchratio::Alternate(
      state, "cached_over_fresh", [&] { PlayCached(c, pose); }, [&] { PlayFresh(c, pose); });
  if (ratio > 0) benchsummary::Record("26-bone rotations, key cache / fresh decode", ratio, 0.6);
}
BENCHMARK(BM_CachedOverFresh)->Unit(benchmark::kMicrosecond);

}  // namespace
