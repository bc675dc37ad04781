// The match art: stands and sky, the pitch and goals, the ball, a standing
// figure. Each model is a list of parts (generated meshes placed in the
// model), written as a vornobj description; the textures are drawn here.
#include "tools/rmart/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/shape.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace {

constexpr float kPi = 3.14159265358979f;

// The render methods the parts draw with (the module's method images, beside
// the description when vornobj reads it).
constexpr char kTextured[] = "textured.img";
constexpr char kLit[] = "lit_textured.img";
constexpr char kIrradiant[] = "irrad_textured.img";  // lit by its place's irradiance record
constexpr char kShadow[] = "shadow.img";
constexpr char kColour[] = "unlit_colour.img";
constexpr char kPitchDetail[] = "pitch_detail.img";

struct Part {
  std::string name;
  const char* method;
  std::string shape;  // "box W H D", "sphere R N", ...
  float at[3];
  uint32_t colour;
  bool textured;
  int bone = -1;  // skinned parts: the bone every vertex follows
  int cell = -1;  // kit parts: the kit page's cell its texture lies in
  std::string decal;  // a mesh of its own drawing the texture of this code
  std::string group;  // the model's named group the part's mesh joins ("" none)
  float size[3] = {0, 0, 0};  // blocks: width, height, depth (the group's box)
  std::string uv;  // "u0 v0 u1 v1": the texture rectangle, over the cell's
  std::string options;  // more of the mesh line ("tex VARIABLE TAR ...")
};

struct ModelArt {
  std::string name;
  std::string code;  // the texture's four-character code ("" for none)
  std::string shapeFile;  // the shape the texture draws by default
  bool wrap = false;
  std::vector<Part> parts;
  int skinBones = 0;  // skinned models: the palette's bone count
  std::string modelName;  // the name the model carries ("ModelName::" entry)
  bool oneMesh = false;  // the parts joined into one mesh (one draw)
  std::string decalShapeFile;  // what the decals' textures show until one is put over them
  std::string head;  // lines before the model (more TARs and shapes)
  std::string body;  // lines at the model's start (more textures, variables)
};

std::string Num(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", static_cast<double>(f));
  return b;
}

std::string Hex(uint32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", c);
  return b;
}

// A kit part's texture rectangle (its cell of the kit page).
std::string Uv(const Part& p) {
  if (!p.uv.empty()) return " uv " + p.uv;
  if (p.cell < 0) return "";
  float uv[4];
  KitCellUv(p.cell, uv);
  return " uv " + Num(uv[0]) + " " + Num(uv[1]) + " " + Num(uv[2]) + " " + Num(uv[3]);
}

// The object description of one model.
std::string Describe(const ModelArt& m, const std::string& source) {
  std::ostringstream d;
  d << "# " << m.name << ": made by rmart from " << source << "\n";
  const std::string tar = m.name + "_tex";
  if (!m.code.empty()) {
    d << "tar " << tar << " " << m.code << " " << (m.wrap ? "1 1" : "0 0") << "\n";
    d << "shape " << m.code << " " << m.shapeFile << "\n";
  }
  std::vector<std::string> decals;
  for (const Part& p : m.parts)
    if (!p.decal.empty() && std::find(decals.begin(), decals.end(), p.decal) == decals.end()) decals.push_back(p.decal);
  for (const std::string& code : decals) {
    d << "tar " << m.name << "_" << code << " " << code << " 0 0\n";
    d << "shape " << code << " " << m.decalShapeFile << "\n";
  }
  d << m.head;
  d << "model " << m.name << "\n";
  if (!m.code.empty()) d << "  texture " << m.code << " " << tar << "\n";
  d << m.body;
  for (const std::string& code : decals) d << "  texture " << code << " " << m.name << "_" << code << "\n";
  if (!m.modelName.empty()) d << "  variable ModelName::" << m.modelName << " 4 0\n";
  bool first = true;
  std::string group;
  // Each named group's box, written as its "Box::NAME" variable (minimum,
  // a pad, maximum, a pad): the stadium's part culling tests it.
  std::vector<std::pair<std::string, std::array<float, 6>>> boxes;
  for (const Part& p : m.parts) {
    if (!p.group.empty() && p.group != group) {
      group = p.group;
      d << "  group " << group << "\n";
      boxes.push_back({group, {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f}});
    }
    if (!p.group.empty()) {
      std::array<float, 6>& b = boxes.back().second;
      for (int c = 0; c < 3; ++c) {
        b[c] = std::min(b[c], p.at[c] - p.size[c] / 2);
        b[3 + c] = std::max(b[3 + c], p.at[c] + p.size[c] / 2);
      }
    }
    if (!p.decal.empty()) {
      // A decal draws its own texture: a mesh of its own after the body.
      d << "  mesh " << p.name << " " << p.method << " " << p.shape << " colour " << Hex(p.colour) << " texture "
        << m.name << "_" << p.decal;
      if (p.bone >= 0) d << " skin " << m.skinBones << " bone " << p.bone;
      d << "\n";
      continue;
    }
    if (m.oneMesh && !first) {
      // One draw for the whole model: the other parts join the first mesh.
      d << "  join " << p.shape << " colour " << Hex(p.colour);
      if (p.bone >= 0) d << " bone " << p.bone;
      if (p.at[0] != 0 || p.at[1] != 0 || p.at[2] != 0) d << " at " << Num(p.at[0]) << " " << Num(p.at[1]) << " " << Num(p.at[2]);
      d << Uv(p) << "\n";
      continue;
    }
    first = false;
    d << "  mesh " << (m.oneMesh ? m.name : p.name) << " " << p.method << " " << p.shape << " colour " << Hex(p.colour);
    if (p.textured && !m.code.empty()) d << " texture " << tar;
    if (p.bone >= 0) d << " skin " << m.skinBones << " bone " << p.bone;
    if (p.at[0] != 0 || p.at[1] != 0 || p.at[2] != 0) d << " at " << Num(p.at[0]) << " " << Num(p.at[1]) << " " << Num(p.at[2]);
    if (!p.options.empty()) d << " " << p.options;
    d << Uv(p) << "\n";
  }
  for (const auto& [name, b] : boxes) {
    d << "  variable Box::" << name << " 32";
    for (int k = 0; k < 8; ++k) {
      char f[32];
      // Always with a point: a bare integer would be stored as one.
      std::snprintf(f, sizeof f, " %.1f", k % 4 == 3 ? 0.0 : static_cast<double>(b[k / 4 * 3 + k % 4]));
      d << f;
    }
    d << "\n";
  }
  d << "end\n";
  return d.str();
}

std::string Box(float w, float h, float d) { return "box " + Num(w) + " " + Num(h) + " " + Num(d); }

// A box standing on `y0` at (x, z).
Part Block(const std::string& name, const char* method, float x, float y0, float z, float w, float h, float d,
           uint32_t colour) {
  Part p{name, method, Box(w, h, d), {x, y0 + h / 2, z}, colour, true};
  p.size[0] = w;
  p.size[1] = h;
  p.size[2] = d;
  return p;
}

shapetool::Image Solid(int w, int h, uint32_t colour) {
  shapetool::Image i;
  i.width = w;
  i.height = h;
  i.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
  return i;
}

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const float ca = static_cast<float>((a >> s) & 0xFF), cb = static_cast<float>((b >> s) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << s;
  }
  return out;
}

// A tileable grain texture of grey round mid grey (128: the detail
// method's neutral texel): value noise on a lattice of `cell` pixels
// (1: every pixel its own), wrapping at the edge, within +-amplitude.
shapetool::Image GrainImage(int n, int cell, float amplitude, uint32_t seed) {
  const int cells = std::max(1, n / std::max(1, cell));
  auto hash = [seed](int x, int y) {
    uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x27D4EB2Du) ^ (static_cast<uint32_t>(y) * 0x165667B1u);
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  };
  shapetool::Image g;
  g.width = g.height = n;
  g.pixels.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
  const float step = static_cast<float>(cells) / static_cast<float>(n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float fx = static_cast<float>(x) * step, fy = static_cast<float>(y) * step;
      const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
      float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
      tx = tx * tx * (3 - 2 * tx);
      ty = ty * ty * (3 - 2 * ty);
      const int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
      const float top = hash(x0, y0) + (hash(x1, y0) - hash(x0, y0)) * tx;
      const float bottom = hash(x0, y1) + (hash(x1, y1) - hash(x0, y1)) * tx;
      const float v = 128.0f + amplitude * (top + (bottom - top) * ty);
      const uint32_t c = static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
      g.pixels[static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x)] =
          0xFF000000u | c << 16 | c << 8 | c;
    }
  return g;
}

bool AddShape(const std::string& file, const shapetool::Image& image, int type, bool mips, Outputs* out,
              std::string* error) {
  shapetool::BuildOptions o;
  o.type = type;
  o.mips = mips;
  std::vector<uint8_t> bytes;
  if (!shapetool::BuildShape(image, o, &bytes, error)) return false;
  out->shapes[file] = std::move(bytes);
  return true;
}

// A white texture: the parts draw in their vertex colours.
bool AddWhite(const std::string& file, Outputs* out, std::string* error) {
  return AddShape(file, Solid(8, 8, 0xFFFFFFFF), SHAPE_8888, false, out, error);
}

// A picture of the parts from the front (x right, y up) or from above (x
// right, z down), boxes and spheres as their outlines' fill, nearest last.
shapetool::Image Picture(const std::vector<Part>& parts, bool fromAbove, int width, float lo[2], float hi[2],
                         uint32_t background) {
  const float scale = static_cast<float>(width) / (hi[0] - lo[0]);
  const int height = std::max(1, static_cast<int>(std::lround((hi[1] - lo[1]) * scale)));
  shapetool::Image img = Solid(width, height, background);
  std::vector<float> depth(img.pixels.size(), -1e30f);
  for (const Part& p : parts) {
    std::istringstream w(p.shape);
    std::string kind;
    float a = 0, b = 0, c = 0;
    w >> kind >> a >> b >> c;
    const bool sphere = kind == "sphere";
    const bool grid = kind == "grid";
    // Half sizes along x, y, z.
    const float hx = sphere ? a : a / 2;
    const float hy = sphere ? a : grid ? 0 : b / 2;
    const float hz = sphere ? a : grid ? b / 2 : c / 2;
    const float u0 = p.at[0] - hx, u1 = p.at[0] + hx;
    const float v0 = fromAbove ? p.at[2] - hz : p.at[1] - hy, v1 = fromAbove ? p.at[2] + hz : p.at[1] + hy;
    const float near = fromAbove ? p.at[1] + hy : p.at[2] + hz;
    for (int y = 0; y < height; ++y) {
      // Rows from the top: y up in the front view, z down in the plan.
      const float v = fromAbove ? lo[1] + (static_cast<float>(y) + 0.5f) / scale
                                : hi[1] - (static_cast<float>(y) + 0.5f) / scale;
      if (v < v0 || v > v1) continue;
      for (int x = 0; x < width; ++x) {
        const float u = lo[0] + (static_cast<float>(x) + 0.5f) / scale;
        if (u < u0 || u > u1) continue;
        if (sphere) {
          const float du = u - p.at[0], dv = v - (fromAbove ? p.at[2] : p.at[1]);
          if (du * du + dv * dv > a * a) continue;
        }
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        if (near < depth[i]) continue;
        depth[i] = near;
        img.pixels[i] = p.colour;
      }
    }
  }
  return img;
}

// ---------------------------------------------------------------------------
// Distances to the pitch's markings.

float SegmentDistance(float x, float z, float x0, float z0, float x1, float z1) {
  const float dx = x1 - x0, dz = z1 - z0;
  const float len = dx * dx + dz * dz;
  const float t = len > 0 ? std::clamp(((x - x0) * dx + (z - z0) * dz) / len, 0.0f, 1.0f) : 0.0f;
  const float px = x0 + t * dx - x, pz = z0 + t * dz - z;
  return std::sqrt(px * px + pz * pz);
}

struct PitchSizes {
  float width, length, margin, line;
  float boxWidth, boxDepth, spot, smallWidth, smallDepth, circle, corner, spotRadius;
};

// The distance from (x, z) to the nearest marking's centre line (the spots
// as discs: their distance less their radius plus half a line).
float MarkingDistance(const PitchSizes& s, float x, float z) {
  const float half = s.line / 2;
  // The lines lie inside the field of play: their outer edges on its
  // boundary.
  const float hw = s.width / 2 - half, hl = s.length / 2 - half;
  float d = 1e30f;
  auto seg = [&](float x0, float z0, float x1, float z1) { d = std::min(d, SegmentDistance(x, z, x0, z0, x1, z1)); };
  auto disc = [&](float cx, float cz, float r) {
    d = std::min(d, std::max(0.0f, std::hypot(x - cx, z - cz) - r + half));
  };
  seg(-hw, -hl, hw, -hl);
  seg(-hw, hl, hw, hl);
  seg(-hw, -hl, -hw, hl);
  seg(hw, -hl, hw, hl);
  seg(-hw, 0, hw, 0);
  d = std::min(d, std::fabs(std::hypot(x, z) - s.circle));
  disc(0, 0, s.spotRadius);
  for (float end : {-1.0f, 1.0f}) {
    const float goal = end * (s.length / 2), inwards = -end;
    const float boxLine = goal + inwards * (s.boxDepth - half), smallLine = goal + inwards * (s.smallDepth - half);
    const float bx = s.boxWidth / 2 - half, sx = s.smallWidth / 2 - half;
    seg(-bx, goal, -bx, boxLine);
    seg(bx, goal, bx, boxLine);
    seg(-bx, boxLine, bx, boxLine);
    seg(-sx, goal, -sx, smallLine);
    seg(sx, goal, sx, smallLine);
    seg(-sx, smallLine, sx, smallLine);
    const float spotZ = goal + inwards * s.spot;
    disc(0, spotZ, s.spotRadius);
    // The arc outside the penalty area.
    if ((z - boxLine) * inwards > 0) d = std::min(d, std::fabs(std::hypot(x, z - spotZ) - s.circle));
    // Corner arcs, a quarter inside the field at each corner.
    for (float side : {-1.0f, 1.0f}) {
      const float cx = side * s.width / 2, cz = goal;
      if ((x - cx) * side <= 0 && (z - cz) * end <= 0) d = std::min(d, std::fabs(std::hypot(x - cx, z - cz) - s.corner));
    }
  }
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------

bool MakePitch(Settings& s, Outputs* out, std::string* error) {
  PitchSizes p{};
  float box[2], small[2], image[2], surrounds[2], goal[4];
  float stripes = 0;
  uint32_t grass[2] = {}, lineColour = 0, surroundColour = 0, goalColour = 0;
  float detail[3] = {};
  if (!s.Number("width", &p.width, error) || !s.Number("length", &p.length, error) ||
      !s.Number("margin", &p.margin, error) || !s.Number("line-width", &p.line, error) ||
      !s.Numbers("penalty-area", 2, box, error) || !s.Number("penalty-spot", &p.spot, error) ||
      !s.Numbers("goal-area", 2, small, error) || !s.Number("centre-circle", &p.circle, error) ||
      !s.Number("corner-arc", &p.corner, error) || !s.Number("spot-radius", &p.spotRadius, error) ||
      !s.Numbers("image", 2, image, error) || !s.Number("stripes", &stripes, error) ||
      !s.Colour("grass-light", &grass[0], error) || !s.Colour("grass-dark", &grass[1], error) ||
      !s.Colour("line-colour", &lineColour, error) || !s.Numbers("surrounds", 2, surrounds, error) ||
      !s.Colour("surrounds-colour", &surroundColour, error) || !s.Numbers("goal", 4, goal, error) ||
      !s.Colour("goal-colour", &goalColour, error) || !s.Numbers("detail", 3, detail, error)) {
    return false;
  }
  p.boxWidth = box[0];
  p.boxDepth = box[1];
  p.smallWidth = small[0];
  p.smallDepth = small[1];
  const int iw = static_cast<int>(image[0]), ih = static_cast<int>(image[1]);
  if (iw < 8 || ih < 8 || iw > 4096 || ih > 4096 || p.width <= 0 || p.length <= 0 || p.line <= 0 || stripes < 1 ||
      surrounds[0] < p.width + 2 * p.margin || surrounds[1] < p.length + 2 * p.margin) {
    *error = "pitch: sizes out of range (image 8 to 4096 a side, surrounds around the pitch and its margin)";
    return false;
  }

  // The texture covers the pitch and its margin; a pixel's centre is a point
  // of the pitch, its coverage of the nearest line anti-aliases it.
  const float ew = p.width + 2 * p.margin, el = p.length + 2 * p.margin;
  const float px = std::max(ew / static_cast<float>(iw), el / static_cast<float>(ih));
  shapetool::Image tex = Solid(iw, ih, 0);
  const int bands = static_cast<int>(stripes);
  for (int y = 0; y < ih; ++y) {
    const float z = -el / 2 + (static_cast<float>(y) + 0.5f) * el / static_cast<float>(ih);
    const int band = static_cast<int>(std::floor((z + p.length / 2) / (p.length / static_cast<float>(bands))));
    const uint32_t green = grass[(band % 2 + 2) % 2];
    for (int x = 0; x < iw; ++x) {
      const float wx = -ew / 2 + (static_cast<float>(x) + 0.5f) * ew / static_cast<float>(iw);
      const float cover = std::clamp((p.line / 2 - MarkingDistance(p, wx, z)) / px + 0.5f, 0.0f, 1.0f);
      tex.pixels[static_cast<size_t>(y) * static_cast<size_t>(iw) + static_cast<size_t>(x)] =
          Mix(green, lineColour, cover);
    }
  }
  out->images["pitch"] = tex;
  if (!AddShape("pitch.shp", tex, SHAPE_8888, true, out, error)) return false;

  ModelArt pitch;
  pitch.name = "pitch";
  pitch.code = "ptch";
  pitch.shapeFile = "pitch.shp";
  // The surrounds a little below the pitch, so the two never fight for
  // depth; the pitch itself a little below the ground plane, where the hard
  // shadows are flattened to (they test depth and would fight it too).
  pitch.parts.push_back(Part{"surrounds", kColour, "grid " + Num(surrounds[0]) + " " + Num(surrounds[1]) + " 4 4",
                             {0, -1.5f, 0}, surroundColour, false});
  // The field draws with two grain textures over its own (the scene's page
  // set gives the same pair, where the pitch's sub-module finds them),
  // each repeated over the field by its texture matrix: so many times
  // across the width, the length keeping the tiles square.
  const int grain = static_cast<int>(detail[0]);
  if (static_cast<float>(grain) != detail[0] || grain < 8 || grain > 256 || (grain & (grain - 1)) != 0 ||
      !(detail[1] >= 1) || !(detail[2] >= 1)) {
    *error = s.At("detail") + "pitch: detail takes the grain textures' size (a power of two from 8 to 256) and "
             "their repeats across the field (1 or more each)";
    return false;
  }
  shapetool::NamedShape grains[2] = {{"detl", {}}, {"dtl2", {}}};
  for (int k = 0; k < 2; ++k) {
    const shapetool::Image g = GrainImage(grain, k == 0 ? 1 : grain / 4, k == 0 ? 28.0f : 20.0f, 0x9E37u + k);
    out->images[grains[k].name] = g;
    shapetool::BuildOptions o;
    o.type = SHAPE_8888;
    o.mips = false;
    char layout[64];
    std::snprintf(layout, sizeof layout, "TXLY,%s,1,0,%d,%d,0,x", grains[k].name.c_str(), grain, grain);
    o.layout = layout;
    if (!shapetool::BuildShape(g, o, &grains[k].chain, error)) return false;
    out->shapes[grains[k].name + ".shp"] = grains[k].chain;
  }
  out->shapes["pitchdtl.fsh"] = shapetool::WriteShapeFile({grains[0], grains[1]});
  pitch.head = "tar pitch_detl detl 1 1\nshape detl detl.shp\ntar pitch_dtl2 dtl2 1 1\nshape dtl2 dtl2.shp\n";
  pitch.body = "  texture detl pitch_detl\n  texture dtl2 pitch_dtl2\n";
  for (int k = 0; k < 2; ++k) {
    const float across = detail[1 + k], along = across * el / ew;
    // Written with a point: a bare integer would be taken as the word itself.
    pitch.body += std::string("  variable ") + (k ? "Detail2Transform" : "DetailTransform") + " 64 " +
                  std::to_string(across) + " 0 0 0 0 " + std::to_string(along) + " 0 0 0 0 1.0 0 0 0 0 1.0\n";
  }
  Part field{"field", kPitchDetail, "grid " + Num(ew) + " " + Num(el) + " 16 24", {0, -0.5f, 0}, 0xFFFFFFFF, true};
  field.options = "tex Detail pitch_detl tex Detail2 pitch_dtl2";
  pitch.parts.push_back(field);
  out->texts["pitch.txt"] = Describe(pitch, "pitch");

  // The goals: posts and crossbar on the goal line (the frame's thickness
  // centred on the line), the net's frame behind.
  const float gw = goal[0], gh = goal[1], t = goal[2], depth = goal[3];
  if (gw <= t || gh <= 0 || t <= 0 || depth <= 0) {
    *error = "pitch: goal takes the width between the posts' centres, the height to the crossbar's underside, "
             "the frame's thickness and the net's depth, all positive";
    return false;
  }
  ModelArt goals;
  goals.name = "goals";
  goals.code = "gwht";
  goals.shapeFile = "goals.shp";
  if (!AddWhite("goals.shp", out, error)) return false;
  const float frame = 0.5f * t;  // the net's frame is thinner
  for (int e = 0; e < 2; ++e) {
    const float end = e ? 1.0f : -1.0f;
    const float line = end * (p.length / 2 - p.line / 2), back = line + end * depth;
    const std::string n = e ? "1" : "0";
    for (float side : {-1.0f, 1.0f}) {
      const std::string sn = side < 0 ? "l" : "r";
      goals.parts.push_back(Block("post" + sn + n, kLit, side * gw / 2, 0, line, t, gh + t, t, goalColour));
      goals.parts.push_back(Block("back" + sn + n, kLit, side * gw / 2, 0, back, frame, gh, frame, goalColour));
      goals.parts.push_back(Block("top" + sn + n, kLit, side * gw / 2, gh, (line + back) / 2, frame, frame, depth,
                                  goalColour));
      goals.parts.push_back(Block("foot" + sn + n, kLit, side * gw / 2, 0, (line + back) / 2, frame, frame, depth,
                                  goalColour));
    }
    goals.parts.push_back(Block("bar" + n, kLit, 0, gh, line, gw + t, t, t, goalColour));
    goals.parts.push_back(Block("backbar" + n, kLit, 0, gh, back, gw, frame, frame, goalColour));
    goals.parts.push_back(Block("backfoot" + n, kLit, 0, 0, back, gw, frame, frame, goalColour));
  }
  out->texts["goals.txt"] = Describe(goals, "pitch");
  float lo[2] = {-gw / 2 - 2 * t, -2 * t}, hi[2] = {gw / 2 + 2 * t, gh + 3 * t};
  std::vector<Part> oneGoal(goals.parts.begin(), goals.parts.begin() + 11);
  out->images["goal-front"] = Picture(oneGoal, false, 256, lo, hi, 0xFF305030);
  return true;
}

// The seat colours a "stadiumdata" row's "seatcolours" index names (0..12).
constexpr uint32_t kSeatColours[13] = {
    0xFF8C1C1C, 0xFF1C3C8C, 0xFF1C7A2E, 0xFFC8B428, 0xFF6E6E6E, 0xFFD06818, 0xFF5A1C7A,
    0xFFB4B4B4, 0xFF1C6E78, 0xFF7A4A1C, 0xFFC83C78, 0xFF202020, 0xFF3C8CC8,
};

// Stands of `n` stepped tiers round the surrounds (half sizes hw, hl),
// hoardings along the surrounds' edge and a back wall all round; the
// tiers alternate the two seat colours.
// The low advertising ring: its half extents (x, z), height, thickness and
// colour.
struct AdRing {
  float x, z, height, thickness;
  uint32_t colour;
};

ModelArt Stands(const std::string& name, float hw, float hl, const float tier[2], int n, const uint32_t seats[2],
                uint32_t concrete, const float hoarding[2], uint32_t hoardingColour, const AdRing& ring) {
  const float deep = tier[0] * static_cast<float>(n);
  ModelArt stands;
  stands.name = name;
  stands.code = "swht";
  stands.shapeFile = "stands.shp";
  auto tagged = [](Part p, const char* group) {
    p.group = group;
    return p;
  };
  // The low advertising ring round the pitch, culling group "L" (not drawn
  // in camera shot 0).
  const float rx = ring.x, rz = ring.z, rh = ring.height, rt = ring.thickness;
  stands.parts.push_back(tagged(Block("ringn", kLit, 0, 0, -rz - rt / 2, 2 * rx, rh, rt, ring.colour), "STDCULLL"));
  stands.parts.push_back(tagged(Block("rings", kLit, 0, 0, rz + rt / 2, 2 * rx, rh, rt, ring.colour), "STDCULLL"));
  stands.parts.push_back(tagged(Block("ringw", kLit, -rx - rt / 2, 0, 0, rt, rh, 2 * rz, ring.colour), "STDCULLL"));
  stands.parts.push_back(tagged(Block("ringe", kLit, rx + rt / 2, 0, 0, rt, rh, 2 * rz, ring.colour), "STDCULLL"));
  const float ht = hoarding[0], hh = hoarding[1];
  // Four stands of stepped tiers, each tier a row higher and further back,
  // and a back wall a tier higher than the last row; the corners are filled
  // as the tiers of both stands meet. Each stand is a culling group of its
  // side ("W" at -x, "E", "N" at -z, "S").
  const float gap = ht;
  const float wallAt = gap + deep, wallHeight = tier[1] * static_cast<float>(n + 1), wall = tier[0] / 4;
  struct Side {
    const char* name;
    const char* group;
    float sx, sz;  // the side's direction from the centre
  } sides[4] = {{"west", "STDCULLW", -1, 0}, {"east", "STDCULLE", 1, 0}, {"north", "STDCULLN", 0, -1},
                {"south", "STDCULLS", 0, 1}};
  for (const Side& side : sides) {
    const bool alongZ = side.sx != 0;
    // The hoarding along the surrounds' edge goes with its side's stand.
    const std::string board = std::string("board") + side.name[0];
    stands.parts.push_back(tagged(alongZ ? Block(board, kLit, side.sx * (hw + ht / 2), 0, 0, ht, hh, 2 * hl, hoardingColour)
                                         : Block(board, kLit, 0, 0, side.sz * (hl + ht / 2), 2 * hw, hh, ht, hoardingColour),
                                  side.group));
    for (int k = 0; k < n; ++k) {
      const float step = tier[0], rise = tier[1] * static_cast<float>(k + 1);
      const float d0 = gap + step * static_cast<float>(k);  // from the surrounds' edge
      const uint32_t c = seats[k % 2];
      const std::string name = side.name + std::to_string(k);
      stands.parts.push_back(tagged(
          alongZ ? Block(name, kLit, side.sx * (hw + d0 + step / 2), 0, 0, step, rise, 2 * (hl + d0 + step), c)
                 : Block(name, kLit, 0, 0, side.sz * (hl + d0 + step / 2), 2 * (hw + d0), rise, step, c),
          side.group));
    }
    const std::string name = std::string("wall") + side.name[0];
    stands.parts.push_back(tagged(
        alongZ ? Block(name, kLit, side.sx * (hw + wallAt + wall / 2), 0, 0, wall, wallHeight, 2 * (hl + wallAt + wall),
                       concrete)
               : Block(name, kLit, 0, 0, side.sz * (hl + wallAt + wall / 2), 2 * (hw + wallAt), wallHeight, wall,
                       concrete),
        side.group));
  }
  return stands;
}

int StadiumTiers(float capacityThousands) {
  const int rows = static_cast<int>(std::lround(capacityThousands / 6.0f));
  return rows < 2 ? 2 : rows > 12 ? 12 : rows;
}

int StadiumSeatColour(int model) { return (5 * model) % 13; }

bool MakeStadium(Settings& s, Outputs* out, std::string* error) {
  float around[2], tier[2], tiers = 0, hoarding[2], sky = 0, skySegments = 0;
  uint32_t seats[2] = {}, concrete = 0, hoardingColour = 0, skyTop = 0, skyHorizon = 0, skyGround = 0;
  if (!s.Numbers("surrounds", 2, around, error) || !s.Numbers("tier", 2, tier, error) ||
      !s.Number("tiers", &tiers, error) || !s.Colour("seats-a", &seats[0], error) ||
      !s.Colour("seats-b", &seats[1], error) || !s.Colour("concrete", &concrete, error) ||
      !s.Numbers("hoarding", 2, hoarding, error) || !s.Colour("hoarding-colour", &hoardingColour, error) ||
      !s.Number("sky-radius", &sky, error) || !s.Number("sky-segments", &skySegments, error) ||
      !s.Colour("sky-top", &skyTop, error) || !s.Colour("sky-horizon", &skyHorizon, error) ||
      !s.Colour("sky-ground", &skyGround, error)) {
    return false;
  }
  float pitch[2], ringSize[3];
  AdRing ring{};
  if (!s.Numbers("pitch", 2, pitch, error) || !s.Numbers("ad-ring", 3, ringSize, error) ||
      !s.Colour("ad-ring-colour", &ring.colour, error))
    return false;
  ring.x = pitch[0] / 2 + ringSize[0];
  ring.z = pitch[1] / 2 + ringSize[0];
  ring.height = ringSize[1];
  ring.thickness = ringSize[2];
  if (ring.height <= 0 || ring.thickness <= 0 || ring.x + ring.thickness >= around[0] / 2 ||
      ring.z + ring.thickness >= around[1] / 2) {
    *error = s.At("ad-ring") + "the advertising ring must stand inside the surrounds, with a positive size";
    return false;
  }
  const int n = static_cast<int>(tiers);
  if (n < 1 || n > 20 || tier[0] <= 0 || tier[1] <= 0 || around[0] <= 0 || around[1] <= 0 || hoarding[0] <= 0 ||
      hoarding[1] <= 0 || skySegments < 4 || skySegments > 256) {
    *error = "stadium: sizes out of range (1 to 20 tiers, 4 to 256 sky segments, positive sizes)";
    return false;
  }
  const float hw = around[0] / 2, hl = around[1] / 2;
  const float deep = tier[0] * static_cast<float>(n);
  if (sky <= std::hypot(hw + deep, hl + deep) + 100) {
    *error = "stadium: the sky must enclose the stands";
    return false;
  }

  if (!AddWhite("stands.shp", out, error)) return false;
  if (!MakeAdBoards(ring.x, ring.z, ring.height, out, error)) return false;
  ModelArt stands = Stands("stands", hw, hl, tier, n, seats, concrete, hoarding, hoardingColour, ring);
  out->texts["stands.txt"] = Describe(stands, "stadium");
  const float wallAt = hoarding[0] + deep, wall = tier[0] / 4;
  const float reach = hw + wallAt + wall, reachZ = hl + wallAt + wall;
  float lo[2] = {-reach, -reachZ}, hi[2] = {reach, reachZ};
  out->images["stands-plan"] = Picture(stands.parts, true, 384, lo, hi, 0xFF2F6E2A);

  // One stadium model a stadium model number (the scene loads
  // "stad%02d.ord" by the world view's stadium): stands as deep as the
  // model's capacity, in the seat colour its "stadiumdata" row names (index
  // 5 m mod 13 for model m, as the database's writer gives it). Model 0 is
  // the default stands, for a scene loaded before the world view is set up.
  float capacity[RMART_STADIUM_MODELS];
  if (!s.Numbers("model-capacity", RMART_STADIUM_MODELS, capacity, error)) return false;
  out->texts["stad00.txt"] = Describe(Stands("stad00", hw, hl, tier, n, seats, concrete, hoarding, hoardingColour, ring),
                                      "stadium");
  for (int m = 1; m <= RMART_STADIUM_MODELS; ++m) {
    const int rows = StadiumTiers(capacity[m - 1]);
    if (sky <= std::hypot(hw + tier[0] * static_cast<float>(rows), hl + tier[0] * static_cast<float>(rows)) + 100) {
      *error = s.At("model-capacity") + "model " + std::to_string(m) + "'s stands reach past the sky";
      return false;
    }
    const uint32_t a = kSeatColours[StadiumSeatColour(m)];
    const uint32_t pair[2] = {a, Mix(a, 0xFF000000u, 0.18f)};
    char name[16];
    std::snprintf(name, sizeof name, "stad%02d", m);
    out->texts[std::string(name) + ".txt"] =
        Describe(Stands(name, hw, hl, tier, rows, pair, concrete, hoarding, hoardingColour, ring), "stadium");
  }

  // The sky: a sphere round everything, its texture a gradient from the
  // zenith (v 0) to the horizon (v 0.5) and the ground's haze below.
  shapetool::Image gradient = Solid(4, 256, 0);
  for (int y = 0; y < 256; ++y) {
    const float v = (static_cast<float>(y) + 0.5f) / 256.0f;
    const uint32_t c = v < 0.5f ? Mix(skyTop, skyHorizon, std::pow(v / 0.5f, 2.0f)) : Mix(skyHorizon, skyGround, (v - 0.5f) * 8);
    for (int x = 0; x < 4; ++x) gradient.pixels[static_cast<size_t>(y) * 4 + static_cast<size_t>(x)] = c;
  }
  out->images["sky"] = gradient;
  if (!AddShape("sky.shp", gradient, SHAPE_8888, false, out, error)) return false;
  ModelArt dome;
  dome.name = "sky";
  dome.code = "sky_";
  dome.shapeFile = "sky.shp";
  dome.parts.push_back(Part{"dome", kTextured, "sphere " + Num(sky) + " " + std::to_string(static_cast<int>(skySegments)),
                            {0, 0, 0}, 0xFFFFFFFF, true});
  out->texts["sky.txt"] = Describe(dome, "stadium");
  return true;
}

bool MakeBall(Settings& s, Outputs* out, std::string* error) {
  float radius = 0, segments = 0, patch = 0;
  uint32_t white = 0, dark = 0;
  if (!s.Number("radius", &radius, error) || !s.Number("segments", &segments, error) ||
      !s.Number("patch", &patch, error) || !s.Colour("colour", &white, error) ||
      !s.Colour("patch-colour", &dark, error)) {
    return false;
  }
  if (radius <= 0 || segments < 4 || segments > 256 || patch <= 0 || patch >= 1) {
    *error = "ball: a positive radius, 4 to 256 segments, a patch size between 0 and 1 radian";
    return false;
  }
  // Twelve dark patches round the icosahedron's corners, on the sphere's
  // (u, v) = (longitude / 2 pi, colatitude / pi).
  const float g = (1 + std::sqrt(5.0f)) / 2;
  std::vector<std::array<float, 3>> corners;
  for (float a : {-1.0f, 1.0f}) {
    for (float b : {-g, g}) {
      corners.push_back({0, a, b});
      corners.push_back({a, b, 0});
      corners.push_back({b, 0, a});
    }
  }
  shapetool::Image tex = Solid(128, 64, white);
  for (int y = 0; y < 64; ++y) {
    const float colat = kPi * (static_cast<float>(y) + 0.5f) / 64.0f;
    for (int x = 0; x < 128; ++x) {
      const float lon = 2 * kPi * (static_cast<float>(x) + 0.5f) / 128.0f;
      const float p[3] = {std::sin(colat) * std::cos(lon), std::cos(colat), std::sin(colat) * std::sin(lon)};
      float best = 0;
      for (const auto& c : corners) {
        const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        best = std::max(best, (p[0] * c[0] + p[1] * c[1] + p[2] * c[2]) / len);
      }
      if (std::acos(std::min(1.0f, best)) < patch) tex.pixels[static_cast<size_t>(y) * 128 + static_cast<size_t>(x)] = dark;
    }
  }
  out->images["ball"] = tex;
  if (!AddShape("ball.shp", tex, SHAPE_8888, false, out, error)) return false;
  ModelArt ball;
  ball.name = "ball";
  ball.code = "ball";
  ball.shapeFile = "ball.shp";
  ball.wrap = true;
  ball.parts.push_back(Part{"ball", kIrradiant, "sphere " + Num(radius) + " " + std::to_string(static_cast<int>(segments)),
                            {0, 0, 0}, 0xFFFFFFFF, true});
  // The ball's hard shadows: the same sphere, coarser, flattened onto the
  // ground by the scene and drawn flat in the shadow colour. The shadow and
  // the ball are one object, the shadow's model first as the ball's scene
  // object lists them, so that the scene links one file for both (its
  // table of linked objects is full).
  ModelArt shadow;
  shadow.name = "shadball";
  shadow.parts.push_back(Part{"shadball", kShadow, "sphere " + Num(radius) + " 8", {0, 0, 0}, 0xFFFFFFFF, false});
  out->texts["ball.txt"] = Describe(shadow, "ball") + Describe(ball, "ball");
  return true;
}

bool MakeFigure(Settings& s, Outputs* out, std::string* error) {
  float h = 0;
  uint32_t skin = 0, shirt = 0, shorts = 0, socks = 0, boots = 0, hair = 0;
  if (!s.Number("height", &h, error) || !s.Colour("skin", &skin, error) || !s.Colour("shirt", &shirt, error) ||
      !s.Colour("shorts", &shorts, error) || !s.Colour("socks", &socks, error) ||
      !s.Colour("boots", &boots, error) || !s.Colour("hair", &hair, error)) {
    return false;
  }
  if (h <= 0) {
    *error = "figure-static: a positive height";
    return false;
  }
  ModelArt fig;
  fig.name = "figure";
  fig.code = "fwht";
  fig.shapeFile = "figure.shp";
  if (!AddWhite("figure.shp", out, error)) return false;
  // Proportions of the height, standing on y = 0, facing +z.
  auto block = [&](const std::string& name, float x, float y0, float z, float w, float hh, float d, uint32_t c) {
    fig.parts.push_back(Block(name, kLit, x * h, y0 * h, z * h, w * h, hh * h, d * h, c));
  };
  for (float side : {-1.0f, 1.0f}) {
    const std::string n = side < 0 ? "r" : "l";  // the figure's own right is at -x facing +z
    block("boot" + n, side * 0.065f, 0.0f, 0.025f, 0.08f, 0.045f, 0.16f, boots);
    block("sock" + n, side * 0.065f, 0.045f, 0.0f, 0.07f, 0.24f, 0.075f, socks);
    block("knee" + n, side * 0.065f, 0.285f, 0.0f, 0.075f, 0.16f, 0.08f, skin);
    block("sleeve" + n, side * 0.2f, 0.71f, 0.0f, 0.07f, 0.11f, 0.08f, shirt);
    block("arm" + n, side * 0.2f, 0.45f, 0.0f, 0.055f, 0.26f, 0.06f, skin);
  }
  block("shorts", 0.0f, 0.43f, 0.0f, 0.27f, 0.14f, 0.13f, shorts);
  block("shirt", 0.0f, 0.56f, 0.0f, 0.32f, 0.26f, 0.15f, shirt);
  block("neck", 0.0f, 0.82f, 0.0f, 0.07f, 0.04f, 0.07f, skin);
  fig.parts.push_back(Part{"head", kLit, "sphere " + Num(0.065f * h) + " 12", {0, 0.92f * h, 0}, skin, true});
  block("hair", 0.0f, 0.95f, -0.015f, 0.12f, 0.05f, 0.11f, hair);
  out->texts["figure.txt"] = Describe(fig, "figure-static");
  float lo[2] = {-0.3f * h, -0.02f * h}, hi[2] = {0.3f * h, 1.02f * h};
  out->images["figure-front"] = Picture(fig.parts, false, 128, lo, hi, 0xFF305030);
  return true;
}

}  // namespace rmart

namespace rmart {

namespace {

// Figures, heads and their plates light by the irradiance record of where
// they stand.
constexpr char kSkinned[] = "skinned_irrad_textured.img";
constexpr char kSkinnedShadow[] = "skinned_shadow.img";
// The plates over the kit: blended as their primitive state says.
constexpr char kDecal[] = "skinned_irrad_decal.img";

// The match skeleton's bind pose (tools/data_be/skeleton/skl.txt): the
// joints' places, x to the figure's left negative, y up, z forward.
struct Joint {
  int bone;
  float p[3];
};
constexpr Joint kPelvis{1, {0, 44, 0}}, kSpine{2, {0, 58, 0}}, kChest{3, {0, 72, 0}}, kNeck{4, {0, 80, 0}},
    kHead{5, {0, 88, 0}};

}  // namespace

// The figure's decals: plates just off the kit that show the name, the
// numbers and the dirt the player figures' sub-module puts over their
// codes (clear until then, and where a texture is clear). A plate is one
// quad facing out of the body (+z the front, -z the back), its texture
// upright and read left to right from where it is seen. The body's left
// side is at -x. The plates' meshes are named "decal_...". Names and
// back and front numbers on every body; the
// shorts numbers, the second name and the dirt from the low body up.
void AddDecals(ModelArt* fig, int detail, Outputs* out) {
  fig->decalShapeFile = "decal.shp";
  auto plate = [&](const std::string& code, const std::string& name, int bone, float x, float y0, float y1, float z,
                   float w, bool front) {
    // Seen from behind, +x is on the viewer's left: the texture's left
    // edge goes there.
    const float l = front ? x - w / 2 : x + w / 2, r = front ? x + w / 2 : x - w / 2;
    std::ostringstream t;
    auto corner = [&](float cx, float cy, float u, float v) {
      t << Num(cx) << " " << Num(cy) << " " << Num(z) << " " << Num(u) << " " << Num(v) << "\n";
    };
    corner(l, y1, 0, 0), corner(l, y0, 0, 1), corner(r, y0, 1, 1);
    corner(l, y1, 0, 0), corner(r, y0, 1, 1), corner(r, y1, 1, 0);
    const std::string file = name + ".tri";
    out->tris[file] = t.str();
    Part p{name, kDecal, "triangles " + file, {0, 0, 0}, 0xFFFFFFFF, true};
    p.bone = bone;
    p.decal = code;
    fig->parts.push_back(p);
  };
  constexpr float kOff = 0.35f, kDirtOff = 0.2f;
  const int chest = kChest.bone, spine = kSpine.bone;
  plate("Tnme", "decal_name_top", chest, 0, 71, 75, -7.5f - kOff, 16, false);
  plate("bnmb", "decal_number_back", chest, 0, 58, 70, -7.5f - kOff, 12, false);
  // The front number small on the left breast.
  plate("fnmb", "decal_number_front", chest, -7.0f, 64, 71, 7.5f + kOff, 7, true);
  if (detail < 1) return;
  plate("Lnme", "decal_name_low", spine, 0, 50, 54, -7.0f - kOff, 14, false);
  // Shorts numbers on the front of the thighs (left bone 18 at -x, right
  // bone 22 at +x).
  plate("lnmb", "decal_number_left", 18, -7.5f, 33, 38, 6.5f + kOff, 5, true);
  plate("rnmb", "decal_number_right", 22, 7.5f, 33, 38, 6.5f + kOff, 5, true);
  // The dirt regions: shorts, jersey and knees, left (l) and right (r),
  // back (b) and front (f).
  plate("dlbs", "decal_dirt_lbs", 18, -7.5f, 31, 39, -4.5f - kDirtOff, 9, false);
  plate("drbs", "decal_dirt_rbs", 22, 7.5f, 31, 39, -4.5f - kDirtOff, 9, false);
  plate("drfs", "decal_dirt_rfs", 22, 7.5f, 31, 39, 6.5f + kDirtOff, 9, true);
  plate("dlfj", "decal_dirt_lfj", spine, -7.0f, 47, 58, 7.0f + kDirtOff, 12, true);
  plate("drfj", "decal_dirt_rfj", spine, 7.0f, 47, 58, 7.0f + kDirtOff, 12, true);
  plate("dlfk", "decal_dirt_lfk", 18, -7.8f, 23, 30, 6.0f + kDirtOff, 8, true);
  plate("drfk", "decal_dirt_rfk", 22, 7.8f, 23, 30, 6.0f + kDirtOff, 8, true);
  plate("drbk", "decal_dirt_rbk", 22, 7.8f, 23, 30, -3.0f - kDirtOff, 8, false);
}

bool MakeSkinnedFigure(Settings& s, Outputs* out, std::string* error) {
  float h = 0;
  uint32_t skin = 0, shirt = 0, shorts = 0, socks = 0, boots = 0, hair = 0;
  if (!s.Number("height", &h, error) || !s.Colour("skin", &skin, error) || !s.Colour("shirt", &shirt, error) ||
      !s.Colour("shorts", &shorts, error) || !s.Colour("socks", &socks, error) ||
      !s.Colour("boots", &boots, error) || !s.Colour("hair", &hair, error)) {
    return false;
  }
  // The kit is the page over "tp01": the parts it dresses are white and lie
  // in their cells of it; skin, hair and boots keep their colours over the
  // page's blank cell. The model's own page (until a kit is bound) is the
  // plain kit in the source's colours.
  const uint32_t plain[RMART_KIT_CELLS] = {shirt, shirt, shirt, shorts, shorts, socks, socks, 0xFFFFFFFF};
  std::vector<uint8_t> page;
  if (!KitPageShape(plain, "tp01", 0, &page, error)) return false;
  out->shapes["figure.shp"] = std::move(page);
  {
    // What a decal shows before its texture is put over it: nothing.
    shapetool::Image clear = Solid(8, 8, 0x00FFFFFF);
    if (!AddShape("decal.shp", clear, SHAPE_4444, false, out, error)) return false;
  }
  out->images["figure-kit"] = KitPage(plain);
  // The four bodies, high to super low: the high one carries the whole
  // skeleton's palette and its name; the others the 26 body bones. Lower
  // levels drop the small parts and join a limb's segments onto its upper
  // bone (they bend less).
  struct Level {
    const char* file;
    const char* modelName;
    int bones;
    int detail;  // 3 high .. 0 super low
  };
  static const Level kLevels[] = {{"figure_high", "Player____model60", 51, 3},
                                  {"figure_med", "", 26, 2},
                                  {"figure_low", "", 26, 1},
                                  {"figure_slow", "", 26, 0}};
  for (const Level& level : kLevels) {
    ModelArt fig;
    fig.name = level.file;
    fig.code = "tp01";
    fig.shapeFile = "figure.shp";
    fig.skinBones = level.bones;
    fig.modelName = level.modelName;
    fig.oneMesh = true;
    // A box between heights y0 and y1 round (x, z), following `bone`: a
    // kit piece (its cell) or bare (its own colour over the blank cell).
    auto part = [&](const std::string& name, int bone, float x, float y0, float y1, float z, float w, float d,
                    int cell, uint32_t colour = 0xFFFFFFFF) {
      Part p = Block(name, kSkinned, x, y0, z, w, y1 - y0, d, colour);
      p.bone = bone;
      p.cell = cell;
      fig.parts.push_back(p);
    };
    auto bare = [&](const std::string& name, int bone, float x, float y0, float y1, float z, float w, float d,
                    uint32_t colour) { part(name, bone, x, y0, y1, z, w, d, RMART_KIT_BLANK, colour); };
    const int d = level.detail;
    part("shorts", kPelvis.bone, 0, 34, 46, 0, 26, 13, RMART_KIT_SHORTS);
    if (d >= 1) {
      part("belly", kSpine.bone, 0, 46, 60, 0, 27, 14, RMART_KIT_SHIRT);
      part("chest", kChest.bone, 0, 60, 76, 0, 30, 15, RMART_KIT_SHIRT);
    } else {
      part("shirt", kChest.bone, 0, 46, 76, 0, 29, 15, RMART_KIT_SHIRT);
    }
    if (d >= 2) {
      part("collar", kChest.bone, 0, 75, 78, 0, 10, 10, RMART_KIT_TRIM);
      bare("neck", kNeck.bone, 0, 76, 83, 0, 6, 6, skin);
    }
    // The head is a model of its own (rmart heads), the player's face and
    // hair over the head bone.
    for (float side : {-1.0f, 1.0f}) {
      // Left bones 7-11 and 18-21 at -x, right 13-17 and 22-25 at +x.
      const bool left = side < 0;
      const std::string n = left ? "l" : "r";
      const int arm = left ? 7 : 13, leg = left ? 18 : 22;
      part("sleeve" + n, arm, side * 15.5f, 68, 77, 0.25f, 8, 8, RMART_KIT_SLEEVE);
      if (d >= 2) {
        bare("upperarm" + n, arm + 1, side * 16.5f, 60, 68, 0.75f, 6, 6, skin);
        bare("elbow" + n, arm + 2, side * 17.0f, 52, 60, 1.5f, 5.5f, 5.5f, skin);
        bare("forearm" + n, arm + 3, side * 17.5f, 44, 52, 2.5f, 5, 5, skin);
      } else {
        bare("upperarm" + n, arm + 1, side * 16.5f, 52, 68, 1.0f, 6, 6, skin);
        bare("forearm" + n, arm + 3, side * 17.5f, 42, 52, 2.5f, 5, 5, skin);
      }
      if (d >= 3) bare("hand" + n, arm + 4, side * 18.0f, 39, 44, 3.0f, 4, 4, skin);
      part("thigh" + n, leg, side * 7.5f, d >= 1 ? 30.0f : 23.0f, 40, 1.0f, 11, 11, RMART_KIT_SHORTS);
      if (d >= 1) bare("knee" + n, leg, side * 7.8f, 23, 30, 1.5f, 9, 9, skin);
      if (d >= 2) {
        part("shin" + n, leg + 1, side * 8.0f, 5, 19, 1.0f, 8, 8, RMART_KIT_SOCKS);
        part("socktop" + n, leg + 1, side * 8.0f, 19, 23, 1.0f, 8.5f, 8.5f, RMART_KIT_SOCK_TOP);
      } else {
        part("shin" + n, leg + 1, side * 8.0f, 5, 23, 1.0f, 8, 8, RMART_KIT_SOCKS);
      }
      bare("boot" + n, leg + 2, side * 8.0f, 0, 5, 4.0f, 8, 15, boots);
    }
    AddDecals(&fig, d, out);
    out->texts[std::string(level.file) + ".txt"] = Describe(fig, "figure");
    if (d == 2 || d == 0) {
      // The hard shadows' bodies, flattened onto the ground by the scene:
      // the medium body near the camera, the super low one farther off,
      // drawn flat in the shadow colour (no texture, no decals).
      ModelArt shadow;
      shadow.name = d == 2 ? "figshad_high" : "figshad_low";
      shadow.skinBones = fig.skinBones;
      shadow.oneMesh = true;
      for (Part p : fig.parts) {
        if (!p.decal.empty()) continue;
        p.method = kSkinnedShadow;
        p.textured = false;
        p.cell = -1;
        shadow.parts.push_back(p);
      }
      out->texts[shadow.name + ".txt"] = Describe(shadow, "figure");
    }
    if (d == 3) {
      // The front view in the plain kit's colours.
      std::vector<Part> shown = fig.parts;
      for (Part& p : shown)
        if (p.cell >= 0 && p.cell != RMART_KIT_BLANK) p.colour = plain[p.cell];
      float lo[2] = {-30, -2}, hi[2] = {30, 100};
      out->images["figure-front"] = Picture(shown, false, 128, lo, hi, 0xFF305030);
    }
  }
  (void)h;
  return true;
}

}  // namespace rmart

namespace rmart {

namespace {

// The skull every generic head is built round (the head bone's joint sits
// at y 88, the neck below it ends at 83).
constexpr float kSkullY = 89.0f, kSkullR = 7.0f;
constexpr int kHeadBone = 5;
constexpr char kHeadCode[] = "hr01";
constexpr int kHairPieces = 5;

// The hair line of a style: how far down from the crown (the angle from
// straight up, degrees) the hair reaches at the front, over the ears and at
// the back; the cap's radius and its centre's lift and set-back.
struct HairCap {
  float front, side, back;
  float radius, lift, back_off;
};

// What a hair style wears (ids 0..RMART_HAIR_STYLES - 1): a cap (radius 0:
// none) and extra pieces, boxes in the hair colour.
struct HairStyle {
  const char* name;
  HairCap cap;
  struct Piece {
    float w, h, d, x, y, z;
  } pieces[kHairPieces];
  int pieceCount;
};

const HairStyle kHairStyles[RMART_HAIR_STYLES] = {
    {"shaved", {0, 0, 0, 0, 0, 0}, {}, 0},
    {"crop", {55, 75, 100, 7.25f, 0, 0}, {}, 0},
    {"short", {60, 85, 115, 7.5f, 0.1f, 0.2f}, {}, 0},
    {"parted", {50, 88, 115, 7.6f, 0.3f, 0.2f}, {{6, 1.2f, 3, -2.2f, 96.2f, 3.8f}}, 1},
    {"over the ears", {62, 102, 125, 7.8f, 0.2f, 0.4f}, {}, 0},
    {"long", {62, 102, 125, 7.8f, 0.2f, 0.4f},
     {{12, 11, 2, 0, 81.5f, -6.2f}, {2, 9, 5, -6.8f, 83.5f, -2.5f}, {2, 9, 5, 6.8f, 83.5f, -2.5f}}, 3},
    {"mohawk", {0, 0, 0, 0, 0, 0}, {{2.6f, 3.6f, 13, 0, 96.4f, -0.8f}}, 1},
    {"afro", {50, 95, 120, 9.6f, 2.0f, 1.2f}, {}, 0},
    {"spiky", {60, 85, 115, 7.5f, 0.1f, 0.2f},
     {{1.6f, 3, 1.6f, 0, 97.3f, 0}, {1.6f, 2.6f, 1.6f, -3, 96.3f, 1.5f}, {1.6f, 2.6f, 1.6f, 3, 96.3f, 1.5f},
      {1.6f, 2.6f, 1.6f, -2.5f, 96.3f, -3}, {1.6f, 2.6f, 1.6f, 2.5f, 96.3f, -3}},
     5},
    {"ponytail", {60, 85, 115, 7.5f, 0.1f, 0.2f}, {{3, 9, 3, 0, 85, -8.2f}}, 1},
    {"dreadlocks", {62, 100, 120, 7.8f, 0.2f, 0.4f},
     {{1.6f, 8, 1.6f, -5.5f, 83, -3}, {1.6f, 8, 1.6f, 5.5f, 83, -3}, {1.6f, 9, 1.6f, -3, 82, -6},
      {1.6f, 9, 1.6f, 3, 82, -6}, {1.6f, 9, 1.6f, 0, 82, -7}},
     5},
};

// The hair cap as triangles ("x y z u v" a corner, about the cap's centre):
// a sphere's rings from the crown down to the hair line, which blends from
// the front's angle over the sides' to the back's. Faces wind outward.
std::string CapTriangles(const HairCap& c, int segments, int rings) {
  const float deg = kPi / 180.0f;
  auto line = [&](float az) {  // az 0 at the front (+z)
    const float a = std::fabs(std::remainder(az, 2 * kPi)) / kPi;  // 0 front .. 1 back
    return (a < 0.5f ? c.front + (c.side - c.front) * (a / 0.5f) : c.side + (c.back - c.side) * ((a - 0.5f) / 0.5f)) *
           deg;
  };
  auto point = [&](float az, float t, float p[3]) {  // t 0 crown .. 1 hair line
    const float polar = t * line(az);
    p[0] = c.radius * std::sin(polar) * std::sin(az);
    p[1] = c.radius * std::cos(polar);
    p[2] = c.radius * std::sin(polar) * std::cos(az);
  };
  std::ostringstream o;
  auto corner = [&](const float p[3], float u, float v) {
    o << Num(p[0]) << " " << Num(p[1]) << " " << Num(p[2]) << " " << Num(u) << " " << Num(v) << "\n";
  };
  auto tri = [&](const float* a, const float* b, const float* cc) {
    // (b - a) x (c - b) must point away from the centre.
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {cc[0] - b[0], cc[1] - b[1], cc[2] - b[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float out = n[0] * (a[0] + b[0] + cc[0]) + n[1] * (a[1] + b[1] + cc[1]) + n[2] * (a[2] + b[2] + cc[2]);
    if (out >= 0) {
      corner(a, 0, 0), corner(b, 1, 0), corner(cc, 1, 1);
    } else {
      corner(a, 0, 0), corner(cc, 1, 1), corner(b, 1, 0);
    }
  };
  for (int r = 0; r < rings; ++r) {
    const float t0 = static_cast<float>(r) / static_cast<float>(rings);
    const float t1 = static_cast<float>(r + 1) / static_cast<float>(rings);
    for (int s = 0; s < segments; ++s) {
      const float a0 = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float a1 = 2 * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
      float p00[3], p01[3], p10[3], p11[3];
      point(a0, t0, p00), point(a1, t0, p01), point(a0, t1, p10), point(a1, t1, p11);
      if (r > 0) tri(p00, p01, p11);
      tri(p00, p11, p10);
    }
  }
  return o.str();
}

// A face's look: skin, lower face width, nose length, ear height, brow lift.
struct FaceLook {
  uint32_t skin;
  float jaw, nose, ear, brow;
  bool gameFace = false;  // the composed face's head (see kGameFaceCode)
};

FaceLook GenericFace(int face, const uint32_t skins[RMART_SKIN_TONES]) {
  // Five skin tones across, five face shapes down: faces 1..5 share the
  // first shape, each in another tone.
  const int tone = (face - 1) % RMART_SKIN_TONES, shape = (face - 1) / RMART_SKIN_TONES;
  static const float kJaw[5] = {8.5f, 9.8f, 7.6f, 10.4f, 9.0f};
  static const float kNose[5] = {1.8f, 2.4f, 1.5f, 2.1f, 2.7f};
  return FaceLook{skins[tone], kJaw[shape % 5], kNose[(face * 3) % 5], 2.2f + 0.2f * static_cast<float>(face % 3),
                  0.25f * static_cast<float>((face * 7) % 3)};
}

// The game face's head has the generic heads' parts (so the same size: a
// substitute's head loads into the memory of the head before it), but its
// skull wears the composed face ("gfac", 256 x 128: the back and sides of
// the head left of column 102, the face region right of it): the sphere's
// own coordinates run round it from the back through the left side, so the
// whole image laid in mirrored puts column 192 on the front and the image's
// right on the head's right as one looks at it. The chin takes a plain patch
// of skin below the ears; the face's own features are in the image, so the
// other parts lie inside the skull.
constexpr char kGameFaceCode[] = "gfac";
constexpr char kGameFaceSkullUv[] = "1 0 0 1";
constexpr char kGameFaceChinUv[] = "0.406 0.781 0.418 0.812";

// One head model: the face at the detail (2 high, 1 medium, 0 low) and the
// hair style (-1: the short cut of the lower levels).
ModelArt HeadModel(const std::string& name, const FaceLook& f, int style, int detail, uint32_t eyes, uint32_t lips,
                   Outputs* out) {
  ModelArt m;
  m.name = name;
  m.code = kHeadCode;
  m.shapeFile = "head.shp";
  m.skinBones = 26;
  m.oneMesh = true;
  auto add = [&](const std::string& part, const std::string& shape, float x, float y, float z, int cell,
                 uint32_t colour) {
    Part p{part, kSkinned, shape, {x, y, z}, colour, true, kHeadBone, cell};
    m.parts.push_back(p);
  };
  auto skin = [&](const std::string& part, float w, float h, float d, float x, float y, float z, uint32_t colour) {
    add(part, Box(w, h, d), x, y, z, RMART_HEAD_BLANK, colour);
  };
  const int segments = detail == 2 ? 12 : detail == 1 ? 8 : 6;
  if (f.gameFace) {
    m.code = kGameFaceCode;
    m.shapeFile = "gface.shp";
  }
  add("skull", "sphere " + Num(kSkullR) + " " + std::to_string(segments), 0, kSkullY, 0, RMART_HEAD_BLANK, f.skin);
  skin("chin", f.jaw, 4, 3, 0, 83.6f, 3.6f, f.skin);
  if (detail >= 1) {
    skin("nose", 1.6f, f.nose, 1.6f, 0, 88.4f - f.nose / 2 + 1.0f, 6.9f, Mix(f.skin, 0xFF000000, 0.12f));
    skin("eyel", 1.6f, 1.0f, 0.6f, -2.4f, 90.2f, 6.45f, eyes);
    skin("eyer", 1.6f, 1.0f, 0.6f, 2.4f, 90.2f, 6.45f, eyes);
    add("browl", Box(2.4f, 0.6f, 0.6f), -2.4f, 91.3f + f.brow, 6.2f - f.brow * 0.4f, RMART_HEAD_HAIR, 0xFFFFFFFF);
    add("browr", Box(2.4f, 0.6f, 0.6f), 2.4f, 91.3f + f.brow, 6.2f - f.brow * 0.4f, RMART_HEAD_HAIR, 0xFFFFFFFF);
  }
  if (detail >= 2) {
    skin("mouth", 3.0f, 0.6f, 0.6f, 0, 85.6f, 6.35f, lips);
    skin("earl", 1.0f, f.ear, 1.8f, -7.0f, 89.0f, -0.3f, f.skin);
    skin("earr", 1.0f, f.ear, 1.8f, 7.0f, 89.0f, -0.3f, f.skin);
  }
  // Every head of a level has the same parts, so the same size: a
  // substitute's head is loaded into the memory of the head before it. A
  // style without a cap or with fewer pieces keeps them inside the skull.
  const int shown = style < 0 ? 2 : style;
  const HairStyle& s = kHairStyles[shown];
  const bool capped = s.cap.radius > 0;
  const HairCap cap = capped ? s.cap : HairCap{60, 85, 115, kSkullR - 1.0f, 0, 0};
  const std::string file = (capped ? "cap" + std::to_string(shown) : std::string("capin")) + "_" +
                           std::to_string(detail) + ".tri";
  if (!out->tris.count(file)) out->tris[file] = CapTriangles(cap, segments, detail == 2 ? 6 : detail == 1 ? 4 : 3);
  add("hair", "triangles " + file, 0, kSkullY + cap.lift, -cap.back_off, RMART_HEAD_HAIR, 0xFFFFFFFF);
  // The lower levels wear the cap alone.
  if (detail == 2) {
    for (int k = 0; k < kHairPieces; ++k) {
      const HairStyle::Piece p = k < s.pieceCount ? s.pieces[k] : HairStyle::Piece{0.5f, 0.5f, 0.5f, 0, kSkullY, 0};
      add("hair" + std::to_string(k), Box(p.w, p.h, p.d), p.x, p.y, p.z, RMART_HEAD_HAIR, 0xFFFFFFFF);
    }
  }
  if (f.gameFace) {
    for (Part& p : m.parts) {
      if (p.name == "skull" || p.name == "chin") {
        p.uv = p.name == "skull" ? kGameFaceSkullUv : kGameFaceChinUv;
        p.colour = 0xFFFFFFFF;
      } else if (p.name.rfind("hair", 0) != 0) {
        p.at[0] = 0, p.at[1] = kSkullY, p.at[2] = 0;
      }
    }
  }
  return m;
}

bool Colours(Settings& s, const std::string& key, size_t count, uint32_t* out, std::string* error) {
  std::vector<std::string> words;
  if (!s.List(key, &words, error)) return false;
  if (words.size() != count) return *error = s.At(key) + key + " takes " + std::to_string(count) + " colours", false;
  for (size_t i = 0; i < count; ++i) {
    char* end = nullptr;
    const std::string& w = words[i];
    const unsigned long v = std::strtoul(w.c_str(), &end, 16);
    if (w.size() != 10 || w.compare(0, 2, "0x") != 0 || *end != 0)
      return *error = s.At(key) + key + " takes colours 0xAARRGGBB", false;
    out[i] = static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

std::string HeadFileName(int level, int head, int hair) {
  char name[48];
  if (level == 0)
    std::snprintf(name, sizeof name, "head%d_%d_0", head, hair);
  else
    std::snprintf(name, sizeof name, "%s%d", level == 1 ? "headm" : "headl", head);
  return name;
}

uint32_t HairPageWord(int colour) { return 0x7F000000u + static_cast<uint32_t>(colour) + 1u; }

void HeadPageColours(uint32_t hair, uint32_t out[RMART_KIT_CELLS]) {
  for (int c = 0; c < RMART_KIT_CELLS; ++c) out[c] = 0xFFFFFFFF;
  out[RMART_HEAD_HAIR] = hair;
}

bool MakeHeads(Settings& s, Outputs* out, std::string* error) {
  uint32_t skins[RMART_SKIN_TONES], hairColours[RMART_HAIR_COLOURS];
  uint32_t refereeSkin = 0, gameFaceSkin = 0, eyes = 0, lips = 0;
  if (!Colours(s, "skins", RMART_SKIN_TONES, skins, error) ||
      !Colours(s, "hair-colours", RMART_HAIR_COLOURS, hairColours, error) ||
      !s.Colour("referee-skin", &refereeSkin, error) || !s.Colour("game-face-skin", &gameFaceSkin, error) ||
      !s.Colour("eyes", &eyes, error) || !s.Colour("lips", &lips, error)) {
    return false;
  }
  // The models' own page (until a hair colour's page is bound): the first
  // colour, dark brown in the data set.
  uint32_t cells[RMART_KIT_CELLS];
  HeadPageColours(hairColours[1], cells);
  std::vector<uint8_t> page;
  if (!KitPageShape(cells, kHeadCode, 0, &page, error)) return false;
  out->shapes["head.shp"] = std::move(page);
  std::vector<shapetool::NamedShape> hairPages;
  for (int c = 0; c < RMART_HAIR_COLOURS; ++c) {
    HeadPageColours(hairColours[c], cells);
    char code[8];
    std::snprintf(code, sizeof code, "hc%02d", c);
    shapetool::NamedShape shape{code, {}};
    if (!KitPageShape(cells, code, HairPageWord(c), &shape.chain, error)) return false;
    hairPages.push_back(std::move(shape));
  }
  out->shapes["hair.fsh"] = shapetool::WriteShapeFile(hairPages);
  // The heads: the generic faces with every hair style, the referee's and
  // the game face's head with none (their only hair ids).
  struct Head {
    int id;
    FaceLook look;
    bool allStyles;
  };
  std::vector<Head> heads;
  for (int f = 1; f <= RMART_GENERIC_FACES; ++f) heads.push_back({-f, GenericFace(f, skins), true});
  heads.push_back({RMART_HEAD_REFEREE, FaceLook{refereeSkin, 9.0f, 2.1f, 2.4f, 0}, false});
  heads.push_back({RMART_HEAD_GAME_FACE, FaceLook{gameFaceSkin, 8.8f, 2.0f, 2.4f, 0, true}, false});
  // The game face's own texture until a face is composed: its plain skin.
  std::vector<uint8_t> skinPage;
  if (!KitPageShape(std::vector<uint32_t>(RMART_KIT_CELLS, gameFaceSkin).data(), kGameFaceCode, 0, &skinPage, error))
    return false;
  // The same as the page "gfac" of the front end's figure, whose image the
  // front end's composed face takes over.
  std::vector<uint8_t> facePage;
  if (!KitPageShape(std::vector<uint32_t>(RMART_KIT_CELLS, gameFaceSkin).data(), kGameFaceCode, RMART_GAME_FACE_WORD,
                    &facePage, error))
    return false;
  out->shapes["gface.shp"] = std::move(skinPage);
  out->shapes["gface.fsh"] = shapetool::WriteShapeFile({{kGameFaceCode, std::move(facePage)}});
  for (const Head& h : heads) {
    const int styles = h.allStyles ? RMART_HAIR_STYLES : 1;
    for (int style = 0; style < styles; ++style) {
      const std::string file = HeadFileName(0, h.id, style);
      out->texts[file + ".txt"] = Describe(HeadModel("headhi", h.look, style, 2, eyes, lips, out), "heads");
    }
    for (int level = 1; level <= 2; ++level) {
      out->texts[HeadFileName(level, h.id, 0) + ".txt"] = Describe(
          HeadModel(level == 1 ? "headmd" : "headlo", h.look, h.allStyles ? -1 : 0, 2 - level, eyes, lips, out),
          "heads");
    }
  }
  // The faces and styles to look at: the hair styles on face 1, then the
  // faces with the short cut, from the front.
  std::vector<Part> shown;
  for (int i = 0; i < RMART_HAIR_STYLES + RMART_GENERIC_FACES; ++i) {
    const bool style = i < RMART_HAIR_STYLES;
    const ModelArt m = HeadModel("shown", style ? GenericFace(1, skins) : GenericFace(i - RMART_HAIR_STYLES + 1, skins),
                                 style ? i : 2, 2, eyes, lips, out);
    const float dx = static_cast<float>(i % 12) * 20.0f, dy = -static_cast<float>(i / 12) * 24.0f;
    for (Part p : m.parts) {
      if (p.shape.rfind("triangles", 0) == 0) {
        // The cap as the sphere it is cut from, behind the face.
        const HairStyle& hs = kHairStyles[style ? i : 2];
        p.shape = "sphere " + Num(std::max(hs.cap.radius, 0.1f)) + " 12";
        p.at[2] -= 2.0f;
      }
      if (p.cell == RMART_HEAD_HAIR) p.colour = hairColours[1];
      p.at[0] += dx;
      p.at[1] += dy;
      shown.push_back(p);
    }
  }
  float lo[2] = {-10, 89 - 24 * 3 + 12}, hi[2] = {230, 101};
  out->images["heads-front"] = Picture(shown, false, 480, lo, hi, 0xFF305030);
  return true;
}

}  // namespace rmart
