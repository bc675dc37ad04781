// Pixel formats: sizes, block layouts, and the expansion of every texture
// format to the 32-bit colour the drawing uses (bytes B, G, R, A; as a
// 32-bit value 0xAARRGGBB).
//
// Block-compressed levels are decoded by the shape library's decoder (the
// project's one), so pictures do not depend on the driver's decoder. A8
// expands to (0, 0, 0, a); P8 through a palette; V8U8 (signed) to biased
// red and green (value + 128) with blue 0 and alpha 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/gpu/codes.h"

namespace gpu {

struct FormatInfo {
  uint32_t bytesPerPixel;  // 0 for block formats
  uint32_t blockBytes;     // bytes of a 4x4 block; 0 for pixel formats
};

// False for a format the layer does not store (then *out is zeroed).
bool GetFormatInfo(uint32_t format, FormatInfo* out);
bool IsDepthFormat(uint32_t format);
// Bits a pixel of a colour or depth format takes (0 for block formats and
// unknown ones).
uint32_t FormatBits(uint32_t format);

// Bytes of one row of a level (a row of blocks for block formats) and of the
// whole level; false when the sizes overflow 32 bits or the format is unknown.
bool LevelPitch(uint32_t format, uint32_t width, uint32_t* pitch);
bool LevelBytes(uint32_t format, uint32_t width, uint32_t height, size_t* bytes);

// Expands a level of `format` (rows `pitch` bytes apart; `bytes` of source
// in all, checked) into width x height 32-bit colours, rows top to bottom.
// `palette` (256 entries) is read for P8 only; null gives opaque black.
// False for a format outside the textures the layer stores or a source too
// short for the level.
bool ExpandToArgb(uint32_t format, const uint8_t* src, size_t bytes, uint32_t pitch, uint32_t width,
                  uint32_t height, const PaletteEntry* palette, uint32_t* out);

}  // namespace gpu
