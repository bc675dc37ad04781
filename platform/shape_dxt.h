// Block-compressed (S3TC) shapes: types 0x60 (DXT1), 0x61 (DXT3), 0x62 (DXT5).
//
// Levels are stored as 4x4 pixel blocks, rows of blocks top to bottom and
// blocks left to right; a level of W x H pixels has ceil(W / 4) x ceil(H / 4)
// blocks. A colour block is 8 bytes: two 5:6:5 end colours c0 (byte 0) and
// c1 (byte 2), then 4 bytes of 2-bit indices (byte 4 + row, pixel k of the
// row in bits 2k and 2k + 1). DXT3 and DXT5 blocks are an 8-byte alpha half
// followed by a colour block.
//
// The decoder interpolates the four-colour form with weights of 5/8 and 3/8
// (white and black give 159 and 95, not the 170 and 85 of thirds); the
// encoder searches pairs of the block's own colours and uses thirds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"

// Decodes a block-compressed shape into a 32-bit ARGB shape (type 0x7D)
// whose width and height are rounded up to multiples of 4; allocation
// "undxt". Null for a null shape or another type.
NuvelShape::Shape* SHAPE_unpackblocks(const NuvelShape::Shape* shape);

// Packs a shape into type 0x60 (mode 1: 1-bit transparency below alpha 96),
// 0x62 (mode 5: interpolated alpha between the block's largest and smallest
// alpha) or 0x61 (any other mode: explicit 4-bit alpha); quality 0 to 100
// sets the early stop of the end-colour search (100: none). Allocation
// "dxtpacked".
NuvelShape::Shape* SHAPE_dxtpack(const NuvelShape::Shape* shape, int mode, int quality);

// --- The pieces of the codec (used by the tests and the benchmark).

// Decoding mode of a block type: 1 for 0x60, 3 for 0x61, 5 for 0x62, else 0.
int SHAPE_blockmode(int type);

// One colour block into 16 ARGB pixels (row by row).
void SHAPE_decodecolourblock(const uint8_t* block, uint32_t out[16]);
// One alpha half (mode 3 explicit, mode 5 interpolated) into the alpha
// bytes of 16 pixels; the colour bytes are kept.
void SHAPE_decodealphablock(const uint8_t* block, int mode, uint32_t out[16]);
// Whether any block of a level has an alpha that is not 255. Mode 3: any
// alpha byte not 255; mode 5: end alphas not both 255, or both 255 with a
// code 6 (which stands for 0).
bool SHAPE_blockshavealpha(size_t blocks, const uint8_t* data, int mode);
// Decodes one level of srcwidth x srcheight pixels (its whole blocks) into
// dstwidth x dstheight ARGB pixels (row = dstwidth x 4 bytes). Every block
// goes through a 4x4 scratch block and only its pixels inside the
// destination are written, so levels smaller than a block stay in bounds;
// destination pixels that no block covers are left as they are.
void SHAPE_decodeblocklevel(uint8_t* dst, int dstwidth, int dstheight, const uint8_t* src, int srcwidth,
                            int srcheight, int mode);

// Thresholds of the end-colour search for a quality (clamped to 0-100).
struct DxtThresholds {
  int64_t spread;  // t1: quality x 104857
  int entries;     // t2: 8 + quality x 0.08
  uint32_t error;  // t3: (100 - quality) x 200
};
DxtThresholds SHAPE_dxtthresholds(int quality);

// Encodes a level of width x height ARGB pixels (bytes B, G, R, A) into
// blocks of 8 (mode 1) or 16 bytes (other modes; mode 5 interpolated alpha).
void SHAPE_dxtencodelevel(const uint8_t* src, uint8_t* dst, int width, int height, int mode, int quality);
// Encodes one block covering blockwidth x blockheight (1 to 4 each) pixels
// of a source whose rows are `stride` pixels apart. Positions outside the
// block's pixels repeat the nearest pixel inside it.
void SHAPE_dxtencodeblock(const uint8_t* src, uint8_t* dst, int stride, int blockwidth, int blockheight,
                          int mode, const DxtThresholds& thresholds);

// 5:6:5 colours as channels for the search.
struct Dxt565 {
  int r, g, b;
};
int SHAPE_nearest3(const Dxt565& a, const Dxt565& b, const Dxt565& c, const Dxt565& colour);
int SHAPE_nearest4(const Dxt565& a, const Dxt565& b, const Dxt565& c, const Dxt565& d, const Dxt565& colour);
