// The graphics library's side of the bitmap fonts: the five font-host
// callbacks that the scene renderer installs with FONT_sethostcallbacks.
//
// Stand-in: the graphics library is built later. Until then these draw in
// software into the blitter's current drawing target (FONT_settarget) of
// 32-bit ARGB pixels: each glyph's texels, times the font's colour, are
// blended over the target by their alpha with nearest-texel scaling; other
// target types and no target draw nothing. Register keeps a 32-bit copy of
// the font's picture as its "texture". The draws are a small per-pixel loop
// that could go through the blitter once it lands.
#pragma once

#include "platform/font.h"

namespace VORN {
namespace Font {

// Makes a font drawable: a 32-bit copy of its picture, the run-time fields
// (texture slot, 1 / height, 1 / width), depth 0, reciprocal-w 1, texel
// offsets 0 and scales 1. A font registered again keeps its texture.
void Register(NuvelFont::Font* font);
// Frees what Register made and clears the run-time fields.
void Unregister(NuvelFont::Font* font);
// One text run: BeginDraw, DrawGlyph per glyph, EndDraw.
void BeginDraw(NuvelFont::Font* font);
void DrawGlyph(NuvelFont::Font* font, const NuvelFont::Glyph* glyph, float x, float y);
// Returns the number of glyphs the run drew.
int EndDraw();

// The table the scene renderer installs.
const FontHostCallbacks* HostCallbacks();
// Fonts registered and not yet unregistered.
int RegisteredFonts();

}  // namespace Font
}  // namespace VORN
