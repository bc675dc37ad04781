// The goal net's art: the tileable net texture "nett" (strings round a
// hole, the hole fully transparent), a shape file whose one shape is a
// scene page of its own image; and the static nets the scene shows while
// the game's net hangs at rest, made from the very rest shape the game's
// spring model settles into (so handing over shows no jump): "netp" at the
// +z goal and "netm" at the -z goal, x and z mirrored.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "render/net/netmesh.h"

#include "platform/shape.h"
#include "tools/rmart/art.h"
#include "tools/shapetool/shapetool.h"

namespace rmart {

namespace {

// One goal's net as a triangles text: each draw vertex's settled position
// at the goal (net-local z runs back from the goal line) and its texture
// coordinate.
std::string NetTriangles(const float* rest, float goalDistance, float end) {
  const NetMeshTables& t = NETMESH_tables();
  std::ostringstream o;
  o << "# the goal net at " << (end > 0 ? "+z" : "-z") << ": made by rmart from net (x y z u v)\n";
  for (int v = 0; v < NETMESH_VERTICES; ++v) {
    const float* p = rest + 3 * t.vertexParticle[v];
    o << end * p[0] << " " << p[1] << " " << end * (goalDistance - p[2]) << " " << t.vertexUV[2 * v] << " "
      << t.vertexUV[2 * v + 1] << "\n";
  }
  return o.str();
}

// Both static nets in one object, the +z goal's model first as the nets'
// scene object lists them, so that the scene links one file for both (its
// table of linked objects is full).
std::string NetDescription() {
  std::ostringstream d;
  d << "# nets: made by rmart from net\n"
    << "shape nett nett.shp\n";
  for (const char* name : {"netp", "netm"}) {
    d << "tar " << name << "_tex nett 1 1\n"
      << "model " << name << "\n"
      << "  texture nett " << name << "_tex\n"
      << "  mesh net net_textured.img triangles " << name << ".tri colour 0xFFFFFFFF texture " << name << "_tex\n"
      << "end\n";
  }
  return d.str();
}

}  // namespace

bool MakeNet(Settings& s, Outputs* out, std::string* error) {
  float size = 0, stringWidth = 0, length = 0, frame = 0;
  uint32_t colour = 0;
  if (!s.Number("texture-size", &size, error) || !s.Number("string-width", &stringWidth, error) ||
      !s.Colour("string-colour", &colour, error) || !s.Number("pitch-length", &length, error) ||
      !s.Number("frame-thickness", &frame, error)) {
    return false;
  }
  if (length <= 0 || frame <= 0 || frame >= length) {
    *error = s.At("pitch-length") + "net: a positive pitch length and a frame thickness below it";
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
  out->shapes["nett.shp"] = shape.chain;
  out->shapes["nett.fsh"] = shapetool::WriteShapeFile({shape});

  // The spring model lives in the game heap.
  if (!MEM_getheap(0) && MEM_initmainheap(16u << 20) == 0) {
    *error = "net: no heap for the spring model";
    return false;
  }
  std::vector<float> rest(3 * NETMESH_PARTICLES);
  if (!NETMESH_settledRest(rest.data())) {
    *error = "net: the spring model could not be made";
    return false;
  }
  // The goal line's frame centre, where the game puts the net's origin.
  const float goalDistance = length / 2 - frame / 2;
  out->tris["netp.tri"] = NetTriangles(rest.data(), goalDistance, 1.0f);
  out->tris["netm.tri"] = NetTriangles(rest.data(), goalDistance, -1.0f);
  out->texts["nets.txt"] = NetDescription();
  return true;
}

}  // namespace rmart
