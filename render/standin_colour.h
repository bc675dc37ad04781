// The scene renderer's colour helpers that the graphics library's
// prelighting uses.
//
// Stand-in until match rendering is built: the two helpers as the library
// relies on them. They live in a library of their own (kivo_render_colour),
// which the graphics library links.
#pragma once

#include <cstdint>

// colour[i] = min(1, colour[i] + add[i]) for the four components.
void SGR_colourAddSaturate(float colour[4], const float add[4]);
// Four components (the first the highest byte) x 255, rounded to nearest,
// each kept within its byte.
uint32_t SGR_packColour(const float colour[4]);
