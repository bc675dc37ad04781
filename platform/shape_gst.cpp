#include "platform/shape_gst.h"

#include "platform/exit.h"

// Stand-in until the GST codec lands: fails loudly.

NuvelShape::Shape* SHAPE_gstdecode(const NuvelShape::Shape* shape) {
  if (!shape) return nullptr;
  fatalerror("SHAPE_gstdecode - GST SHAPES ARE NOT SUPPORTED YET\n");
  return nullptr;
}

NuvelShape::Shape* SHAPE_gstencode(const NuvelShape::Shape* source, int, int, int) {
  if (!source) return nullptr;
  fatalerror("SHAPE_gstencode - GST SHAPES ARE NOT SUPPORTED YET\n");
  return nullptr;
}
