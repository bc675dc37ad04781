// The advertising boards' art: a panel on the pitch side of each stretch of
// the low ring, showing one advert of a page that holds three stacked
// (adbd.shp). The boards draw with the offset-textured method, whose
// texture matrix the model owns: the ad-board sub-module slides it a third
// of the page at a time through the names "ItarUVOffset0" and
// "ItarUVOffset1", the matrix's translation row, which the scene exports.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace boardart {

constexpr int kPageW = 128, kAdH = 32;

// Block letters five wide and seven high, a row a byte (bit 4 the left).
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

const Glyph* GlyphOf(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

struct Advert {
  const char* word;
  uint32_t panel, letters;
};
// Made-up brands on strong colours, readable from the stands' distance.
constexpr Advert kAdverts[RMART_ADBOARD_FRAMES] = {
    {"ZUMO", 0xFFD02020, 0xFFFFFFFF},
    {"VELTA", 0xFF1C3CA0, 0xFFF0D020},
    {"KORAX", 0xFFF0F0F0, 0xFF107030},
};

// Advert a fills rows a x 32 .. a x 32 + 31: the panel, a darker rim and
// the word in letters three texels a dot, centred.
void PaintAdvert(const Advert& ad, int a, shapetool::Image* page) {
  auto put = [page](int x, int y, uint32_t c) {
    page->pixels[static_cast<size_t>(y) * kPageW + static_cast<size_t>(x)] = c;
  };
  const int top = a * kAdH;
  for (int y = 0; y < kAdH; ++y)
    for (int x = 0; x < kPageW; ++x) {
      const bool rim = y < 2 || y >= kAdH - 2 || x < 2 || x >= kPageW - 2;
      put(x, top + y, rim ? (ad.panel & 0xFF000000u) | ((ad.panel >> 1) & 0x7F7F7Fu) : ad.panel);
    }
  constexpr int kDot = 3, kAdvance = 6 * kDot;
  const int n = static_cast<int>(std::string(ad.word).size());
  const int x0 = (kPageW - (n * kAdvance - kDot)) / 2, y0 = top + (kAdH - 7 * kDot) / 2;
  for (int i = 0; i < n; ++i) {
    const Glyph* g = GlyphOf(ad.word[i]);
    for (int r = 0; g && r < 7; ++r)
      for (int col = 0; col < 5; ++col) {
        if (!(g->rows[r] >> (4 - col) & 1)) continue;
        for (int dy = 0; dy < kDot; ++dy)
          for (int dx = 0; dx < kDot; ++dx) put(x0 + i * kAdvance + col * kDot + dx, y0 + r * kDot + dy, ad.letters);
      }
  }
}

std::string N(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(f));
  return b;
}

}  // namespace boardart

shapetool::Image AdBoardPage() {
  using namespace boardart;
  shapetool::Image page;
  page.width = kPageW;
  page.height = kAdH * RMART_ADBOARD_FRAMES;
  page.pixels.assign(static_cast<size_t>(page.width) * static_cast<size_t>(page.height), 0xFF000000u);
  for (int a = 0; a < RMART_ADBOARD_FRAMES; ++a) PaintAdvert(kAdverts[a], a, &page);
  return page;
}

bool MakeAdBoards(float rx, float rz, float height, Outputs* out, std::string* error) {
  using namespace boardart;
  const shapetool::Image page = AdBoardPage();
  out->images["adbd"] = page;
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  if (!shapetool::BuildShape(page, o, &out->shapes["adbd.shp"], error)) return false;

  // A panel on the inner face of each stretch of the ring, a little lower
  // than it; an advert repeats every `height` x 4 along a stretch and shows
  // the top third of the page until the texture matrix moves it.
  const float depth = 2, h = height * 0.9f, across = height * 4;
  const float v1 = 1.0f / RMART_ADBOARD_FRAMES;
  std::ostringstream d;
  d << "# adbd: made by rmart from stadium\n"
    << "tar adbd_page adbd 1 1\n"
    << "shape adbd adbd.shp\n"
    << "model adbd\n"
    << "  texture adbd adbd_page\n";
  struct Stretch {
    const char* name;
    float x, z, w, d, length;
  } stretches[4] = {
      {"north", 0, -rz + depth / 2, 2 * rx, depth, 2 * rx},
      {"south", 0, rz - depth / 2, 2 * rx, depth, 2 * rx},
      {"west", -rx + depth / 2, 0, depth, 2 * rz, 2 * rz},
      {"east", rx - depth / 2, 0, depth, 2 * rz, 2 * rz},
  };
  // Each stretch is one mesh of whole adverts side by side (a join each).
  for (const Stretch& s : stretches) {
    const bool alongX = s.w > s.d;
    const int n = std::max(1, static_cast<int>(s.length / across));
    const float step = s.length / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      const float c = -s.length / 2 + step * (static_cast<float>(i) + 0.5f);
      const float x = alongX ? c : s.x, z = alongX ? s.z : c;
      d << (i == 0 ? std::string("  mesh ") + s.name + " offset_textured.img " : std::string("  join "))
        << "box " << N(alongX ? step : s.w) << " " << N(h) << " " << N(alongX ? s.d : step) << " colour 0xFFFFFFFF"
        << (i == 0 ? " texture adbd_page" : "") << " at " << N(x) << " " << N(h / 2) << " " << N(z) << " uv 0 0 1 "
        << N(v1) << "\n";
    }
  }
  // The texture matrix, identity; words 8 and 9 are its (u, v) translation.
  d << "  variable UVTransform 64 1.0 0 0 0 0 1.0 0 0 0 0 1.0 0 0 0 0 1.0\n"
    << "  part ItarUVOffset0 UVTransform 8 8\n"
    << "  part ItarUVOffset1 UVTransform 8 8\n"
    << "end\n";
  out->texts["adbd.txt"] = d.str();
  return true;
}

}  // namespace rmart
