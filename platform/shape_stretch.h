// Bilinear stretching with blending, and the textured quadrilateral: the
// smoothing half of the blitter (platform/shape_blit.h), drawing into the
// same current target.
//
// Sources are sampled at 16.16 positions (u, v) through one of 64 kernels
// chosen by the top three bits of each fraction; a kernel adds the same
// byte of four neighbouring pixels with weights in eighths, each weight
// applied with shifts. Every sampled colour is blended into the target by
// its alpha.
//
// All state (row table, palette of an 8-bit source) is global and unguarded.
#pragma once

#include <cstdint>

#include "platform/shape.h"

// Bilinear stretch of the whole shape into the rectangle at (x, y). Nothing
// is drawn when the horizontal scale is 1 percent or less, or for sources
// taller than the 8192-row table. Sizes below 2 draw 2 pixels; a negative
// width mirrors both axes.
void SHAPE_stretchblit(const NuvelShape::Shape* shape, int x, int y, int width, int height);

// Affine mapping of a shape onto a convex quadrilateral: four texture
// corners (u, v in 16.16 source pixels) and four screen corners (x, y in
// pixels), in order around it. 8-bit sources (0x7B, 0x64) are sampled
// through their palette.
void SHAPE_texturequad(const NuvelShape::Shape* shape, const int32_t texture[8], const int32_t screen[8]);

// One colour blended into the target at (x, y) (nothing outside the clip
// rectangle).
void SHAPE_blendpixel(int x, int y, uint32_t colour);
void SHAPE_blend1555(int x, int y, uint32_t colour);
void SHAPE_blend565(int x, int y, uint32_t colour);
void SHAPE_blendindex(int x, int y, uint32_t colour);

// --- The pieces (used by the tests and the benchmark).

// Weights in eighths of p00, p10, p01, p11 for kernel `index` ((v fraction
// >> 13 & 7) x 8 + (u fraction >> 13 & 7)).
const uint8_t* SHAPE_kernelweights(int index);
int SHAPE_kernelindex(int64_t u, int64_t v);
// One weight applied to a byte: w/8 of x by shifts (7: x - x >> 3, ...).
uint32_t SHAPE_weightbyte(int weight, uint32_t x);
// The kernel applied to four ARGB pixels, byte by byte.
uint32_t SHAPE_bilinear32(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int index);
// The same for four palette indices of an 8-bit source.
uint32_t SHAPE_bilinear8(uint8_t p00, uint8_t p10, uint8_t p01, uint8_t p11, const uint32_t* palette,
                         int index);

// Row table of a stretch source (offset of row r = r x pitch), at most 8192
// rows; false (and nothing made) for a taller source.
bool SHAPE_buildrowtable(const NuvelShape::Shape* source);
// Draws `count` pixels from (x, y) on, sampling a 32-bit (0x7D) or an
// 8-bit source at (u, v) and stepping by (du, dv); positions are kept
// inside the source. The row table must have been made for the source, and
// for the 8-bit form the palette set.
void SHAPE_stretchspan(const NuvelShape::Shape* source, int64_t u, int64_t v, int64_t du, int64_t dv, int x,
                       int y, int count);
void SHAPE_stretchspan8(const NuvelShape::Shape* source, int64_t u, int64_t v, int64_t du, int64_t dv, int x,
                        int y, int count);
void SHAPE_setstretchpalette(const NuvelShape::Shape* source);
