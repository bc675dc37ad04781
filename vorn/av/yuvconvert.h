// Planar YUV 4:2:0 frames to the video texture's pixels.
//
// Three tables of 256 entries, each four signed lanes (blue, green, red,
// alpha), built once: for a byte i and x = i - 128, rounded half away from
// zero,
//   Y: (i, i, i, 255)   U: (1.772 x, -0.3441 x, 0, 0)   V: (0, -0.7141 x, 1.402 x, 0)
// and a pixel is Y + U + V per lane, limited to 0..255 (full-range colour).
// The 16-bit outputs use a copy with the blue and green lanes exchanged
// (green first), as the word packing takes them.
//
// Output kinds (bytes per pixel, pixel):
//   1  4  bytes B, G, R, 255 (a little-endian ARGB word)
//   2  2  1-5-5-5: alpha bit set, red << 10 | green << 5 | blue
//   3  2  5-6-5: red << 11 | green << 5 | blue
// The 16-bit kinds add an ordered-dither bias, with saturation, before each
// channel loses its low bits: 5-bit channels +4 / 0 on even rows (even /
// odd pixels) and +2 / +6 on odd rows; the 6-bit green of kind 3 +2 / 0 and
// +1 / +3. Kind 4 (packed Y0 U Y1 V) maps to no texture format here and is
// converted as kind 1.
//
// Planes: Y is width x height bytes, U and V (width / 2) x (height / 2);
// two Y samples share a U, V pair and the chroma row advances every second
// row. Width and height are even.
#pragma once

#include <cstddef>
#include <cstdint>

namespace AV {

constexpr int OUTPUT_ARGB = 1;
constexpr int OUTPUT_1555 = 2;
constexpr int OUTPUT_565 = 3;
constexpr int OUTPUT_PACKED = 4;

struct YuvTables {
  int16_t y[256][4];
  int16_t u[256][4];
  int16_t v[256][4];
};

// The tables in lane order blue, green, red, alpha; `swapped` exchanges
// blue and green.
const YuvTables& YuvTablesFor(bool swapped);
// The output kind actually converted (kind 4 becomes 1; unknown kinds 1).
int YuvOutputKind(int kind);
// Bytes per pixel of an output kind.
int YuvBytesPerPixel(int kind);

// Converts a frame into `out` whose rows are `pitch` bytes apart.
void YuvConvert(int kind, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                uint8_t* out, size_t pitch);

}  // namespace AV
