// The scene renderer's colour helpers. They live in a library of their own
// (kivo_render_colour) because the graphics library's prelighting calls them
// too, and the scene renderer links the graphics library.
#pragma once

#include <cstdint>

// Each component x 255, rounded to nearest and kept within its byte, packed
// with the first one in the highest byte: (alpha, red, green, blue) gives an
// ARGB colour.
uint32_t SGR_packColour(float a, float b, float c, float d);
// colour[i] = min(1.0, colour[i] + value i) for the four values; there is no
// lower limit.
void SGR_colourAddSaturate(float colour[4], float a, float b, float c, float d);
