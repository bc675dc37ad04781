// Converting a 1024 x 1024 shape between the common types, against a plain
// per-pixel loop (read a pixel, convert it alone, write it) in the same run.
#include "platform/shape_convert.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/pixel.h"
#include "platform/shape.h"

namespace {

constexpr int kSide = 1024;

// Fills the source with repeatable noise from a fixed seed, so that Convert and PerPixel work on
// the same picture. The alpha byte is forced to 255.
NuvelShape::Shape* Source(int format) {
  NuvelShape::Shape* s = SHAPE_create(kSide, kSide, format, format == 8 ? 32 : 0, 0, 0, 0, 0);
  uint32_t seed = 1;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 214013 + 2531011;
      SHAPE_setpixel(s, x, y, 0, seed | 0xFF000000u);
    }
  return s;
}

void Rate(benchmark::State& state) {
  state.counters["Mpixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

// The result is created and freed on every pass, so allocation is included here, while PerPixel
// writes into one shape made beforehand.
void Convert(benchmark::State& state, int format, int target) {
  NuvelShape::Shape* src = Source(format);
  for (auto _ : state) {
    NuvelShape::Shape* out = SHAPE_converttype(src, target, 1, 0, 0);
    benchmark::DoNotOptimize(out);
    SHAPE_free(out);
  }
  Rate(state);
  SHAPE_free(src);
}

// The same one-step conversion a pixel at a time through SHAPE_getpixel and
// SHAPE_setpixel.
void PerPixel(benchmark::State& state, int format, int target) {
  NuvelShape::Shape* src = Source(format);
  // Converting once is a way to get a shape of the right type and size; the loop then overwrites
  // its pixels.
  NuvelShape::Shape* dst = SHAPE_converttype(src, target, 1, 0, 0);
  // Looked up once before timing, so the loop pays for pixel access and one-pixel calls, not for
  // choosing the converter.
  PixelConverter convert = SHAPE_rowconverter(src, target, 1);
  for (auto _ : state) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t in = SHAPE_getpixel(src, x, y, 0);
        uint32_t out = 0;
        convert(&out, &in, 1);
        SHAPE_setpixel(dst, x, y, 0, out);
      }
    benchmark::ClobberMemory();
  }
  Rate(state);
  SHAPE_free(dst);
  SHAPE_free(src);
}

// The two numbers are of different kinds: format is the depth given to SHAPE_create, target a
// SHAPE_ constant for the conversion.
struct Pair {
  const char* name;
  int format, target;
};
const Pair kPairs[] = {
    {"8888to565", 32, SHAPE_565}, {"565to8888", 16, SHAPE_8888},   {"8888to1555", 32, SHAPE_1555},
    {"8888to888", 32, SHAPE_888}, {"888to8888", 24, SHAPE_8888},   {"8888to4444", 32, SHAPE_4444},
    {"8to8888", 8, SHAPE_8888},   {"8888toyuv", 32, SHAPE_YUV422},
};

// Registers both methods for a pair one after the other, so their rates print next to each other:
// 8 pairs make 16 benchmarks.
const bool kRegistered = [] {
  for (const Pair& p : kPairs) {
    benchmark::RegisterBenchmark((std::string("Convert/") + p.name).c_str(), Convert, p.format, p.target)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("PerPixel/") + p.name).c_str(), PerPixel, p.format, p.target)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
