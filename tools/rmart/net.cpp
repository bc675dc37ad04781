// The goal net's art: the tileable net texture "nett" (strings round a
// hole, the hole fully transparent), a shape file whose one shape is a
// scene page of its own image.
#include <cstdio>
#include <string>

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

bool MakeNet(Settings& s, Outputs* out, std::string* error) {
  float size = 0, stringWidth = 0;
  uint32_t colour = 0;
  if (!s.Number("texture-size", &size, error) || !s.Number("string-width", &stringWidth, error) ||
      !s.Colour("string-colour", &colour, error)) {
    return false;
  }
  const int n = static_cast<int>(size);
  const int w = static_cast<int>(stringWidth);
  if (static_cast<float>(n) != size || n < 4 || n > 256 || (n & (n - 1)) != 0 || w < 1 || w * 2 >= n) {
    *error = s.At("texture-size") + "net: a texture size that is a power of two from 4 to 256, strings 1 or more "
             "wide and narrower than half of it";
    return false;
  }
  // One cell a tile: strings along the tile's edges (half on each side, so
  // tiles meet in whole strings), the hole between them clear. The hole
  // keeps the string's colour so filtering does not darken the edges.
  shapetool::Image tex;
  tex.width = tex.height = n;
  tex.pixels.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
  const int lo = w / 2, hi = n - (w - w / 2);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const bool hole = x >= lo && x < hi && y >= lo && y < hi;
      tex.pixels[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] =
          hole ? (colour & 0x00FFFFFFu) : colour;
    }
  }
  out->images["nett"] = tex;
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  char layout[64];
  std::snprintf(layout, sizeof layout, "TXLY,nett,1,0,%d,%d,0,x", n, n);
  o.layout = layout;
  shapetool::NamedShape shape{"nett", {}};
  if (!shapetool::BuildShape(tex, o, &shape.chain, error)) return false;
  out->shapes["nett.fsh"] = shapetool::WriteShapeFile({shape});
  return true;
}

}  // namespace rmart
