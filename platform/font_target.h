// The blitter's drawing target as the fonts see it.
//
// Seam: the drawing-target record (ShapeTarget) and SHAPE_settarget belong
// to the shape blitter, which is built in its own module. Until it lands,
// this file holds the least of it that the fonts and their host need: the
// record, the current and default records, and setting a shape as the
// target. Switched to the blitter's record (platform/shape_blit.h) once it
// lands; FONT_settarget then calls SHAPE_settarget.
#pragma once

#include <cstdint>

#include "platform/shape.h"

struct ShapeTarget {
  uint32_t tag;  // 0x57494E44 when set from a shape
  int32_t width;
  int32_t height;
  uint8_t type;         // shape type of the pixels
  uint8_t bits;         // bits per pixel from the type table (15 for 1:5:5:5)
  uint8_t storagebits;  // 15 counted as 16
  uint8_t log2bytes;    // log2 of the bytes per pixel
  uint32_t zero;
  int32_t clipleft, cliptop, clipright, clipbottom;  // right and bottom exclusive
  int32_t pitch;
  NuvelShape::Shape* shape;  // null for a bare buffer
  uint8_t* pixels;           // level 0
};

ShapeTarget* FONT_currenttarget();
ShapeTarget* FONT_defaulttarget();
