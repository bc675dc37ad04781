// A font host for tests that draws text in software into the blitter's
// drawing target (FONT_settarget) of 32-bit ARGB pixels: the reference the
// device's font host is compared with, and a way to look at fonts without a
// display.
//
// Each glyph's texels, times the font's colour, go over the target as the
// device host's quads put them with point filtering: pixel centres at whole
// coordinates, a pixel covered when its centre lies inside the quad (left
// and top edges included), the texel under the centre (texel biases added)
// sampled from the page; texels whose alpha (times the colour's) is at or
// below the alpha reference (16) are skipped, the others blended over the
// target by their alpha. Other target types and no
// target draw nothing. Register keeps a 32-bit copy of the font's picture;
// it leaves the font's drawing fields as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "platform/font.h"
#include "platform/font_target.h"
#include "platform/shape_convert.h"

namespace VORN::testing {

class SoftwareFontHost {
 public:
  static const FontHostCallbacks* Table() {
    static const FontHostCallbacks table = {Draw, Begin, End, Register, Unregister};
    return &table;
  }
  // Fonts registered and not yet unregistered.
  static int Registered() { return static_cast<int>(Pages().size()); }

  static constexpr uint32_t kAlphaReference = 16;

  // Texel times colour, then over the target pixel by its alpha; `*drawn`
  // false when the alpha test rejects it.
  static uint32_t Blend(uint32_t texel, uint32_t colour, uint32_t target, bool* drawn) {
    auto channel = [](uint32_t c, int i) { return (c >> (8 * i)) & 255; };
    uint32_t src[4];
    for (int i = 0; i < 4; ++i) src[i] = (channel(texel, i) * channel(colour, i) + 127) / 255;
    const uint32_t a = src[3];
    *drawn = a > kAlphaReference;
    if (!*drawn) return target;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) out |= ((src[i] * a + channel(target, i) * (255 - a) + 127) / 255) << (8 * i);
    return out | ((a + (channel(target, 3) * (255 - a) + 127) / 255) << 24);
  }

 private:
  static std::map<const NuvelFont::Font*, NuvelShape::Shape*>& Pages() {
    static std::map<const NuvelFont::Font*, NuvelShape::Shape*> pages;
    return pages;
  }
  static uint32_t& Colour() {
    static uint32_t colour = 0xFFFFFFFFu;
    return colour;
  }
  static int& Drawn() {
    static int drawn = 0;
    return drawn;
  }

  static void Register(NuvelFont::Font* font) {
    if (!font || Pages().count(font)) return;
    Pages()[font] = SHAPE_converttype(font->Image(), SHAPE_8888, 1, 0, 0);
  }
  static int Unregister(NuvelFont::Font* font) {
    auto it = Pages().find(font);
    if (it == Pages().end()) return 0;
    SHAPE_free(it->second);
    Pages().erase(it);
    return 1;
  }
  static void Begin(NuvelFont::Font* font) {
    Drawn() = 0;
    Colour() = font ? font->Colour() : 0xFFFFFFFFu;
  }
  static int End(NuvelFont::Font*) { return Drawn(); }

  static void Draw(NuvelFont::Font* font, const NuvelFont::Glyph* glyph, float x, float y) {
    if (!font || !glyph) return;
    ++Drawn();
    auto it = Pages().find(font);
    const ShapeTarget* target = FONT_currenttarget();
    if (it == Pages().end() || !it->second || !target->shape || target->type != SHAPE_8888) return;
    const float sx = font->ScaleX(), sy = font->ScaleY();
    if (!(sx > 0) || !(sy > 0)) return;
    // Pixel centres at whole coordinates: a pixel is covered when its
    // centre lies in [left, right) x [top, bottom).
    auto edge = [](float v) { return static_cast<int>(std::ceil(std::clamp(v, -1.0e6f, 1.0e6f))); };
    const float left = x + static_cast<float>(glyph->XOffset()) * sx;
    const float top = y + static_cast<float>(glyph->YOffset()) * sy;
    if (!std::isfinite(left) || !std::isfinite(top)) return;
    const int x0 = std::max(target->clipleft, edge(left));
    const int x1 = std::min(target->clipright, edge(left + static_cast<float>(glyph->Width()) * sx));
    const int y0 = std::max(target->cliptop, edge(top));
    const int y1 = std::min(target->clipbottom, edge(top + static_cast<float>(glyph->Height()) * sy));
    const NuvelShape::Shape* page = it->second;
    // The texel under a pixel centre, the biases added, as point sampling
    // picks it from the page.
    const float ub = font->TexelX(), vb = font->TexelY();
    for (int py = y0; py < y1; ++py) {
      const float tv = static_cast<float>(glyph->Y()) + vb + (static_cast<float>(py) - top) / sy;
      const int v = std::clamp(static_cast<int>(std::floor(tv)), 0, page->Height() - 1);
      for (int px = x0; px < x1; ++px) {
        const float tu = static_cast<float>(glyph->X()) + ub + (static_cast<float>(px) - left) / sx;
        const int u = std::clamp(static_cast<int>(std::floor(tu)), 0, page->Width() - 1);
        const uint32_t texel = SHAPE_getpixel(page, u, v, 0);
        bool drawn = false;
        const uint32_t out = Blend(texel, Colour(), SHAPE_getpixel(target->shape, px, py, 0), &drawn);
        if (drawn) SHAPE_setpixel(target->shape, px, py, 0, out);
      }
    }
  }
};

}  // namespace VORN::testing
