/*
 * Draws bitmap-font glyphs in software and keeps a 32-bit copy of each registered font's picture.
 * Register makes that copy and writes its slot number into the font, where DrawGlyph looks it up
 * again. A text run takes its colour and resets its glyph count in BeginDraw, and EndDraw returns
 * that count. Both are file-wide values, so runs cannot be nested or interleaved. The table at the
 * end offers the same functions as host callbacks.
 */
#include "vorn/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/font_target.h"
#include "platform/shape_convert.h"

using NuvelFont::Glyph;
using NuvelShape::Shape;

namespace {

// Run-time words of the font header: 0 the picture the texture was made
// from (not kept here), 1 the texture (slot + 1), 2 the converted copy's
// memory (not kept here), 3 1 / texture height, 4 1 / texture width.
constexpr int kTextureWord = 1;
constexpr int kInverseHeight = 3, kInverseWidth = 4;

struct Texture {
  NuvelFont::Font* font = nullptr;
  Shape* argb = nullptr;  // the picture as 32-bit ARGB
};

// Slots are addressed by index because push_back may move the elements; a Texture pointer must not
// be held across a Register call.
std::vector<Texture>& Textures() {
  static std::vector<Texture> textures;
  return textures;
}
int g_registered = 0;
int g_drawn = 0;
uint32_t g_colour = 0xFFFFFFFFu;

// The word holds slot + 1, so a zeroed header means no texture. The owner check rejects a word
// that is in range but names another font's slot.
Texture* TextureOf(const NuvelFont::Font* font) {
  const uint32_t slot = font->HostWord(kTextureWord);
  if (slot == 0 || slot > Textures().size()) return nullptr;
  Texture* t = &Textures()[slot - 1];
  return t->font == font ? t : nullptr;
}

uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 255; }

// Texel times the text colour, then over the target pixel by its alpha.
uint32_t Blend(uint32_t texel, uint32_t colour, uint32_t target) {
  // Adding 127 before dividing by 255 rounds to nearest and keeps each result within 8 bits. Texel
  // 0x80FFFFFF in white over opaque black gives a = 128, colour channels 128 and alpha 128 + 127 =
  // 255, so 0xFF808080.
  uint32_t src[4];
  for (int i = 0; i < 4; ++i) src[i] = (Channel(texel, i) * Channel(colour, i) + 127) / 255;
  const uint32_t a = src[3];
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const uint32_t v = (src[i] * a + Channel(target, i) * (255 - a) + 127) / 255;
    out |= v << (8 * i);
  }
  const uint32_t alpha = a + (Channel(target, 3) * (255 - a) + 127) / 255;
  return out | (alpha << 24);
}

void HostDrawGlyph(NuvelFont::Font* font, const Glyph* glyph, float x, float y) {
  VORN::Font::DrawGlyph(font, glyph, x, y);
}
void HostBegin(NuvelFont::Font* font) { VORN::Font::BeginDraw(font); }
int HostEnd(NuvelFont::Font*) { return VORN::Font::EndDraw(); }
void HostPrepare(NuvelFont::Font* font) { VORN::Font::Register(font); }
int HostRelease(NuvelFont::Font* font) {
  VORN::Font::Unregister(font);
  return 1;
}

const FontHostCallbacks kTable = {HostDrawGlyph, HostBegin, HostEnd, HostPrepare, HostRelease};

}  // namespace

namespace VORN {
namespace Font {

void Register(NuvelFont::Font* font) {
  if (!font) return;
  ++g_registered;
  if (!TextureOf(font)) {
    Texture t;
    t.font = font;
    t.argb = SHAPE_converttype(font->Image(), SHAPE_8888, 1, 0, 0);
    // The first emptied slot is reused. Slots are never erased, since that would shift the numbers
    // other fonts hold.
    size_t slot = 0;
    while (slot < Textures().size() && Textures()[slot].font) ++slot;
    if (slot == Textures().size()) Textures().push_back(t);
    Textures()[slot] = t;
    font->SetHostWord(kTextureWord, static_cast<uint32_t>(slot + 1));
    // If the conversion gave nothing, the sizes come from the font's own picture.
    const Shape* page = t.argb ? t.argb : font->Image();
    font->SetHostFloat(kInverseHeight, 1.0f / static_cast<float>(std::max(1, page->Height())));
    font->SetHostFloat(kInverseWidth, 1.0f / static_cast<float>(std::max(1, page->Width())));
  }
  // These are reset on a repeated registration too.
  font->SetDepth(0.0f);
  font->SetRhw(1.0f);
  font->SetTexel(0.0f, 0.0f);
  font->SetScale(1.0f, 1.0f);
}

void Unregister(NuvelFont::Font* font) {
  if (!font) return;
  if (g_registered > 0) --g_registered;
  // The lookup needs the slot word, so it comes before the words are cleared.
  if (Texture* t = TextureOf(font)) {
    SHAPE_free(t->argb);
    *t = Texture{};
  }
  for (int i = 0; i < 5; ++i) font->SetHostWord(i, 0);
}

// The colour is read once here; changing the font's colour during a run has no effect until the
// next BeginDraw.
void BeginDraw(NuvelFont::Font* font) {
  g_drawn = 0;
  g_colour = font ? font->Colour() : 0xFFFFFFFFu;
}

void DrawGlyph(NuvelFont::Font* font, const Glyph* glyph, float x, float y) {
  if (!font || !glyph) return;
  const Texture* texture = TextureOf(font);
  const ShapeTarget* target = FONT_currenttarget();
  // Counted before the target and clip tests, so glyphs that touch no pixel count too.
  ++g_drawn;
  if (!texture || !texture->argb || !target->shape || target->type != SHAPE_8888) return;
  const float sx = font->ScaleX(), sy = font->ScaleY();
  // Written as negations so that NaN scales are rejected along with zero and negative ones.
  if (!(sx > 0) || !(sy > 0)) return;
  // Edges in pixels, kept within reach of an int whatever the position.
  auto pixel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, -1.0e6f, 1.0e6f))); };
  const float left = x + static_cast<float>(glyph->XOffset()) * sx;
  const float top = y + static_cast<float>(glyph->YOffset()) * sy;
  if (!std::isfinite(left) || !std::isfinite(top)) return;
  const int x0 = std::max(target->clipleft, pixel(left));
  const int x1 = std::min(target->clipright, pixel(left + static_cast<float>(glyph->Width()) * sx));
  const int y0 = std::max(target->cliptop, pixel(top));
  const int y1 = std::min(target->clipbottom, pixel(top + static_cast<float>(glyph->Height()) * sy));
  const Shape* page = texture->argb;
  for (int py = y0; py < y1; ++py) {
    // Samples at the pixel's centre: with top 10 and scale 2, row 13 gives 3.5 / 2 = 1.75, texel
    // row 1. The clamp catches rounded edges: top 10.5, height 3 and scale 1 end at row 14, and
    // row 13 gives 3, held to 2.
    const int v =
        std::clamp(static_cast<int>((static_cast<float>(py) + 0.5f - top) / sy), 0, glyph->Height() - 1);
    for (int px = x0; px < x1; ++px) {
      const int u =
          std::clamp(static_cast<int>((static_cast<float>(px) + 0.5f - left) / sx), 0, glyph->Width() - 1);
      const uint32_t texel = SHAPE_getpixel(page, glyph->X() + u, glyph->Y() + v, 0);
      const uint32_t under = SHAPE_getpixel(target->shape, px, py, 0);
      SHAPE_setpixel(target->shape, px, py, 0, Blend(texel, g_colour, under));
    }
  }
}

int EndDraw() { return g_drawn; }

const FontHostCallbacks* HostCallbacks() { return &kTable; }

int RegisteredFonts() { return g_registered; }

}  // namespace Font
}  // namespace VORN
