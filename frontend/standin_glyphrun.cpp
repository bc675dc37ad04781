/*
 * Draws a run of text with the built-in font into an 8-bit image, scaled to the requested size,
 * and reports the run's width and height. Measuring and drawing share one loop, so the size is
 * reported even when there is no image to draw into. An installed fake receives the whole call
 * instead.
 */
#include "frontend/standin_glyphrun.h"

#include "platform/font.h"
#include "shell/standin_log.h"

namespace {

using NuvelFont::Font;
using NuvelFont::Glyph;
using NuvelShape::Shape;

GuiGlyphRunFn g_fake = nullptr;

// The built-in font's glyph for a code: itself, the other case, else the
// replacement glyph.
const Glyph* GlyphOf(const Font* font, int code) {
  if (const Glyph* g = FONT_findglyph(font, code)) return g;
  if (const Glyph* g = FONT_findglyph(font, FONT_swapcase(code))) return g;
  return FONT_findglyph(font, 127);
}

}  // namespace

// Returns the previous fake so that a caller can put it back; null restores the built-in drawing.
GuiGlyphRunFn GUI_setGlyphRunFake(GuiGlyphRunFn fake) {
  const GuiGlyphRunFn previous = g_fake;
  g_fake = fake;
  return previous;
}

void GUI_DrawGlyphRun(int fontIndex, const char16_t* text, int size, int width, int height, Shape* image,
                      int* drawnWidth, int* drawnHeight, void* reserved, int spacing, int x, int y, int zero,
                      int boxWidth, int boxHeight, int alignment) {
  STANDIN_call("GUI_DrawGlyphRun");
  if (g_fake) {
    g_fake(fontIndex, text, size, width, height, image, drawnWidth, drawnHeight, reserved, spacing, x, y, zero,
           boxWidth, boxHeight, alignment);
    return;
  }
  const Font* font = FONT_builtin();
  const Shape* picture = font ? font->Image() : nullptr;
  if (size < 1) size = 1;
  // Only an unpacked 8-bit image inside the size it was given is drawn into.
  uint8_t* pixels = nullptr;
  int pitch = 0;
  if (image && !image->Packed() && SHAPE_bpp(image) == 8 && alignment == 0) {
    pixels = SHAPE_leveldata(image);
    pitch = SHAPE_pitch(image);
    // Clamped to the real image, so the bounds tests below keep every write inside it.
    if (width > image->Width()) width = image->Width();
    if (height > image->Height()) height = image->Height();
  }
  // The box is measured from the image's origin, not from x and y; 0 or less means no box limit.
  const int right = boxWidth > 0 && boxWidth < width ? boxWidth : width;
  const int bottom = boxHeight > 0 && boxHeight < height ? boxHeight : height;

  int pen = x, glyphs = 0;
  for (const char16_t* c = text; c && *c; ++c) {
    const Glyph* glyph = picture ? GlyphOf(font, *c) : nullptr;
    if (!glyph) continue;
    // Spacing goes between glyphs only, and a skipped character adds none.
    if (glyphs++) pen += spacing;
    // Glyph units are eighths of the size: an advance of 6 at size 12 gives 9 pixels.
    const int cell = FONT_advance(font, glyph) * size / 8;
    if (pixels) {
      for (int row = 0; row < size; ++row) {
        const int py = y + row;
        if (py < 0 || py >= bottom) continue;
        // Picks the nearest source row at or above: at size 16, rows 0 and 1 both read row 0, and
        // row 15 reads row 7.
        const int sy = row * 8 / size;
        if (sy >= glyph->Height()) continue;
        for (int col = 0; col < cell; ++col) {
          const int px = pen + col;
          if (px < 0 || px >= right) continue;
          const int sx = col * 8 / size;
          if (sx >= glyph->Width()) continue;
          const uint32_t coverage = SHAPE_getpixel(picture, glyph->X() + sx, glyph->Y() + sy, 0) & 15;
          // Widens 4 bits to 8: 15 becomes 255 and 8 becomes 136. Zero coverage leaves the
          // background untouched.
          if (coverage) pixels[static_cast<size_t>(py) * pitch + px] = static_cast<uint8_t>(coverage * 17);
        }
      }
    }
    pen += cell;
  }
  if (drawnWidth) *drawnWidth = pen - x;
  if (drawnHeight) *drawnHeight = glyphs ? size : 0;
}
