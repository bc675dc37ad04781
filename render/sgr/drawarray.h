// Draw arrays: geometry that a render-manager module (its dynamic arrays,
// goal nets, rain, grass) refills itself every frame and draws through the
// graphics library's dynamic model.
//
// The caller owns three arrays: positions (four floats a vertex, the fourth
// unread), ARGB colours (one word a vertex) and, for the textured kind,
// texture coordinates (four floats a vertex, u and v read). A draw array
// binds them once by pointer and stride to its own copy of one of the two
// render methods built into the program ("DAGouraud" without a texture,
// "DATexture" with one) and draws a number of lines or triangles from them;
// a frame only rewrites their contents between SGRDA_beginUpdate and
// SGRDA_endUpdate. The arrays must lie in the game heap or be statics (the
// library keeps 32-bit addresses).
//
// Every draw array goes into one table of 128, which SGRDA_freeAll empties
// with the scene (SGR_deleteObjects). Textures follow texture memory: when
// the pool moves its images (texpool.h: SGR_unbindAllTextures and
// SGR_rebindAllTextures), each textured draw array is pointed at the default
// shape and then at its shape or its page's current image.
//
// A new draw array draws a triangle list with Gouraud shading, no culling,
// alpha blending, alpha test on (greater than 1) and alpha transparency; its
// texture wraps on every axis. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"
#include "vorn/gfx/dynamicmodel.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/tar.h"

struct SGRTextureRecord;

constexpr int SGR_MAXDRAWARRAYS = 128;

enum SGRDrawArrayKind : int32_t { SGRDA_TEXTURED = 0, SGRDA_GOURAUD = 1, SGRDA_BUILDING = 2 };

// The render method a draw array hands its model: its own copy of the
// built-in method, the flag 1, the library's model-view-projection matrix
// (looked up by name when the array is made), and the call record with one
// variable a method variable.
struct SGRDrawArrayBinding {
  VORN::RenderMethod* method;
  int32_t flag;
  void* worldViewProjection;
  struct {
    VORN::Geoprim head;
    VORN::RenderVariable variables[7];
  } call;
};

class SGRDrawArray {
 public:
  virtual ~SGRDrawArray();

  // From the game allocator (16-byte aligned) under the kind's tag; null
  // without memory.
  static void* operator new(size_t size, const char* tag) noexcept;
  static void operator delete(void* block, const char* tag) noexcept;
  static void operator delete(void* block) noexcept;

  int32_t kind = SGRDA_BUILDING;
  int32_t triangles = 1;  // 1 triangle list, 0 line list
  VORN::GeoPrimState state;
  VORN::DynamicModel model;
  SGRDrawArrayBinding binding{};

 protected:
  SGRDrawArray() = default;
};

class SGRDrawArrayGouraud final : public SGRDrawArray {
 public:
  SGRDrawArrayGouraud() = default;
};

class SGRDrawArrayTextured final : public SGRDrawArray {
 public:
  SGRDrawArrayTextured(SGRTextureRecord* page, const NuvelShape::Shape* image);
  ~SGRDrawArrayTextured() override;

  SGRTextureRecord* record;       // when made from a texture page
  const NuvelShape::Shape* shape;  // when made from (or given) a shape
  VORN::TAR texture;
};

// Creation. Null (and one line in the renderer's log) when the table already
// holds 128 or the object cannot be allocated.
SGRDrawArray* SGRDA_createGouraud(float* positions, uint32_t* colours);
// The texture is made from the page's image (the default shape for a null
// page).
SGRDrawArray* SGRDA_createTextured(SGRTextureRecord* page, float* uvs, float* positions, uint32_t* colours);
SGRDrawArray* SGRDA_createTexturedFromShape(const NuvelShape::Shape* shape, float* uvs, float* positions,
                                            uint32_t* colours);

// 0 line list, 1 triangle list; any other type logs
// "Warning: SGRDA_setPrimType : Unsupported Prim Type!" and changes nothing.
void SGRDA_setPrimType(SGRDrawArray* array, int type);
// Textured kind: the texture shows the shape from now on.
void SGRDA_setTextureShape(SGRDrawArray* array, const NuvelShape::Shape* shape);
void SGRDA_setAlphaTest(SGRDrawArray* array, int flag);
void SGRDA_setAlphaCompareValue(SGRDrawArray* array, int value);
// 0 blend, 1 add, 3 off; other modes change nothing.
void SGRDA_setBlendMode(SGRDrawArray* array, int mode);
void SGRDA_setDepthWrite(SGRDrawArray* array, int flag);
// Non-zero less-or-equal, zero always.
void SGRDA_setDepthTest(SGRDrawArray* array, int flag);
void SGRDA_setModelMatrix(SGRDrawArray* array, const VORN::Matrix44& matrix);
VORN::GeoPrimState* SGRDA_getState(SGRDrawArray* array);
void SGRDA_beginUpdate(SGRDrawArray* array);
void SGRDA_endUpdate(SGRDrawArray* array);
// Draws `count` primitives: count x 3 vertices of a triangle list, count x 2
// of a line list.
void SGRDA_draw(SGRDrawArray* array, int count);

// Destroys every draw array and empties the table.
void SGRDA_freeAll();
// Whether the array is still in the table: a pointer kept across
// SGRDA_freeAll (the scene's end) names freed memory.
bool SGRDA_isLive(const SGRDrawArray* array);
// Every textured draw array to the default shape / back to its shape or its
// page's current image.
void SGRDA_unbindTextures();
void SGRDA_rebindTextures();

// The table (tests and tools).
int SGRDA_getCount();
SGRDrawArray* SGRDA_get(int index);
