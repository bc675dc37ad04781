// The "text" scene's lines, shared with its tests: texts in the built-in
// font drawn by the graphics library's font host over a plain background,
// in several colours (one half transparent) and scales. Each line's texel
// bias is half a texel over its scale, so every pixel centre samples a
// texel centre under point filtering.
#pragma once

#include <cstdint>

namespace vorndemo {

constexpr uint32_t kTextBackground = 0xFF203040u;

struct TextLine {
  float x, y;
  float scale;
  uint32_t colour;
  const char* text;
};

// The lines, in drawing order.
const TextLine* TextLines(int* count);

}  // namespace vorndemo
