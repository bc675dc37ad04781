/*
 * Describes the pixel formats through one table and turns texture levels into 32-bit colours. The
 * size functions build on each other: Find looks up a row, LevelPitch derives the bytes of one row
 * of pixels or blocks from it, and LevelBytes multiplies that by the number of rows. ExpandToArgb
 * uses the same sizes to check its source, then sends block formats to the shape library's decoder
 * and converts the others pixel by pixel. Nothing is kept between calls.
 */
#include "os/gpu/format.h"

#include <cstring>

#include "platform/shape_dxt.h"

namespace gpu {

namespace {

// One of the two sizes in info is zero, and a nonzero blockBytes is what the code below tests to
// recognise a block format.
struct FormatRow {
  uint32_t format;
  FormatInfo info;
  uint32_t bits;
};

// Every format the layer can hold in a surface or texture.
constexpr FormatRow kFormats[] = {
    {FMT_R8G8B8, {3, 0}, 24},    {FMT_A8R8G8B8, {4, 0}, 32}, {FMT_X8R8G8B8, {4, 0}, 32},
    {FMT_R5G6B5, {2, 0}, 16},    {FMT_X1R5G5B5, {2, 0}, 16}, {FMT_A1R5G5B5, {2, 0}, 16},
    {FMT_A4R4G4B4, {2, 0}, 16},  {FMT_A8, {1, 0}, 8},        {FMT_P8, {1, 0}, 8},
    {FMT_V8U8, {2, 0}, 16},      {FMT_D16, {2, 0}, 16},      {FMT_D24X8, {4, 0}, 32},
    {FMT_D24S8, {4, 0}, 32},     {FMT_DXT1, {0, 8}, 0},      {FMT_DXT3, {0, 16}, 0},
    {FMT_DXT5, {0, 16}, 0},
};

const FormatRow* Find(uint32_t format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

uint32_t Expand(uint32_t v, int bits) {
  // A channel of `bits` bits to 8 bits by repeating its top bits.
  uint32_t max = (1u << bits) - 1;
  // Scales to the nearest value: with 5 bits, 3 becomes (3 * 255 + 15) / 31 = 25, and 31 becomes
  // 255.
  return (v * 255 + max / 2) / max;
}

// Low byte first, whatever the alignment of p or the byte order of the host.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool GetFormatInfo(uint32_t format, FormatInfo* out) {
  const FormatRow* row = Find(format);
  *out = row ? row->info : FormatInfo{};
  return row != nullptr;
}

bool IsDepthFormat(uint32_t format) {
  return format == FMT_D16 || format == FMT_D24X8 || format == FMT_D24S8;
}

uint32_t FormatBits(uint32_t format) {
  const FormatRow* row = Find(format);
  return row ? row->bits : 0;
}

bool LevelPitch(uint32_t format, uint32_t width, uint32_t* pitch) {
  FormatInfo info;
  if (!GetFormatInfo(format, &info) || width == 0) return false;
  // Widths round up to whole blocks: 10 pixels of DXT1 are 3 blocks of 8 bytes, 24 in all, while
  // R5G6B5 takes 20 bytes.
  uint64_t p = info.blockBytes ? uint64_t{(width + 3) / 4} * info.blockBytes : uint64_t{width} * info.bytesPerPixel;
  // The limit is the largest signed 32-bit value; *pitch is left alone on failure.
  if (p > 0x7FFFFFFF) return false;
  *pitch = static_cast<uint32_t>(p);
  return true;
}

bool LevelBytes(uint32_t format, uint32_t width, uint32_t height, size_t* bytes) {
  uint32_t pitch = 0;
  FormatInfo info;
  if (!LevelPitch(format, width, &pitch) || height == 0 || !GetFormatInfo(format, &info)) return false;
  // A DXT1 level of 10 x 5 has 2 block rows of 24 bytes, 48 in all.
  uint64_t rows = info.blockBytes ? (uint64_t{height} + 3) / 4 : height;
  uint64_t total = rows * pitch;
  if (total > 0x7FFFFFFF) return false;
  *bytes = static_cast<size_t>(total);
  return true;
}

bool ExpandToArgb(uint32_t format, const uint8_t* src, size_t bytes, uint32_t pitch, uint32_t width,
                  uint32_t height, const PaletteEntry* palette, uint32_t* out) {
  FormatInfo info;
  if (!GetFormatInfo(format, &info) || IsDepthFormat(format) || width == 0 || height == 0 || !src) return false;
  uint32_t rowBytes = 0;
  LevelPitch(format, width, &rowBytes);
  if (pitch < rowBytes) return false;
  uint64_t rows = info.blockBytes ? (uint64_t{height} + 3) / 4 : height;
  // The last row needs its own bytes but not a full pitch: 4 rows of 10 bytes at pitch 16 need 3 *
  // 16 + 10 = 58. Height is not zero here, so rows - 1 cannot wrap.
  if (uint64_t{pitch} * (rows - 1) + rowBytes > bytes) return false;

  if (info.blockBytes) {
    // Whole blocks through the shape library's decoder, one row of blocks at
    // a time (the decoder takes tightly packed blocks).
    int mode = format == FMT_DXT1 ? 1 : format == FMT_DXT3 ? 3 : 5;
    uint32_t* row = out;
    for (uint64_t by = 0; by < rows; ++by) {
      // The last block row may cover fewer than four pixel rows: a height of 10 is decoded as 4, 4
      // and 2.
      uint32_t h = height - static_cast<uint32_t>(by) * 4;
      if (h > 4) h = 4;
      SHAPE_decodeblocklevel(reinterpret_cast<uint8_t*>(row), static_cast<int>(width), static_cast<int>(h),
                             src + by * pitch, static_cast<int>(width), static_cast<int>(h), mode);
      // row points at 32-bit pixels, so this moves down four output rows.
      row += size_t{width} * 4;
    }
    return true;
  }

  for (uint32_t y = 0; y < height; ++y) {
    // Starting from the pitch each time skips any padding at the end of a source row.
    const uint8_t* p = src + size_t{y} * pitch;
    uint32_t* o = out + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t a = 255, r = 0, g = 0, b = 0;
      switch (format) {
        case FMT_R8G8B8:
          b = p[0], g = p[1], r = p[2];
          p += 3;
          break;
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8:
          b = p[0], g = p[1], r = p[2];
          a = format == FMT_A8R8G8B8 ? p[3] : 255;
          p += 4;
          break;
        case FMT_R5G6B5: {
          uint32_t v = Read16(p);
          r = Expand(v >> 11, 5), g = Expand((v >> 5) & 63, 6), b = Expand(v & 31, 5);
          p += 2;
          break;
        }
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5: {
          uint32_t v = Read16(p);
          r = Expand((v >> 10) & 31, 5), g = Expand((v >> 5) & 31, 5), b = Expand(v & 31, 5);
          // One alpha bit means all or nothing: in A1R5G5B5, 0x7C00 is red with alpha 0 and 0xFC00
          // red with alpha 255.
          a = format == FMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
          p += 2;
          break;
        }
        case FMT_A4R4G4B4: {
          uint32_t v = Read16(p);
          a = Expand(v >> 12, 4), r = Expand((v >> 8) & 15, 4), g = Expand((v >> 4) & 15, 4), b = Expand(v & 15, 4);
          p += 2;
          break;
        }
        case FMT_A8:
          a = p[0];
          p += 1;
          break;
        case FMT_P8:
          if (palette) {
            const PaletteEntry& e = palette[p[0]];
            // The entry's flags byte serves as alpha.
            r = e.red, g = e.green, b = e.blue, a = e.flags;
          }
          p += 1;
          break;
        case FMT_V8U8:
          // Flipping the top bit adds 128 to a signed byte: -128 becomes 0, 0 becomes 128 and 127
          // becomes 255.
          r = p[0] ^ 0x80u, g = p[1] ^ 0x80u;
          p += 2;
          break;
        default:
          // A pixel format added to kFormats needs a case above, or its expansion fails at the
          // first pixel.
          return false;
      }
      o[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return true;
}

}  // namespace gpu
