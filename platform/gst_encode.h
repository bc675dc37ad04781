// GST encoder: a 32-bit ARGB image into the three parts of a GST level
// (palette groups, one block byte a block, 1- or 2-bit pixel indices).
//
// A block-clustering vector quantiser: every block of pixels is described
// by a six-byte colour feature, the features are split into clusters by a
// principal-axis splitting quantiser, each cluster gets a group of 2 or 4
// palette colours from the same quantiser run on its pixels, and every
// pixel takes the nearest colour of its block's group. Qualities from 25 up
// add refinement passes and cluster splitting; from 75 up every block
// searches the whole palette for its best group.
//
// All scratch memory comes from the allocator installed with
// GST_setallocator (SHAPE_gstencode installs the shape library's).
#pragma once

#include <cstddef>
#include <cstdint>

class IAllocator;

// The image to encode. A pixel is 4 bytes in memory order B, G, R, A.
struct GstImage {
  const uint8_t* pixels;
  int pitch;  // bytes a row
  int width;
  int height;
  int bits;  // 32
  int zero;
};

// What one call made (for tools and tests).
struct GstEncodeStats {
  int clusters;      // colour groups written
  int initialboxes;  // clusters after the first split of the block features
  int rounds;        // refinement rounds run
  bool alphavaries;  // alpha split as a fifth and sixth feature byte
};

void GST_setallocator(IAllocator* allocator);
IAllocator* GST_getallocator();

// Encodes one level. palette: 256 entries of 4 bytes (B, G, R, A), the
// first G x clusters written. palettecount: in, the entries the palette may
// use (null = 256); out, G x clusters. level: SHAPE_gstlevelsize(type, W,
// H) bytes. swizzle writes the swizzled layout instead of raster order.
// False (nothing meaningful written) for a type outside 8..15, a width
// that is not a multiple of the block width and of 8 / index bits, an odd
// height, a swizzled layout of a width not a multiple of 32 or a height not
// a multiple of 8, or when the allocator fails.
bool GST_encode(const GstImage* image, int type, uint8_t* palette, int* palettecount, uint8_t* level,
                int quality, bool swizzle, GstEncodeStats* stats = nullptr);

// True when a level of this size can be stored (and read back) as a GST
// level of the type, in raster or swizzled order.
bool GST_levelfits(int type, int width, int height, bool swizzled);

// Positions of the swizzled layout: the index slot of pixel (x, y) and the
// block-byte position of the block whose top-left pixel is (px, py).
int64_t GST_swizzledslot(int x, int y, int width);
int64_t GST_swizzledblock(int px, int py, int width, int blockwidth, int blockheight);
