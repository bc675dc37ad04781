/*
 * Reads an animation file into flat tables that drawing can index directly. Open takes the frame
 * count and camera, then gathers each object's matrices and passes its meshes to CheckMesh, which
 * vets the arrays their corners index. The tables hold pointers into the file's memory, not
 * copies, so that memory has to outlive the TvbFile. A bad mesh or object is rolled back out of
 * the tables and reading goes on; only a bad GLOB or CAMR record ends it.
 */
#include "render/transition/tvbfile.h"

#include <cmath>
#include <cstring>

#include "platform/print.h"
#include "platform/relocnode.h"

namespace {

struct Found {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The item's data and size: the size word our writer stores, never past the
// file's end. Data that is not 4-aligned is treated as missing: every
// array of the format is of 4-byte words.
Found FindData(RelocNode* node, uint32_t id, const uint8_t* end) {
  RelocItem* items = RelocNode::Items(node);
  if (!items || node->itemcount == 0) return {};
  RelocItem* item = RelocNode::FindItem(node, id);
  if (item == items + node->itemcount) return {};
  const uint8_t* data = static_cast<const uint8_t*>(RelocItem::Data(item));
  // Tested before the subtraction, which would wrap to a huge size for data past the end. An item
  // claiming 100 bytes with 40 left comes back as 40, so a caller needing more refuses it.
  if (!data || data > end || reinterpret_cast<uintptr_t>(data) % 4 != 0) return {};
  const size_t left = static_cast<size_t>(end - data);
  return {data, item->reserved < left ? item->reserved : left};
}

RelocNode* FindNode(RelocNode* node, uint32_t id) {
  RelocNode* children = RelocNode::Children(node);
  if (!children) return nullptr;
  RelocNode* child = RelocNode::FindChild(node, id);
  // The search answers an absent id with the place after the last child, which becomes null here.
  return child == children + RelocNode::ChildCount(node) ? nullptr : child;
}

// Does no check of its own, so callers test the item's size first: index 4 reads bytes 16 to 19.
int32_t Word(const uint8_t* p, int index) {
  int32_t v;
  std::memcpy(&v, p + 4 * index, 4);
  return v;
}

// Every index of the corner array lies in [0, count).
bool IndicesInside(const int32_t* index, int corners, size_t count) {
  for (int c = 0; c < corners; ++c)
    if (index[c] < 0 || static_cast<size_t>(index[c]) >= count) return false;
  return true;
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

void TvbFile::Clear() {
  frameCount = objectCount = vertexAnimated = 0;
  camera = TvbCamera{};
  objects.clear();
  objectUsable.clear();
  meshes.clear();
  matrices.clear();
  vertexArrays.clear();
  skippedMeshes = skippedObjects = 0;
}

namespace {

struct OpenContext {
  TvbFile* file;
  RelocNode* root;
  const uint8_t* end;
  const char* name;
};

// The mesh's reason to be left out, or null when it is sound (and `out`
// filled, its vertex arrays appended).
const char* CheckMesh(OpenContext& ctx, RelocNode* node, TvbMesh* out) {
  TvbFile& f = *ctx.file;
  const Found user = FindData(node, TVB_USER, ctx.end);
  if (user.size < 20) return "its USER header is short";
  TvbMesh m{};
  m.hasUV = Word(user.data, 0);
  m.textureIndex = Word(user.data, 1);
  m.hasColour = Word(user.data, 2);
  m.grab = Word(user.data, 3);
  m.triangles = Word(user.data, 4);
  // Bounded before the multiplications: 65536 triangles make 196608 corners and 786432 bytes,
  // which fit an int.
  if (m.triangles < 0 || m.triangles > TVB_MAXTRIANGLES) return "its triangle count is out of range";
  const int corners = m.triangles * 3;
  const size_t cornerBytes = static_cast<size_t>(corners) * 4;

  const Found vtfa = FindData(node, TVB_VTFA, ctx.end);
  // Two triangles have 6 corners and need 24 bytes. A mesh of no triangles passes without arrays,
  // since no corner will read them.
  if (vtfa.size < cornerBytes || (corners > 0 && !vtfa.data)) return "its VTFA indices are short";
  m.vertexIndex = reinterpret_cast<const int32_t*>(vtfa.data);
  // One vertex array, or one a frame with vertex animation.
  const int arrays = f.vertexAnimated ? f.frameCount : 1;
  // Where this mesh's arrays begin. Each failure from here on cuts the list back to this length,
  // so a skipped mesh leaves no entries behind.
  const size_t first = f.vertexArrays.size();
  for (int a = 0; a < arrays; ++a) {
    const Found vt = FindData(node, TvbId('V', 'T', a), ctx.end);
    if (!vt.data && corners > 0) {
      f.vertexArrays.resize(first);
      return "a VT vertex array is missing";
    }
    // A vertex is 12 bytes and only whole ones count: 50 bytes hold 4 vertices, so index 4 fails.
    if (corners > 0 && !IndicesInside(m.vertexIndex, corners, vt.size / 12)) {
      f.vertexArrays.resize(first);
      return "a VTFA index lies outside its vertex array";
    }
    // Pushed even when null, so that the array of frame n stays at first + n.
    f.vertexArrays.push_back(reinterpret_cast<const float*>(vt.data));
  }
  m.firstVertexArray = static_cast<int32_t>(first);

  auto fail = [&](const char* why) {
    f.vertexArrays.resize(first);
    return why;
  };
  if (m.hasUV) {
    const Found uv = FindData(node, TVB_UVUV, ctx.end), uvfa = FindData(node, TVB_UVFA, ctx.end);
    if (uvfa.size < cornerBytes || (corners > 0 && (!uvfa.data || !uv.data))) return fail("its UVFA indices are short");
    m.uv = reinterpret_cast<const float*>(uv.data);
    m.uvIndex = reinterpret_cast<const int32_t*>(uvfa.data);
    if (!IndicesInside(m.uvIndex, corners, uv.size / 8)) return fail("a UVFA index lies outside UVUV");
  }
  if (m.hasColour) {
    const Found colr = FindData(node, TVB_COLR, ctx.end), co = FindData(node, TvbId('C', 'O', 0), ctx.end);
    if (co.size < cornerBytes || (corners > 0 && (!co.data || !colr.data))) return fail("its CO indices are short");
    m.colours = reinterpret_cast<const uint32_t*>(colr.data);
    m.colourIndex = reinterpret_cast<const int32_t*>(co.data);
    if (!IndicesInside(m.colourIndex, corners, colr.size / 4)) return fail("a CO index lies outside COLR");
  }
  const Found alph = FindData(node, TVB_ALPH, ctx.end);
  if (alph.data) {
    // One float a frame: 30 frames need 120 bytes.
    if (alph.size < static_cast<size_t>(f.frameCount) * 4) return fail("its ALPH item has fewer values than frames");
    m.alpha = reinterpret_cast<const float*>(alph.data);
  }
  // A grab or a negative index leaves both texture fields null. The images and names hang on the
  // root, not the mesh, so several meshes can share one.
  if (!m.grab && m.textureIndex >= 0) {
    const Found tx = FindData(ctx.root, TvbId('T', 'X', m.textureIndex), ctx.end);
    if (tx.data && tx.size > 0) {
      if (tx.size < 24) return fail("its TX image is short");
      // Word 5, at byte 20, is the image's offset in its item, hence the 24 bytes asked for above.
      // The offset is compared with the size before the subtraction, which could otherwise wrap.
      const uint32_t at = static_cast<uint32_t>(Word(tx.data, 5));
      if (at % 4 != 0 || at >= tx.size || !SHAPE_checkchain(tx.data + at, tx.size - at))
        return fail("its TX image does not lie inside its item");
      m.embedded = reinterpret_cast<const NuvelShape::Shape*>(tx.data + at);
    } else {
      const Found tn = FindData(ctx.root, TvbId('T', 'N', m.textureIndex), ctx.end);
      // A name without its closing zero inside the item is left out, as reading it would run past
      // the item; the mesh itself stays.
      if (tn.data && std::memchr(tn.data, 0, tn.size)) m.textureName = reinterpret_cast<const char*>(tn.data);
    }
  }
  *out = m;
  return nullptr;
}

}  // namespace

bool TvbFile::Open(RelocNode* root, const uint8_t* end, const char* name) {
  Clear();
  if (!name) name = "?";
  const Found glob = FindData(root, TVB_GLOB, end);
  const Found camr = FindData(root, TVB_CAMR, end);
  if (glob.size < 12 || camr.size < 19 * 4) {
    PRINT_channel(PRINT_GRAPHICS, "TVB: %s not started: no GLOB or CAMR record\n", name);
    return false;
  }
  objectCount = Word(glob.data, 0);
  frameCount = Word(glob.data, 1);
  vertexAnimated = Word(glob.data, 2) != 0;
  std::memcpy(camera.view, camr.data, 16 * 4);
  std::memcpy(&camera.nearZ, camr.data + 64, 4);
  std::memcpy(&camera.farZ, camr.data + 68, 4);
  std::memcpy(&camera.fov, camr.data + 72, 4);
  // The last check reads nearZ, farZ and fov as one run of three floats, so they must stay
  // adjacent and in that order in TvbCamera.
  if (frameCount < 0 || frameCount > TVB_MAXFRAMES || objectCount < 0 || !Finite(camera.view, 16) ||
      !Finite(&camera.nearZ, 3)) {
    PRINT_channel(PRINT_GRAPHICS, "TVB: %s not started: its GLOB or CAMR values are out of range\n", name);
    Clear();
    return false;
  }
  OpenContext ctx{this, root, end, name};
  for (int i = 0; i < objectCount && i < TVB_MAXOBJECTS; ++i) {
    RelocNode* mo = FindNode(root, TvbId('M', 'O', i));
    if (!mo) break;
    // Both starts are taken before anything is appended, so each object's entries form one run:
    // with 30 frames, the second usable object's matrices begin at 30.
    TvbObject o{static_cast<int32_t>(matrices.size()), static_cast<int32_t>(meshes.size()), 0};
    bool usable = true;
    if (!vertexAnimated) {
      for (int fr = 0; fr < frameCount; ++fr) {
        const Found md = FindData(mo, TvbId('M', 'D', fr), end);
        // The size test also catches a missing item, whose pointer is null, before the floats are
        // read.
        if (md.size < 64 || !Finite(reinterpret_cast<const float*>(md.data), 16)) {
          usable = false;
          break;
        }
        matrices.push_back(reinterpret_cast<const float*>(md.data));
      }
    }
    if (!usable) {
      matrices.resize(static_cast<size_t>(o.firstMatrix));
      PRINT_channel(PRINT_GRAPHICS, "TVB: %s: object %d skipped: an MD matrix is missing or short\n", name, i);
      ++skippedObjects;
      // The empty entry keeps objects and objectUsable in step, and the object's number equal to
      // its place.
      objects.push_back(TvbObject{o.firstMatrix, o.firstMesh, 0});
      objectUsable.push_back(0);
      continue;
    }
    // The limit is for the whole file. A skipped mesh advances j but is not stored: if ME 1 of
    // three fails, ME 2 takes the second place and meshCount is 2.
    for (int j = 0; meshes.size() < TVB_MAXMESHES; ++j) {
      RelocNode* me = FindNode(mo, TvbId('M', 'E', j));
      if (!me) break;
      TvbMesh mesh;
      if (const char* why = CheckMesh(ctx, me, &mesh)) {
        PRINT_channel(PRINT_GRAPHICS, "TVB: %s: object %d mesh %d skipped: %s\n", name, i, j, why);
        ++skippedMeshes;
        continue;
      }
      meshes.push_back(mesh);
      ++o.meshCount;
    }
    objects.push_back(o);
    objectUsable.push_back(1);
  }
  // True even when every mesh was skipped; the transition then runs through its frames with
  // nothing to show.
  return true;
}
