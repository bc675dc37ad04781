// The crowd's art. Fourteen frames of a row of supporters, each a scene
// page of its own image named by its four-character code: "lo00".."lo03"
// seated and swaying (the calm and idle sets), "hi00".."hi09" rising from
// their seats to arms held high (the cheer). The scene's crowd object loads
// them as its page set and switches the strips' textures by the crowd
// groups' frame variables.
//
// And one crowd model a stadium model ("crwd00".."crwd24", beside the
// stands "stad%02d"): a strip of supporters on the top of every row of its
// stands, facing the pitch. Each strip is cut along its length into four
// stretches, one a track of its group's set, so neighbours move out of step;
// the long sides are the full group, the north end the partial and the
// south end the empty one. The twelve (group, track) pairs are twelve
// meshes, each with its own texture "cgGK" (G the group, K the track), which
// the scene's switches replace by the frame the variable names.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

// Named, not anonymous: the library builds as one unit with art.cpp.
namespace crowdart {

constexpr int kGroups = 3, kTracks = 4;
constexpr int kGroupEmpty = 0, kGroupPartial = 1, kGroupFull = 2;

std::string Num(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(f));
  return b;
}

shapetool::Image Solid(int w, int h, uint32_t colour) {
  shapetool::Image i;
  i.width = w;
  i.height = h;
  i.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
  return i;
}

void Fill(shapetool::Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0 < 0 ? 0 : y0; y < y1 && y < im.height; ++y)
    for (int x = x0 < 0 ? 0 : x0; x < x1 && x < im.width; ++x)
      im.pixels[static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)] = c;
}

// One frame: `rise` 0 seated .. 1 standing with arms up; `sway` shifts the
// seated heads a pixel left or right, alternately along the row.
shapetool::Image Frame(const CrowdLook& look, float rise, int sway) {
  shapetool::Image im = Solid(look.width, look.height, look.backdrop);
  const int cell = look.width / look.people;
  const float h = static_cast<float>(look.height);
  for (int p = 0; p < look.people; ++p) {
    const uint32_t shirt = look.shirts[(p * 3 + 1) % 4];
    const uint32_t skin = look.skins[p % 2];
    const int cx = p * cell + cell / 2 + ((p % 2) ? -sway : sway);
    // Seated the shoulders sit at 55% of the height; standing at 25%.
    const int lift = static_cast<int>(rise * 0.3f * h);
    const int shoulders = static_cast<int>(0.55f * h) - lift;
    const int half = cell * 3 / 10 > 1 ? cell * 3 / 10 : 1;
    Fill(im, cx - half, shoulders, cx + half + 1, look.height, shirt);
    const int head = cell / 4 > 1 ? cell / 4 : 1;
    Fill(im, cx - head / 2 - 1, shoulders - head - 2, cx + head / 2 + 1, shoulders - 1, skin);
    // The arms go up over the cheer's second half.
    if (rise > 0.3f) {
      const int reach = static_cast<int>((rise - 0.3f) / 0.7f * 0.35f * h) + 2;
      Fill(im, cx - half - 1, shoulders - reach, cx - half + 1, shoulders + 2, shirt);
      Fill(im, cx + half, shoulders - reach, cx + half + 2, shoulders + 2, shirt);
      Fill(im, cx - half - 1, shoulders - reach - 2, cx - half + 1, shoulders - reach, skin);
      Fill(im, cx + half, shoulders - reach - 2, cx + half + 2, shoulders - reach, skin);
    }
  }
  return im;
}

// A quad standing on the row top at (a) to (b) in x-z, from y0 up by h;
// texture u runs along it `repeats` times, v 0 at the top.
void Quad(std::ostringstream& o, float ax, float az, float bx, float bz, float y0, float h, float repeats) {
  const float y1 = y0 + h;
  auto v = [&o](float x, float y, float z, float u, float t) {
    o << Num(x) << " " << Num(y) << " " << Num(z) << " " << Num(u) << " " << Num(t) << "\n";
  };
  v(ax, y1, az, 0, 0);
  v(bx, y1, bz, repeats, 0);
  v(bx, y0, bz, repeats, 1);
  v(ax, y1, az, 0, 0);
  v(bx, y0, bz, repeats, 1);
  v(ax, y0, az, 0, 1);
}

std::string Target(int group, int track) {
  return std::string("cg") + static_cast<char>('0' + group) + static_cast<char>('0' + track);
}

struct Geometry {
  float hw, hl, gap, step, rise, height, personWidth;
  int people;
};

// The strips of one stadium's crowd, as triangle texts by (group, track).
void Strips(const Geometry& g, int rows, std::string tris[kGroups][kTracks]) {
  std::ostringstream o[kGroups][kTracks];
  for (int k = 0; k < rows; ++k) {
    const float y0 = g.rise * static_cast<float>(k + 1);
    // A third of the way back on the row's top.
    const float d = g.gap + g.step * (static_cast<float>(k) + 0.35f);
    const float x = g.hw + d, z = g.hl + d;
    struct Side {
      int group;
      float ax, az, bx, bz;
    } sides[4] = {{kGroupFull, -x, -z, -x, z},
                  {kGroupFull, x, z, x, -z},
                  {kGroupPartial, x, -z, -x, -z},
                  {kGroupEmpty, -x, z, x, z}};
    for (const Side& s : sides) {
      for (int t = 0; t < kTracks; ++t) {
        const float f0 = static_cast<float>(t) / kTracks, f1 = static_cast<float>(t + 1) / kTracks;
        const float ax = s.ax + (s.bx - s.ax) * f0, az = s.az + (s.bz - s.az) * f0;
        const float bx = s.ax + (s.bx - s.ax) * f1, bz = s.az + (s.bz - s.az) * f1;
        const float length = std::hypot(bx - ax, bz - az);
        const float repeats = length / (g.personWidth * static_cast<float>(g.people));
        Quad(o[s.group][t], ax, az, bx, bz, y0, g.height, repeats);
      }
    }
  }
  for (int gr = 0; gr < kGroups; ++gr)
    for (int t = 0; t < kTracks; ++t) tris[gr][t] = o[gr][t].str();
}

std::string Description(const std::string& name) {
  std::ostringstream d;
  d << "# " << name << ": made by rmart from crowd\n";
  for (int g = 0; g < kGroups; ++g)
    for (int t = 0; t < kTracks; ++t) {
      const std::string code = Target(g, t);
      d << "tar " << name << "_" << code << " " << code << " 1 0\n"
        << "shape " << code << " lo00.shp\n";
    }
  d << "model " << name << "\n";
  for (int g = 0; g < kGroups; ++g)
    for (int t = 0; t < kTracks; ++t) d << "  texture " << Target(g, t) << " " << name << "_" << Target(g, t) << "\n";
  for (int g = 0; g < kGroups; ++g)
    for (int t = 0; t < kTracks; ++t) {
      const std::string code = Target(g, t);
      d << "  mesh " << code << " " << "textured.img triangles " << name << "_" << code
        << ".tri colour 0xFFFFFFFF texture " << name << "_" << code << "\n";
    }
  d << "end\n";
  return d.str();
}

}  // namespace crowdart

bool CrowdFramePages(const CrowdLook& look, std::vector<shapetool::NamedShape>* pages, std::string* error) {
  using crowdart::Frame;
  for (int f = 0; f < RMART_CROWD_FRAME_COUNT; ++f) {
    const std::string code = RMART_CROWD_FRAMES[f];
    const bool cheer = code[0] == 'h';
    static const int kSway[4] = {0, 1, 0, -1};
    const shapetool::Image im = cheer ? Frame(look, static_cast<float>(f - 4) / 9.0f, 0) : Frame(look, 0.0f, kSway[f]);
    shapetool::BuildOptions o;
    o.type = SHAPE_8888;
    o.mips = false;
    char layout[64];
    std::snprintf(layout, sizeof layout, "TXLY,%s,1,0,%d,%d,0,x", code.c_str(), look.width, look.height);
    o.layout = layout;
    shapetool::NamedShape shape{code, {}};
    if (!shapetool::BuildShape(im, o, &shape.chain, error)) return false;
    pages->push_back(std::move(shape));
  }
  return true;
}

const char* const RMART_CROWD_FRAMES[RMART_CROWD_FRAME_COUNT] = {"lo00", "lo01", "lo02", "lo03", "hi00",
                                                                 "hi01", "hi02", "hi03", "hi04", "hi05",
                                                                 "hi06", "hi07", "hi08", "hi09"};

bool MakeCrowd(Settings& s, Outputs* out, std::string* error) {
  using namespace crowdart;
  float size[2] = {}, people = 0, around[2] = {}, hoarding = 0, tier[2] = {}, tiers = 0, height = 0;
  float capacity[RMART_STADIUM_MODELS];
  CrowdLook look;
  if (!s.Numbers("frame-size", 2, size, error) || !s.Number("people", &people, error) ||
      !s.Colour("backdrop", &look.backdrop, error) || !s.Colour("shirt-a", &look.shirts[0], error) ||
      !s.Colour("shirt-b", &look.shirts[1], error) || !s.Colour("shirt-c", &look.shirts[2], error) ||
      !s.Colour("shirt-d", &look.shirts[3], error) || !s.Colour("skin-a", &look.skins[0], error) ||
      !s.Colour("skin-b", &look.skins[1], error) || !s.Number("crowd-height", &height, error) ||
      !s.Numbers("surrounds", 2, around, error) || !s.Number("hoarding", &hoarding, error) ||
      !s.Numbers("tier", 2, tier, error) || !s.Number("tiers", &tiers, error) ||
      !s.Numbers("model-capacity", RMART_STADIUM_MODELS, capacity, error)) {
    return false;
  }
  look.width = static_cast<int>(size[0]);
  look.height = static_cast<int>(size[1]);
  look.people = static_cast<int>(people);
  const auto pow2 = [](int n) { return n >= 8 && n <= 256 && (n & (n - 1)) == 0; };
  if (!pow2(look.width) || !pow2(look.height) || look.people < 1 || look.width / look.people < 4) {
    *error = s.At("frame-size") + "crowd: frame sides that are powers of two from 8 to 256, and people at least "
             "4 pixels wide";
    return false;
  }
  const int n = static_cast<int>(tiers);
  if (height <= 0 || around[0] <= 0 || around[1] <= 0 || hoarding <= 0 || tier[0] <= 0 || tier[1] <= 0 || n < 1 ||
      n > 20) {
    *error = s.At("crowd-height") + "crowd: positive sizes and 1 to 20 tiers";
    return false;
  }

  // The frames, each a page of its own image; the strips' default texture
  // (before the first switch) is the first calm frame.
  std::vector<shapetool::NamedShape> pages;
  if (!CrowdFramePages(look, &pages, error)) return false;
  out->shapes["lo00.shp"] = pages[0].chain;
  for (int f = 0; f < RMART_CROWD_FRAME_COUNT; ++f) {
    const bool cheer = RMART_CROWD_FRAMES[f][0] == 'h';
    static const int kSway[4] = {0, 1, 0, -1};
    out->images[RMART_CROWD_FRAMES[f]] =
        cheer ? Frame(look, static_cast<float>(f - 4) / 9.0f, 0) : Frame(look, 0.0f, kSway[f]);
  }
  out->shapes["crowd.fsh"] = shapetool::WriteShapeFile(pages);

  // The strips, on every row of each stadium model's stands (model 0 the
  // default stands).
  Geometry g{around[0] / 2, around[1] / 2, hoarding, tier[0], tier[1], height,
             height * 0.5f, look.people};
  for (int m = 0; m <= RMART_STADIUM_MODELS; ++m) {
    const int rows = m == 0 ? n : StadiumTiers(capacity[m - 1]);
    char name[16];
    std::snprintf(name, sizeof name, "crwd%02d", m);
    std::string tris[kGroups][kTracks];
    Strips(g, rows, tris);
    for (int gr = 0; gr < kGroups; ++gr)
      for (int t = 0; t < kTracks; ++t)
        out->tris[std::string(name) + "_" + Target(gr, t) + ".tri"] =
            "# " + std::string(name) + " " + Target(gr, t) + ": made by rmart from crowd (x y z u v)\n" + tris[gr][t];
    out->texts[std::string(name) + ".txt"] = Description(name);
  }
  return true;
}

}  // namespace rmart
