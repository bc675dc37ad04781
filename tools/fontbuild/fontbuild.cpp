#include "tools/fontbuild/fontbuild.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/font.h"
#include "platform/shape.h"

namespace fontbuild {

namespace {

struct Rendered {
  int code = 0;
  unsigned index = 0;  // FreeType glyph index
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap_left, bitmap_top
  int advance = 0;
  int x = 0, y = 0;  // position in the picture
  std::vector<uint8_t> coverage;
};

struct Kern {
  int first;
  int adjust;
};

void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutFloat(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};

int Pixels(FT_Pos v) { return static_cast<int>(std::lround(static_cast<double>(v) / 64.0)); }

}  // namespace

const char* DefaultFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

bool Build(const Options& options, std::vector<uint8_t>* image, std::string* error, Stats* stats) {
  if (options.pixels < 4 || options.pixels > 128 || options.first < 0 || options.last > 0xFFFF ||
      options.first > options.last || options.pagewidth < 16 || options.pagewidth > 4096) {
    *error = "size, code range or picture width out of range";
    return false;
  }
  FT_Library rawlibrary = nullptr;
  if (FT_Init_FreeType(&rawlibrary)) {
    *error = "cannot start FreeType";
    return false;
  }
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(rawlibrary);
  FT_Face rawface = nullptr;
  if (FT_New_Face(library.get(), options.font.c_str(), 0, &rawface)) {
    *error = options.font + ": cannot open as a font";
    return false;
  }
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawface);
  if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(options.pixels))) {
    *error = "the font has no size of " + std::to_string(options.pixels) + " pixels";
    return false;
  }
  const int ascender = Pixels(face->size->metrics.ascender);
  const int descender = std::max(0, -Pixels(face->size->metrics.descender));

  // Render every code of the range that the font has.
  std::vector<Rendered> glyphs;
  for (int code = options.first; code <= options.last; ++code) {
    FT_ULong charcode = static_cast<FT_ULong>(code);
    if (code == 127) charcode = FT_Get_Char_Index(face.get(), 0xFFFD) ? 0xFFFD : '?';
    const FT_UInt index = FT_Get_Char_Index(face.get(), charcode);
    if (index == 0) continue;
    if (FT_Load_Glyph(face.get(), index, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Rendered r;
    r.code = code;
    r.index = index;
    r.width = static_cast<int>(bitmap.width);
    r.height = static_cast<int>(bitmap.rows);
    r.left = slot->bitmap_left;
    r.top = slot->bitmap_top;
    r.advance = Pixels(slot->advance.x);
    if (r.width > 255 || r.height > 255 || r.left < -128 || r.left > 127 || ascender - r.top < -128 ||
        ascender - r.top > 127 || r.advance > 32767) {
      *error = "glyph of code " + std::to_string(code) + " too large for the glyph record";
      return false;
    }
    r.coverage.resize(static_cast<size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y) {
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int x = 0; x < r.width; ++x) {
        uint8_t v = 0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
          v = static_cast<uint8_t>(row[x] * 255 / std::max(1, bitmap.num_grays - 1));
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        r.coverage[static_cast<size_t>(y) * r.width + x] = v;
      }
    }
    glyphs.push_back(std::move(r));
  }
  if (glyphs.empty()) {
    *error = "the font has no glyph in the code range";
    return false;
  }

  // Shelves of the picture, one pixel apart.
  const int W = options.pagewidth;
  int x = 1, y = 1, shelf = 0;
  for (Rendered& r : glyphs) {
    if (r.width + 2 > W) {
      *error = "glyph wider than the picture";
      return false;
    }
    if (x + r.width + 1 > W) {
      x = 1;
      y += shelf + 1;
      shelf = 0;
    }
    r.x = x;
    r.y = y;
    x += r.width + 1;
    shelf = std::max(shelf, r.height);
  }
  const int H = y + shelf + 1;
  if (H > 4096) {
    *error = "the picture would be taller than 4096 pixels";
    return false;
  }

  // Kerning lists: for every glyph, the characters before it that move it.
  std::vector<std::vector<Kern>> kerning(glyphs.size());
  size_t pairs = 0;
  if (FT_HAS_KERNING(face.get())) {
    for (size_t second = 0; second < glyphs.size(); ++second) {
      for (const Rendered& first : glyphs) {
        FT_Vector delta{};
        if (FT_Get_Kerning(face.get(), first.index, glyphs[second].index, FT_KERNING_DEFAULT, &delta))
          continue;
        const int adjust = Pixels(delta.x);
        if (adjust == 0) continue;
        if (kerning[second].size() == 255 || pairs == 65535) break;
        kerning[second].push_back({first.code, std::clamp(adjust, -128, 127)});
        ++pairs;
      }
    }
  }

  // The picture: 8-bit coverage indices, palette white at alpha 0 to 255.
  NuvelShape::Shape* picture = SHAPE_create(W, H, 8, 32, 0, 0, 0, 0);
  if (!picture) {
    *error = "cannot create the picture";
    return false;
  }
  uint8_t* entries = SHAPE_leveldata(SHAPE_findpalette(picture));
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = (i << 24) | 0xFFFFFFu;
    for (int k = 0; k < 4; ++k) entries[4 * i + k] = static_cast<uint8_t>(c >> (8 * k));
  }
  uint8_t* pixels = SHAPE_leveldata(picture);
  std::memset(pixels, 0, static_cast<size_t>(W) * H);
  for (const Rendered& r : glyphs)
    for (int gy = 0; gy < r.height; ++gy)
      std::memcpy(pixels + static_cast<size_t>(r.y + gy) * W + r.x,
                  r.coverage.data() + static_cast<size_t>(gy) * r.width, static_cast<size_t>(r.width));
  const size_t picturesize = SHAPE_chainsize(picture);

  // The image: header, glyph table, kerning table, picture.
  const size_t table = 128;
  const size_t kerntable = pairs ? table + 16 * glyphs.size() : 0;
  const size_t end = pairs ? kerntable + 4 + 4 * pairs : table + 16 * glyphs.size();
  const size_t pictureat = (end + 15) & ~size_t{15};
  std::vector<uint8_t>& b = *image;
  b.assign(pictureat + picturesize, 0);
  std::memcpy(b.data() + pictureat, picture, picturesize);
  SHAPE_free(picture);

  std::memcpy(b.data(), "FntF", 4);
  Put32(b, 4, static_cast<uint32_t>(b.size()));
  Put16(b, 10, static_cast<int>(glyphs.size()));
  Put32(b, 12, NuvelFont::Font::kWideGlyphs);
  b[18] = static_cast<uint8_t>(std::min(ascender, 255));
  b[19] = static_cast<uint8_t>(std::min(descender, 255));
  Put32(b, 20, static_cast<uint32_t>(table));
  Put32(b, 24, static_cast<uint32_t>(kerntable));
  Put32(b, 28, static_cast<uint32_t>(pictureat));
  Put32(b, 32, 0xFFFFFFFFu);
  Put32(b, 36, static_cast<uint32_t>(ascender + descender));
  PutFloat(b, 44, 1.0f);
  PutFloat(b, 56, 1.0f);
  PutFloat(b, 60, 1.0f);
  PutFloat(b, 64, 1.0f / static_cast<float>(W));
  PutFloat(b, 68, 1.0f / static_cast<float>(H));
  Put32(b, 72, 1);
  Put32(b, 76, 1);
  Put16(b, 84, options.pixels);

  size_t entry = 0;
  if (pairs) Put32(b, kerntable, static_cast<uint32_t>(pairs));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Rendered& r = glyphs[i];
    const size_t at = table + 16 * i;
    Put16(b, at, r.code);
    b[at + 2] = static_cast<uint8_t>(r.width);
    b[at + 3] = static_cast<uint8_t>(r.height);
    Put16(b, at + 4, r.x);
    Put16(b, at + 6, r.y);
    b[at + 8] = static_cast<uint8_t>(std::clamp(r.advance, -128, 127));
    b[at + 9] = static_cast<uint8_t>(r.left);
    b[at + 10] = static_cast<uint8_t>(ascender - r.top);
    b[at + 11] = static_cast<uint8_t>(kerning[i].size());
    Put16(b, at + 12, static_cast<int>(kerning[i].empty() ? 0 : entry));
    Put16(b, at + 14, r.advance);
    for (const Kern& k : kerning[i]) {
      const size_t e = kerntable + 4 + 4 * entry++;
      Put16(b, e, k.first);
      b[e + 2] = static_cast<uint8_t>(k.adjust);
    }
  }
  const char* why = nullptr;
  if (!FONT_check(b.data(), b.size(), &why)) {
    *error = std::string("the image written is refused: ") + why;
    return false;
  }
  if (stats) {
    stats->glyphs = static_cast<int>(glyphs.size());
    stats->kerningpairs = static_cast<int>(pairs);
    stats->pagewidth = W;
    stats->pageheight = H;
    stats->lineheight = ascender + descender;
  }
  return true;
}

}  // namespace fontbuild
