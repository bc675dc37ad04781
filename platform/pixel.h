// Pixel-format converters: one row at a time between the twelve
// convertible shape types.
//
// A converter takes (destination row, source row, pixel count) and writes
// count pixels of its result type; a count of 0 or less writes nothing.
// Two step tables give, for every (source type, wanted type), the converter
// of one step and the type it produces; SHAPE_converttype takes further
// steps until it reaches the wanted type. Palettized sources are converted
// through palettes prepared once per conversion (module globals shared with
// the blitter).
#pragma once

#include <cstdint>

#include "platform/shape.h"

using PixelConverter = void (*)(void* dst, const void* src, int count);

struct PixelStep {
  PixelConverter convert;
  int result;  // the type the step produces
};

// Row and column of a type in the step tables (0-11), -1 for none.
int SHAPE_converterindex(int type);
// The step from one type towards another: table not 0 picks the first
// table, 0 the second. Null when either type has no index.
const PixelStep* PIXEL_step(int from, int to, int table);
// The converter of the step (shape type, wanted) when it produces the
// wanted type at once, else null; prepares the palette of a palettized
// source converted to more than 8 bits.
PixelConverter SHAPE_rowconverter(const NuvelShape::Shape* shape, int wanted, int table);

// Prepares the palettes for a source of 8 bits or fewer: the ARGB palette
// (SHAPE_getpalette) and, for a 15- or 16-bit step result, its first
// `count` entries packed to 4:4:4:4 (wanted 0x6D), 1:5:5:5 or 5:6:5.
void PIXEL_preparepalette(const NuvelShape::Shape* shape, int count, int wanted, int result);
const uint32_t* PIXEL_palette32();
const uint16_t* PIXEL_palette16();

uint16_t PIXEL_pack565(uint32_t argb);   // 0 when alpha is 0
uint16_t PIXEL_pack1555(uint32_t argb);  // alpha bit = bit 31

void PIXEL_copy4(void* dst, const void* src, int count);
void PIXEL_copy8(void* dst, const void* src, int count);
void PIXEL_copy16(void* dst, const void* src, int count);
void PIXEL_copy24(void* dst, const void* src, int count);
void PIXEL_copy32(void* dst, const void* src, int count);
void PIXEL_swapnibbles(void* dst, const void* src, int count);
void PIXEL_4to8(void* dst, const void* src, int count);
void PIXEL_8to4(void* dst, const void* src, int count);
void PIXEL_4to16pal(void* dst, const void* src, int count);
void PIXEL_8to16pal(void* dst, const void* src, int count);
void PIXEL_4to32pal(void* dst, const void* src, int count);
void PIXEL_8to32pal(void* dst, const void* src, int count);
void PIXEL_8to24pal(void* dst, const void* src, int count);
// 5:6:5 to palette index through the inverse table of the default palette
// (SHAPE_defaultpalette), built on first use and again whenever that
// palette has changed.
void PIXEL_565to8(void* dst, const void* src, int count);
void PIXEL_1555to565(void* dst, const void* src, int count);
void PIXEL_565to1555(void* dst, const void* src, int count);
void PIXEL_565to1555clear(void* dst, const void* src, int count);
void PIXEL_1555to4444(void* dst, const void* src, int count);
void PIXEL_565to4444(void* dst, const void* src, int count);
void PIXEL_565to888(void* dst, const void* src, int count);
void PIXEL_1555to8888(void* dst, const void* src, int count);
void PIXEL_565to8888(void* dst, const void* src, int count);
void PIXEL_4444to8888(void* dst, const void* src, int count);
void PIXEL_al88to8888(void* dst, const void* src, int count);
void PIXEL_888to8888(void* dst, const void* src, int count);
void PIXEL_6666to8888(void* dst, const void* src, int count);
void PIXEL_2101010to8888(void* dst, const void* src, int count);
void PIXEL_8888to1555(void* dst, const void* src, int count);
void PIXEL_8888to565(void* dst, const void* src, int count);
void PIXEL_8888to4444(void* dst, const void* src, int count);
void PIXEL_8888toal88(void* dst, const void* src, int count);
void PIXEL_8888to888(void* dst, const void* src, int count);
void PIXEL_8888to6666(void* dst, const void* src, int count);
void PIXEL_8888to2101010(void* dst, const void* src, int count);
// YUV 4:2:2 rows: a row whose address is 2 bytes past a 4-byte boundary
// starts on the second pixel of a pair (level data is 4-byte aligned).
void PIXEL_yuvto8888(void* dst, const void* src, int count);
void PIXEL_8888toyuv(void* dst, const void* src, int count);

// Nearest entry of a palette to an ARGB colour over entries 0 to 253
// (squared distance of red, green and blue; the first of equals).
int PIXEL_nearestentry(const uint32_t* palette, uint32_t colour);
