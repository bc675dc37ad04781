// Blits, scaling and bilinear stretches into a 512 x 512 ARGB target, in
// megapixels drawn per second; block compression per quality level and
// block decoding, in megapixels per second. One run measures them all.
#include "platform/shape_blit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "platform/shape_dxt.h"
#include "platform/shape_stretch.h"

namespace {

using NuvelShape::Shape;

constexpr int kSide = 512;

// Draws a square test picture that is the same in every run, because the seed is fixed. The
// gradients wrap every 256 pixels (x = 300 gives 44), which keeps each channel within its byte and
// the alpha bits clear. The noise mask limits how far a pixel strays: 0x030303 touches at most the
// low two bits of a channel.
Shape* Picture(int side, int format, uint32_t alpha, uint32_t noise = 0x030303) {
  Shape* s = SHAPE_create(side, side, format, format == 8 ? 32 : 0, 0, 0, 0, 0);
  uint32_t seed = 5;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed = seed * 214013 + 2531011;
      // Smooth with a little noise, so that blocks hold a few colours.
      const uint32_t rgb =
          static_cast<uint32_t>((x & 255) << 16 | (y & 255) << 8 | ((x + y) & 255)) ^ ((seed >> 16) & noise);
      SHAPE_setpixel(s, x, y, 0, alpha << 24 | rgb);
    }
  return s;
}

// Makes a cleared 32-bit shape the library's current target for as long as the fixture lives. The
// target is process-wide state, so it is reset before the shape is freed; otherwise the library
// would be left drawing into released memory.
struct Fixture {
  Shape* target;
  Fixture() : target(SHAPE_create(kSide, kSide, 32, 0, 0, 0, 0, 0)) {
    std::memset(SHAPE_leveldata(target), 0, static_cast<size_t>(kSide) * kSide * 4);
    SHAPE_settarget(target);
  }
  ~Fixture() {
    SHAPE_resettarget();
    SHAPE_free(target);
  }
};

// Takes the pixels of one iteration; kIsRate divides the total by the measured time. For example,
// 1000 blits of 262144 pixels in 0.5 s report about 524 megapixels per second.
void Rate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(pixels) / 1e6,
                         benchmark::Counter::kIsRate);
}

void Blit(benchmark::State& state, int format, int mode) {
  Fixture f;
  Shape* src = Picture(kSide, format, 255);
  // A copy, so that changing the mode leaves the shared defaults alone for the other benchmarks.
  BlitOps ops = SHAPE_copyops;
  ops.mode = mode;
  for (auto _ : state) {
    SHAPE_blitops(src, 0, 0, &ops);
    benchmark::ClobberMemory();
  }
  Rate(state, int64_t{kSide} * kSide);
  SHAPE_free(src);
}

void Fill(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    SHAPE_filltarget(0xFF336699);
    benchmark::ClobberMemory();
  }
  Rate(state, int64_t{kSide} * kSide);
}

// A negative width asks for the mirrored drawing. The rate counts the full target for either sign,
// so the two results compare directly.
void Scale(benchmark::State& state, int width) {
  Fixture f;
  Shape* src = Picture(256, 32, 255);
  for (auto _ : state) {
    SHAPE_scaleblit(src, 0, 0, width, kSide);
    benchmark::ClobberMemory();
  }
  Rate(state, int64_t{kSide} * kSide);
  SHAPE_free(src);
}

// The rate counts pixels drawn, not pixels read: the 1024-pixel source holds 1048576 pixels but
// still counts as 262144 per pass.
void Stretch(benchmark::State& state, int side, uint32_t alpha) {
  Fixture f;
  Shape* src = Picture(side, 32, alpha);
  for (auto _ : state) {
    SHAPE_stretchblit(src, 0, 0, kSide, kSide);
    benchmark::ClobberMemory();
  }
  Rate(state, int64_t{kSide} * kSide);
  SHAPE_free(src);
}

void Quad(benchmark::State& state, int format) {
  Fixture f;
  Shape* src = Picture(256, format, 200);
  // Texture corners are in 16.16 fixed point, so 256 << 16 is the picture's full side, while
  // screen corners are whole pixels. The corners pair up in order: texture (0, 0) lands on the
  // diamond's top at (256, 0).
  const int32_t texture[8] = {0, 0, 256 << 16, 0, 256 << 16, 256 << 16, 0, 256 << 16};
  const int32_t screen[8] = {256, 0, 512, 256, 256, 512, 0, 256};  // a diamond of half the area
  for (auto _ : state) {
    SHAPE_texturequad(src, texture, screen);
    benchmark::ClobberMemory();
  }
  // Both diagonals are 512 long, so the diamond covers 512 * 512 / 2 = 131072 pixels.
  Rate(state, int64_t{kSide} * kSide / 2);
  SHAPE_free(src);
}

// Each pass creates and frees its result, so that cost is part of the time at every quality.
void Pack(benchmark::State& state, int mode, int quality) {
  // Noisy enough that blocks hold many distinct colours to search.
  Shape* src = Picture(256, 32, 255, 0x1F1F1F);
  for (auto _ : state) {
    Shape* out = SHAPE_dxtpack(src, mode, quality);
    benchmark::DoNotOptimize(out);
    SHAPE_free(out);
  }
  Rate(state, 256 * 256);
  SHAPE_free(src);
}

void Unpack(benchmark::State& state, int mode) {
  Shape* src = Picture(256, 32, 255);
  // Packed once, outside the loop, so that only decoding and the result's creation and release are
  // timed.
  Shape* packed = SHAPE_dxtpack(src, mode, 100);
  for (auto _ : state) {
    Shape* out = SHAPE_unpack(packed);
    benchmark::DoNotOptimize(out);
    SHAPE_free(out);
  }
  Rate(state, 256 * 256);
  SHAPE_free(packed);
  SHAPE_free(src);
}

// Registration happens while the program's static objects are initialised, before main runs; the
// constant exists only to trigger it.
const bool kRegistered = [] {
  auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Blit/8888to8888", Blit, 32, 1)->Unit(ms);
  benchmark::RegisterBenchmark("Blit/565to8888", Blit, 565, 1)->Unit(ms);
  benchmark::RegisterBenchmark("Blit/565to8888staged", Blit, 565, 0)->Unit(ms);
  benchmark::RegisterBenchmark("Blit/8to8888", Blit, 8, 1)->Unit(ms);
  benchmark::RegisterBenchmark("Fill/8888", Fill)->Unit(ms);
  benchmark::RegisterBenchmark("Scale/x2", Scale, kSide)->Unit(ms);
  benchmark::RegisterBenchmark("Scale/x2mirrored", Scale, -kSide)->Unit(ms);
  benchmark::RegisterBenchmark("Stretch/x2opaque", Stretch, 256, 255)->Unit(ms);
  benchmark::RegisterBenchmark("Stretch/x2blended", Stretch, 256, 128)->Unit(ms);
  benchmark::RegisterBenchmark("Stretch/x0.5opaque", Stretch, 1024, 255)->Unit(ms);
  benchmark::RegisterBenchmark("TextureQuad/8888", Quad, 32)->Unit(ms);
  benchmark::RegisterBenchmark("TextureQuad/8bit", Quad, 8)->Unit(ms);
  for (int quality : {0, 25, 50, 75, 100}) {
    // The string built for the name lives until the end of the whole statement, so the pointer
    // from c_str() is valid during the call.
    benchmark::RegisterBenchmark(("DxtPack/DXT1/quality" + std::to_string(quality)).c_str(), Pack, 1, quality)
        ->Unit(ms);
    benchmark::RegisterBenchmark(("DxtPack/DXT3/quality" + std::to_string(quality)).c_str(), Pack, 3, quality)
        ->Unit(ms);
  }
  benchmark::RegisterBenchmark("DxtUnpack/DXT1", Unpack, 1)->Unit(ms);
  benchmark::RegisterBenchmark("DxtUnpack/DXT3", Unpack, 3)->Unit(ms);
  return true;
}();

}  // namespace
