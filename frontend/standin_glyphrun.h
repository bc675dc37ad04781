// The front end's glyph run: one line of text drawn into an 8-bit indexed
// image, reporting the extent it covered.
//
// Stand-in until the UI runtime: every font index draws the platform's
// built-in 8 x 8 font, scaled by nearest pixel so that a glyph is `size`
// pixels high and its advance size / 8 times the font's; `spacing` pixels go
// between glyphs. A lit pixel takes index 17 x its 4-bit coverage (255 for
// the built-in font), unlit pixels are left as they are. Pixels outside
// the image, or outside the box (from the image's origin; 0 means no box),
// are not drawn; the reported width and height are the whole run's (pen
// advance and `size`) all the same. Only alignment 0 (left) is drawn.
// Calls are noted in the stand-in log. Main thread only.
#pragma once

#include "platform/shape.h"

void GUI_DrawGlyphRun(int font, const char16_t* text, int size, int width, int height, NuvelShape::Shape* image,
                      int* drawnWidth, int* drawnHeight, void* reserved, int spacing, int x, int y, int zero,
                      int boxWidth, int boxHeight, int alignment);

// Tests: a fake that takes every call instead (null: the stand-in draws).
// Returns the previous one.
using GuiGlyphRunFn = void (*)(int font, const char16_t* text, int size, int width, int height,
                               NuvelShape::Shape* image, int* drawnWidth, int* drawnHeight, void* reserved,
                               int spacing, int x, int y, int zero, int boxWidth, int boxHeight, int alignment);
GuiGlyphRunFn GUI_setGlyphRunFake(GuiGlyphRunFn fake);
