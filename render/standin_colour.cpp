/*
 * Clamped addition and byte packing for four-float colours.
 */
#include "render/standin_colour.h"

#include <cmath>

void SGR_colourAddSaturate(float colour[4], const float add[4]) {
  for (int i = 0; i < 4; ++i) {
    const float sum = colour[i] + add[i];
    colour[i] = sum > 1.0f ? 1.0f : sum;
  }
}

uint32_t SGR_packColour(const float colour[4]) {
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    float v = colour[i] * 255.0f;
    // The negated test also turns NaN into 0, which a plain v < 0 would let through to lround.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    packed = packed << 8 | static_cast<uint32_t>(std::lround(v));
  }
  return packed;
}
