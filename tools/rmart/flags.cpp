// The corner flags' art: a pole with a small cloth at its top, and the
// cloth's four waving frames "flga".."flgd" in one page set (flags.fsh), a
// page of its own image each. The model lies along z (the pole from z = 0
// up): the corner-flag sub-module stands it upright with a quarter turn
// about x and switches the cloth's texture "cflg" through the frames.
//
// And the crowd's small flags: a model on the 14-bone flag skeleton
// (tools/data_be/skeleton/flag.txt: a pole 150 tall along y, the cloth
// three rows of four bones hanging from its top along -z), each cloth
// tile skinned to its bone and drawing the texture "xflc"; three cloth
// designs "_fla", "_flb", "_flc" in one page set (sflags.fsh) that the
// flags' sub-module puts in its place; and where the flags stand in each
// stadium's stands ("sle1.loc".."sle24.loc": x, y, z in hundreds of the
// match's units, team, red, green, blue): the home side's along both long
// sides, the away side's at the south end, on the second row.
#include <cmath>
#include <cstdlib>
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

constexpr int kCrowdBones = 14;
constexpr float kPoleHeight = 150, kBoneStep = 20, kRowStep = 16;
constexpr int kCrowdRows = 3, kCrowdColumns = 4;
const char* const kCrowdCodes[3] = {"_fla", "_flb", "_flc"};

// Design d of a crowd flag in its two colours: two bands across, two halves
// along, or a cross.
shapetool::Image CrowdCloth(int design, uint32_t a, uint32_t b) {
  shapetool::Image im;
  im.width = kClothW;
  im.height = kClothH;
  im.pixels.resize(static_cast<size_t>(kClothW) * kClothH);
  for (int y = 0; y < kClothH; ++y)
    for (int x = 0; x < kClothW; ++x) {
      bool first = true;
      if (design == 0) first = y < kClothH / 2;
      if (design == 1) first = x < kClothW / 2;
      if (design == 2) first = std::abs(2 * y + 1 - kClothH) > 4 && std::abs(2 * x + 1 - kClothW / 2) > 4;
      im.pixels[static_cast<size_t>(y) * kClothW + static_cast<size_t>(x)] = first ? a : b;
    }
  return im;
}

std::string CrowdFlagModel() {
  std::ostringstream d;
  d << "# sflag: made by rmart from flags\n"
    << "tar sflag_tex_cloth xflc 0 0\n"
    << "shape xflc sflag.shp\n"
    << "tar sflag_tex_pole spol 0 0\n"
    << "shape spol fpol.shp\n"
    << "model sflag\n"
    << "  texture xflc sflag_tex_cloth\n"
    << "  texture spol sflag_tex_pole\n"
    << "  mesh pole skinned_lit_textured.img box 1.5 " << FlagNum(kPoleHeight) << " 1.5 colour 0xFFE8E4DC texture "
    << "sflag_tex_pole skin " << kCrowdBones << " bone 0 at 0 " << FlagNum(kPoleHeight / 2) << " 0 uv 0 0 1 1\n";
  // Bone 2 + 4 r + c holds the tile of its row and column, from its own
  // joint to the next along the fly: the skeleton runs the cloth out along
  // -z, so the broadcast camera, looking along x from the touch line, sees
  // it whole (the placements turn no flag). Each tile turns about its own
  // joint, so the waving cloth stays in one piece.
  for (int r = 0; r < kCrowdRows; ++r)
    for (int c = 0; c < kCrowdColumns; ++c) {
      const int bone = 2 + kCrowdColumns * r + c;
      const float x = kBoneStep * (static_cast<float>(c) + 0.5f);
      const float y = kPoleHeight - kRowStep * (static_cast<float>(r) + 0.5f);
      const float u0 = static_cast<float>(c) / kCrowdColumns, u1 = static_cast<float>(c + 1) / kCrowdColumns;
      const float v0 = static_cast<float>(r) / kCrowdRows, v1 = static_cast<float>(r + 1) / kCrowdRows;
      d << (bone == 2 ? "  mesh cloth skinned_lit_textured.img box " : "  join box ") << "0.5 " << FlagNum(kRowStep)
        << " " << FlagNum(kBoneStep) << " colour 0xFFFFFFFF";
      if (bone == 2) d << " texture sflag_tex_cloth skin " << kCrowdBones;
      d << " bone " << bone << " at 0 " << FlagNum(y) << " " << FlagNum(-x) << " uv " << FlagNum(u0) << " "
        << FlagNum(v0) << " " << FlagNum(u1) << " " << FlagNum(v1) << "\n";
    }
  d << "end\n";
  return d.str();
}

// The placements: 15 home flags along the long sides (8 on the west, 7 on
// the east), 5 away at the south end, on the second row of the stands
// (stand = the surrounds' half width and half length, row = its depth and
// rise).
std::string CrowdPlacements(float halfWidth, float halfLength, float rowDepth, float rowRise) {
  std::ostringstream o;
  const float d = rowDepth * 1.35f, y = rowRise * 2.0f;
  const auto put = [&o](float x, float yy, float z, int team, const char* rgb) {
    char line[96];
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f %d %s\n", static_cast<double>(x / 100), static_cast<double>(yy / 100),
                  static_cast<double>(z / 100), team, rgb);
    o << line;
  };
  for (int i = 0; i < 15; ++i) {
    const bool west = i % 2 == 0;
    const float z = (static_cast<float>(i) - 7.0f) / 8.0f * halfLength;
    put(west ? -(halfWidth + d) : halfWidth + d, y, z, 1, i % 3 == 0 ? "0.9 0.9 0.9" : "0.8 0.2 0.2");
  }
  for (int i = 0; i < 5; ++i)
    put((static_cast<float>(i) - 2.0f) / 3.0f * halfWidth, y, halfLength + d, 2, "0.2 0.3 0.8");
  return o.str();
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
  // as the pole is wide. One object holds the four corners' flags, so the
  // scene links it once (its table of linked objects is full) and each
  // corner's instance takes the next model; they share the cloth's TAR,
  // which suits flags that wave in step.
  std::ostringstream d;
  d << "# cflag: made by rmart from flags\n"
    << "tar cflag_pole fpol 0 0\n"
    << "shape fpol fpol.shp\n"
    << "tar cflag_cloth cflg 0 0\n"
    << "shape cflg flga.shp\n";
  for (int corner = 0; corner < RMART_CORNER_FLAGS; ++corner) {
    d << "model cflag" << corner << "\n"
      << "  texture fpol cflag_pole\n"
      << "  texture cflg cflag_cloth\n"
      << "  mesh pole lit_textured.img box " << FlagNum(pole[0]) << " " << FlagNum(pole[0]) << " "
      << FlagNum(pole[1]) << " colour " << HexColour(poleColour) << " texture cflag_pole at 0 0 "
      << FlagNum(pole[1] / 2) << "\n"
      << "  mesh cloth lit_textured.img box " << FlagNum(cloth[0]) << " " << FlagNum(pole[0] / 2) << " "
      << FlagNum(cloth[1]) << " colour 0xFFFFFFFF texture cflag_cloth at " << FlagNum(pole[0] / 2 + cloth[0] / 2)
      << " 0 " << FlagNum(pole[1] - cloth[1] / 2) << "\n"
      << "end\n";
  }
  out->texts["cflag.txt"] = d.str();

  // The crowd's flags.
  uint32_t crowd[3][2];
  float stand[2] = {}, row[2] = {};
  static const char* const kColourKeys[3][2] = {
      {"crowd-flag-a", "crowd-flag-a2"}, {"crowd-flag-b", "crowd-flag-b2"}, {"crowd-flag-c", "crowd-flag-c2"}};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 2; ++c)
      if (!s.Colour(kColourKeys[k][c], &crowd[k][c], error)) return false;
  if (!s.Numbers("crowd-stands", 2, stand, error) || !s.Numbers("crowd-row", 2, row, error)) return false;
  std::vector<shapetool::NamedShape> designs;
  for (int k = 0; k < 3; ++k) {
    const shapetool::Image im = CrowdCloth(k, crowd[k][0], crowd[k][1]);
    out->images[kCrowdCodes[k]] = im;
    shapetool::BuildOptions co;
    co.type = SHAPE_8888;
    co.mips = false;
    char layout[64];
    std::snprintf(layout, sizeof layout, "TXLY,%s,1,0,%d,%d,0,x", kCrowdCodes[k], kClothW, kClothH);
    co.layout = layout;
    shapetool::NamedShape shape{kCrowdCodes[k], {}};
    if (!shapetool::BuildShape(im, co, &shape.chain, error)) return false;
    designs.push_back(std::move(shape));
  }
  out->shapes["sflag.shp"] = designs[0].chain;
  out->shapes["sflags.fsh"] = shapetool::WriteShapeFile(designs);
  out->texts["sflag.txt"] = CrowdFlagModel();
  const std::string placements = CrowdPlacements(stand[0] / 2, stand[1] / 2, row[0], row[1]);
  for (int stadium = 1; stadium <= 24; ++stadium) out->texts["sle" + std::to_string(stadium) + ".loc"] = placements;
  return true;
}

}  // namespace rmart
