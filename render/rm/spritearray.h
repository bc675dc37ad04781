// Sprite arrays and on-field quads: two small drawing facilities that the
// render manager's sub-modules share.
//
// A sprite array (RMDA) is a batch of 2-D quads, plain or textured, kept in
// the array's own memory over one of the scene renderer's draw arrays
// (render/sgr/drawarray.h): a module fills it once a frame (RMDA_begin, any
// number of adds, RMDA_end) and it draws in one call, its arrays bound by
// pointer. Its capacity counts triangles, two a quad; a full array drops
// further quads silently. A textured array takes its texture from a texture
// page, whose named sub-images sprites are cut from, or from a shape.
//
// A quad's corners come in the order top-left (0), top-right (1),
// bottom-left (2), bottom-right (3) and become the triangles (0, 3, 2) and
// (0, 1, 3).
//
// On-field quads are single textured quads laid on the pitch (y = 0),
// drawn through the scene renderer's immediate batch between
// RMDA_beginOnField and RMDA_endOnField (depth writes off meanwhile);
// consecutive quads with the same shape share one batch.
//
// Main thread only. Creation allocates (tagged "SGSM::RMDA::..."); the
// frame's calls do not.
#pragma once

#include <cstdint>

#include "platform/shape.h"

class SGRDrawArray;
struct SGRTextureRecord;

// A sub-image of the page: its pixel size, its position over the page size
// and (size - 1) over the page size (24 bytes).
struct RMDASubImage {
  int32_t w, h;
  float ua, va, du, dv;
};
static_assert(sizeof(RMDASubImage) == 24);

struct SpriteArray {
  int capacity;   // triangles
  int used;       // triangles added since the last begin
  int nameCount;
  SGRDrawArray* drawArray;
  int pageWidth, pageHeight;
  SGRTextureRecord* page;
  RMDASubImage* subImages;
  const NuvelShape::Shape* shape;
  float* coordinates;  // capacity x 3 vertices of (x, y, 1, 1)
  float* uvs;          // capacity x 3 vertices of (u, v, 1, 1); textured arrays only
  uint32_t* colours;   // capacity x 3 ARGB words
  int mostUsed;
};

// A corner's position or texture coordinate.
struct RMDAPoint {
  float x, y;
};

// Clears the record and makes the array: Gouraud without page and shape,
// else textured from the page (or the shape); blend 0, triangle list,
// depth test and alpha test off. With a page each name (four characters,
// the first in the highest byte) becomes a sub-image; a name the page lacks
// gives an empty one. The record keeps null arrays when memory runs out.
void RMDA_create(SpriteArray* array, SGRTextureRecord* page, const NuvelShape::Shape* shape, int capacity,
                 int nameCount, const uint32_t* names);
void RMDA_createFromPage(SpriteArray* array, SGRTextureRecord* page, int capacity, int nameCount,
                         const uint32_t* names);
void RMDA_createFromShape(SpriteArray* array, const NuvelShape::Shape* shape, int capacity);
// Frees the arrays and the sub-image list (pointers cleared) and forgets the
// shape and the draw array, which goes with the scene renderer's draw arrays.
void RMDA_free(SpriteArray* array);

void RMDA_begin(SpriteArray* array);
// Draws what was added (nothing when nothing was).
void RMDA_end(SpriteArray* array);

// Two triangles from the four corners; nothing when fewer than two
// triangles are free.
void RMDA_addQuad(SpriteArray* array, const RMDAPoint positions[4], const RMDAPoint uvs[4],
                  const uint32_t colours[4]);
void RMDA_addRect(SpriteArray* array, float x, float y, float width, float height, float ua, float va, float ub,
                  float vb, uint32_t colour);
// Sub-image `index` at (x, y): its own size unless width or height is given
// (non-zero); centred on (x, y) when asked or when turned by `angle`
// (revolutions, about z); mirrored in u and/or v; a fill other than 1.0
// shows the lowest `verticalFill` of the sub-image (a gauge). An index
// outside the list adds nothing.
void RMDA_addSprite(SpriteArray* array, float x, float y, int index, const uint32_t colours[4], float angle,
                    int centred, float width, float height, int mirrorU, int mirrorV, float horizontalFill,
                    float verticalFill);
void RMDA_addSpriteColour(SpriteArray* array, float x, float y, int index, uint32_t colour, float angle, int centred,
                          float width, float height);

// ---- on-field quads --------------------------------------------------------------
void RMDA_beginOnField();
// A quad from (x, z) to (x + width, z + depth) on the ground, texture (0, 0)
// to (1, 1).
void RMDA_addFieldQuad(NuvelShape::Shape* const& shape, float x, float z, float width, float depth, uint32_t colour);
// The same with the texture rectangle (ua, va)-(ub, vb) turned by quarter
// turns (each takes corners (t0, t1, t2, t3) to (t2, t0, t3, t1)).
void RMDA_addFieldQuadTurned(NuvelShape::Shape* const& shape, float x, float z, float width, float depth,
                             uint32_t colour, int quarterTurns, float ua, float ub, float va, float vb);
void RMDA_endOnField();

// The texture corners of a turned on-field quad (tests and callers that
// want them without drawing).
void RMDA_turnCorners(int quarterTurns, float ua, float ub, float va, float vb, RMDAPoint out[4]);
