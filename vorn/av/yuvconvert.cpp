// YUV to the video texture's pixels (yuvconvert.h).
#include "vorn/av/yuvconvert.h"

#include <cmath>

namespace AV {

namespace {

// Turns planar YUV with half-size chroma into 32-bit pixels or dithered 16-bit ones. YuvConvert
// reduces the requested kind to one of three and runs the matching loop, which adds one table row
// each for Y, U and V and clamps the sums. The tables are built once, on first use, and only read
// afterwards; the 16-bit loop takes the copy with its first two lanes exchanged. The input planes
// are packed without padding, so only the output has a pitch, counted in bytes, and the width is
// taken as even.
int16_t RoundAway(double v) { return static_cast<int16_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

YuvTables Build(bool swapped) {
  YuvTables t{};
  for (int i = 0; i < 256; ++i) {
    const double x = i - 128;
    const int16_t y[4] = {static_cast<int16_t>(i), static_cast<int16_t>(i), static_cast<int16_t>(i), 255};
    // The entries are signed and may exceed a byte: i = 0 gives 1.772 x -128 = -226.8, stored as
    // -227.
    const int16_t u[4] = {RoundAway(1.772 * x), RoundAway(-0.3441 * x), 0, 0};
    const int16_t v[4] = {0, RoundAway(-0.7141 * x), RoundAway(1.402 * x), 0};
    for (int lane = 0; lane < 4; ++lane) {
      // Exchanges lanes 0 and 1 only. The luma row is unaffected, as its three colour lanes are
      // equal.
      const int from = swapped && lane < 2 ? 1 - lane : lane;
      t.y[i][lane] = y[from];
      t.u[i][lane] = u[from];
      t.v[i][lane] = v[from];
    }
  }
  return t;
}

inline int Sat(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Biases of the ordered dither: [row & 1][pixel & 1].
constexpr int kBias5[2][2] = {{4, 0}, {2, 6}};
// Six-bit green drops two bits, not three, so its biases stay within 0 to 3.
constexpr int kBias6[2][2] = {{2, 0}, {1, 3}};

void ConvertArgb(const uint8_t* ys, const uint8_t* us, const uint8_t* vs, int width, int height, uint8_t* out,
                 size_t pitch) {
  const YuvTables& t = YuvTablesFor(false);
  const int half = width / 2;
  for (int row = 0; row < height; ++row) {
    const uint8_t* yr = ys + static_cast<size_t>(row) * width;
    const uint8_t* ur = us + static_cast<size_t>(row / 2) * half;
    const uint8_t* vr = vs + static_cast<size_t>(row / 2) * half;
    uint8_t* o = out + static_cast<size_t>(row) * pitch;
    for (int c = 0; c < half; ++c) {
      const int16_t* u = t.u[ur[c]];
      const int16_t* v = t.v[vr[c]];
      // Two pixels share this chroma sum. It stays unclamped until luma is added, since a negative
      // part may still give a valid colour: 255 - 91 = 164.
      const int b = u[0] + v[0], g = u[1] + v[1], r = u[2] + v[2];
      for (int k = 0; k < 2; ++k) {
        const int16_t* y = t.y[yr[2 * c + k]];
        o[0] = static_cast<uint8_t>(Sat(y[0] + b));
        o[1] = static_cast<uint8_t>(Sat(y[1] + g));
        o[2] = static_cast<uint8_t>(Sat(y[2] + r));
        o[3] = 255;
        o += 4;
      }
    }
  }
}

template <bool kSixFive>
void Convert16(const uint8_t* ys, const uint8_t* us, const uint8_t* vs, int width, int height, uint8_t* out,
               size_t pitch) {
  const YuvTables& t = YuvTablesFor(true);  // lanes green, blue, red, alpha
  const int half = width / 2;
  for (int row = 0; row < height; ++row) {
    const uint8_t* yr = ys + static_cast<size_t>(row) * width;
    const uint8_t* ur = us + static_cast<size_t>(row / 2) * half;
    const uint8_t* vr = vs + static_cast<size_t>(row / 2) * half;
    auto* o = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(row) * pitch);
    const int* bias5 = kBias5[row & 1];
    const int* bias6 = kBias6[row & 1];
    for (int c = 0; c < half; ++c) {
      const int16_t* u = t.u[ur[c]];
      const int16_t* v = t.v[vr[c]];
      const int g = u[0] + v[0], b = u[1] + v[1], r = u[2] + v[2];
      for (int k = 0; k < 2; ++k) {
        const int16_t* y = t.y[yr[2 * c + k]];
        // The outer clamp keeps the bias inside the field: 254 + 6 would give 260 >> 3 = 32, which
        // needs a sixth bit.
        const int bb = Sat(Sat(y[1] + b) + bias5[k]) >> 3;
        const int rr = Sat(Sat(y[2] + r) + bias5[k]) >> 3;
        if (kSixFive) {
          const int gg = Sat(Sat(y[0] + g) + bias6[k]) >> 2;
          *o++ = static_cast<uint16_t>(rr << 11 | gg << 5 | bb);
        } else {
          // Green takes the five-bit bias here, so greys dither alike in all three channels. The
          // top bit is set for every pixel, making black 0x8000.
          const int gg = Sat(Sat(y[0] + g) + bias5[k]) >> 3;
          *o++ = static_cast<uint16_t>(0x8000 | rr << 10 | gg << 5 | bb);
        }
      }
    }
  }
}

}  // namespace

const YuvTables& YuvTablesFor(bool swapped) {
  static const YuvTables plain = Build(false);
  static const YuvTables exchanged = Build(true);
  return swapped ? exchanged : plain;
}

int YuvOutputKind(int kind) { return kind == OUTPUT_1555 || kind == OUTPUT_565 ? kind : OUTPUT_ARGB; }

// Goes through the same reduction as YuvConvert, so an unknown kind is sized at the 4 bytes it is
// written with.
int YuvBytesPerPixel(int kind) { return YuvOutputKind(kind) == OUTPUT_ARGB ? 4 : 2; }

void YuvConvert(int kind, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                uint8_t* out, size_t pitch) {
  switch (YuvOutputKind(kind)) {
    case OUTPUT_1555:
      Convert16<false>(y, u, v, width, height, out, pitch);
      break;
    case OUTPUT_565:
      Convert16<true>(y, u, v, width, height, out, pitch);
      break;
    default:
      ConvertArgb(y, u, v, width, height, out, pitch);
      break;
  }
}

}  // namespace AV
