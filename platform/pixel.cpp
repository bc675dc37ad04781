/*
 * Converts rows of pixels between twelve layouts and picks the converter for a pair of types.
 * PIXEL_step gives the next step from one type toward another; where no direct converter exists
 * its result is an intermediate type, and the lookup is repeated from there. The palette
 * converters take no palette argument: they read file-wide tables that PIXEL_preparepalette must
 * fill first, which SHAPE_rowconverter does itself when needed. 5:6:5 colours become 8-bit indices
 * through an inverse table of the default palette, rebuilt when that palette changes. A count of
 * zero or less writes nothing.
 */
#include "platform/pixel.h"

#include <algorithm>
#include <cstring>

using NuvelShape::Shape;

namespace {

// Working palettes of the shape being converted, filled by PIXEL_preparepalette. They hold one
// palette at a time, so preparing another shape also changes what an already chosen palette
// converter writes.
uint32_t g_palette32[256];
uint16_t g_palette16[256];

// Inverse table of the default palette: 15-bit colour (5 bits each of red,
// green and blue) -> palette index.
uint8_t g_inverse[32768];
// Copy of the palette g_inverse was built from; BuildInverse compares it with the current default
// palette to notice a change.
uint32_t g_inversepalette[256];
bool g_inversebuilt = false;

// The first byte in memory is the low one. Pixels are read bytewise or through memcpy because a
// row may start at an address not aligned for the wider type.
inline uint32_t Load16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t Load24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Bits above the low 16 are dropped, which PIXEL_8888toal88 relies on; Store24 likewise drops the
// alpha byte of a 32-bit colour.
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Widen 5 or 6 bits to 8 by repeating the top bits in the low ones, so that both ends of the range
// are reached: W5(31) = 248 | 7 = 255, W5(16) = 128 | 4 = 132, W6(63) = 252 | 3 = 255.
inline uint32_t W5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t W6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Row loop over fixed-size source and destination pixels.
template <int SrcBytes, int DstBytes, typename Fn>
inline void Rows(void* dst, const void* src, int count, Fn fn) {
  // Runs forward, one pixel at a time. With source and destination at the same address, a
  // conversion to wider pixels would overwrite source pixels not yet read.
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int i = 0; i < count; ++i, d += DstBytes, s += SrcBytes) fn(d, s);
}

// Fills g_inverse by a nearest-colour search for each of the 32768 colours. That is far too slow
// to repeat per row, so the work is skipped while the default palette still equals the saved copy.
void BuildInverse() {
  const uint32_t* palette = SHAPE_defaultpalette();
  if (g_inversebuilt && std::memcmp(g_inversepalette, palette, sizeof(g_inversepalette)) == 0) return;
  std::memcpy(g_inversepalette, palette, sizeof(g_inversepalette));
  for (uint32_t i = 0; i < 32768; ++i) {
    // Index 0x7C00 has red 31 and no green or blue, so the search is made for 0xFFFF0000.
    const uint32_t colour = Argb(255, W5(i >> 10), W5((i >> 5) & 31), W5(i & 31));
    g_inverse[i] = static_cast<uint8_t>(PIXEL_nearestentry(g_inversepalette, colour));
  }
  g_inversebuilt = true;
}

// ---------------------------------------------------------------------------
// YUV 4:2:2.

inline uint32_t Clamp255(float v) { return v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v); }

inline uint32_t YuvPixel(uint32_t y, uint32_t u8, uint32_t v8) {
  const float u = static_cast<float>(static_cast<int>(u8) - 128);
  const float v = static_cast<float>(static_cast<int>(v8) - 128);
  const float yy = 1.0625f * static_cast<float>(y);
  const uint32_t r = Clamp255(yy + 1.14f * v);
  const uint32_t g = Clamp255(yy - 0.581f * v - 0.394f * u);
  const uint32_t b = Clamp255(yy + 2.028f * u);
  return Argb(255, r, g, b);
}

// Two neighbouring pixels in memory order: a luma each and one shared u and v.
struct YuvPair {
  uint8_t y0, u, y1, v;
};

// Squeezes 0..255 into 16..240: 0 gives 16, 255 gives 224 + 16 = 240.
inline uint8_t StoredY(uint32_t y) { return static_cast<uint8_t>(y * 224 / 255 + 16); }

YuvPair EncodePair(uint32_t p0, uint32_t p1) {
  auto luma = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
  const float r0 = static_cast<float>((p0 >> 16) & 255), g0 = static_cast<float>((p0 >> 8) & 255),
              b0 = static_cast<float>(p0 & 255);
  const float r1 = static_cast<float>((p1 >> 16) & 255), g1 = static_cast<float>((p1 >> 8) & 255),
              b1 = static_cast<float>(p1 & 255);
  const float ra = (r0 + r1) * 0.5f, ga = (g0 + g1) * 0.5f, ba = (b0 + b1) * 0.5f;
  const float l = luma(ra, ga, ba);
  YuvPair out;
  out.y0 = StoredY(Clamp255(luma(r0, g0, b0)));
  out.y1 = StoredY(Clamp255(luma(r1, g1, b1)));
  out.u = static_cast<uint8_t>(Clamp255((ba - l) * 0.493f + 128.0f));
  out.v = static_cast<uint8_t>(Clamp255((ra - l) * 0.877f + 128.0f));
  return out;
}

// ---------------------------------------------------------------------------
// Step tables. Columns and rows in index order:
// 0x7A 0x79 0x7B 0x7E 0x78 0x7F 0x7D 0x6D 0x66 0x6A 0x68 0x65.

#define P(fn, type) \
  { PIXEL_##fn, type }
// clang-format off
constexpr PixelStep kTable1[12][12] = {
  // 0x7A
  {P(copy4, 0x7A), P(swapnibbles, 0x79), P(swapnibbles, 0x79), P(swapnibbles, 0x79), P(swapnibbles, 0x79),
   P(swapnibbles, 0x79), P(swapnibbles, 0x79), P(swapnibbles, 0x79), P(swapnibbles, 0x79), P(swapnibbles, 0x79),
   P(swapnibbles, 0x79), P(swapnibbles, 0x79)},
  // 0x79
  {P(swapnibbles, 0x7A), P(copy4, 0x79), P(4to8, 0x7B), P(4to16pal, 0x7E), P(4to16pal, 0x78), P(4to8, 0x7B),
   P(4to32pal, 0x7D), P(4to8, 0x7B), P(4to8, 0x7B), P(4to8, 0x7B), P(4to32pal, 0x7D), P(4to32pal, 0x7D)},
  // 0x7B
  {P(8to4, 0x79), P(8to4, 0x79), P(copy8, 0x7B), P(8to16pal, 0x7E), P(8to16pal, 0x78), P(8to24pal, 0x7F),
   P(8to32pal, 0x7D), P(8to16pal, 0x6D), P(8to32pal, 0x7D), P(8to32pal, 0x7D), P(8to32pal, 0x7D), P(8to32pal, 0x7D)},
  // 0x7E
  {P(1555to565, 0x78), P(1555to565, 0x78), P(1555to565, 0x78), P(copy16, 0x7E), P(1555to565, 0x78),
   P(1555to565, 0x78), P(1555to8888, 0x7D), P(1555to4444, 0x6D), P(1555to8888, 0x7D), P(1555to8888, 0x7D),
   P(1555to8888, 0x7D), P(1555to8888, 0x7D)},
  // 0x78
  {P(565to8, 0x7B), P(565to8, 0x7B), P(565to8, 0x7B), P(565to1555, 0x7E), P(copy16, 0x78), P(565to888, 0x7F),
   P(565to8888, 0x7D), P(565to4444, 0x6D), P(565to8888, 0x7D), P(565to8888, 0x7D), P(565to8888, 0x7D),
   P(565to8888, 0x7D)},
  // 0x7F
  {P(888to8888, 0x7D), P(888to8888, 0x7D), P(888to8888, 0x7D), P(888to8888, 0x7D), P(888to8888, 0x7D),
   P(copy24, 0x7F), P(888to8888, 0x7D), P(888to8888, 0x7D), P(888to8888, 0x7D), P(888to8888, 0x7D),
   P(888to8888, 0x7D), P(888to8888, 0x7D)},
  // 0x7D
  {P(8888to565, 0x78), P(8888to565, 0x78), P(8888to565, 0x78), P(8888to1555, 0x7E), P(8888to565, 0x78),
   P(8888to888, 0x7F), P(copy32, 0x7D), P(8888to4444, 0x6D), P(8888to6666, 0x66), P(8888to2101010, 0x6A),
   P(8888toyuv, 0x68), P(8888toal88, 0x65)},
  // 0x6D
  {P(4444to8888, 0x7D), P(4444to8888, 0x7D), P(4444to8888, 0x7D), P(4444to8888, 0x7D), P(4444to8888, 0x7D),
   P(4444to8888, 0x7D), P(4444to8888, 0x7D), P(copy16, 0x6D), P(4444to8888, 0x7D), P(4444to8888, 0x7D),
   P(4444to8888, 0x7D), P(4444to8888, 0x7D)},
  // 0x66
  {P(6666to8888, 0x7D), P(6666to8888, 0x7D), P(6666to8888, 0x7D), P(6666to8888, 0x7D), P(6666to8888, 0x7D),
   P(6666to8888, 0x7D), P(6666to8888, 0x7D), P(6666to8888, 0x7D), P(copy24, 0x66), P(6666to8888, 0x7D),
   P(6666to8888, 0x7D), P(6666to8888, 0x7D)},
  // 0x6A
  {P(2101010to8888, 0x7D), P(2101010to8888, 0x7D), P(2101010to8888, 0x7D), P(2101010to8888, 0x7D),
   P(2101010to8888, 0x7D), P(2101010to8888, 0x7D), P(2101010to8888, 0x7D), P(2101010to8888, 0x7D),
   P(2101010to8888, 0x7D), P(copy32, 0x6A), P(2101010to8888, 0x7D), P(2101010to8888, 0x7D)},
  // 0x68
  {P(yuvto8888, 0x7D), P(yuvto8888, 0x7D), P(yuvto8888, 0x7D), P(yuvto8888, 0x7D), P(yuvto8888, 0x7D),
   P(yuvto8888, 0x7D), P(yuvto8888, 0x7D), P(yuvto8888, 0x7D), P(yuvto8888, 0x7D), P(yuvto8888, 0x7D),
   P(copy16, 0x68), P(yuvto8888, 0x7D)},
  // 0x65
  {P(al88to8888, 0x7D), P(al88to8888, 0x7D), P(al88to8888, 0x7D), P(al88to8888, 0x7D), P(al88to8888, 0x7D),
   P(al88to8888, 0x7D), P(al88to8888, 0x7D), P(al88to8888, 0x7D), P(al88to8888, 0x7D), P(al88to8888, 0x7D),
   P(al88to8888, 0x7D), P(copy16, 0x65)},
};
// clang-format on
#undef P

// The second table differs in one cell: 5:6:5 to 1:5:5:5 clears the alpha bit.
constexpr PixelStep kClearAlphaStep = {PIXEL_565to1555clear, 0x7E};

}  // namespace

// ---------------------------------------------------------------------------
// Tables and palettes.

int SHAPE_converterindex(int type) {
  switch (type) {
    case 0x7A:
      return 0;
    case 0x79:
      return 1;
    case 0x7B:
    case 0x64:
      return 2;
    case 0x7E:
    case 0x2D:
      return 3;
    case 0x78:
    case 0x29:
      return 4;
    case 0x7F:
    case 0x24:
      return 5;
    case 0x7D:
    case 0x2A:
      return 6;
    case 0x6D:
      return 7;
    case 0x66:
      return 8;
    case 0x6A:
      return 9;
    case 0x68:
      return 10;
    case 0x65:
      return 11;
    default:
      return -1;
  }
}

// Returns one step, not the whole way: the caller runs it, then asks again from step->result until
// the wanted type is reached. From 0x7D to 0x79 the steps are 8888to565 (0x78), 565to8 (0x7B) and
// 8to4 (0x79). Null means that one of the types has no index.
const PixelStep* PIXEL_step(int from, int to, int table) {
  const int row = SHAPE_converterindex(from), column = SHAPE_converterindex(to);
  if (row < 0 || column < 0) return nullptr;
  // Table 0 differs only for 5:6:5 to 1:5:5:5, where the alpha bit is left clear instead of set.
  if (!table && row == 4 && column == 3) return &kClearAlphaStep;
  return &kTable1[row][column];
}

// Loads the shape's palette for the palette converters. The 16-bit table is packed in the layout
// of the coming step, because PIXEL_8to16pal serves 1:5:5:5, 5:6:5 and 4:4:4:4 alike and only
// copies entries.
void PIXEL_preparepalette(const Shape* shape, int count, int wanted, int result) {
  uint32_t buffer[256] = {};
  const uint32_t* palette = SHAPE_getpalette(shape, buffer);
  // Copies all 256 entries whatever count says, so the palette returned must be that long; count
  // limits only the 16-bit table.
  std::memcpy(g_palette32, palette, sizeof(g_palette32));
  count = std::clamp(count, 0, 256);
  const int bits = SHAPE_typebpp(result);
  for (int i = 0; i < count; ++i) {
    const uint32_t c = g_palette32[i];
    // Checked first because the bit depth alone cannot tell 4:4:4:4 from the other 16-bit layouts.
    // The top four bits of each channel are kept: 0x80FF4020 becomes 0x8F42.
    if (wanted == SHAPE_4444 && (bits == 15 || bits == 16))
      g_palette16[i] = static_cast<uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) |
                                             ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
    else if (bits == 15)
      g_palette16[i] = PIXEL_pack1555(c);
    else if (bits == 16)
      g_palette16[i] = PIXEL_pack565(c);
  }
}

const uint32_t* PIXEL_palette32() { return g_palette32; }
const uint16_t* PIXEL_palette16() { return g_palette16; }

// Gives a converter only when a single step reaches the wanted type exactly; a pair that needs an
// intermediate type returns null, as does a null shape. For palette sources it also loads the
// working palettes, so the rows should be converted before another shape's palette is prepared.
PixelConverter SHAPE_rowconverter(const Shape* shape, int wanted, int table) {
  if (!shape) return nullptr;
  const PixelStep* step = PIXEL_step(shape->Type(), wanted, table);
  if (!step || step->result != wanted) return nullptr;
  const int bits = SHAPE_typebpp(shape->Type() & 0x7F);
  // Conversions among indexed types move indices only and leave the working palettes alone.
  if (bits <= 8 && SHAPE_typebpp(wanted) > 8)
    PIXEL_preparepalette(shape, SHAPE_palettesize(bits == 4 ? 4 : 8), wanted, step->result);
  return step->convert;
}

// Smallest squared distance over red, green and blue, ignoring alpha. Entries 254 and 255 are
// never chosen, the lower index wins a tie, and index 0 is returned when no entry is nearer than
// 99999.
int PIXEL_nearestentry(const uint32_t* palette, uint32_t colour) {
  const int r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
  int best = 99999, index = 0;
  for (int i = 0; i < 254; ++i) {
    const uint32_t e = palette[i];
    const int dr = static_cast<int>((e >> 16) & 255) - r;
    const int dg = static_cast<int>((e >> 8) & 255) - g;
    const int db = static_cast<int>(e & 255) - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

uint16_t PIXEL_pack565(uint32_t c) {
  // Alpha 0 becomes plain 0, whatever its colour; other alpha values are dropped. 0xFFFF8040 packs
  // to 0xFC08.
  if ((c >> 24) == 0) return 0;
  return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

uint16_t PIXEL_pack1555(uint32_t c) {
  // The alpha bit is the top bit of the 8-bit alpha, so 128 and above count as opaque. The colour
  // is kept even when the bit is clear: 0x80FF8040 packs to 0xFE08.
  return static_cast<uint16_t>(((c >> 16) & 0x8000) | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) |
                               ((c >> 3) & 0x001F));
}

// ---------------------------------------------------------------------------
// Converters.

void PIXEL_copy4(void* dst, const void* src, int count) {
  // Rounds up to whole bytes, so 5 pixels copy 3 bytes, spare nibble included. The test comes
  // first because a negative count would turn into a huge size_t.
  if (count > 0) std::memcpy(dst, src, (static_cast<size_t>(count) + 1) / 2);
}
void PIXEL_copy8(void* dst, const void* src, int count) {
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}
void PIXEL_copy16(void* dst, const void* src, int count) {
  if (count > 0) std::memcpy(dst, src, 2 * static_cast<size_t>(count));
}
void PIXEL_copy24(void* dst, const void* src, int count) {
  if (count > 0) std::memcpy(dst, src, 3 * static_cast<size_t>(count));
}
void PIXEL_copy32(void* dst, const void* src, int count) {
  if (count > 0) std::memcpy(dst, src, 4 * static_cast<size_t>(count));
}

// Turns 0x7A into 0x79 and back, as the two differ only in which nibble holds the first pixel.
// With an odd count the whole last byte is still swapped.
void PIXEL_swapnibbles(void* dst, const void* src, int count) {
  if (count <= 0) return;
  Rows<1, 1>(dst, src, (count + 1) / 2,
             [](uint8_t* d, const uint8_t* s) { d[0] = static_cast<uint8_t>((s[0] >> 4) | (s[0] << 4)); });
}

void PIXEL_4to8(void* dst, const void* src, int count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // Even pixels sit in the low nibble: byte 0x21 gives index 1, then index 2.
  for (int i = 0; i < count; ++i) d[i] = (i & 1) ? s[i / 2] >> 4 : s[i / 2] & 15;
}

void PIXEL_8to4(void* dst, const void* src, int count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int i = 0; i < count; ++i) {
    // Each pixel replaces only its own nibble, so an odd count leaves the high nibble of the last
    // byte as it was. Indices are cut to four bits: 0x1F becomes 15.
    uint8_t& b = d[i / 2];
    b = (i & 1) ? static_cast<uint8_t>((b & 0x0F) | ((s[i] & 15) << 4))
                : static_cast<uint8_t>((b & 0xF0) | (s[i] & 15));
  }
}

void PIXEL_4to16pal(void* dst, const void* src, int count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int i = 0; i < count; ++i) Store16(d + 2 * i, g_palette16[(i & 1) ? s[i / 2] >> 4 : s[i / 2] & 15]);
}

void PIXEL_8to16pal(void* dst, const void* src, int count) {
  Rows<1, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store16(d, g_palette16[s[0]]); });
}

void PIXEL_4to32pal(void* dst, const void* src, int count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int i = 0; i < count; ++i) Store32(d + 4 * i, g_palette32[(i & 1) ? s[i / 2] >> 4 : s[i / 2] & 15]);
}

void PIXEL_8to32pal(void* dst, const void* src, int count) {
  Rows<1, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store32(d, g_palette32[s[0]]); });
}

void PIXEL_8to24pal(void* dst, const void* src, int count) {
  Rows<1, 3>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store24(d, g_palette32[s[0]]); });
}

void PIXEL_565to8(void* dst, const void* src, int count) {
  if (count <= 0) return;
  // Must precede the loop, which reads g_inverse; an empty row returns earlier and never pays for
  // the build.
  BuildInverse();
  Rows<2, 1>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    // The table is indexed by 15 bits, so the lowest green bit is dropped: 0xFFFF gives (0x3FF <<
    // 5) | 0x1F = 0x7FFF.
    d[0] = g_inverse[((v >> 6) << 5) | (v & 0x1F)];
  });
}

void PIXEL_1555to565(void* dst, const void* src, int count) {
  Rows<2, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    const uint32_t g = (v >> 5) & 31;
    // Green grows from 5 to 6 bits by repeating its top bit: 31 gives 63, 16 gives 33. The alpha
    // bit is dropped and, unlike in PIXEL_pack565, a transparent pixel keeps its colour.
    Store16(d, ((v & 0x7C00) << 1) | (((g << 1) | (g >> 4)) << 5) | (v & 31));
  });
}

void PIXEL_565to1555(void* dst, const void* src, int count) {
  Rows<2, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    // One shift moves red and the upper five green bits into place, and the mask removes the
    // lowest green bit: 0xF800 becomes 0x8000 | 0x7C00 = 0xFC00.
    Store16(d, 0x8000 | ((v >> 1) & 0x7FE0) | (v & 31));
  });
}

void PIXEL_565to1555clear(void* dst, const void* src, int count) {
  Rows<2, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    Store16(d, ((v >> 1) & 0x7FE0) | (v & 31));
  });
}

void PIXEL_1555to4444(void* dst, const void* src, int count) {
  Rows<2, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    const uint32_t a = (v & 0x8000) ? 15 : 0;
    Store16(d, (a << 12) | ((((v >> 10) & 31) >> 1) << 8) | ((((v >> 5) & 31) >> 1) << 4) | ((v & 31) >> 1));
  });
}

void PIXEL_565to4444(void* dst, const void* src, int count) {
  Rows<2, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    Store16(d, 0xF000 | ((((v >> 11) & 31) >> 1) << 8) | ((((v >> 5) & 63) >> 2) << 4) | ((v & 31) >> 1));
  });
}

void PIXEL_565to888(void* dst, const void* src, int count) {
  Rows<2, 3>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    // Blue goes first in memory, the same order Store24 gives a 32-bit colour.
    d[0] = static_cast<uint8_t>(W5(v & 31));
    d[1] = static_cast<uint8_t>(W6((v >> 5) & 63));
    d[2] = static_cast<uint8_t>(W5(v >> 11));
  });
}

void PIXEL_1555to8888(void* dst, const void* src, int count) {
  Rows<2, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    Store32(d, Argb((v & 0x8000) ? 255 : 0, W5((v >> 10) & 31), W5((v >> 5) & 31), W5(v & 31)));
  });
}

void PIXEL_565to8888(void* dst, const void* src, int count) {
  Rows<2, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    Store32(d, Argb(255, W5(v >> 11), W6((v >> 5) & 63), W5(v & 31)));
  });
}

void PIXEL_4444to8888(void* dst, const void* src, int count) {
  Rows<2, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load16(s);
    // Times 17 repeats the nibble: 15 gives 255, 8 gives 136 (0x88).
    Store32(d, Argb((v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17));
  });
}

void PIXEL_al88to8888(void* dst, const void* src, int count) {
  // The low byte is the grey level, the high byte alpha.
  Rows<2, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store32(d, Argb(s[1], s[0], s[0], s[0])); });
}

void PIXEL_888to8888(void* dst, const void* src, int count) {
  Rows<3, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store32(d, 0xFF000000u | Load24(s)); });
}

void PIXEL_6666to8888(void* dst, const void* src, int count) {
  Rows<3, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load24(s);
    Store32(d, Argb(W6(v >> 18), W6((v >> 12) & 63), W6((v >> 6) & 63), W6(v & 63)));
  });
}

void PIXEL_2101010to8888(void* dst, const void* src, int count) {
  Rows<4, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t v = Load32(s);
    // The two alpha bits spread evenly: 0, 1, 2, 3 give 0, 85, 170, 255. Colours keep the upper 8
    // of their 10 bits.
    Store32(d, Argb(((v >> 30) * 255 + 2) / 3, (v >> 22) & 255, (v >> 12) & 255, (v >> 2) & 255));
  });
}

void PIXEL_8888to1555(void* dst, const void* src, int count) {
  Rows<4, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store16(d, PIXEL_pack1555(Load32(s))); });
}

void PIXEL_8888to565(void* dst, const void* src, int count) {
  Rows<4, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store16(d, PIXEL_pack565(Load32(s))); });
}

void PIXEL_8888to4444(void* dst, const void* src, int count) {
  Rows<4, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t c = Load32(s);
    Store16(d, ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
  });
}

void PIXEL_8888toal88(void* dst, const void* src, int count) {
  // The upper half of the colour is alpha and red, so red alone serves as the grey level; green
  // and blue are not weighed in.
  Rows<4, 2>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store16(d, Load32(s) >> 16); });
}

void PIXEL_8888to888(void* dst, const void* src, int count) {
  Rows<4, 3>(dst, src, count, [](uint8_t* d, const uint8_t* s) { Store24(d, Load32(s)); });
}

void PIXEL_8888to6666(void* dst, const void* src, int count) {
  Rows<4, 3>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t c = Load32(s);
    Store24(d, ((c >> 26) << 18) | (((c >> 18) & 63) << 12) | (((c >> 10) & 63) << 6) | ((c >> 2) & 63));
  });
}

void PIXEL_8888to2101010(void* dst, const void* src, int count) {
  Rows<4, 4>(dst, src, count, [](uint8_t* d, const uint8_t* s) {
    const uint32_t c = Load32(s);
    // Colours fill the upper 8 of 10 bits with zeros below, so PIXEL_2101010to8888 restores them
    // exactly; alpha keeps only its top two bits.
    Store32(d, ((c >> 30) << 30) | (((c >> 16) & 255) << 22) | (((c >> 8) & 255) << 12) | ((c & 255) << 2));
  });
}

void PIXEL_yuvto8888(void* dst, const void* src, int count) {
  if (count <= 0) return;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int n = count;
  // Pairs take four bytes and are taken to start at multiples of four, so address bit 1 marks a
  // row that begins inside a pair. This needs pixel storage aligned to four bytes.
  if (reinterpret_cast<uintptr_t>(s) & 2) {
    // Second pixel of a pair whose first lies just before the row.
    Store32(d, YuvPixel(s[0], s[-1], s[1]));
    d += 4;
    s += 2;
    --n;
  }
  for (; n >= 2; n -= 2, s += 4, d += 8) {
    Store32(d, YuvPixel(s[0], s[1], s[3]));
    Store32(d + 4, YuvPixel(s[2], s[1], s[3]));
  }
  // A lone last pixel still reads v from the second half of its pair, so the source must hold the
  // complete pair.
  if (n == 1) Store32(d, YuvPixel(s[0], s[1], s[3]));
}

void PIXEL_8888toyuv(void* dst, const void* src, int count) {
  if (count <= 0) return;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int n = count;
  // The row starts on the second pixel of a pair. Its chroma replaces the shared u and v, while
  // the first pixel's luma at d[-2] stays; passing the pixel twice makes the average its own
  // colour.
  if (reinterpret_cast<uintptr_t>(d) & 2) {
    const uint32_t p = Load32(s);
    const YuvPair e = EncodePair(p, p);
    d[-1] = e.u;
    d[0] = e.y1;
    d[1] = e.v;
    d += 2;
    s += 4;
    --n;
  }
  for (; n >= 2; n -= 2, s += 8, d += 4) {
    const YuvPair e = EncodePair(Load32(s), Load32(s + 4));
    d[0] = e.y0;
    d[1] = e.u;
    d[2] = e.y1;
    d[3] = e.v;
  }
  // A lone last pixel writes its luma and the shared chroma but leaves d[2], the neighbour's luma,
  // untouched. The destination must have room for the whole pair, since v lies at d[3].
  if (n == 1) {
    const uint32_t p = Load32(s);
    const YuvPair e = EncodePair(p, p);
    d[0] = e.y0;
    d[1] = e.u;
    d[3] = e.v;
  }
}
