// The corner flags' art: a pole with a small cloth at its top, and the
// cloth's four waving frames "flga".."flgd" in one page set (flags.fsh), a
// page of its own image each. The model lies along z (the pole from z = 0
// up): the corner-flag sub-module stands it upright with a quarter turn
// about x and switches the cloth's texture "cflg" through the frames.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace flagart {

constexpr float kPi = 3.14159265f;
constexpr int kClothW = 32, kClothH = 16;

std::string FlagNum(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(f));
  return b;
}

std::string HexColour(uint32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", c);
  return b;
}

uint32_t FlagShade(uint32_t c, float k) {
  uint32_t out = c & 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    const float v = std::fmin(255.0f, static_cast<float>((c >> s) & 0xFF) * k);
    out |= static_cast<uint32_t>(std::lround(v)) << s;
  }
  return out;
}

// Frame f of the cloth: a wave of light and shade running away from the
// pole (x = 0) a quarter of its length a frame, stronger toward the free end.
shapetool::Image Cloth(uint32_t colour, int frame) {
  shapetool::Image im;
  im.width = kClothW;
  im.height = kClothH;
  im.pixels.resize(static_cast<size_t>(kClothW) * kClothH);
  for (int y = 0; y < kClothH; ++y)
    for (int x = 0; x < kClothW; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kClothW;
      const float wave = std::sin(2 * kPi * (1.5f * u - static_cast<float>(frame) / 4.0f));
      im.pixels[static_cast<size_t>(y) * kClothW + static_cast<size_t>(x)] = FlagShade(colour, 0.8f + 0.3f * u * wave);
    }
  return im;
}

}  // namespace flagart

const char* const RMART_FLAG_FRAMES[RMART_FLAG_FRAME_COUNT] = {"flga", "flgb", "flgc", "flgd"};

bool MakeFlags(Settings& s, Outputs* out, std::string* error) {
  using namespace flagart;
  float pole[2] = {}, cloth[2] = {};
  uint32_t poleColour = 0, clothColour = 0;
  if (!s.Numbers("pole", 2, pole, error) || !s.Numbers("cloth", 2, cloth, error) ||
      !s.Colour("pole-colour", &poleColour, error) || !s.Colour("cloth-colour", &clothColour, error)) {
    return false;
  }
  if (pole[0] <= 0 || pole[1] <= 0 || cloth[0] <= 0 || cloth[1] <= 0 || cloth[1] > pole[1]) {
    *error = s.At("pole") + "flags: positive sizes, the cloth no taller than the pole";
    return false;
  }
  std::vector<shapetool::NamedShape> pages;
  for (int f = 0; f < RMART_FLAG_FRAME_COUNT; ++f) {
    const std::string code = RMART_FLAG_FRAMES[f];
    const shapetool::Image im = Cloth(clothColour, f);
    out->images[code] = im;
    shapetool::BuildOptions o;
    o.type = SHAPE_8888;
    o.mips = false;
    char layout[64];
    std::snprintf(layout, sizeof layout, "TXLY,%s,1,0,%d,%d,0,x", code.c_str(), kClothW, kClothH);
    o.layout = layout;
    shapetool::NamedShape shape{code, {}};
    if (!shapetool::BuildShape(im, o, &shape.chain, error)) return false;
    pages.push_back(std::move(shape));
  }
  out->shapes["flga.shp"] = pages[0].chain;
  out->shapes["flags.fsh"] = shapetool::WriteShapeFile(pages);
  shapetool::Image white;
  white.width = white.height = 8;
  white.pixels.assign(64, 0xFFFFFFFFu);
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.mips = false;
  if (!shapetool::BuildShape(white, o, &out->shapes["fpol.shp"], error)) return false;

  // The pole along z from 0; the cloth hangs from its top along +x, as thin
  // as the pole is wide.
  std::ostringstream d;
  d << "# cflag: made by rmart from flags\n"
    << "tar cflag_pole fpol 0 0\n"
    << "shape fpol fpol.shp\n"
    << "tar cflag_cloth cflg 0 0\n"
    << "shape cflg flga.shp\n"
    << "model cflag\n"
    << "  texture fpol cflag_pole\n"
    << "  texture cflg cflag_cloth\n"
    << "  mesh pole lit_textured.img box " << FlagNum(pole[0]) << " " << FlagNum(pole[0]) << " " << FlagNum(pole[1])
    << " colour " << HexColour(poleColour) << " texture cflag_pole at 0 0 " << FlagNum(pole[1] / 2)
    << "\n"
    << "  mesh cloth lit_textured.img box " << FlagNum(cloth[0]) << " " << FlagNum(pole[0] / 2) << " " << FlagNum(cloth[1])
    << " colour 0xFFFFFFFF texture cflag_cloth at " << FlagNum(pole[0] / 2 + cloth[0] / 2) << " 0 "
    << FlagNum(pole[1] - cloth[1] / 2) << "\n"
    << "end\n";
  out->texts["cflag.txt"] = d.str();
  return true;
}

}  // namespace rmart
