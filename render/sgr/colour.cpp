/*
 * Packs float colours into 32-bit words and adds to them with a ceiling of 1.
 */
#include "render/sgr/colour.h"

#include <cmath>

namespace {

// NaN fails the first test and gives 0; 0.5 gives 127.5, which rounds to the even 128.
uint32_t Channel(float v) {
  const float scaled = std::nearbyint(v * 255.0f);
  if (!(scaled > 0.0f)) return 0;
  if (scaled > 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

float Saturate(float v) { return v < 1.0f ? v : 1.0f; }

}  // namespace

uint32_t SGR_packColour(float a, float b, float c, float d) {
  return Channel(a) << 24 | Channel(b) << 16 | Channel(c) << 8 | Channel(d);
}

void SGR_colourAddSaturate(float colour[4], float a, float b, float c, float d) {
  colour[0] = Saturate(colour[0] + a);
  colour[1] = Saturate(colour[1] + b);
  colour[2] = Saturate(colour[2] + c);
  colour[3] = Saturate(colour[3] + d);
}
