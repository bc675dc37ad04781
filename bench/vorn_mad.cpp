// Video decoding speed at 640x480: key frames and predicted frames of the
// synthetic clip, against a memcpy of one decoded frame (the baseline, timed
// in the same loop). Counters: "x_30fps" (frames decoded per second over
// 30), "budget_share" (decode time over 1/60 s), "vs_memcpy" (decode time
// over the frame copy's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/summary.h"
#include "tools/madenc/encoder.h"
#include "tools/madenc/synth.h"
#include "vorn/av/madcodec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A key frame, then a droppable predicted frame (which leaves the
// reference, so it decodes again and again against the same one), and a key
// frame of a busy picture (fine detail everywhere: most blocks go through
// the inverse transform with many coefficients).
struct Chunks {
  std::vector<uint8_t> key, predicted, busy;
  Chunks() {
    madenc::EncoderOptions options;
    options.q = 2;
    options.keyInterval = 100;
    options.pattern = "e";
    madenc::Encoder encoder(kWidth, kHeight, options);
    for (int k = 0; k < 2; ++k) {
      const std::vector<uint32_t> px = madenc::SynthFrame(kWidth, kHeight, 40 + k, 90);
      (k == 0 ? key : predicted) = encoder.Encode(madenc::PictureFromArgb(kWidth, kHeight, px.data()));
    }
    std::vector<uint32_t> px(kWidth * kHeight);
    uint32_t seed = 110;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 214013 + 2531011;
        const int noise = static_cast<int>((seed >> 16) & 63) - 32;
        const auto channel = [&](double f, double phase) {
          const int v = 128 + static_cast<int>(80 * std::sin(x * f + phase) * std::cos(y * f * 0.7)) + noise;
          return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        };
        px[y * kWidth + x] = 0xFF000000u | channel(0.31, 0) << 16 | channel(0.17, 1) << 8 | channel(0.23, 2);
      }
    }
    madenc::Encoder busyEncoder(kWidth, kHeight, options);
    busy = busyEncoder.Encode(madenc::PictureFromArgb(kWidth, kHeight, px.data()));
  }
};
const Chunks& Clip() {
  static const Chunks chunks;
  return chunks;
}

enum Kind { kKey, kPredicted, kBusyKey };

void Decode(benchmark::State& state, Kind kind) {
  const Chunks& clip = Clip();
  MAD_CODEC_INTERNAL codec;
  MAD_FRAME* first = codec.Decode({clip.key.data(), static_cast<uint32_t>(clip.key.size())});
  if (first == nullptr) {
    state.SkipWithError("key frame does not decode");
    return;
  }
  codec.ReleaseFrame(first);
  const std::vector<uint8_t>& chunk =
      kind == kPredicted ? clip.predicted : (kind == kBusyKey ? clip.busy : clip.key);
  const size_t frameBytes = kWidth * kHeight * 3 / 2;
  std::vector<uint8_t> copy(frameBytes);
  double decodeTime = 0, copyTime = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    MAD_FRAME* f = codec.Decode({chunk.data(), static_cast<uint32_t>(chunk.size())});
    benchmark::DoNotOptimize(f);
    const auto b = Clock::now();
    if (f == nullptr) {
      state.SkipWithError("frame does not decode");
      return;
    }
    std::memcpy(copy.data(), MAD_FrameY(f), frameBytes);
    benchmark::ClobberMemory();
    const auto c = Clock::now();
    codec.ReleaseFrame(f);
    decodeTime += std::chrono::duration<double>(b - a).count();
    copyTime += std::chrono::duration<double>(c - b).count();
    state.SetIterationTime(std::chrono::duration<double>(b - a).count());
  }
  const double perFrame = decodeTime / static_cast<double>(state.iterations());
  state.counters["x_30fps"] = perFrame > 0 ? 1.0 / perFrame / 30.0 : 0;
  state.counters["budget_share"] = perFrame * 60.0;
  state.counters["vs_memcpy"] = copyTime > 0 ? decodeTime / copyTime : 0;
  state.counters["chunk_bytes"] = static_cast<double>(chunk.size());
  static const char* const names[] = {"MAD decode 640x480, key frame: share of 1/60 s",
                                      "MAD decode 640x480, predicted frame: share of 1/60 s",
                                      "MAD decode 640x480, busy key frame: share of 1/60 s"};
  benchsummary::Record(names[kind], perFrame * 60.0, 0.5);
}

void KeyFrame(benchmark::State& state) { Decode(state, kKey); }
void PredictedFrame(benchmark::State& state) { Decode(state, kPredicted); }
void BusyKeyFrame(benchmark::State& state) { Decode(state, kBusyKey); }

}  // namespace

BENCHMARK(KeyFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PredictedFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BusyKeyFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
