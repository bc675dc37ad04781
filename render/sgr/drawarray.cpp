/*
 * Makes and keeps draw arrays: objects that tie a caller's vertex arrays to a copy of a built-in
 * render method, a primitive state and, for the textured kind, a texture. Creation checks for
 * room, allocates, constructs and then finishes the object, which enters it in a fixed table. That
 * table owns the objects until all are freed together. The first entry also installs a pair of
 * hooks that take the textures' shapes away and later put them back from the shape or page record
 * each object remembers.
 */
#include "render/sgr/drawarray.h"

#include <new>

#include "platform/memory.h"
#include "render/sgr/debug.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/symbols.h"
#include "vorn/methods/builtin.h"

namespace {

// The library's numbers.
constexpr int32_t kDaLineList = 2;
constexpr int32_t kDaTriangleList = 4;
constexpr int32_t kDaGouraud = 1;
constexpr int32_t kDaGreater = 5;
constexpr int32_t kDaLessEqual = 4;
constexpr int32_t kDaAlways = 8;
constexpr int32_t kDaAlphaTransparency = 1;

constexpr const char* kDaWvpSymbol = "VORN::ViewPort::gpModelViewProjectionMatrix";

// The parameters every draw array's method starts from (a static: the
// library keeps its address in a 32-bit word).
int32_t g_drawArrayParameters[4] = {3, 0, 0, 0};

// Entries 0 to g_drawArrayCount - 1 are set, in creation order; the loops below rely on there
// being no gaps.
SGRDrawArray* g_drawArrays[SGR_MAXDRAWARRAYS];
int g_drawArrayCount = 0;

// Blend modes by the callers' numbers; -1 changes nothing.
constexpr int32_t kDaBlendModes[4] = {VORN::ABM_BLEND, VORN::ABM_ADD, -1, VORN::ABM_OFF};

bool RoomForAnother() {
  if (g_drawArrayCount < SGR_MAXDRAWARRAYS) return true;
  SGR_log("SGR: all %d draw arrays made, another refused\n", SGR_MAXDRAWARRAYS);
  return false;
}

// Creation steps 2, 4 and 5 (step 1 is the allocation, step 3 the kind's
// constructor).
SGRDrawArray* Finish(SGRDrawArray* a, const char* methodName, float* positions, uint32_t* colours, float* uvs) {
  // 2. The method copy and the matrix, handed to the model.
  SGRDrawArrayBinding& b = a->binding;
  // Each draw array gets its own copy of the built-in method, which its destructor frees. If the
  // method or the memory is missing, this is logged and the array is still made, with no render
  // method set.
  if (VORN::RenderMethod* parent = VORN::BuiltinMethod(methodName)) {
    if (void* block = VORN::Alloc(sizeof(VORN::RenderMethod), "SGSM::DrawArray render method"))
      b.method = ::new (block) VORN::RenderMethod(*parent);
  }
  if (!b.method) SGR_log("SGR: no render method '%s' for a draw array\n", methodName);
  b.flag = 1;
  int found = 0;
  b.worldViewProjection = VORN::gSymbolPool.FindSymbol(kDaWvpSymbol, &found);
  // Before the library's context publishes it the matrix is still there.
  if (!found) b.worldViewProjection = &VORN::ViewPort::gpModelViewProjectionMatrix;
  b.call.head.method = b.method;
  if (b.method) a->model.SetRenderMethod(&b.call.head);

  // 4.
  g_drawArrays[g_drawArrayCount++] = a;
  // A count of 1 means the table was empty, so the hooks are added once per filling and not once
  // per array.
  if (g_drawArrayCount == 1) SGR_addTextureBindHooks(SGRDA_unbindTextures, SGRDA_rebindTextures);

  // 5. The variables and the default state.
  VORN::DynamicModel& m = a->model;
  m.BeginUpdate();
  a->triangles = 1;
  m.SetVariable("Parameters", g_drawArrayParameters, 0);
  m.SetParametersVariable("Parameters");
  m.SetVariable("Coordinates", positions, 16);
  m.SetVariable("Colours", colours, 4);
  if (a->kind == SGRDA_TEXTURED) {
    m.SetVariable("UV", uvs, 16);
    m.SetVariable("Texture", &static_cast<SGRDrawArrayTextured*>(a)->texture, 0);
  }
  VORN::GeoPrimState& s = a->state;
  s.SetPrimitiveType(kDaTriangleList);
  s.SetShading(kDaGouraud);
  s.SetCullEnable(false);
  s.SetAlphaBlendMode(VORN::ABM_BLEND);
  s.SetAlphaTestEnable(true);
  // With the greater-than test, an alpha of 1 or less fails, so fully transparent pixels are not
  // drawn.
  s.SetAlphaCompareValue(1);
  s.SetAlphaTestMethod(kDaGreater);
  s.SetTransparencyMethod(kDaAlphaTransparency);
  s.SetTextureEnable(a->kind == SGRDA_TEXTURED);
  m.SetVariable("State", &a->state, sizeof(VORN::GeoPrimState));
  m.SetVariable("WVP", b.worldViewProjection, 0);
  m.SetPrimitiveType(kDaTriangleList);
  m.EndUpdate();
  return a;
}

SGRDrawArray* CreateTextured(SGRTextureRecord* page, const NuvelShape::Shape* shape, float* uvs, float* positions,
                             uint32_t* colours) {
  if (!RoomForAnother()) return nullptr;
  auto* a = new ("SGSM::RMDA::DrawArray TexObj") SGRDrawArrayTextured(page, shape);
  // The class's operator new is noexcept, so when it returns null the constructor is skipped and
  // the result is null, not an exception.
  if (!a) {
    SGR_log("SGR: no memory for a draw array\n");
    return nullptr;
  }
  return Finish(a, "DATexture", positions, colours, uvs);
}

SGRDrawArrayTextured* Textured(SGRDrawArray* a) {
  return a && a->kind == SGRDA_TEXTURED ? static_cast<SGRDrawArrayTextured*>(a) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The objects.

void* SGRDrawArray::operator new(size_t size, const char* tag) noexcept {
  return MEM_allocaligned(tag, size, 16, 0, 0);
}
// This form matches the tagged new and is used by the language only if a constructor throws; an
// ordinary delete takes the one below.
void SGRDrawArray::operator delete(void* block, const char*) noexcept { MEM_free(block); }
void SGRDrawArray::operator delete(void* block) noexcept { MEM_free(block); }

SGRDrawArray::~SGRDrawArray() {
  if (binding.method) {
    // The method was built in place in a block from VORN::Alloc, so it is destroyed by hand and
    // the block returned with the size it was allocated with.
    binding.method->~RenderMethod();
    VORN::Free(binding.method, sizeof(VORN::RenderMethod));
    binding.method = nullptr;
  }
  model.Release();
}

// A given image wins over the page's image, and with neither the texture starts with a null shape.
// Both sources are remembered for rebinding.
SGRDrawArrayTextured::SGRDrawArrayTextured(SGRTextureRecord* page, const NuvelShape::Shape* image)
    : record(page), shape(image), texture(image ? image : page ? page->image : nullptr) {
  texture.clamp = texture.addressU = texture.addressV = texture.addressW = VORN::CM_WRAP;
  kind = SGRDA_TEXTURED;
}

// This runs before the base destructor, so the texture is released ahead of the method and the
// model.
SGRDrawArrayTextured::~SGRDrawArrayTextured() { texture.Release(); }

// ---------------------------------------------------------------------------
// Creation.

SGRDrawArray* SGRDA_createGouraud(float* positions, uint32_t* colours) {
  if (!RoomForAnother()) return nullptr;
  SGRDrawArray* a = new ("SGSM::DrawArray GourObj") SGRDrawArrayGouraud;
  if (!a) {
    SGR_log("SGR: no memory for a draw array\n");
    return nullptr;
  }
  a->kind = SGRDA_GOURAUD;
  return Finish(a, "DAGouraud", positions, colours, nullptr);
}

SGRDrawArray* SGRDA_createTextured(SGRTextureRecord* page, float* uvs, float* positions, uint32_t* colours) {
  return CreateTextured(page, nullptr, uvs, positions, colours);
}

SGRDrawArray* SGRDA_createTexturedFromShape(const NuvelShape::Shape* shape, float* uvs, float* positions,
                                            uint32_t* colours) {
  return CreateTextured(nullptr, shape, uvs, positions, colours);
}

// ---------------------------------------------------------------------------
// Settings.

void SGRDA_setPrimType(SGRDrawArray* a, int type) {
  if (!a) return;
  if (type != 0 && type != 1) {
    SGR_log("Warning: SGRDA_setPrimType : Unsupported Prim Type!\n");
    return;
  }
  // The primitive type is held in three places that must agree: the state, the model and the flag
  // SGRDA_draw counts vertices by.
  const int32_t primitive = type == 1 ? kDaTriangleList : kDaLineList;
  a->model.BeginUpdate();
  a->triangles = type;
  a->state.SetPrimitiveType(primitive);
  a->model.SetPrimitiveType(static_cast<uint32_t>(primitive));
  a->model.EndUpdate();
}

void SGRDA_setTextureShape(SGRDrawArray* a, const NuvelShape::Shape* shape) {
  SGRDrawArrayTextured* t = Textured(a);
  if (!t) return;
  // The shape is remembered as well as set, so a later rebind restores it in preference to the
  // page record's image.
  t->shape = shape;
  t->texture.SetShape(shape);
}

void SGRDA_setAlphaTest(SGRDrawArray* a, int flag) {
  if (a) a->state.SetAlphaTestEnable(flag != 0);
}

void SGRDA_setAlphaCompareValue(SGRDrawArray* a, int value) {
  if (a) a->state.SetAlphaCompareValue(value);
}

void SGRDA_setBlendMode(SGRDrawArray* a, int mode) {
  // Mode 2 maps to -1 and is ignored, as is a number outside 0 to 3; the current mode then stays.
  if (a && mode >= 0 && mode < 4 && kDaBlendModes[mode] >= 0) a->state.SetAlphaBlendMode(kDaBlendModes[mode]);
}

void SGRDA_setDepthWrite(SGRDrawArray* a, int flag) {
  if (a) a->state.SetZWriteEnable(flag ? 1 : 0);
}

void SGRDA_setDepthTest(SGRDrawArray* a, int flag) {
  // Off means a comparison that always passes; depth writing is a separate setting and is not
  // touched.
  if (a) a->state.SetDepthTestMethod(flag ? kDaLessEqual : kDaAlways);
}

void SGRDA_setModelMatrix(SGRDrawArray* a, const VORN::Matrix44& matrix) {
  if (a) a->model.SetModelMatrix(matrix);
}

VORN::GeoPrimState* SGRDA_getState(SGRDrawArray* a) { return a ? &a->state : nullptr; }

void SGRDA_beginUpdate(SGRDrawArray* a) {
  if (a) a->model.BeginUpdate();
}

void SGRDA_endUpdate(SGRDrawArray* a) {
  if (a) a->model.EndUpdate();
}

void SGRDA_draw(SGRDrawArray* a, int count) {
  if (!a || count <= 0) return;
  // The count is in primitives: 10 triangles need 30 vertices and 10 lines need 20, which the
  // caller's arrays must hold.
  const uint32_t vertices = static_cast<uint32_t>(count) * (a->triangles ? 3u : 2u);
  a->model.Draw(vertices, vertices);
}

// ---------------------------------------------------------------------------
// The table.

void SGRDA_freeAll() {
  // Pointers still held by callers are dead after this; SGRDA_isLive can tell, as it compares
  // addresses without reading the object.
  for (int i = 0; i < g_drawArrayCount; ++i) {
    delete g_drawArrays[i];
    g_drawArrays[i] = nullptr;
  }
  g_drawArrayCount = 0;
  SGR_removeTextureBindHooks(SGRDA_unbindTextures, SGRDA_rebindTextures);
}

void SGRDA_unbindTextures() {
  // Only the texture's shape is cleared; the remembered shape and record stay, since rebinding
  // needs them.
  for (int i = 0; i < g_drawArrayCount; ++i)
    if (SGRDrawArrayTextured* t = Textured(g_drawArrays[i])) t->texture.SetShape(nullptr);
}

void SGRDA_rebindTextures() {
  for (int i = 0; i < g_drawArrayCount; ++i) {
    SGRDrawArrayTextured* t = Textured(g_drawArrays[i]);
    if (!t) continue;
    if (t->shape)
      t->texture.SetShape(t->shape);
    else if (t->record)
      t->texture.SetShape(t->record->image);
  }
}

bool SGRDA_isLive(const SGRDrawArray* a) {
  for (int i = 0; a && i < g_drawArrayCount; ++i)
    if (g_drawArrays[i] == a) return true;
  return false;
}

int SGRDA_getCount() { return g_drawArrayCount; }
SGRDrawArray* SGRDA_get(int index) { return index >= 0 && index < g_drawArrayCount ? g_drawArrays[index] : nullptr; }
