/*
 * Turns the model blocks of an object description into the binary records, vertex data and symbols
 * of a relocatable object. Begin opens a block, Line parses its lines one at a time into a
 * ModelSpec, and End lays the finished spec out through the Writer. Shapes become plain vertex and
 * index lists while parsing; a mesh's method image decides which vertex fields are written and
 * which variables its call record must fill. End writes data before the things that point at it,
 * remembering offsets as it goes, and the model record comes last. Finish runs after the last
 * block, since child models may be defined in any order.
 */
#include "tools/vornobj/models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include "tools/pcodeasm/pcodeasm.h"
#include "tools/vornobj/writer.h"
#include "vorn/gfx/pcode.h"

namespace vornobj {

namespace {

constexpr float kPi = 3.14159265358979f;
// Words in a model record as End writes it: 16 of matrix, 6 of bounds, 4 of sphere and 20 of
// counts, addresses and state. Finish patches words 30 to 33 by position, so a change to the
// layout has to be made in both methods.
constexpr uint32_t kRecordWords = 46;

struct Vertex {
  float p[3], n[3], u, v;
  // A joined shape's own colour and bone (a mesh of several shapes); -1 /
  // unset: the mesh's.
  int32_t bone = -1;
  bool hasColour = false;
  uint32_t colour = 0;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  // Corners come as two rows: a, b, then c, d. The triangles are a b c and c b d, so a quad
  // starting at vertex 4 adds 4, 5, 6, 6, 5, 7. Vertices are not shared between quads. In a very
  // large shape `at` can wrap at 16 bits; Line catches that afterwards by refusing meshes above
  // 65535 vertices.
  void Quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    const auto at = static_cast<uint16_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c, d});
    indices.insert(indices.end(), {at, static_cast<uint16_t>(at + 1), static_cast<uint16_t>(at + 2),
                                   static_cast<uint16_t>(at + 2), static_cast<uint16_t>(at + 1),
                                   static_cast<uint16_t>(at + 3)});
  }
};

// Leaves bone and colour unset, so the mesh's own settings apply until a join fixes them for the
// vertex.
Vertex V(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  return Vertex{{x, y, z}, {nx, ny, nz}, u, v};
}

// Centred on the origin. The faces have separate corners, 24 in total, so that normals stay flat
// and the full texture lies on each side.
void Box(float w, float h, float d, Mesh* m) {
  const float x = w / 2, y = h / 2, z = d / 2;
  m->Quad(V(-x, y, z, 0, 0, 1, 0, 0), V(x, y, z, 0, 0, 1, 1, 0), V(-x, -y, z, 0, 0, 1, 0, 1), V(x, -y, z, 0, 0, 1, 1, 1));
  m->Quad(V(x, y, -z, 0, 0, -1, 0, 0), V(-x, y, -z, 0, 0, -1, 1, 0), V(x, -y, -z, 0, 0, -1, 0, 1),
          V(-x, -y, -z, 0, 0, -1, 1, 1));
  m->Quad(V(x, y, z, 1, 0, 0, 0, 0), V(x, y, -z, 1, 0, 0, 1, 0), V(x, -y, z, 1, 0, 0, 0, 1), V(x, -y, -z, 1, 0, 0, 1, 1));
  m->Quad(V(-x, y, -z, -1, 0, 0, 0, 0), V(-x, y, z, -1, 0, 0, 1, 0), V(-x, -y, -z, -1, 0, 0, 0, 1),
          V(-x, -y, z, -1, 0, 0, 1, 1));
  m->Quad(V(-x, y, -z, 0, 1, 0, 0, 0), V(x, y, -z, 0, 1, 0, 1, 0), V(-x, y, z, 0, 1, 0, 0, 1), V(x, y, z, 0, 1, 0, 1, 1));
  m->Quad(V(-x, -y, z, 0, -1, 0, 0, 0), V(x, -y, z, 0, -1, 0, 1, 0), V(-x, -y, -z, 0, -1, 0, 0, 1),
          V(x, -y, -z, 0, -1, 0, 1, 1));
}

// A side of radius r from y0 to y1 (normals outwards, or inwards).
void Side(float r, float y0, float y1, int n, bool inwards, Mesh* m) {
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
    const float s = inwards ? -1.0f : 1.0f;
    // `u` goes once round. With n = 4 the last segment runs from 0.75 to 1, not back to 0, which
    // is why the seam needs its own vertices at the same place as the first ones.
    const float u0 = static_cast<float>(i) / static_cast<float>(n), u1 = static_cast<float>(i + 1) / static_cast<float>(n);
    m->Quad(V(r * std::cos(a0), y1, r * std::sin(a0), s * std::cos(a0), 0, s * std::sin(a0), u0, 0),
            V(r * std::cos(a1), y1, r * std::sin(a1), s * std::cos(a1), 0, s * std::sin(a1), u1, 0),
            V(r * std::cos(a0), y0, r * std::sin(a0), s * std::cos(a0), 0, s * std::sin(a0), u0, 1),
            V(r * std::cos(a1), y0, r * std::sin(a1), s * std::cos(a1), 0, s * std::sin(a1), u1, 1));
  }
}

// An annulus (r0 0: a disc) at height y facing up or down.
void Ring(float r0, float r1, float y, int n, bool up, Mesh* m) {
  const float ny = up ? 1.0f : -1.0f;
  for (int i = 0; i < n; ++i) {
    const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
    // The texture is laid flat over the ring: the centre maps to (0.5, 0.5) and the outer rim to a
    // circle of radius 0.5. With r0 = 0 both inner corners fall on the centre, so one of the
    // quad's two triangles has no area.
    auto at = [&](float r, float a) {
      return V(r * std::cos(a), y, r * std::sin(a), 0, ny, 0, 0.5f + 0.5f * std::cos(a) * r / r1,
               0.5f + 0.5f * std::sin(a) * r / r1);
    };
    m->Quad(at(r0, a0), at(r0, a1), at(r1, a0), at(r1, a1));
  }
}

// A sphere of radius r: n segments round, n / 2 bands from pole to pole.
void Sphere(float r, int n, Mesh* m) {
  // Integer division: 5 segments give 2 bands. The quads at the poles have one edge shrunk to a
  // point, which leaves one empty triangle in each.
  const int bands = n / 2;
  for (int j = 0; j < bands; ++j) {
    const float b0 = kPi * static_cast<float>(j) / static_cast<float>(bands);
    const float b1 = kPi * static_cast<float>(j + 1) / static_cast<float>(bands);
    for (int i = 0; i < n; ++i) {
      const float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
      const float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
      auto at = [&](float a, float b) {
        // On a unit sphere the position is also the normal, so the point is the normal scaled by
        // r. The angle `b` runs from 0 at the top pole to pi at the bottom.
        const float nx = std::sin(b) * std::cos(a), ny = std::cos(b), nz = std::sin(b) * std::sin(a);
        return V(r * nx, r * ny, r * nz, nx, ny, nz, a / (2 * kPi), b / kPi);
      };
      m->Quad(at(a0, b0), at(a1, b0), at(a0, b1), at(a1, b1));
    }
  }
}

// A flat sheet at y = 0 centred on the origin. Unlike the other shapes it shares vertices between
// cells, which works because normal and texture coordinates agree where cells meet.
void Grid(float w, float d, int nx, int nz, Mesh* m) {
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(nx), v = static_cast<float>(j) / static_cast<float>(nz);
      m->vertices.push_back(V((u - 0.5f) * w, 0, (v - 0.5f) * d, 0, 1, 0, u, v));
    }
  }
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nx; ++i) {
      // `a` and `b` are neighbours in a row, `c` and `e` those one row on. With nx = 2 the first
      // cell of the second row has a = 3, b = 4, c = 6, e = 7.
      const auto a = static_cast<uint16_t>(j * (nx + 1) + i);
      const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + nx + 1), e = static_cast<uint16_t>(c + 1);
      m->indices.insert(m->indices.end(), {a, b, c, c, b, e});
    }
  }
}

// Accepts a word just when the whole of it is a finite number, so "1x", an empty word, "inf" and
// "nan" are refused. `*out` is overwritten even on failure.
bool Number(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  return end != s.c_str() && *end == 0 && std::isfinite(*out);
}
// Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. Ranges are left to the
// callers.
bool Integer(const std::string& s, long long* out) {
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 0);
  return end != s.c_str() && *end == 0;
}

// Copies the bit pattern and does not convert the value: 1.0f becomes 0x3F800000.
uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Bytes of a vertex of the formats meshes are written in (a position with
// one blend word: the vertex's bone, an integer).
uint32_t FormatStride(uint32_t format) {
  // The low bits choose the position, with a blend word for 0x6; 0x10 adds a normal, 0x40 a colour
  // and 0x100 one pair of texture coordinates. Format 0x152 gives 12 + 12 + 4 + 8 = 36. End writes
  // the fields in this same order.
  return 12 + ((format & 0xE) == 0x6 ? 4 : 0) + (format & 0x10 ? 12 : 0) + (format & 0x40 ? 4 : 0) +
         (format & 0x100 ? 8 : 0);
}

// The stride and format of the method's software-skinned static stream
// (op 75), in its first section.
bool SkinStreamOf(const pcodeasm::Method& m, uint32_t* stride, uint32_t* format) {
  // A zero word ends the section. An op of length 0 would keep `p` in place for ever, so it counts
  // as not found.
  for (size_t p = 0; p < m.pcode.size() && m.pcode[p] != 0; p += VORN::OpLength(m.pcode[p])) {
    if (VORN::OpLength(m.pcode[p]) == 0) return false;
    if (VORN::OpIndex(m.pcode[p]) == VORN::PC_SOFTSKIN && p + 3 < m.pcode.size()) {
      *stride = m.pcode[p + 2];
      *format = m.pcode[p + 3];
      return true;
    }
  }
  return false;
}

// A stretch uses three of the values, a colour change four. `weight` is an index into the model's
// weights and is checked in End, because the "weights" line may come after the "morph" line.
struct MorphSpec {
  std::string mesh;
  bool colour;
  float values[4];
  uint32_t weight;
};

// One draw of the model: the method's image as read, the stream layout found in it, the geometry,
// and the options of the "mesh" line.
struct MeshSpec {
  std::string name;
  pcodeasm::Method method;
  uint32_t stride = 0, format = 0;
  Mesh mesh;
  uint32_t colour = 0xFFFFFFFFu;
  std::string texture;
  // Further textures of a method reading more than one: the method's
  // variable and the TAR it takes ("tex VARIABLE TAR").
  std::vector<std::pair<std::string, std::string>> namedTextures;
  uint32_t group = 0;
  bool morphed = false;
  bool skinned = false;  // the method skins a static stream (op 75)
  uint32_t bones = 1;
  int32_t bone = -1;  // every vertex on this bone; -1: by height bands
  std::string image;  // the method image's name as given
};

// The TAR a mesh gives the method's texture variable `v`, or null.
const std::string* NamedTexture(const MeshSpec& mesh, const std::string& v) {
  // The first match wins if a variable was given two textures.
  for (const auto& [variable, tar] : mesh.namedTextures)
    if (variable == v) return &tar;
  return nullptr;
}

// What a block has said so far. It stays alive after End, because Finish needs the children's
// names and the offset in `record`.
struct ModelSpec {
  std::string name;
  uint32_t frames = 1;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<std::pair<std::string, bool>> groups;  // name, visible
  std::vector<MeshSpec> meshes;
  std::vector<std::string> children[3];
  struct Texture {
    std::string name;
    std::vector<std::pair<std::string, bool>> tars;  // name, a copy per frame
  };
  std::vector<Texture> textures;
  struct Variable {
    std::string name;
    uint32_t size;
    std::vector<uint32_t> words;
  };
  std::vector<Variable> variables;
  // A name for some words of a variable: the ad boards' offset pair names
  // the translation row of a texture matrix that a method reads whole.
  struct Part {
    std::string name, of;
    uint32_t first, size;
  };
  std::vector<Part> parts;
  uint32_t weights = 0;
  std::vector<MorphSpec> morphs;
  uint32_t record = 0;  // the record's offset once written
};

// The bone of a skinned vertex: the mesh's height cut into as many bands as
// it has bones, from the bottom.
uint32_t BoneOf(const MeshSpec& mesh, const Vertex& v) {
  // A vertex's own bone comes first, then the mesh's, then the height bands. For heights 0 to 2
  // and 4 bones, y = 1.2 gives 0.6 * 4 = 2.4, so bone 2. The heights are taken over the whole
  // mesh, joined shapes included.
  if (v.bone >= 0) return static_cast<uint32_t>(v.bone);
  if (mesh.bone >= 0) return static_cast<uint32_t>(mesh.bone);
  float lo = 0, hi = 0;
  bool first = true;
  for (const Vertex& u : mesh.mesh.vertices) {
    lo = first ? u.p[1] : std::min(lo, u.p[1]);
    hi = first ? u.p[1] : std::max(hi, u.p[1]);
    first = false;
  }
  // A flat mesh has no height to divide by; it goes to bone 0.
  if (hi <= lo) return 0;
  const auto band = static_cast<uint32_t>((v.p[1] - lo) / (hi - lo) * static_cast<float>(mesh.bones));
  // The topmost vertex works out to exactly `bones`, one past the end, and is pulled back into the
  // last band.
  return band < mesh.bones ? band : mesh.bones - 1;
}

// The stride and format of the dynamic stream that reads the variable, in
// the method's first section.
bool StreamOf(const pcodeasm::Method& m, const std::string& variable, uint32_t* stride, uint32_t* format) {
  // Looks up the variable's position in the method's list, then finds the op that reads it. -1
  // means that the method has no such variable.
  int index = -1;
  for (size_t i = 0; i < m.variables.size(); ++i) {
    if (m.variables[i] == variable) index = static_cast<int>(i);
  }
  if (index < 0) return false;
  uint32_t k = 0;
  for (size_t p = 0; p < m.pcode.size() && m.pcode[p] != 0; p += VORN::OpLength(m.pcode[p]), ++k) {
    if (VORN::OpLength(m.pcode[p]) == 0) return false;
    // Ops after the first are matched with variables in order: op 3 reads variable 2. The first op
    // is given variable 0 so that the subtraction does not wrap.
    const uint32_t reads = k == 0 ? 0 : k - 1;
    if (VORN::OpIndex(m.pcode[p]) == VORN::PC_DYNAMICSTREAM && reads == static_cast<uint32_t>(index) &&
        p + 3 < m.pcode.size()) {
      *stride = m.pcode[p + 2];
      *format = m.pcode[p + 3];
      return true;
    }
  }
  return false;
}

// A mesh's computation index word: 0 (plain), with the method's highest
// technique slot in the high half when the method selects its technique by
// "ComputationIndex" (the effect's first word is its slot count).
uint32_t ComputationWord(const pcodeasm::Method& m) {
  // An effect with 4 slots gives 3 << 16 = 0x00030000. The limit of 0x8000 slots keeps the result
  // at or below 0x7FFF0000. A technique index outside the variable list, or an empty effect,
  // counts as plain.
  if (m.techniqueVariable < 0 || static_cast<size_t>(m.techniqueVariable) >= m.variables.size() ||
      m.variables[static_cast<size_t>(m.techniqueVariable)] != "ComputationIndex" || m.effect.empty() ||
      m.effect[0] == 0 || m.effect[0] > 0x8000) {
    return 0;
  }
  return (m.effect[0] - 1) << 16;
}

// Imports of the library's published matrices, by the variable names the
// methods give them.
const char* MatrixImport(const std::string& v) {
  // Two spellings lead to each matrix. Null tells the caller that the variable is no library
  // matrix and has to be filled in some other way.
  if (v == "World" || v == "ModelMatrix") return "VORN::ViewPort::gpModelMatrix";
  if (v == "View" || v == "ViewMatrix") return "VORN::ViewPort::gpViewMatrix";
  if (v == "Projection" || v == "ProjectionMatrix") return "VORN::ViewPort::gpProjectionMatrix";
  if (v == "WVP" || v == "MVPMatrix") return "VORN::ViewPort::gpModelViewProjectionMatrix";
  return nullptr;
}

}  // namespace

// `current` is the block being read and `done` holds the finished ones until Finish links them.
// `names` covers the whole object, so two blocks cannot share a name.
struct ModelBuilder::State {
  bool open = false;
  ModelSpec current;
  std::vector<ModelSpec> done;
  std::set<std::string> names;
};

ModelBuilder::ModelBuilder() : s_(new State) {}
ModelBuilder::~ModelBuilder() { delete s_; }
bool ModelBuilder::IsOpen() const { return s_->open; }

// The comma expressions set the message and then return false. The spec is replaced by a fresh
// one, so nothing carries over from the block before.
bool ModelBuilder::Begin(const std::string& name, std::string* error) {
  if (s_->open) return *error = "model blocks do not nest", false;
  if (!s_->names.insert(name).second) return *error = "model " + name + " defined twice", false;
  s_->open = true;
  s_->current = ModelSpec{};
  s_->current.name = name;
  return true;
}

// Handles one line, already split into words, of the block Begin opened; `t` must hold at least
// the keyword. Errors leave the spec partly filled, so the caller should stop at the first false.
bool ModelBuilder::Line(const std::vector<std::string>& t, const std::string& folder, std::string* error) {
  ModelSpec& m = s_->current;
  auto fail = [error](const std::string& what) {
    *error = what;
    return false;
  };
  const std::string& k = t[0];
  if (k == "frames") {
    long long n = 0;
    if (t.size() != 2 || !Integer(t[1], &n) || n < 1 || n > 64) return fail("frames N (1 to 64)");
    m.frames = static_cast<uint32_t>(n);
  } else if (k == "matrix") {
    if (t.size() != 17) return fail("matrix takes 16 numbers");
    for (int i = 0; i < 16; ++i) {
      if (!Number(t[1 + i], &m.matrix[i])) return fail("matrix takes 16 numbers");
    }
  } else if (k == "group") {
    if (t.size() < 2 || t.size() > 3 || (t.size() == 3 && t[2] != "hidden")) return fail("group NAME [hidden]");
    // Without groups a mesh gets group 0, which would silently become the first group named later.
    if (m.groups.empty() && !m.meshes.empty()) return fail("a named group must come before the first mesh");
    m.groups.push_back({t[1], t.size() == 2});
  } else if (k == "join") {
    // Another shape in the last mesh (one draw): read as a mesh of the same
    // method, then its vertices, with their own colour and bone, appended.
    if (t.size() < 3) return fail("join SHAPE ARGS...");
    if (m.meshes.empty()) return fail("join needs a mesh before it");
    // This reference must not be used after the nested Line call: that call appends to the same
    // vector and may move its elements. What is needed from it is copied into `as` first.
    const MeshSpec& last = m.meshes.back();
    std::vector<std::string> as{"mesh", " join", last.image};
    as.insert(as.end(), t.begin() + 1, t.end());
    // The bone counts have to match further down, so a joined shape that says nothing of skinning
    // takes over the mesh's count.
    if (last.skinned && last.bones > 1 && std::find(as.begin(), as.end(), "skin") == as.end())
      as.insert(as.end(), {"skin", std::to_string(last.bones)});
    if (!Line(as, folder, error)) return false;
    // The nested call left the shape as the newest mesh. It is taken off again, so its made-up
    // name does not reach the object; its vertices and indices are what is kept.
    MeshSpec part = std::move(m.meshes.back());
    m.meshes.pop_back();
    MeshSpec& into = m.meshes.back();
    if (part.bones != into.bones) return fail("a joined shape skins over its mesh's bones");
    // Fixes the mesh's colour and bone on the vertices it already has. In a second join, vertices
    // that carry their own values are left as they are.
    for (Vertex& v : into.mesh.vertices) {
      if (!v.hasColour) v.hasColour = true, v.colour = into.colour;
      if (v.bone < 0 && into.bone >= 0) v.bone = into.bone;
    }
    const size_t base = into.mesh.vertices.size();
    // Indices are 16 bits wide, so the joined mesh has to stay within the same limit as a single
    // shape.
    if (base + part.mesh.vertices.size() > 65535) return fail("more than 65535 vertices");
    for (Vertex v : part.mesh.vertices) {
      v.hasColour = true;
      v.colour = part.colour;
      // May be -1, in which case BoneOf falls back to the mesh's bone or to the height bands.
      v.bone = part.bone;
      into.mesh.vertices.push_back(v);
    }
    // Moves the shape's indices past the existing vertices: with 24 there already, index 3 becomes
    // 27.
    for (uint16_t i : part.mesh.indices) into.mesh.indices.push_back(static_cast<uint16_t>(i + base));
  } else if (k == "mesh") {
    if (t.size() < 4) return fail("mesh NAME IMAGE SHAPE ARGS...");
    MeshSpec mesh;
    mesh.name = t[1];
    mesh.image = t[2];
    for (const MeshSpec& other : m.meshes) {
      // Names have to be unique because morph lines find their mesh by name and the name table
      // builds its keys from them.
      if (other.name == mesh.name) return fail("mesh " + mesh.name + " named twice");
    }
    std::vector<uint8_t> image;
    const std::string path = t[2][0] == '/' ? t[2] : folder + "/" + t[2];
    if (!ReadFile(path, &image)) return fail("cannot read " + t[2]);
    std::string why;
    if (!pcodeasm::ReadImage(image.data(), image.size(), &mesh.method, &why)) return fail(t[2] + ": " + why);
    // The vertices may be reached in three ways, tried in turn: a dynamic stream read from either
    // variable name, or a static stream that the method skins itself. The last one marks the mesh
    // as skinned, which "skin" and "bone" depend on.
    if (!StreamOf(mesh.method, "Vertices", &mesh.stride, &mesh.format) &&
        !StreamOf(mesh.method, "InterleavedVertices", &mesh.stride, &mesh.format)) {
      mesh.skinned = SkinStreamOf(mesh.method, &mesh.stride, &mesh.format);
      if (!mesh.skinned) return fail(t[2] + ": the method reads no vertex array");
    }
    const uint32_t position = mesh.format & 0xE;
    // Lets through just what End can write: a plain position, or one with a blend word if skinned,
    // and no bits beyond those FormatStride counts. The stride test ensures that the bytes written
    // for a vertex are what the method steps by.
    if ((position != 0x2 && !(mesh.skinned && position == 0x6)) || FormatStride(mesh.format) != mesh.stride ||
        (mesh.format & ~0x156u) != 0) {
      return fail(t[2] + ": a vertex format meshes are not written in");
    }
    const std::string& shape = t[3];
    size_t args = 0;
    std::vector<float> a;
    if (shape == "triangles") {
      // Triangles from a text file beside the description: one vertex a
      // line, "x y z u v", three lines a triangle; each face's normal is
      // (b - a) x (c - b).
      if (t.size() < 5) return fail("triangles takes a file");
      std::vector<uint8_t> bytes;
      const std::string tris = t[4][0] == '/' ? t[4] : folder + "/" + t[4];
      if (!ReadFile(tris, &bytes)) return fail("cannot read " + t[4]);
      std::istringstream in(std::string(bytes.begin(), bytes.end()));
      std::vector<Vertex> corners;
      for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::vector<std::string> words;
        for (std::string word; w >> word;) words.push_back(word);
        // Blank lines and lines starting with '#' are skipped and do not count as vertices.
        if (words.empty() || words[0][0] == '#') continue;
        Vertex v{};
        float f[5];
        if (words.size() != 5) return fail(t[4] + ": a vertex line is x y z u v");
        for (int k = 0; k < 5; ++k)
          if (!Number(words[k], &f[k])) return fail(t[4] + ": not a number: " + words[k]);
        v = V(f[0], f[1], f[2], 0, 0, 0, f[3], f[4]);
        corners.push_back(v);
      }
      // The limit is itself a multiple of three: 65535 corners are 21845 triangles.
      if (corners.empty() || corners.size() % 3 != 0 || corners.size() > 65535)
        return fail(t[4] + ": whole triangles, at most 65535 vertices");
      for (size_t c = 0; c < corners.size(); c += 3) {
        Vertex* q = &corners[c];
        // Example: corners (0,0,0), (1,0,0), (0,1,0) give edges (1,0,0) and (-1,1,0), and so the
        // normal (0,0,1). Reversing the order of the corners in the file turns the normal round.
        const float e1[3] = {q[1].p[0] - q[0].p[0], q[1].p[1] - q[0].p[1], q[1].p[2] - q[0].p[2]};
        const float e2[3] = {q[2].p[0] - q[1].p[0], q[2].p[1] - q[1].p[1], q[2].p[2] - q[1].p[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area has no direction; it gets a normal pointing up, which avoids
        // dividing by zero.
        for (int k = 0; k < 3; ++k) n[k] = len > 0 ? n[k] / len : (k == 1 ? 1.0f : 0.0f);
        for (int k = 0; k < 3; ++k) {
          std::memcpy(q[k].n, n, sizeof n);
          // The index is taken before the push, so it names the vertex added next. Corners are not
          // merged, which keeps the faces flat.
          mesh.mesh.indices.push_back(static_cast<uint16_t>(mesh.mesh.vertices.size()));
          mesh.mesh.vertices.push_back(q[k]);
        }
      }
    }
    // How many words belong to the shape itself; the options start at word 4 + want. 0 marks an
    // unknown shape.
    const size_t want = shape == "triangles"  ? 1
                        : shape == "box"        ? 3
                        : shape == "cylinder" ? 3
                        : shape == "tube"     ? 4
                        : shape == "grid"     ? 4
                        : shape == "sphere"   ? 2
                                              : 0;
    if (!want) return fail("shapes: box, cylinder, tube, grid, sphere, triangles");
    // The file name is the shape's one argument. A dummy number stands in for it so that the count
    // check below passes and the size loop is skipped.
    if (shape == "triangles") a.push_back(0.0f), args = 1;
    for (size_t i = 4 + args; i < t.size() && args < want; ++i, ++args) {
      float f;
      if (!Number(t[i], &f) || f <= 0) return fail("shape sizes are positive numbers");
      a.push_back(f);
    }
    if (a.size() != want) return fail("shape " + shape + " takes " + std::to_string(want) + " numbers");
    float offset[3] = {0, 0, 0};
    // The texture rectangle the shape's own coordinates (0 to 1) are laid
    // into: a part of a page shared by several parts (a figure's kit).
    float uv[4] = {0, 0, 1, 1};
    // The loop moves two words at a time, enough for an option with one value. Longer ones add the
    // rest themselves: "at" has 4 words and adds 2, "uv" has 5 and adds 3, "tex" has 3 and adds 1.
    for (size_t i = 4 + want; i < t.size(); i += 2) {
      if (i + 1 >= t.size()) return fail("colour ARGB or texture TAR");
      if (t[i] == "at") {
        if (i + 3 >= t.size() || !Number(t[i + 1], &offset[0]) || !Number(t[i + 2], &offset[1]) ||
            !Number(t[i + 3], &offset[2])) {
          return fail("at takes three numbers");
        }
        i += 2;
      } else if (t[i] == "uv") {
        if (i + 4 >= t.size()) return fail("uv takes four numbers");
        for (int k = 0; k < 4; ++k) {
          float f = 0;
          if (!Number(t[i + 1 + k], &f) || f < 0 || f > 1) return fail("uv takes four numbers from 0 to 1");
          uv[k] = f;
        }
        i += 3;
      } else if (t[i] == "colour") {
        long long c;
        // Read as an integer, so a hexadecimal ARGB word works; the low 32 bits are kept.
        if (!Integer(t[i + 1], &c)) return fail("colour takes a word");
        mesh.colour = static_cast<uint32_t>(c);
      } else if (t[i] == "texture") {
        mesh.texture = t[i + 1];
      } else if (t[i] == "tex") {
        if (i + 2 >= t.size()) return fail("tex takes the method's variable and a TAR");
        // Checked against the method at once, since End would otherwise pass over a misspelt
        // variable without a message.
        if (std::find(mesh.method.variables.begin(), mesh.method.variables.end(), t[i + 1]) ==
            mesh.method.variables.end())
          return fail("tex: the method has no variable " + t[i + 1]);
        mesh.namedTextures.push_back({t[i + 1], t[i + 2]});
        ++i;
      } else if (t[i] == "skin") {
        long long b = 0;
        if (!mesh.skinned || !Integer(t[i + 1], &b) || b < 1 || b > 64)
          return fail("skin N (1 to 64 bones) needs a method that skins");
        mesh.bones = static_cast<uint32_t>(b);
      } else if (t[i] == "bone") {
        long long b = 0;
        if (!mesh.skinned || !Integer(t[i + 1], &b) || b < 0 || b > 63)
          return fail("bone B (0 to 63) needs a method that skins");
        mesh.bone = static_cast<int32_t>(b);
      } else {
        return fail("unknown mesh option " + t[i]);
      }
    }
    // Waits until the options are read because "bone" may stand before "skin" on the line.
    if (mesh.bone >= 0 && static_cast<uint32_t>(mesh.bone) >= mesh.bones) return fail("bone B beyond the skin's N bones");
    // Cylinder, tube and sphere give their segment count as the last number, and a fraction is cut
    // off: 12.7 means 12. Box and grid do not use `n`.
    const int n = static_cast<int>(a.size() > 2 || shape == "sphere" ? a.back() : 0);
    // A triangles file is read above; its one argument is the file's name.
    if (shape == "box") Box(a[0], a[1], a[2], &mesh.mesh);
    if (shape == "cylinder") {
      if (n < 3 || n > 256) return fail("3 to 256 segments");
      // Radius, height and segments: a side and two discs, centred on the origin. The seams
      // between side and discs have doubled vertices, which keeps the edges sharp.
      Side(a[0], -a[1] / 2, a[1] / 2, n, false, &mesh.mesh);
      Ring(0, a[0], a[1] / 2, n, true, &mesh.mesh);
      Ring(0, a[0], -a[1] / 2, n, false, &mesh.mesh);
    }
    if (shape == "tube") {
      if (n < 3 || n > 256 || a[0] >= a[1]) return fail("tube R0 R1 H N: R0 below R1, 3 to 256 segments");
      // Four surfaces: the outer wall, the inner wall with its normals turned inwards, and a ring
      // at each end. The inner radius must stay below the outer one for the rings to have any
      // width.
      Side(a[1], -a[2] / 2, a[2] / 2, n, false, &mesh.mesh);
      Side(a[0], -a[2] / 2, a[2] / 2, n, true, &mesh.mesh);
      Ring(a[0], a[1], a[2] / 2, n, true, &mesh.mesh);
      Ring(a[0], a[1], -a[2] / 2, n, false, &mesh.mesh);
    }
    if (shape == "grid") {
      const int nx = static_cast<int>(a[2]), nz = static_cast<int>(a[3]);
      if (nx < 1 || nz < 1 || (nx + 1) * (nz + 1) > 65535) return fail("grid cells: 1 or more, at most 65535 vertices");
      Grid(a[0], a[1], nx, nz, &mesh.mesh);
    }
    if (shape == "sphere") {
      // The accepted range is wider than what fits: a sphere uses four vertices for each quad, so
      // 181 segments make 65160 vertices and 182 make 66248, which the limit below refuses.
      if (n < 4 || n > 256) return fail("4 to 256 segments");
      Sphere(a[0], n, &mesh.mesh);
    }
    // Placement and texture rectangle are applied after the shape is built, whatever their order
    // on the line. With "uv 0.5 0 1 1" a shape's u of 0.5 becomes 0.75; a second corner smaller
    // than the first mirrors the texture.
    for (Vertex& v : mesh.mesh.vertices) {
      for (int c = 0; c < 3; ++c) v.p[c] += offset[c];
      v.u = uv[0] + v.u * (uv[2] - uv[0]);
      v.v = uv[1] + v.v * (uv[3] - uv[1]);
    }
    if (mesh.mesh.vertices.size() > 65535) return fail("more than 65535 vertices");
    // A mesh belongs to the group named last before it.
    mesh.group = m.groups.empty() ? 0 : static_cast<uint32_t>(m.groups.size() - 1);
    m.meshes.push_back(std::move(mesh));
  } else if (k == "child") {
    long long list = 0;
    if (t.size() != 3 || !Integer(t[1], &list) || list < 1 || list > 3) return fail("child LIST(1-3) MODEL");
    // Stored by name without a check, because the child's block may come later; Finish looks it
    // up.
    m.children[list - 1].push_back(t[2]);
  } else if (k == "texture") {
    if (t.size() < 3) return fail("texture NAME TAR...");
    ModelSpec::Texture tex{t[1], {}};
    for (size_t i = 2; i < t.size(); ++i) {
      // A trailing '*' asks for a copy per frame and is not part of the TAR's name.
      const bool perFrame = t[i].back() == '*';
      tex.tars.push_back({perFrame ? t[i].substr(0, t[i].size() - 1) : t[i], perFrame});
    }
    m.textures.push_back(tex);
  } else if (k == "variable") {
    long long size = 0;
    if (t.size() < 4 || !Integer(t[2], &size) || size < 1) return fail("variable NAME SIZE WORD...");
    ModelSpec::Variable v{t[1], static_cast<uint32_t>(size), {}};
    for (size_t i = 3; i < t.size(); ++i) {
      long long w = 0;
      float f = 0;
      // Integers are tried first, so the spelling matters: "1" is stored as the integer 1, and
      // "1.0" as the float's bits, 0x3F800000.
      if (Integer(t[i], &w)) {
        v.words.push_back(static_cast<uint32_t>(w));
      } else if (Number(t[i], &f)) {
        v.words.push_back(FloatWord(f));
      } else {
        return fail("not a word: " + t[i]);
      }
    }
    // SIZE is in bytes and counts one element. Four words with size 8 are two elements; three
    // words with size 8 are refused.
    if (v.words.size() * 4 % v.size != 0) return fail("the words are no whole number of elements");
    m.variables.push_back(v);
  } else if (k == "part") {
    long long first = 0, size = 0;
    if (t.size() != 5 || !Integer(t[3], &first) || first < 0 || !Integer(t[4], &size) || size < 1)
      return fail("part NAME VARIABLE FIRSTWORD SIZE");
    const ModelSpec::Variable* of = nullptr;
    // The variable has to be declared above its parts.
    for (const auto& v : m.variables) of = v.name == t[2] ? &v : of;
    if (!of) return fail("part of an unknown variable " + t[2]);
    // FIRSTWORD counts words and SIZE bytes. In a matrix of 16 words, first 12 and size 8 end at
    // byte 56 of 64. The sum is 64 bits wide so that large input cannot wrap past the test.
    if (static_cast<unsigned long long>(first) * 4 + static_cast<unsigned long long>(size) > of->words.size() * 4)
      return fail("part beyond its variable");
    m.parts.push_back({t[1], t[2], static_cast<uint32_t>(first), static_cast<uint32_t>(size)});
  } else if (k == "weights") {
    long long n = 0;
    if (t.size() != 2 || !Integer(t[1], &n) || n < 1 || n > 256) return fail("weights N (1 to 256)");
    m.weights = static_cast<uint32_t>(n);
  } else if (k == "morph") {
    if (t.size() < 3) return fail("morph MESH stretch SX SY SZ W, or colour DB DG DR DA W");
    MorphSpec s{t[1], t[2] == "colour", {0, 0, 0, 0}, 0};
    if (t[2] != "colour" && t[2] != "stretch") return fail("morph kinds: stretch, colour");
    const size_t values = s.colour ? 4 : 3;
    if (t.size() != 4 + values) return fail("morph MESH stretch SX SY SZ W, or colour DB DG DR DA W");
    for (size_t i = 0; i < values; ++i) {
      if (!Number(t[3 + i], &s.values[i])) return fail("morph values are numbers");
      // End stores these deltas as signed bytes, hence the range.
      if (s.colour && (s.values[i] < -128 || s.values[i] > 127)) return fail("colour deltas are -128 to 127");
    }
    long long w = 0;
    if (!Integer(t[3 + values], &w) || w < 0) return fail("a weight index");
    s.weight = static_cast<uint32_t>(w);
    bool found = false;
    for (MeshSpec& mesh : m.meshes) {
      if (mesh.name == s.mesh) {
        found = true;
        // Makes End keep an unmorphed copy in front of this mesh's frames.
        mesh.morphed = true;
        if (s.colour && !(mesh.format & 0x40)) return fail("mesh " + s.mesh + " has no colours");
      }
    }
    if (!found) return fail("morph of an unknown mesh " + s.mesh);
    m.morphs.push_back(s);
  } else {
    return fail("unknown model line " + k);
  }
  return true;
}

// Lays out the open block in this order: variables, the data of each mesh with its call record,
// groups, call list, textures, name table, stream directory, morphs and the model record. The
// block is closed even when an error is returned, but what was written by then stays in the
// Writer.
bool ModelBuilder::End(Writer* w, std::string* error) {
  ModelSpec& m = s_->current;
  s_->open = false;
  // Checked here and not in Line because the weights may be declared after the morphs that use
  // them.
  for (const MorphSpec& s : m.morphs) {
    if (s.weight >= m.weights) return *error = "a morph's weight index beyond the weights", false;
  }
  // Stores an offset within the object and marks the word, so that the loader can turn it into an
  // address.
  auto local = [w](uint32_t at, uint32_t target) {
    w->Patch(at, target);
    w->RelocateLocal(at);
  };
  auto localWord = [w, &local](uint32_t target) {
    const uint32_t at = w->Here();
    w->Word(0);
    local(at, target);
  };

  // What later tables need to know of a mesh already written. These are offsets into the object,
  // except `bytesPerFrame`, a size, and `colourAt`, which counts from the start of a vertex.
  struct Written {
    uint32_t frames, bytesPerFrame, geoprim, state, name, colourAt, bones, irradiance, computation, material;
  };
  // The description's variables come first so that calls can point at them.
  std::vector<uint32_t> variableAt;
  for (const auto& v : m.variables) {
    variableAt.push_back(w->Align(4));
    for (uint32_t word : v.words) w->Word(word);
  }
  // -1 when the description has no such variable; the first one wins among equal names.
  auto ownVariable = [&m](const std::string& name) {
    for (size_t i = 0; i < m.variables.size(); ++i)
      if (m.variables[i].name == name) return static_cast<int>(i);
    return -1;
  };

  std::vector<Written> out;
  uint32_t sharedIrradiance = 0;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (MeshSpec& mesh : m.meshes) {
    Written wr{};
    wr.name = w->String(mesh.name);
    w->Align(4);
    const uint32_t count = static_cast<uint32_t>(mesh.mesh.vertices.size());
    std::vector<uint8_t> frame;
    // Skips the fields that come before the colour: for format 0x152 this is 12 + 12 = 24. The
    // colour morph writes this value as its place in the vertex.
    wr.colourAt = 12 + ((mesh.format & 0xE) == 0x6 ? 4 : 0) + (mesh.format & 0x10 ? 12 : 0);
    for (const Vertex& v : mesh.mesh.vertices) {
      // The fields must be appended in the order FormatStride assumes, or the method reads the
      // vertex wrongly.
      auto put = [&frame](float f) { Put32(&frame, FloatWord(f)); };
      put(v.p[0]), put(v.p[1]), put(v.p[2]);
      if ((mesh.format & 0xE) == 0x6) Put32(&frame, BoneOf(mesh, v));
      if (mesh.format & 0x10) put(v.n[0]), put(v.n[1]), put(v.n[2]);
      if (mesh.format & 0x40) Put32(&frame, v.hasColour ? v.colour : mesh.colour);
      if (mesh.format & 0x100) put(v.u), put(v.v);
      for (int a = 0; a < 3; ++a) {
        // The bounds grow over the vertices of the whole model. `any` makes the first vertex set
        // both ends, so a model far from the origin does not have the origin in its box. Without
        // vertices the bounds stay 0.
        lo[a] = any ? std::min(lo[a], v.p[a]) : v.p[a];
        hi[a] = any ? std::max(hi[a], v.p[a]) : v.p[a];
      }
      any = true;
    }
    wr.bytesPerFrame = static_cast<uint32_t>(frame.size());
    // The unmorphed copy sits right before the frames (the morph table's
    // source), then the frames, then a dirty word a frame.
    if (mesh.morphed) w->Bytes(frame.data(), frame.size());
    wr.frames = w->Here();
    // A morphed mesh with two frames therefore holds three equal copies, then two dirty words.
    // `wr.frames` points at the second copy.
    for (uint32_t f = 0; f < m.frames; ++f) w->Bytes(frame.data(), frame.size());
    for (uint32_t f = 0; f < m.frames; ++f) w->Word(0);
    const uint32_t indices = w->Here();
    for (uint16_t i : mesh.mesh.indices) {
      // Low byte first, whatever machine the tool runs on. The Align below matters when the index
      // count is odd: 3 indices take 6 bytes.
      const uint8_t b[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
      w->Bytes(b, 2);
    }
    w->Align(4);
    const uint32_t indexCount = static_cast<uint32_t>(mesh.mesh.indices.size());
    const uint32_t parameters = w->Here();
    // Index count, vertex count and triangle count; a box gives 36, 24 and 12.
    for (uint32_t v : {indexCount, count, indexCount / 3, 0u}) w->Word(v);
    wr.state = w->Here();
    const bool textured = !mesh.texture.empty();
    // These 17 words are the 68 bytes the name table gives as the size of the state.
    for (uint32_t v : {4u, 1u, 0u, 1u, 4u, 0u, 1u, 16u, 5u, textured ? 1u : 0u, 0u, 3u, 1u, 5u, 6u,
                       FloatWord(1.0f), 0xFFu}) {
      w->Word(v);
    }
    // Has to follow the state directly: the name table has no separate offset for the lights and
    // finds them at `state` + 68.
    const uint32_t lights = w->Here();
    // One white light from above and in front, a grey ambient.
    const float record[28] = {0.3f, 0, 0, 0, 0.8f, 0, 0, 0, 0.52f, 0, 0, 0, 1, 1, 1, 1,
                              0,    0, 0, 0, 0,    0, 0, 0, 0.3f, 0.3f, 0.3f, 1};
    for (float f : record) w->Word(FloatWord(f));
    // A method lit by an irradiance record reads the model's one record
    // (every mesh of a figure, its plates too, takes the light of the
    // figure's place), written with the first such mesh. Until the scene
    // renderer writes it, it holds a sky over a darker ground.
    bool irradiant = false;
    for (const std::string& v : mesh.method.variables) irradiant |= v == "Irradiance";
    // 0 means not yet written. It cannot be mistaken for a real offset, since vertex data is
    // already in front of it. Later irradiant meshes reuse the first one's record.
    if (irradiant && sharedIrradiance == 0) {
      sharedIrradiance = w->Here();
      float record[40] = {};
      record[0] = record[1] = record[2] = 0.7f;
      record[32] = record[33] = record[34] = 0.3f;
      for (float f : record) w->Word(FloatWord(f));
    }
    wr.irradiance = irradiant ? sharedIrradiance : 0;
    // The exports every mesh carries: its computation index (0: plain; the
    // high half the method's highest technique slot when the method selects
    // by it) and its material parameters (four floats, 1.0).
    wr.computation = w->Here();
    w->Word(ComputationWord(mesh.method));
    wr.material = w->Here();
    for (int i = 0; i < 4; ++i) w->Word(FloatWord(1.0f));
    // A skinned mesh: its blend records (one 1-bone record a bone, the bone
    // in the weight word's low byte), its bone matrices (identity; named
    // "Bones::MESH" for whoever poses them) and its own copy of the method,
    // whose static stream and indices are this mesh's.
    uint32_t records = 0, bones = 0;
    std::string method = mesh.method.name;
    if (mesh.skinned) {
      records = w->Align(4);
      for (uint32_t b = 0; b < mesh.bones; ++b) {
        // The bone replaces the low byte of the weight 1.0, so bone 5 gives 0x3F800005. The weight
        // changes by too little to matter.
        for (uint32_t v : {(FloatWord(1.0f) & ~0xFFu) | b, 0u, 0u, 0u}) w->Word(v);
      }
      bones = w->Here();
      for (uint32_t b = 0; b < mesh.bones; ++b) {
        // Elements 0, 5, 10 and 15 are the diagonal.
        for (int k = 0; k < 16; ++k) w->Word(FloatWord(k % 5 == 0 ? 1.0f : 0.0f));
      }
      std::string why;
      // Model and mesh name together, because the symbols and the method copy made from them must
      // differ between meshes.
      const std::string prefix = m.name + "_" + mesh.name;
      if (!w->Define(prefix + ".frames", wr.frames, wr.bytesPerFrame * m.frames, &why) ||
          !w->Define(prefix + ".indices", indices, indexCount * 2, &why)) {
        return *error = why, false;
      }
      pcodeasm::Method copy = mesh.method;
      copy.name = prefix;
      // Unlike SkinStreamOf this goes through the zero words that end sections, so later sections
      // are filled in too. The step of at least 1 keeps the walk moving.
      for (size_t p = 0; p < copy.pcode.size(); p += std::max<uint32_t>(1, VORN::OpLength(copy.pcode[p]))) {
        if (copy.pcode[p] == 0) continue;
        const uint32_t op = VORN::OpIndex(copy.pcode[p]);
        if (op == VORN::PC_SOFTSKIN) {
          // The address word is zeroed and left to a relocation against the symbol defined above.
          // The next two are the vertex count and the frame count, where a mesh with one frame
          // gets 0xFFFFFFFF.
          copy.pcode[p + 6] = 0;
          copy.relocations.push_back({static_cast<uint32_t>(p + 6), prefix + ".frames"});
          copy.pcode[p + 7] = count;
          copy.pcode[p + 8] = m.frames > 1 ? m.frames : 0xFFFFFFFFu;
        } else if (op == VORN::PC_STATICINDICES) {
          // The same for the indices: word 4 is relocated to the mesh's own list, and word 5 is
          // its length.
          copy.pcode[p + 2] = 0;
          copy.pcode[p + 3] = 0xFFFFFFFFu;
          copy.pcode[p + 4] = 0;
          copy.relocations.push_back({static_cast<uint32_t>(p + 4), prefix + ".indices"});
          copy.pcode[p + 5] = indexCount;
        } else if (op == VORN::PC_SKINWEIGHTS) {
          copy.pcode[p + 1] = 0;
          copy.pcode[p + 2] = 0;
          copy.pcode[p + 3] = mesh.bones;
        }
      }
      if (!WriteMethod(w, pcodeasm::WriteImage(copy), &why)) return *error = mesh.name + ": " + why, false;
      // The call record must now name the copy; the shared method still has the words it was read
      // with.
      method = prefix;
    }
    // The call record: the method (imported by name, or the mesh's own
    // copy), then the variables.
    wr.geoprim = w->Align(4);
    w->Reference(method);
    // One pair of count and address for each variable, in the method's own order; the method finds
    // them by position, so even an unknown variable needs its pair. The tests run from top to
    // bottom, and the built-in names come before the description's variables.
    for (const std::string& v : mesh.method.variables) {
      if (v == "Parameters") {
        w->Word(1), localWord(parameters);
      } else if (const char* import = MatrixImport(v)) {
        w->Word(1), w->Reference(import);
      } else if (v == "State") {
        w->Word(1), localWord(wr.state);
      } else if (v == "Lights") {
        w->Word(1), localWord(lights);
      } else if (v == "Irradiance") {
        w->Word(1), localWord(sharedIrradiance);
      } else if (v == "Vertices" || v == "InterleavedVertices") {
        w->Word(count), localWord(wr.frames);
      } else if (v == "Indices") {
        w->Word(indexCount), localWord(indices);
      } else if (v == "Texture" && textured) {
        w->Word(1), w->Reference(mesh.texture);
      } else if (const std::string* named = NamedTexture(mesh, v)) {
        w->Word(1), w->Reference(*named);
      } else if (v == "Weights" && mesh.skinned) {
        w->Word(mesh.bones), localWord(records);
      } else if (v == "Bones" && mesh.skinned) {
        w->Word(mesh.bones), localWord(bones);
      } else if (v == "VORNAnimationBuffer" && mesh.skinned) {
        w->Word(mesh.bones), w->Reference(v);
      } else if (v == "gShadowColour") {
        // The scene renderer's shadow colour of the model being drawn,
        // resolved by name when the object links.
        w->Word(1), w->Reference(v);
      } else if (v == "ComputationIndex") {
        w->Word(1), localWord(wr.computation);
      } else if (const int own = ownVariable(v); own >= 0) {
        const auto& mv = m.variables[static_cast<size_t>(own)];
        // The count is in elements, not words: 16 words with size 64 are one.
        w->Word(static_cast<uint32_t>(mv.words.size() * 4 / mv.size)), localWord(variableAt[static_cast<size_t>(own)]);
      } else if (v == "Skin" && mesh.skinned) {
        // Reached when the description has no variable "Skin" of its own, which would have been
        // taken above.
        w->Word(count), localWord(wr.frames);
      } else {
        // Nothing supplies this variable: a count of 0 and a null address hold its place.
        w->Word(0), w->Word(0);
      }
    }
    wr.bones = bones;
    out.push_back(wr);
  }

  // Groups and the call list.
  uint32_t groupNames = 0, groupRecords = 0;
  if (!m.groups.empty()) {
    std::vector<uint32_t> names;
    // Strings are written before the table is started, so that they do not land between its words.
    // The texture and name tables do the same.
    for (const auto& g : m.groups) names.push_back(w->String(g.first));
    groupNames = w->Align(4);
    for (uint32_t n : names) localWord(n);
    groupRecords = w->Here();
    // One word for each group: 0x00010000 when visible, 0 when "hidden" was given.
    for (const auto& g : m.groups) w->Word(g.second ? 0x00010000u : 0u);
  }
  uint32_t calls = 0;
  if (!m.meshes.empty()) {
    // Without named groups the meshes form a single one, number 0.
    const uint32_t groups = m.groups.empty() ? 1 : static_cast<uint32_t>(m.groups.size());
    calls = w->Align(4);
    auto inGroup = [&](uint32_t g) {
      uint32_t n = 0;
      for (const MeshSpec& mesh : m.meshes) n += mesh.group == g;
      return n;
    };
    // With two meshes in group 0 and one in group 1, the words are 2, then 2 and two addresses,
    // then 1 and one address.
    w->Word(inGroup(0));
    for (uint32_t g = 0; g < groups; ++g) {
      w->Word(inGroup(g));
      for (size_t i = 0; i < m.meshes.size(); ++i) {
        if (m.meshes[i].group == g) localWord(out[i].geoprim);
      }
    }
  }

  // Textures: name, count, the TARs, the bit array.
  uint32_t textures = 0;
  if (!m.textures.empty()) {
    std::vector<uint32_t> names;
    for (const auto& t : m.textures) names.push_back(w->String(t.name));
    textures = w->Align(4);
    for (size_t e = 0; e < m.textures.size(); ++e) {
      const auto& t = m.textures[e];
      localWord(names[e]);
      w->Word(static_cast<uint32_t>(t.tars.size()));
      for (const auto& tar : t.tars) w->Reference(tar.first);
      // A 16-bit count, low byte first, then one bit for each TAR from the lowest bit up. Three
      // TARs with the third copied per frame give the bytes 3, 0, 4. The padding afterwards starts
      // the next texture on a word.
      std::vector<uint8_t> bits(2 + (t.tars.size() + 7) / 8, 0);
      bits[0] = static_cast<uint8_t>(t.tars.size());
      bits[1] = static_cast<uint8_t>(t.tars.size() >> 8);
      for (size_t i = 0; i < t.tars.size(); ++i) {
        if (t.tars[i].second) bits[2 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
      }
      w->Bytes(bits.data(), bits.size());
      w->Align(4);
    }
  }

  // The name table, sorted by name: the meshes' states, lights and the
  // variables of the description.
  struct Entry {
    std::string name;
    uint32_t size, count, data;
  };
  std::vector<Entry> entries;
  int irradianceNamed = 0;
  for (size_t i = 0; i < m.meshes.size(); ++i) {
    // Two names lead to the same state, so a change made through one is seen through the other.
    entries.push_back({"GeoPrimState::" + m.meshes[i].name, 68, 1, out[i].state});
    entries.push_back({"State::State::" + m.meshes[i].name, 68, 1, out[i].state});
    bool lit = false;
    for (const std::string& v : m.meshes[i].method.variables) lit |= v == "Lights";
    if (lit) entries.push_back({"Light::" + m.meshes[i].name, 112, 1, out[i].state + 68});
    // The model's one irradiance record, named after the first mesh that
    // reads it.
    if (out[i].irradiance != 0 && (irradianceNamed == 0)) {
      entries.push_back({"IrradLight::IrradBlock::" + m.meshes[i].name, 160, 1, out[i].irradiance});
      irradianceNamed = 1;
    }
    entries.push_back({"ComputationIndex::" + m.meshes[i].name, 4, 1, out[i].computation});
    entries.push_back({"_all_" + m.meshes[i].name, 16, 1, out[i].material});
    bool ownBones = false;
    for (const std::string& v : m.meshes[i].method.variables) ownBones |= v == "Bones";
    if (m.meshes[i].skinned && ownBones) {
      // One element for each bone, 64 bytes apiece, so a pose can be written by bone number.
      entries.push_back({"Bones::" + m.meshes[i].name, 64, m.meshes[i].bones, out[i].bones});
    }
  }
  for (size_t i = 0; i < m.variables.size(); ++i) {
    const auto& v = m.variables[i];
    entries.push_back({v.name, v.size, static_cast<uint32_t>(v.words.size() * 4 / v.size), variableAt[i]});
  }
  // Points into the middle of the variable's data: a first word of 12 lies 48 bytes in. Line has
  // already made sure that the variable exists and is long enough.
  for (const auto& p : m.parts) entries.push_back({p.name, p.size, 1, variableAt[static_cast<size_t>(ownVariable(p.of))] + 4 * p.first});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // After sorting, equal names are neighbours, so one pass finds them. This also catches a
  // variable or part that has the name of a generated entry.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].name == entries[i - 1].name) return *error = "name " + entries[i].name + " given twice", false;
  }
  std::vector<uint32_t> entryNames;
  for (const Entry& e : entries) entryNames.push_back(w->String(e.name));
  uint32_t nameTable = 0;
  if (!entries.empty()) {
    nameTable = w->Align(4);
    for (size_t i = 0; i < entries.size(); ++i) {
      localWord(entryNames[i]);
      w->Word(entries[i].size);
      w->Word(entries[i].count);
      localWord(entries[i].data);
    }
  }

  // The stream directory: a group a mesh, one stream (id 0).
  uint32_t streams = 0;
  if (!m.meshes.empty()) {
    streams = w->Align(4);
    w->Word(0);
    for (size_t i = 0; i < m.meshes.size(); ++i) {
      localWord(out[i].name);
      w->Word(1);
      w->Word(0);
      // Vertex count in the low 16 bits, twice the stride in the high ones. A box of 24 vertices
      // with a stride of 36 gives 0x00480018. The vertex limit in Line keeps the count out of the
      // high half.
      w->Word(static_cast<uint32_t>(m.meshes[i].mesh.vertices.size()) | (m.meshes[i].stride << 1) << 16);
      w->Word(out[i].bytesPerFrame);
      localWord(out[i].frames);
    }
    // A closing zero stands where the next mesh's name would be.
    w->Word(0);
  }

  // The morph table (the unmorphed copies) and the morph set.
  uint32_t morphTable = 0, morphSet = 0;
  if (!m.morphs.empty()) {
    morphTable = w->Align(4);
    uint32_t records = 0;
    for (const MeshSpec& mesh : m.meshes) records += mesh.morphed;
    // Counts meshes, not morphs: a mesh with several morphs has one unmorphed copy and one entry.
    w->Word(records);
    for (size_t i = 0; i < m.meshes.size(); ++i) {
      if (!m.meshes[i].morphed) continue;
      w->Word((out[i].bytesPerFrame / 4) | ((4u << 1) | (m.frames > 1 ? 1u : 0u)) << 16);
      w->Word(out[i].bytesPerFrame);
      // Points at the first frame; the unmorphed copy lies `bytesPerFrame` before it.
      localWord(out[i].frames);
      w->Word(0);
    }
    w->Word(0);
    const uint32_t weights = w->Here();
    // The weights start at zero, which is also 0.0 as a float, so the model begins in its
    // unmorphed shape.
    for (uint32_t i = 0; i < m.weights; ++i) w->Word(0);
    morphSet = w->Align(4);
    // A placeholder, since the length of the delta blocks is not known until they have been
    // written.
    w->Word(0);  // its size, below
    w->Word(0);
    localWord(weights);
    w->Word(m.weights);
    w->Word(static_cast<uint32_t>(m.morphs.size()));
    for (const MorphSpec& s : m.morphs) {
      // The search needs no end test because Line refused morphs of unknown meshes.
      size_t mi = 0;
      while (m.meshes[mi].name != s.mesh) ++mi;
      const MeshSpec& mesh = m.meshes[mi];
      const uint32_t vertices = static_cast<uint32_t>(mesh.mesh.vertices.size());
      localWord(out[mi].name);
      w->Word(1);  // channels
      w->Word(s.weight);
      w->Word(1);  // blocks
      std::vector<uint8_t> deltas;
      if (s.colour) {
        for (uint32_t v = 0; v < vertices; ++v) {
          // The cast through int8_t keeps the sign: -1 is stored as 0xFF. Fractions are cut off.
          for (int c = 0; c < 4; ++c) deltas.push_back(static_cast<uint8_t>(static_cast<int8_t>(s.values[c])));
        }
        w->Word(static_cast<uint32_t>(deltas.size()) | 1u << 28);  // 8-bit, 4 components (0)
        w->Word(vertices);
        w->Word(out[mi].colourAt);
      } else {
        for (const Vertex& v : mesh.mesh.vertices) {
          // Stores what has to be added to reach the stretched position, measured from the origin:
          // y = 2 with a factor of 1.5 gives 1. A factor of 1 gives no change.
          for (int c = 0; c < 3; ++c) Put32(&deltas, FloatWord(v.p[c] * (s.values[c] - 1.0f)));
        }
        w->Word(static_cast<uint32_t>(deltas.size()) | 3u << 30);  // float, 3 components
        w->Word(vertices);
        // The byte in the vertex where the deltas apply: position is at 0, while the colour block
        // above gives `colourAt`.
        w->Word(0);
      }
      w->Word(0);  // stream id
      w->Bytes(deltas.data(), deltas.size());
      w->Align(4);
    }
    // The size runs from the set's first word to the end of the last block, padding included.
    w->Patch(morphSet, w->Here() - morphSet);
    std::string why;
    if (!w->Define("__MorphSet:::" + m.name + ".morph", morphSet, w->Here() - morphSet, &why)) {
      return *error = why, false;
    }
  }

  // The record.
  const uint32_t r = w->Align(16);
  m.record = r;
  for (float f : m.matrix) w->Word(FloatWord(f));
  for (float f : lo) w->Word(FloatWord(f));
  for (float f : hi) w->Word(FloatWord(f));
  float centre[3], radius = 0;
  // The sphere sits in the middle of the box and reaches its corners. Bounds of -1 to 1 on the
  // three axes give a radius of about 1.73. It may be wider than the vertices need.
  for (int a = 0; a < 3; ++a) {
    centre[a] = (lo[a] + hi[a]) / 2;
    radius += (hi[a] - centre[a]) * (hi[a] - centre[a]);
  }
  for (float f : {centre[0], centre[1], centre[2], std::sqrt(radius)}) w->Word(FloatWord(f));
  // A missing table is a plain zero without a relocation; with one, the loader would turn it into
  // the address of the object's start.
  auto optional = [&](uint32_t target) {
    if (target) {
      localWord(target);
    } else {
      w->Word(0);
    }
  };
  w->Word(static_cast<uint32_t>(m.groups.size()));
  optional(groupNames);
  optional(groupRecords);
  optional(calls);
  // Words 30 to 32 are the first child of lists 1 to 3, word 33 the next sibling. They stay zero
  // for a model without children or siblings.
  for (int i = 0; i < 4; ++i) w->Word(0);  // children and next sibling: linked at the end
  optional(morphTable);
  optional(textures);
  w->Word(static_cast<uint32_t>(m.textures.size()));
  w->Word(m.frames);
  w->Word(0);  // current frame
  w->Word(0);  // patches
  w->Word(0);  // last drawn
  optional(nameTable);
  w->Word(static_cast<uint32_t>(entries.size()));
  optional(streams);
  optional(morphSet);
  w->Word(0);  // flags
  std::string why;
  if (!w->Define("__Model:::" + m.name, r, kRecordWords * 4, &why)) return *error = why, false;
  // The spec is moved away, so `m` must not be read after this; Begin puts a fresh one in its
  // place.
  s_->done.push_back(std::move(m));
  return true;
}

// Needs the last block to be closed, since it patches records that are already written.
bool ModelBuilder::Finish(Writer* w, std::string* error) {
  if (s_->open) return *error = "model " + s_->current.name + " has no end", false;
  std::map<std::string, uint32_t> records;
  for (const ModelSpec& m : s_->done) records[m.name] = m.record;
  // Shared by the whole object and not reset for each parent: a record has one sibling word, so a
  // model can stand in one list and at one place.
  std::set<std::string> used;
  for (const ModelSpec& m : s_->done) {
    for (int list = 0; list < 3; ++list) {
      const std::vector<std::string>& c = m.children[list];
      for (size_t i = 0; i < c.size(); ++i) {
        if (!records.count(c[i])) return *error = "child " + c[i] + " is no model of this object", false;
        if (c[i] == m.name || !used.insert(c[i]).second) {
          return *error = "model " + c[i] + " is a child twice (or of itself)", false;
        }
        // For the list a, b the parent's word points to a, and a's word 33 points to b. The last
        // child's sibling word keeps its zero and ends the chain.
        const uint32_t from = i == 0 ? m.record + (30 + list) * 4 : records[c[i - 1]] + 33 * 4;
        w->Patch(from, records[c[i]]);
        w->RelocateLocal(from);
      }
    }
  }
  return true;
}

}  // namespace vornobj
