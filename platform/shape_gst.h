// GST compressed texture shapes: types 8 to 15 with a 256-entry palette.
//
// Stand-in: the GST codec is built by its own module later. Until then both
// entry points report that it is missing and return null. (The GST level
// sizes are in platform/shape.h.)
#pragma once

#include "platform/shape.h"

// Decodes a GST shape into a 32-bit ARGB shape.
NuvelShape::Shape* SHAPE_gstdecode(const NuvelShape::Shape* shape);
// Encodes a shape as a GST shape of the given type.
NuvelShape::Shape* SHAPE_gstencode(const NuvelShape::Shape* source, int type, int quality, int flags);
