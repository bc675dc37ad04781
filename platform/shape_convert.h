// Shape conversion: new shapes derived from existing ones.
//
// Every operation leaves its source untouched and returns a new allocation
// made through the host callbacks (aligned 128 at offset 16, flags 1024)
// with the source's attached blocks copied behind the image; the caller
// releases it with SHAPE_free.
#pragma once

#include "platform/shape.h"

// Converts a shape to another type by one-step conversions.
//   table   not 0: first step table (5:6:5 to 1:5:5:5 sets the alpha bit),
//           0: second table (clears it).
//   swizzle 1: store the result swizzled; -1: swizzled when the source
//           was; 0: row order.
//   mips    0: level 0 only; 1: a source without levels gets a full mip
//           chain; -1: the levels the source has.
// The result has the asked type: packed targets (bit 7) are converted to the
// unpacked type and then LZ-packed; block targets are packed with their own
// mode (0x62 with interpolated alpha). A type the step tables cannot reach
// is a fatal error ("SHAPE_converttype - UNABLE TO CONVERT TO TARGET SHAPE
// TYPE...") and gives null; null for a null shape.
NuvelShape::Shape* SHAPE_converttype(const NuvelShape::Shape* shape, int target, int table, int swizzle,
                                     int mips);
NuvelShape::Shape* SHAPE_convert(const NuvelShape::Shape* shape, int target);
NuvelShape::Shape* SHAPE_convertbpp(const NuvelShape::Shape* shape, int format);

// The shape with its levels LZ-packed (type bit 7): the header, the packed
// stream, and the attached blocks from the next 16-byte boundary (allocation
// "lzShp"). Null for a null or already packed shape, or when the packed
// image is too large to link the attached blocks.
NuvelShape::Shape* SHAPE_pack(const NuvelShape::Shape* shape);

// Unpacks an LZ-packed shape (null when its packed levels are unsound),
// decodes a block-compressed one, clones any other.
NuvelShape::Shape* SHAPE_unpack(const NuvelShape::Shape* shape);

// Half width and height: the levels behind level 0 when the shape has
// them, else a filtered copy; null for a type without a filter.
NuvelShape::Shape* SHAPE_halfsize(const NuvelShape::Shape* shape);

// A copy with a chain of `levels` mip levels (limited to log2 of the
// shorter side), made by repeated halving; null when a level cannot be made.
NuvelShape::Shape* SHAPE_mipmap(const NuvelShape::Shape* shape, int levels);
NuvelShape::Shape* SHAPE_mipmapfull(const NuvelShape::Shape* shape);
