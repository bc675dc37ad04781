/*
 * Collects 2-D quads in vertex buffers that a draw array draws in one call, and separately lays
 * single quads on the pitch through the immediate batch. An array is created once, then goes
 * through begin, adds and end each frame until it is freed. Rectangles and sprites are reduced to
 * four corners and handed to RMDA_addQuad, which does the capacity check, writes the vertices and
 * advances the used count that RMDA_end draws. The on-field half keeps its open batch in two
 * file-level variables, so RMDA_endOnField has to follow the last quad to close the batch and turn
 * depth writes back on.
 */
#include "render/rm/spritearray.h"

#include <algorithm>
#include <cstring>

#include "platform/allocator.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/immediate.h"
#include "render/sgr/texpool.h"

namespace {

constexpr int kBlend = 0;         // ABM_BLEND
constexpr int kTriangleList = 1;  // SGRDA primitive type
constexpr int kFloatsPerVertex = 4;

// The open on-field batch.
bool g_fieldOpen = false;
const NuvelShape::Shape* g_fieldShape = nullptr;

// Checks neither the vertex number nor the coordinate and colour buffers. RMDA_addQuad covers
// both, because an array that lacks a buffer has capacity 0. A Gouraud array has no uvs, and the
// texture corner is then ignored.
void PutVertex(SpriteArray* a, int vertex, const RMDAPoint& p, const RMDAPoint& uv, uint32_t colour) {
  float* c = a->coordinates + kFloatsPerVertex * vertex;
  c[0] = p.x;
  c[1] = p.y;
  c[2] = 1.0f;
  c[3] = 1.0f;
  if (a->uvs) {
    float* t = a->uvs + kFloatsPerVertex * vertex;
    t[0] = uv.x;
    t[1] = uv.y;
    t[2] = 1.0f;
    t[3] = 1.0f;
  }
  a->colours[vertex] = colour;
}

// The batch for this shape: a batch with another shape ends, then one
// opens with this shape current.
void OpenFieldBatch(NuvelShape::Shape* const& shape) {
  // Shapes are compared by pointer. Quads with shapes A, A, B make two batches, while A, B, A
  // makes three, so grouping quads by shape saves batches.
  if (g_fieldOpen && g_fieldShape != shape) {
    SGR_endPrimitives();
    g_fieldOpen = false;
  }
  if (!g_fieldOpen) {
    // The shape is made current before the batch begins. As the parameter is a reference, this
    // passes the address of the caller's own pointer, not that of a local copy.
    SGR_setShapeTextureRef(&shape);
    SGR_beginPrimitives(1);
    g_fieldOpen = true;
    g_fieldShape = shape;
  }
}

void FieldQuad(float x, float z, float width, float depth, uint32_t colour, const RMDAPoint t[4]) {
  const float p[4][2] = {{x, z}, {x + width, z}, {x, z + depth}, {x + width, z + depth}};
  SGR_setVertexColour(colour);
  // Triangles (0, 1, 2) and (1, 2, 3) share the edge 1-2, a different split from the one
  // RMDA_addQuad uses. Each texture corner is set before the vertex it belongs to.
  for (int corner : {0, 1, 2, 1, 2, 3}) {
    SGR_setVertexTexCoord(t[corner].x, t[corner].y, 1.0f, 1.0f);
    SGR_addVertex(p[corner][0], 0.0f, p[corner][1], 1.0f);
  }
}

}  // namespace

// The record is overwritten without freeing anything, so one that already holds buffers must go
// through RMDA_free first. When both page and shape are given, the page wins and the shape is not
// recorded.
void RMDA_create(SpriteArray* a, SGRTextureRecord* page, const NuvelShape::Shape* shape, int capacity,
                 int nameCount, const uint32_t* names) {
  // 1.
  *a = SpriteArray{};
  // A negative capacity would turn into a huge size once converted to size_t.
  if (capacity < 0) capacity = 0;
  // A capacity of 312 gives 936 vertices: 14,976 bytes of coordinates, as many of uvs, and 3,744
  // of colours.
  const size_t vertices = static_cast<size_t>(capacity) * 3;
  a->coordinates = static_cast<float*>(
      MEM_alloc("SGSM::RMDA::COORD array", vertices * kFloatsPerVertex * sizeof(float), 0));
  a->colours = static_cast<uint32_t*>(MEM_alloc("SGSM::RMDA::colour array", vertices * sizeof(uint32_t), 0));
  // 2.
  if (!page && !shape) {
    // The draw array is given the buffers' addresses, so they have to stay in place for as long as
    // it draws.
    if (a->coordinates && a->colours) a->drawArray = SGRDA_createGouraud(a->coordinates, a->colours);
  } else {
    a->uvs = static_cast<float*>(MEM_alloc("SGSM::RMDA::uv array", vertices * kFloatsPerVertex * sizeof(float), 0));
    if (a->coordinates && a->colours && a->uvs)
      a->drawArray = page ? SGRDA_createTextured(page, a->uvs, a->coordinates, a->colours)
                          : SGRDA_createTexturedFromShape(shape, a->uvs, a->coordinates, a->colours);
  }
  // 3.
  if (a->drawArray) {
    SGRDA_setBlendMode(a->drawArray, kBlend);
    SGRDA_setPrimType(a->drawArray, kTriangleList);
    SGRDA_setDepthTest(a->drawArray, 0);
    SGRDA_setAlphaTest(a->drawArray, 0);
  }
  // 4.
  if (page) {
    a->page = page;
    SGR_getPageSize(page, &a->pageWidth, &a->pageHeight);
    if (nameCount > 0 && names) {
      a->subImages = static_cast<RMDASubImage*>(
          MEM_alloc("SGSM::RMDA::texture list", static_cast<size_t>(nameCount) * sizeof(RMDASubImage), 0));
      // If this allocation fails nameCount stays 0, and RMDA_addSprite then turns down any index.
      if (a->subImages) {
        // A page size of 0 is replaced by 1 to avoid dividing by zero.
        const float pw = a->pageWidth > 0 ? static_cast<float>(a->pageWidth) : 1.0f;
        const float ph = a->pageHeight > 0 ? static_cast<float>(a->pageHeight) : 1.0f;
        for (int n = 0; n < nameCount; ++n) {
          int x = 0, y = 0, w = 0, h = 0;
          // A name that is not found still takes its slot, so the indexes of the names after it do
          // not shift.
          if (!SGR_getPageRect(page, names[n], &x, &y, &w, &h)) x = y = w = h = 0;
          // An image 64 wide at x = 128 on a page 256 wide gets ua = 0.5 and du = 63 / 256, about
          // 0.246.
          a->subImages[n] = RMDASubImage{w, h, static_cast<float>(x) / pw, static_cast<float>(y) / ph,
                                         static_cast<float>(w - 1) / pw, static_cast<float>(h - 1) / ph};
        }
        a->nameCount = nameCount;
      }
    }
  } else if (shape) {
    // 5.
    if (a->drawArray) SGRDA_setTextureShape(a->drawArray, shape);
    a->shape = shape;
  }
  // 6. Arrays that could not be had hold nothing.
  a->capacity = a->coordinates && a->colours && (a->uvs || (!page && !shape)) ? capacity : 0;
}

void RMDA_createFromPage(SpriteArray* a, SGRTextureRecord* page, int capacity, int nameCount,
                         const uint32_t* names) {
  RMDA_create(a, page, nullptr, capacity, nameCount, names);
}

void RMDA_createFromShape(SpriteArray* a, const NuvelShape::Shape* shape, int capacity) {
  RMDA_create(a, nullptr, shape, capacity, 0, nullptr);
}

void RMDA_free(SpriteArray* a) {
  MEM_free(a->uvs);
  a->uvs = nullptr;
  MEM_free(a->subImages);
  a->subImages = nullptr;
  MEM_free(a->coordinates);
  a->coordinates = nullptr;
  MEM_free(a->colours);
  a->colours = nullptr;
  a->shape = nullptr;
  // The draw array goes with the scene's others (SGR_deleteObjects): a
  // wrapper that kept it would draw into freed memory in the next match.
  a->drawArray = nullptr;
  // With capacity and nameCount at 0, later adds to the freed record return before they touch a
  // buffer.
  a->capacity = 0;
  a->nameCount = 0;
}

void RMDA_begin(SpriteArray* a) {
  // Works without a draw array too: the count still restarts, so quads can be added to bare
  // buffers.
  if (a->drawArray) SGRDA_beginUpdate(a->drawArray);
  a->used = 0;
}

void RMDA_end(SpriteArray* a) {
  if (!a->drawArray) return;
  // Closes the update begun in RMDA_begin even when no quad was added; just the draw is skipped.
  SGRDA_endUpdate(a->drawArray);
  if (a->used > 0) SGRDA_draw(a->drawArray, a->used);
}

void RMDA_addQuad(SpriteArray* a, const RMDAPoint positions[4], const RMDAPoint uvs[4], const uint32_t colours[4]) {
  // Keeps quads whole: with a capacity of 5 and 4 used, the one free triangle stays empty.
  if (a->used + 2 > a->capacity) return;
  static constexpr int kCorners[6] = {0, 3, 2, 0, 1, 3};
  const int first = a->used * 3;
  for (int v = 0; v < 6; ++v) {
    const int c = kCorners[v];
    PutVertex(a, first + v, positions[c], uvs[c], colours[c]);
  }
  a->mostUsed = std::max(a->mostUsed, a->used);
  a->used += 2;
}

void RMDA_addRect(SpriteArray* a, float x, float y, float width, float height, float ua, float va, float ub,
                  float vb, uint32_t colour) {
  // Positions and texture corners must both run top-left, top-right, bottom-left, bottom-right, as
  // RMDA_addQuad pairs them by index.
  const RMDAPoint p[4] = {{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}};
  const RMDAPoint t[4] = {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}};
  const uint32_t c[4] = {colour, colour, colour, colour};
  RMDA_addQuad(a, p, t, c);
}

void RMDA_addSprite(SpriteArray* a, float x, float y, int index, const uint32_t colours[4], float angle,
                    int centred, float width, float height, int mirrorU, int mirrorV, float horizontalFill,
                    float verticalFill) {
  if (index < 0 || index >= a->nameCount || !a->subImages) return;
  const RMDASubImage& e = a->subImages[index];
  // The far edges come from du and dv, which span one pixel less than the image's size.
  const float ua = e.ua, va = e.va, ub = e.ua + e.du, vb = e.va + e.dv;
  // 1, 2.
  float w = width != 0.0f ? width : static_cast<float>(e.w);
  // Width and height fall back separately, so a width of 100 with height 0 keeps the image's own
  // height and does not scale it in proportion.
  float h = height != 0.0f ? height : static_cast<float>(e.h);
  // The same limit as in RMDA_addQuad, tested early to spare a full array the corner and rotation
  // work.
  if (a->used >= a->capacity - 1) return;
  // 3.
  RMDAPoint p[4];
  // An angle other than 0 leads to the second branch even when centred is 0, so (x, y) then means
  // the centre and not the top-left corner.
  if (!centred && angle == 0.0f) {
    p[0] = {x, y}, p[1] = {x + w, y}, p[2] = {x, y + h}, p[3] = {x + w, y + h};
  } else {
    // Halved because the corners are laid off to both sides of the centre: 64 x 32 reaches 32 and
    // 16 each way.
    w *= 0.5f;
    h *= 0.5f;
    if (angle == 0.0f) {
      p[0] = {x - w, y - h}, p[1] = {x + w, y - h}, p[2] = {x - w, y + h}, p[3] = {x + w, y + h};
    } else {
      static const MathMat4 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
      MathMat4 turn;
      // The corners are turned about the origin and moved to (x, y) afterwards, which makes the
      // sprite spin about its own centre. Adding the position first would swing it around the
      // screen's origin.
      MATH_mat4rotatez(&kIdentity, angle, &turn);
      const float corners[4][2] = {{-w, -h}, {w, -h}, {-w, h}, {w, h}};
      for (int c = 0; c < 4; ++c) {
        const MathVec4 in{corners[c][0], corners[c][1], 0.0f, 1.0f};
        MathVec4 out;
        MATH_vec4transform(&in, &turn, &out);
        p[c] = {out.x + x, out.y + y};
      }
    }
  }
  // 4.
  RMDAPoint t[4];
  // Mirroring swaps texture edges and leaves the positions alone. These cases come before the
  // fills, which therefore count only for a sprite with no mirroring.
  if (mirrorU && mirrorV) {
    t[0] = {ub, vb}, t[1] = {ua, vb}, t[2] = {ub, va}, t[3] = {ua, va};
  } else if (mirrorU) {
    t[0] = {ub, va}, t[1] = {ua, va}, t[2] = {ub, vb}, t[3] = {ua, vb};
  } else if (mirrorV) {
    t[0] = {ua, vb}, t[1] = {ub, vb}, t[2] = {ua, va}, t[3] = {ub, va};
  } else if (horizontalFill == 1.0f && verticalFill == 1.0f) {
    t[0] = {ua, va}, t[1] = {ub, va}, t[2] = {ua, vb}, t[3] = {ub, vb};
  } else {
    // Measured up from the bottom edge: with va = 0.5, dv = 0.2 and a fill of 0.25, top is 0.7 -
    // 0.05 = 0.65. The rectangle keeps its size, so the strip is stretched over it unless the
    // caller passes a smaller height.
    const float top = vb - verticalFill * e.dv;
    t[0] = {ua, top}, t[1] = {ub, top}, t[2] = {ua, vb}, t[3] = {ub, vb};
  }
  // 5.
  RMDA_addQuad(a, p, t, colours);
}

void RMDA_addSpriteColour(SpriteArray* a, float x, float y, int index, uint32_t colour, float angle, int centred,
                          float width, float height) {
  const uint32_t c[4] = {colour, colour, colour, colour};
  RMDA_addSprite(a, x, y, index, c, angle, centred, width, height, 0, 0, 1.0f, 1.0f);
}

// ---- on-field quads --------------------------------------------------------------

void RMDA_beginOnField() { SGR_setDepthWrite(0); }

void RMDA_addFieldQuad(NuvelShape::Shape* const& shape, float x, float z, float width, float depth,
                       uint32_t colour) {
  OpenFieldBatch(shape);
  const RMDAPoint t[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  FieldQuad(x, z, width, depth, colour, t);
}

void RMDA_turnCorners(int quarterTurns, float ua, float ub, float va, float vb, RMDAPoint out[4]) {
  out[0] = {ua, va}, out[1] = {ub, va}, out[2] = {ua, vb}, out[3] = {ub, vb};
  // Two turns swap opposite corners and four restore the start, so 5 acts like 1. Zero or a
  // negative count leaves the corners unturned.
  for (int n = 0; n < quarterTurns; ++n) {
    // The copy is needed because each assignment overwrites a corner that a later one reads.
    const RMDAPoint old[4] = {out[0], out[1], out[2], out[3]};
    out[0] = old[2], out[1] = old[0], out[2] = old[3], out[3] = old[1];
  }
}

void RMDA_addFieldQuadTurned(NuvelShape::Shape* const& shape, float x, float z, float width, float depth,
                             uint32_t colour, int quarterTurns, float ua, float ub, float va, float vb) {
  OpenFieldBatch(shape);
  RMDAPoint t[4];
  RMDA_turnCorners(quarterTurns, ua, ub, va, vb, t);
  FieldQuad(x, z, width, depth, colour, t);
}

void RMDA_endOnField() {
  // With no quad added since the begin, there is no batch to end.
  if (g_fieldOpen) {
    SGR_endPrimitives();
    g_fieldOpen = false;
    g_fieldShape = nullptr;
  }
  // Comes after the batch has ended, and sets depth writes on whatever they were before
  // RMDA_beginOnField.
  SGR_setDepthWrite(1);
}
