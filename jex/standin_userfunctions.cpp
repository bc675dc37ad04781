#include "jex/standin_userfunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/font.h"
#include "shell/standin_log.h"

namespace {

using NuvelFont::Font;
using NuvelFont::Glyph;
using NuvelShape::Shape;

constexpr int kLargestImage = 4096;
// Room in a blank image's info block for the texture record made on it, so
// that every texture of the image shares one device texture.
constexpr int kInfoRoom = 128;

JexUserCounts g_counts;

const Glyph* GlyphOf(const Font* font, int code) {
  if (const Glyph* g = FONT_findglyph(font, code)) return g;
  if (const Glyph* g = FONT_findglyph(font, FONT_swapcase(code))) return g;
  return FONT_findglyph(font, 127);
}

// Pixels a glyph advances at the height: the square 8 x 8 cells are drawn
// five eighths as wide as high, about a proportional font's average.
int Cell(const Font* font, const Glyph* glyph, int height) {
  return std::max(FONT_advance(font, glyph) * height * 5 / 64, 1);
}

int TextWidth(const Font* font, const char* text, int height) {
  int width = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (const Glyph* g = GlyphOf(font, *c)) width += Cell(font, g, height);
  return width;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A clear 32-bit image (the heap does not clear what it gives).
Shape* ClearImage(int width, int height) {
  Shape* image = SHAPE_create(width, height, 8888, 0, 0, 1024, 0, kInfoRoom);
  if (image) std::memset(SHAPE_leveldata(image), 0, static_cast<size_t>(SHAPE_pitch(image)) * height);
  return image;
}

}  // namespace

Shape* JexUserFunctions::RenderText(const JexTextRequest& r, float* width) {
  STANDIN_call("JexUserFunctions::RenderText");
  ++g_counts.texts;
  g_counts.last = r;
  if (width) *width = 0.0f;
  const Font* font = FONT_builtin();
  if (!r.text || !font) return nullptr;
  const float boxW = r.box[2] - r.box[0], boxH = r.box[3] - r.box[1];
  // A box that is not a number, or beyond the largest image, gives the
  // smallest image: the text's width is still measured.
  const int w = boxW >= 1.0f && boxW <= kLargestImage ? static_cast<int>(std::ceil(boxW)) : 1;
  const int h = boxH >= 1.0f && boxH <= kLargestImage ? static_cast<int>(std::ceil(boxH)) : 1;
  const int size = r.fontSize >= 1.0f && r.fontSize <= kLargestImage ? static_cast<int>(r.fontSize) : 1;
  const int textWidth = TextWidth(font, r.text, size);
  if (width) *width = static_cast<float>(textWidth);

  // As wide as the text, within the box: the caller places it by the
  // alignment.
  const int iw = std::clamp(textWidth, 1, w);
  Shape* image = ClearImage(iw, h);
  if (!image) return nullptr;
  uint8_t* pixels = SHAPE_leveldata(image);
  const int pitch = SHAPE_pitch(image);
  const Shape* picture = font->Image();
  const int y0 = (h - size) / 2;
  const uint32_t rgb = r.colour & 0xFFFFFFu, alpha = r.colour >> 24;
  int pen = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(r.text); *c; ++c) {
    const Glyph* glyph = GlyphOf(font, *c);
    if (!glyph) continue;
    const int cell = Cell(font, glyph, size);
    for (int row = 0; row < size; ++row) {
      const int py = y0 + row, sy = row * 8 / size;
      if (py < 0 || py >= h || sy >= glyph->Height()) continue;
      for (int col = 0; col < cell; ++col) {
        const int px = pen + col, sx = col * FONT_advance(font, glyph) / cell;
        if (px < 0 || px >= iw || sx >= glyph->Width()) continue;
        const uint32_t coverage = SHAPE_getpixel(picture, glyph->X() + sx, glyph->Y() + sy, 0) & 15;
        if (coverage)
          Put32(pixels + static_cast<size_t>(py) * pitch + 4 * px, (alpha * coverage / 15) << 24 | rgb);
      }
    }
    pen += cell;
  }
  return image;
}

void JexUserFunctions::ReleaseShape(Shape* shape) {
  if (!shape) return;
  STANDIN_call("JexUserFunctions::ReleaseShape");
  ++g_counts.released;
  SHAPE_free(shape);
}

Shape* JexUserFunctions::CreateBlankImage(int width, int height) {
  STANDIN_call("JexUserFunctions::CreateBlankImage");
  ++g_counts.blanks;
  if (width < 1 || height < 1 || width > kLargestImage || height > kLargestImage) return nullptr;
  return ClearImage(width, height);
}

void JexUserFunctions::SetIdentityMatrix() { STANDIN_call("JexUserFunctions::SetIdentityMatrix"); }

void JexUserFunctions::SetColourTransform(float, float, float, float) {
  STANDIN_call("JexUserFunctions::SetColourTransform");
}

void JexUserFunctions::DrawShape(const Shape*) {
  STANDIN_call("JexUserFunctions::DrawShape");
  ++g_counts.draws;
}

JexUserCounts& JexUserFunctions::Counts() { return g_counts; }
