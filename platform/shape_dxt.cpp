#include "platform/shape_dxt.h"

#include "platform/exit.h"

// Stand-in until the block codec lands: fails loudly.

NuvelShape::Shape* SHAPE_unpackblocks(const NuvelShape::Shape* shape) {
  if (!shape) return nullptr;
  fatalerror("SHAPE_unpackblocks - BLOCK-COMPRESSED SHAPES ARE NOT SUPPORTED YET\n");
  return nullptr;
}

NuvelShape::Shape* SHAPE_dxtpack(const NuvelShape::Shape* shape, int, int) {
  if (!shape) return nullptr;
  fatalerror("SHAPE_dxtpack - BLOCK-COMPRESSED SHAPES ARE NOT SUPPORTED YET\n");
  return nullptr;
}
