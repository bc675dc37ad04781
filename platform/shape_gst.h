// GST texture shapes: types 8 to 15, whose pixels are grouped into blocks
// of 1, 2, 4 or 8 x 2 pixels. Each block names the first entry of a group
// of 2 or 4 consecutive entries of one shared 256-entry 32-bit palette, and
// each pixel adds its 1- or 2-bit index to that entry (modulo 256).
//
// Level data of a W x H level: one block byte a block (block rows top to
// bottom, blocks left to right), zero padding to a multiple of 16, then the
// pixel indices in raster order packed from the least significant bit. With
// the swizzle flag set, block bytes and indices sit at the swizzled
// positions of GST_swizzledblock / GST_swizzledslot instead. The image
// block links to a palette block of type 42 (256 entries, width 256,
// height 1); the decoder reads level 0 only. (GST_modegeometry and
// SHAPE_gstlevelsize are in platform/shape.h; the encoder is
// platform/gst_encode.h.)
//
// Levels this module reads and writes have a width that is a multiple of
// the block width and of 8 / index bits, an even height, and, when
// swizzled, a width that is a multiple of 32 and a height that is a
// multiple of 8 (GST_levelfits). Other GST shapes are refused with an alert
// line and a null result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/iallocator.h"
#include "platform/shape.h"

// The codec's allocator: tagged-heap blocks ("SHAPEGstAllocator", flags
// 256). AddRef and Release count and return the count as it was before;
// nothing is freed at a count of 0.
class SHAPEGstAllocator : public IAllocator {
 public:
  void* Alloc(size_t size, const uint32_t* options) override;
  void Free(void* block, uintptr_t info) override;
  int AddRef() override;
  int Release() override;
  ~SHAPEGstAllocator() override = default;

 private:
  int count_ = 0;
};

// Constructs the one allocator on the first call and installs it as the
// encoder's allocator; later calls do nothing.
void GST_useallocator();

// Bytes for a GST shape of the source's size: the image block, the palette
// block of the palette type, and the chain behind the source's first block
// that is neither an image nor a palette block.
size_t SHAPE_gstcreatesize(int type, const NuvelShape::Shape* source, int palettetype);
// A new GST shape of the source's size with an empty (zeroed) image and
// palette, named "GST<W>x<H>x<type>", the source's other blocks copied
// behind the palette. Null when the type is no GST type, the palette type
// is unknown or the shape cannot be described.
NuvelShape::Shape* SHAPE_gstcreate(int type, const NuvelShape::Shape* source, int palettetype, int flags);

// Encodes a shape (converted to 32-bit ARGB first when needed) as a GST
// shape of the given type at the given quality (0 to 100). Null for a null
// source; null with an alert line for a type outside 8..15, a size
// GST_levelfits refuses, or a failed encode.
NuvelShape::Shape* SHAPE_gstencode(const NuvelShape::Shape* source, int type, int quality, int flags);

// Decodes level 0 of a GST shape into a new 32-bit ARGB shape of the same
// size that carries a copy of the GST shape's attached chain (palette
// included). Null for a null shape; null with an alert line for a shape of
// another type or of a size GST_levelfits refuses.
NuvelShape::Shape* SHAPE_gstdecode(const NuvelShape::Shape* shape);

// W x H palette indices in raster order from one level's data. False (and
// nothing written) for a size GST_levelfits refuses.
bool GST_decode(uint8_t* indices, const uint8_t* level, int type, int width, int height, bool swizzled);
