/*
 * Places the characters of a text with the metrics of a font image and passes each glyph to the
 * installed host table. Printing and measuring both go through Walk, so they agree on every pen
 * position. The host table and the prepared built-in font are globals without a lock. The host has
 * to be installed before FONT_registertype and still be in place at FONT_unregistertype, because
 * both call through the current table. An image from outside belongs through FONT_check first,
 * since the look-ups follow its offsets without testing them.
 */
#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/exit.h"

using NuvelFont::Font;
using NuvelFont::Glyph;

// Copying the bits avoids reading a float through a pointer of another type; SetFloat does the
// reverse.
float Font::GetFloat(int at) const {
  const uint32_t bits = Get32(at);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

void Font::SetFloat(int at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  Set32(at, bits);
}

namespace {

void EmptyDrawGlyph(Font*, const Glyph*, float, float) {}

const FontHostCallbacks kStartTable = {EmptyDrawGlyph, nullptr, nullptr, nullptr, nullptr};
// This pointer is never null, because FONT_sethostcallbacks puts the start table back for null.
// Callers therefore test only the members.
const FontHostCallbacks* g_host = &kStartTable;

// Doubles as the registered flag: non-null means the host has prepared the font and has not yet
// released it.
Font* g_preparedbuiltin = nullptr;

uint32_t Get32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
  // by 24 does not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The glyph a character is drawn with: the code itself, its other case, or
// the replacement glyph 127. Null when none exists. *used is the code that
// counts for kerning.
const Glyph* Choose(const Font* font, int code, int* used) {
  if (const Glyph* g = FONT_findglyph(font, code)) {
    *used = code;
    return g;
  }
  const int swapped = FONT_swapcase(code);
  if (swapped != code) {
    if (const Glyph* g = FONT_findglyph(font, swapped)) {
      *used = swapped;
      return g;
    }
  }
  if (const Glyph* g = FONT_findglyph(font, 127)) {
    *used = 127;
    return g;
  }
  return nullptr;
}

// Walks a text as printing and measuring do, calling place(glyph, x, y)
// with each glyph's pen position.
template <typename Char, typename Place>
void Walk(const Font* font, float x, float y, const Char* text, Place place) {
  if (!text) return;
  const float sx = font->ScaleX(), sy = font->ScaleY();
  const float spacing = font->Spacing();
  float penx = x, peny = y;
  int previous = 0;
  for (const Char* c = text; *c; ++c) {
    // Going through the unsigned type keeps bytes above 127 positive where char is signed: 0xE4
    // becomes 228, not -28.
    const int code = static_cast<int>(static_cast<std::make_unsigned_t<Char>>(*c));
    const Glyph* glyph = FONT_findglyph(font, code);
    int used = code;
    // A line feed breaks the line only when the font has no glyph for code 10; otherwise that
    // glyph is drawn.
    if (!glyph && code == 10) {
      // The pen returns to the starting x, not to 0. A line height of 12 at scale 1.3 gives 15.6
      // and moves the pen down by 15.
      penx = x;
      // The integer part, truncated toward zero (in float: a scale read
      // from a file may be beyond any integer).
      peny += std::trunc(static_cast<float>(font->LineHeight()) * sy);
      previous = 0;
      continue;
    }
    if (!glyph) glyph = Choose(font, code, &used);
    if (!glyph) continue;  // skipped; the previous character stays
    // Kerning moves this glyph and, through penx, all that follow on the line. Spacing is added
    // unscaled: from pen 0 with scale 2, kerning -1, advance 8 and spacing 1, the glyph lands at
    // -2 and the next pen is -2 + 16 + 1 = 15.
    const float glyphx = penx + static_cast<float>(FONT_kerning(font, glyph, previous)) * sx;
    place(glyph, glyphx, peny);
    penx = glyphx + static_cast<float>(FONT_advance(font, glyph)) * sx + spacing;
    previous = used;
  }
}

template <typename Char>
int Print(Font* font, float x, float y, const Char* text) {
  if (!font) return 0;
  // BeginText and EndText are called even for a null or empty text; only a null font skips them.
  if (g_host->BeginText) g_host->BeginText(font);
  Walk(font, x, y, text, [&](const Glyph* g, float gx, float gy) {
    if (g_host->DrawGlyph) g_host->DrawGlyph(font, g, gx, gy);
  });
  return g_host->EndText ? g_host->EndText(font) : 0;
}

template <typename Char>
void Measure(const Font* font, const Char* text, float* left, float* top, float* width, float* height) {
  // The limits start inverted, so a text that places no glyph leaves the minimum above the maximum
  // and gives zeros below.
  float minx = 10000000.0f, miny = 10000000.0f, maxx = -10000000.0f, maxy = -10000000.0f;
  if (font) {
    const float sx = font->ScaleX(), sy = font->ScaleY();
    Walk(font, 0.0f, 0.0f, text, [&](const Glyph* g, float gx, float gy) {
      // The box covers glyph rectangles, not advances, so the spacing after the last glyph does
      // not widen it.
      const float l = gx + static_cast<float>(g->XOffset()) * sx;
      const float r = l + static_cast<float>(g->Width()) * sx;
      const float t = gy + static_cast<float>(g->YOffset()) * sy;
      const float b = t + static_cast<float>(g->Height()) * sy;
      minx = std::min(minx, l);
      maxx = std::max(maxx, r);
      miny = std::min(miny, t);
      maxy = std::max(maxy, b);
    });
  }
  // The axes are judged separately: glyphs with width but no height still give a left and a width,
  // with top and height 0.
  const bool wide = minx < maxx, tall = miny < maxy;
  if (left) *left = wide ? minx : 0.0f;
  if (width) *width = wide ? maxx - minx : 0.0f;
  if (top) *top = tall ? miny : 0.0f;
  if (height) *height = tall ? maxy - miny : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Host.

const FontHostCallbacks* FONT_sethostcallbacks(const FontHostCallbacks* table) {
  g_host = table ? table : &kStartTable;
  return table;
}

const FontHostCallbacks* FONT_gethostcallbacks() { return g_host; }

Font* FONT_hostregister(Font* font) {
  if (font && g_host->PrepareFont) g_host->PrepareFont(font);
  return font;
}

int FONT_hostunregister(Font* font) { return (font && g_host->ReleaseFont) ? g_host->ReleaseFont(font) : 0; }

void FONT_registertype() {
  // A second call does nothing, so the font is prepared once and the exit handler is added once.
  if (g_preparedbuiltin) return;
  g_preparedbuiltin = FONT_hostregister(FONT_builtin());
  addexithandler(FONT_unregistertype);
}

void FONT_unregistertype() {
  if (!g_preparedbuiltin) return;
  FONT_hostunregister(g_preparedbuiltin);
  g_preparedbuiltin = nullptr;
  // Removing the handler keeps a shutdown before exit from leaving it behind; a later
  // FONT_registertype adds it again.
  removeexithandler(FONT_unregistertype);
}

Font* FONT_registeredbuiltin() { return g_preparedbuiltin; }

// ---------------------------------------------------------------------------
// Glyphs.

const Glyph* FONT_findglyph(const Font* font, int code) {
  if (!font) return nullptr;
  const int n = font->GlyphCount();
  const int size = font->RecordSize();
  const uint8_t* table = font->Bytes() + font->GlyphTable();
  auto at = [&](int index) {
    return reinterpret_cast<const Glyph*>(table + static_cast<size_t>(index) * size);
  };
  // In a table running without gaps from code 32, a character sits at index code - 32, as 65 does
  // at 33. The code stored there is compared because a gap shifts the later entries.
  if (code - 32 >= 0 && code - 32 < n && at(code - 32)->Code() == code) return at(code - 32);
  // Binary search over the sorted codes; a match can only lie in the count entries from start.
  // With 5 entries the middle is index 2: going right leaves (5 - 1) / 2 = 2, going left 5 / 2 =
  // 2.
  int start = 0, count = n;
  while (count != 0) {
    const int middle = start + count / 2;
    const int c = at(middle)->Code();
    if (c == code) return at(middle);
    if (code > c) {
      start = middle + 1;
      count -= 1;
    }
    count /= 2;
  }
  return nullptr;
}

int FONT_swapcase(int code) {
  // The two cases lie 32 apart in ASCII and Latin-1. The ranges leave out 215 and 247, the
  // multiplication and division signs, and 223 and 255, which are 32 apart but not a pair of
  // cases.
  if ((code >= 65 && code <= 90) || (code >= 192 && code <= 214) || (code >= 216 && code <= 222))
    return code + 32;
  if ((code >= 97 && code <= 122) || (code >= 224 && code <= 246) || (code >= 248 && code <= 254))
    return code - 32;
  return code;
}

int FONT_kerning(const Font* font, const Glyph* glyph, int previous) {
  if (!font || !glyph || glyph->KerningCount() == 0 || font->KerningTable() == 0) return 0;
  const uint8_t* table = font->Bytes() + font->KerningTable();
  const uint32_t entries = Get32(table);
  const uint8_t* entry = table + 4;
  // With 16-byte records a glyph owns the run of KerningCount entries from KerningIndex, so only
  // the previous character has to match.
  if (font->RecordSize() == 16) {
    const uint32_t first = static_cast<uint32_t>(glyph->KerningIndex());
    for (uint32_t i = 0; i < static_cast<uint32_t>(glyph->KerningCount()); ++i) {
      const uint8_t* e = entry + 4 * static_cast<size_t>(first + i);
      if (Get16(e) == previous) return static_cast<int8_t>(e[2]);
    }
    return 0;
  }
  const int code = glyph->Code();
  // With 12-byte records the whole table is searched and the glyph's own code is the entry's last
  // byte, which cannot hold more than 255. The entry 65, 0, 254, 86 moves code 86 by -2 after code
  // 65.
  if (code > 255) return 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = entry + 4 * static_cast<size_t>(i);
    if (Get16(e) == previous && e[3] == code) return static_cast<int8_t>(e[2]);
  }
  return 0;
}

int FONT_advance(const Font* font, const Glyph* glyph) {
  // The wide advance lies behind the first 12 bytes; reading it from a short record would run into
  // the next glyph.
  return font->RecordSize() == 16 ? glyph->Advance16() : glyph->Advance12();
}

// ---------------------------------------------------------------------------
// Printing and measuring.

int FONT_print(Font* font, float x, float y, const char* text) { return Print(font, x, y, text); }

int FONT_printw(Font* font, float x, float y, const char16_t* text) { return Print(font, x, y, text); }

int FONT_printf(Font* font, float x, float y, const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  // Longer output is cut to 8191 characters and still terminated.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return FONT_print(font, x, y, buffer);
}

void FONT_measure(const Font* font, const char* text, float* left, float* top, float* width, float* height) {
  Measure(font, text, left, top, width, height);
}

void FONT_measurew(const Font* font, const char16_t* text, float* left, float* top, float* width,
                   float* height) {
  Measure(font, text, left, top, width, height);
}

// ---------------------------------------------------------------------------
// Checks of font images from outside.

bool FONT_check(const void* image, size_t size, const char** reason) {
  const char* dummy = nullptr;
  const char** why = reason ? reason : &dummy;
  *why = nullptr;
  auto fail = [&](const char* text) {
    *why = text;
    return false;
  };
  // The size is tested before any field is read, since the fields used below lie in the 128-byte
  // header.
  if (!image || size < 128) return fail("font header cut short");
  const uint8_t* p = static_cast<const uint8_t*>(image);
  const Font* font = reinterpret_cast<const Font*>(p);
  const uint64_t total = font->TotalSize();
  // From here on the font's own size is the bound, not the size of the data, which may be longer.
  if (total < 128 || total > size) return fail("font size field outside the data");
  const uint64_t n = static_cast<uint64_t>(font->GlyphCount());
  const uint64_t record = static_cast<uint64_t>(font->RecordSize());
  const uint64_t glyphs = font->GlyphTable();
  // The offset is compared with total first, so the subtraction cannot wrap.
  if (glyphs < 128 || glyphs > total || n * record > total - glyphs)
    return fail("glyph table outside the font");

  uint64_t kerning = 0;
  if (font->KerningTable() != 0) {
    const uint64_t at = font->KerningTable();
    if (at < 128 || at > total || total - at < 4) return fail("kerning table outside the font");
    kerning = Get32(p + at);
    // Dividing the room left avoids multiplying an unchecked count. A table at 900 in a font of
    // 1000 bytes may hold (1000 - 900 - 4) / 4 = 24 entries.
    if (kerning > (total - at - 4) / 4) return fail("kerning entries outside the font");
  }

  const uint64_t imageat = font->ImageOffset();
  if (imageat < 128 || imageat >= total) return fail("picture outside the font");
  const NuvelShape::Shape* picture = font->Image();
  // The chain has to pass before the picture's type, width and height are read from it.
  if (!SHAPE_checkchain(picture, static_cast<size_t>(total - imageat), why)) return false;
  if (!SHAPE_isimageblock(picture->Type() & 0x7F)) return fail("picture is no image");
  const int64_t w = picture->Width(), h = picture->Height();

  for (uint64_t i = 0; i < n; ++i) {
    const Glyph* g = font->GlyphAt(static_cast<int>(i));
    if (g->X() + g->Width() > w || g->Y() + g->Height() > h)
      return fail("glyph rectangle outside the picture");
    if (g->KerningCount() == 0) continue;
    if (font->KerningTable() == 0) return fail("glyph with kerning pairs but no kerning table");
    // Only 16-byte records have an index to test; for 12-byte records the search is bounded by the
    // entry count checked above.
    if (record == 16 && static_cast<uint64_t>(g->KerningIndex()) + g->KerningCount() > kerning)
      return fail("glyph kerning list outside the kerning table");
  }
  return true;
}
