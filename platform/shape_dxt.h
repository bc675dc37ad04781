// Block-compressed (S3TC) shapes: types 0x60, 0x61, 0x62.
//
// Stand-in: the block codec is built by its own module later. Until then
// both entry points report that it is missing and return null.
#pragma once

#include "platform/shape.h"

// Decodes a block-compressed shape into a 32-bit ARGB shape.
NuvelShape::Shape* SHAPE_unpackblocks(const NuvelShape::Shape* shape);
// Packs a shape into type 0x60 (mode 1) or 0x61 (other modes).
NuvelShape::Shape* SHAPE_dxtpack(const NuvelShape::Shape* shape, int mode, int quality);
