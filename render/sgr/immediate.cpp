/*
 * Collects render state, matrix, colour and texture in file-level globals and hands them to a
 * batch when a primitive begins. One pointer, g_current, ties this together: begin, add and end
 * each use it to pick the textured or the plain batch, so it must not change between begin and
 * end. Shapes become textures through a cache searched by address, which owns what it makes. Fog
 * is stored as fractions and turned into distances against the current view's range. Text takes
 * its own path: it is drawn into a temporary indexed image and then converted into the target
 * shape.
 */
#include "render/sgr/immediate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "frontend/standin_glyphrun.h"
#include "platform/math.h"
#include "platform/shape_convert.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/state.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/tar.h"

using NuvelShape::Shape;

namespace {

// The library's numbers.
constexpr int32_t kGouraud = 1;
constexpr int32_t kLessEqual = 4;
constexpr int32_t kAlways = 8;
constexpr int32_t kAlphaTransparency = 1;
constexpr uint32_t kPrimitiveTypes[3] = {2, 4, 5};  // line list, triangle list, triangle strip
// Codes of the wrappers to the library's values.
constexpr int32_t kClampCodes[3] = {VORN::CM_CLAMP, VORN::CM_WRAP, VORN::CM_MIRROR};
constexpr int32_t kFilterCodes[3] = {VORN::FM_POINT, VORN::FM_BILINEAR, VORN::FM_ANISOTROPIC};
// Never, always, less, less-or-equal, equal, greater-or-equal, greater, not
// equal (the device's comparison numbers).
constexpr int32_t kAlphaTests[8] = {1, 8, 2, 4, 3, 7, 5, 6};

// This and the two batches are owned here. Each stays null until SGR_initImmediate has made it,
// and also when memory or the batch's own set-up failed, so users test the pointer first.
VORN::GeoPrimState* g_primState = nullptr;
VORN::ColourBatch* g_batch = nullptr;
VORN::ImmediateBatch* g_texBatch = nullptr;
// Borrowed, not owned: a cache entry's texture or the screen grab's. Null means untextured drawing
// through g_batch.
VORN::TAR* g_current = nullptr;
// Entries 0 to g_cacheCount - 1 are in use and packed at the front; adding, forgetting and
// flushing all keep it so.
SGRShapeTexture g_cache[SGR_SHAPETEXTURECACHE] = {};
int g_cacheCount = 0;
VORN::Matrix44 g_matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
uint32_t g_colour = 0xFFFFFFFFu;
float g_texCoord[4] = {};
// This and g_filter hold the library's values, not the wrappers' codes. They reach a texture in
// SGR_beginPrimitives.
int32_t g_clamp = VORN::CM_CLAMP;
int32_t g_filter = VORN::FM_BILINEAR;
float g_fxLevels[SGR_SCREENFXLEVELS] = {};
// SGR_initImmediate does not reset this flag, so a value set before set-up stays in force.
uint8_t g_fogAllowed = 1;
int g_fogActive = 1;
// The screen effects' fog as last set: the colour, start and end as
// fractions of the view range, the density's fraction and the device's fog
// mode (0 none, 1 exp, 2 exp2, 3 linear).
struct FogValues {
  uint32_t colour = 0xFFFFFFFFu;
  float start = 0.0f, end = 1.0f, density = 0.0f;
  int mode = 0;
};
// SGR_setFog keeps 0 <= start <= end <= 1 and the mode within 0..3, so SGR_applyFog uses the
// values unchecked.
FogValues g_fog;
// Density 1 leaves exp(-4) of the scene at the far plane: the files' 0..1
// fraction in the view range's units.
constexpr float kFogDensityAtFar = 4.0f;

// Builds a T in the library's memory, or gives null when there is none. The block must go back
// through Destroy, not delete.
template <class T>
T* Make(const char* tag) {
  void* block = VORN::Alloc(sizeof(T), tag);
  return block ? ::new (block) T : nullptr;
}

// Counterpart of Make. T must be the type the block was allocated for, because its size is passed
// to Free; the caller's pointer is nulled, so a second call does nothing.
template <class T>
void Destroy(T*& object) {
  if (!object) return;
  object->~T();
  VORN::Free(object, sizeof(T));
  object = nullptr;
}

// A cache entry's texture goes: the textured batch first draws what it
// holds with it and lets it go.
void DropTexture(VORN::TAR*& tar) {
  if (!tar) return;
  // Must come before the release below, while the texture can still be drawn with.
  if (g_texBatch && g_texBatch->Texture() == tar) g_texBatch->SetTexture(nullptr);
  // Without this the next begin would use a destroyed texture. Texturing goes off too, so that the
  // state agrees with the plain batch.
  if (g_current == tar) {
    g_current = nullptr;
    if (g_primState) g_primState->SetTextureEnable(false);
  }
  tar->Release();
  Destroy(tar);
}

// Unbinding all textures points the cache's textures at the default shape
// (the shapes they were made from may move or go); rebinding leaves them.
void UnbindCache() {
  // Entries stay in the cache with their shape as key; only the link from the texture to the
  // shape's data is cut.
  for (int i = 0; i < g_cacheCount; ++i) {
    if (g_cache[i].tar) g_cache[i].tar->SetShape(nullptr);
  }
}
void RebindCache() {}

VORN::ImmediateBatch* BatchInUse() {
  // May give null even with a texture current, when the textured batch could not be made; there is
  // no fallback to the colour batch.
  if (g_current) return g_texBatch;
  return g_batch;
}

uint8_t* LevelZero(Shape* shape) { return shape ? SHAPE_leveldata(shape) : nullptr; }

}  // namespace

void SGR_initImmediate() {
  if (!g_primState) g_primState = Make<VORN::GeoPrimState>("SGR::ImmediateState");
  if (g_primState) {
    g_primState->SetShading(kGouraud);
    g_primState->SetAlphaBlendMode(VORN::ABM_BLEND);
    g_primState->SetDepthTestMethod(kLessEqual);
    g_primState->SetTextureEnable(false);
    g_primState->SetTransparencyMethod(kAlphaTransparency);
  }
  if (!g_batch) {
    g_batch = Make<VORN::ColourBatch>("SGR::ImmediateBatch");
    // A batch whose set-up fails is taken down at once, so a non-null pointer means a batch ready
    // for use.
    if (g_batch && !g_batch->Init()) {
      g_batch->Release();
      Destroy(g_batch);
    }
  }
  if (!g_texBatch) {
    g_texBatch = Make<VORN::ImmediateBatch>("SGR::ImmediateTexturedBatch");
    if (g_texBatch && !g_texBatch->InitTextured()) {
      g_texBatch->Release();
      Destroy(g_texBatch);
    }
  }
  for (SGRShapeTexture& e : g_cache) e = {};
  g_cacheCount = 0;
  g_current = nullptr;
  g_matrix.SetIdentity();
  g_colour = 0xFFFFFFFFu;
  std::memset(g_texCoord, 0, sizeof g_texCoord);
  g_clamp = VORN::CM_CLAMP;
  g_filter = VORN::FM_BILINEAR;
  std::memset(g_fxLevels, 0, sizeof g_fxLevels);
  g_fogActive = 1;
  g_fog = FogValues{};
  // The same two function pointers must be given to SGR_removeTextureBindHooks at release.
  SGR_addTextureBindHooks(UnbindCache, RebindCache);
}

void SGR_freeImmediate() {
  // The hooks go first, so that no unbinding can walk the cache while it is being taken apart.
  SGR_removeTextureBindHooks(UnbindCache, RebindCache);
  // The batch is released while the textures it may refer to still exist. Destroy then nulls
  // g_texBatch, so DropTexture skips its batch step further down.
  if (g_texBatch) g_texBatch->Release();
  Destroy(g_texBatch);
  if (g_batch) g_batch->Release();
  Destroy(g_batch);
  Destroy(g_primState);
  for (SGRShapeTexture& e : g_cache) {
    DropTexture(e.tar);
    e.shape = nullptr;
  }
  g_cacheCount = 0;
  g_current = nullptr;
}

// ---------------------------------------------------------------------------
// Render-state wrappers.

void SGR_setBlendMode(int mode) {
  if (!g_primState) return;
  // Code 2 matches none of the three tests, so the mode stays as it was.
  if (mode == 0) g_primState->SetAlphaBlendMode(VORN::ABM_BLEND);
  if (mode == 1) g_primState->SetAlphaBlendMode(VORN::ABM_ADD);
  if (mode == 3) g_primState->SetAlphaBlendMode(VORN::ABM_OFF);
}

void SGR_setTextureClamp(int code) {
  // Only stored here: a change made after a begin takes effect at the next one.
  if (code >= 0 && code < 3) g_clamp = kClampCodes[code];
}

void SGR_setTextureFilter(int code) {
  if (code >= 0 && code < 3) g_filter = kFilterCodes[code];
}

void SGR_setDepthWrite(int flag) {
  VORN::RenderTarget* target = SGR_state().target;
  // Reduced to 0 or 1 so that it compares with the target's setting; a flag of 5 counts as 1.
  const uint8_t on = flag != 0;
  // The target's setting decides: without a target, or when it already agrees, the 2-D state is
  // not touched either.
  if (!target || target->GetZWriteEnable() == on) return;
  target->SetZWriteEnable(on);
  if (g_primState) g_primState->SetZWriteEnable(static_cast<int8_t>(on));
}

void SGR_setDepthTest(int flag) {
  if (g_primState) g_primState->SetDepthTestMethod(flag ? kLessEqual : kAlways);
}

void SGR_setAlphaTest(int flag) {
  if (g_primState) g_primState->SetAlphaTestEnable(flag != 0);
}

void SGR_setAlphaTestMethod(int code) {
  // Code 3 (less-or-equal) gives the device's 4 and code 5 (greater-or-equal) its 7. The range
  // test keeps a bad code from reading outside the table.
  if (g_primState) g_primState->SetAlphaTestMethod(code >= 0 && code < 8 ? kAlphaTests[code] : kAlphaTests[0]);
}

void SGR_setAlphaCompareValue(int value) {
  if (g_primState) g_primState->SetAlphaCompareValue(value);
}

void SGR_setCullEnable(int flag) {
  if (g_primState) g_primState->SetCullEnable(flag != 0);
}

void SGR_setCullDirection(int flag) {
  if (g_primState) g_primState->SetCullDirection(flag ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Immediate drawing.

void SGR_setImmediateMatrix(const float matrix[16]) { std::memcpy(g_matrix.m, matrix, sizeof g_matrix.m); }

void SGR_setShapeTexture(const Shape* shape) {
  if (!shape) {
    if (g_primState) g_primState->SetTextureEnable(false);
    g_current = nullptr;
    return;
  }
  // The address is the key. A new shape at a freed shape's address would find the old texture,
  // which is why SGR_forgetShapeTexture has to run before a shape is freed.
  for (int i = 0; i < g_cacheCount; ++i) {
    if (g_cache[i].shape == shape) {
      g_current = g_cache[i].tar;
      if (g_primState) g_primState->SetTextureEnable(true);
      return;
    }
  }
  VORN::TAR* tar = nullptr;
  if (void* block = VORN::Alloc(sizeof(VORN::TAR), "SGR::ShapeTexture")) tar = ::new (block) VORN::TAR(shape);
  if (!tar) {
    // No room for the texture: what follows draws untextured.
    SGR_log("SGR: no memory for a shape texture\n");
    if (g_primState) g_primState->SetTextureEnable(false);
    g_current = nullptr;
    return;
  }
  if (g_cacheCount < SGR_SHAPETEXTURECACHE) {
    g_cache[g_cacheCount++] = {shape, tar};
  } else {
    // Full cache: the last entry goes, the others move up one place and the new one takes index 0.
    // With entries E0 to E49, E49 is dropped and E48 becomes the last. A hit in the search above
    // does not reorder anything.
    DropTexture(g_cache[SGR_SHAPETEXTURECACHE - 1].tar);
    std::memmove(&g_cache[1], &g_cache[0], sizeof(SGRShapeTexture) * (SGR_SHAPETEXTURECACHE - 1));
    g_cache[0] = {shape, tar};
  }
  // Set after the eviction on purpose: if the dropped texture was the current one, DropTexture has
  // just cleared g_current and switched texturing off.
  g_current = tar;
  if (g_primState) g_primState->SetTextureEnable(true);
}

void SGR_setShapeTextureRef(Shape* const* shape) { SGR_setShapeTexture(shape ? *shape : nullptr); }

// Goes round the cache, so the count and the entries stay as they are and the texture remains
// owned by the grab code.
void SGR_setGrabTexture() {
  if (g_primState) g_primState->SetTextureEnable(true);
  g_current = SGR_getGrabTexture();
}

void SGR_forgetShapeTexture(const Shape* shape) {
  if (!shape) return;
  for (int i = 0; i < g_cacheCount; ++i) {
    if (g_cache[i].shape != shape) continue;
    DropTexture(g_cache[i].tar);
    // Closes the gap so that the used entries stay packed. With 5 entries and i = 1, three move
    // down and index 4 is then cleared. For the last entry the size is 0 and nothing moves.
    std::memmove(&g_cache[i], &g_cache[i + 1], sizeof(SGRShapeTexture) * (g_cacheCount - i - 1));
    g_cache[--g_cacheCount] = {};
    return;
  }
}

void SGR_flushShapeTextures() {
  for (int i = 0; i < g_cacheCount; ++i) {
    // If the current texture is among them, DropTexture also clears g_current, and later drawing
    // is untextured until a texture is set again.
    DropTexture(g_cache[i].tar);
    g_cache[i] = {};
  }
  g_cacheCount = 0;
}

void SGR_beginPrimitives(int type) {
  VORN::ImmediateBatch* batch = BatchInUse();
  if (!batch) return;
  if (g_current) {
    // Filter and clamp live in the texture itself, so they are written again at each begin;
    // otherwise a texture would keep the settings of its previous use. One clamp value serves all
    // three axes.
    g_current->filter = g_filter;
    g_current->clamp = g_current->addressU = g_current->addressV = g_current->addressW = g_clamp;
    if (g_primState) batch->SetGeoPrimState(*g_primState);
    batch->SetTexture(g_current);
  } else if (g_primState) {
    batch->SetGeoPrimState(*g_primState);
  }
  batch->SetWorldMatrix(g_matrix);
  // Tested before indexing the table; any other type skips the call and the batch keeps its last
  // one.
  if (type >= 0 && type < 3) {
    if (g_current) {
      batch->SetPrimitiveTypeTextured(kPrimitiveTypes[type]);
    } else {
      batch->SetPrimitiveType(kPrimitiveTypes[type]);
    }
  }
}

void SGR_setVertexColour(uint32_t argb) { g_colour = argb; }

void SGR_setVertexTexCoord(float s, float t, float q, float unused) {
  g_texCoord[0] = s;
  g_texCoord[1] = t;
  g_texCoord[2] = q;
  g_texCoord[3] = unused;
}

// Takes the colour and texture coordinate as they stand at this call, so they must be set before
// the vertex they belong to. The fourth coordinate value is not passed on.
void SGR_addVertex(float x, float y, float z, float w) {
  if (g_current) {
    if (g_texBatch) g_texBatch->AddTexturedVertex(x, y, z, w, g_colour, g_texCoord[0], g_texCoord[1], g_texCoord[2]);
  } else if (g_batch) {
    g_batch->AddVertex(x, y, z, w, g_colour);
  }
}

void SGR_endPrimitives() {
  // Looks at g_current afresh: clearing the texture before this call would flush the colour batch
  // and leave the textured vertices waiting.
  if (g_current) {
    if (!g_texBatch) return;
    g_texBatch->FlushIfFullTextured();
    g_texBatch->FlushTextured();
  } else if (g_batch) {
    g_batch->FlushIfFull();
    g_batch->Flush();
  }
}

void SGR_projectToScreen(const float* points, float* out, int count) {
  if (!points || !out) return;
  const float w2 = SGR_getScreenWidth() / 2.0f, h2 = SGR_getScreenHeight() / 2.0f;
  VORN::Matrix44 view, projection;
  SGR_getViewMatrix(&view);
  SGR_getProjectionMatrix(&projection);
  MathMat4 a, b, m;
  std::memcpy(a.m, view.m, sizeof a.m);
  std::memcpy(b.m, projection.m, sizeof b.m);
  // View first, then projection, for row vectors; the product is made once and used for all the
  // points.
  MATH_mat4mul(&a, &b, &m);
  for (int i = 0; i < count; ++i) {
    const MathVec3 p{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    MathVec4 c;
    MATH_vec3transformh(&p, &m, &c);
    float* o = out + 4 * i;
    // Maps -1..1 to 0..width, and y the other way round because screen y grows downwards. On a
    // screen 640 wide, x/w = 0 gives 320 and x/w = 0.5 gives 480; y/w = 1 gives the top row, 0.
    o[0] = (c.x / c.w + 1.0f) * w2;
    o[1] = (1.0f - c.y / c.w) * h2;
    o[2] = c.z;
    o[3] = 1.0f;
  }
}

// ---------------------------------------------------------------------------
// Screen effects and fog.

void SGR_setScreenFxLevel(int index, float level) {
  if (index >= 0 && index < SGR_SCREENFXLEVELS) g_fxLevels[index] = level;
}

float SGR_getScreenFxLevel(int index) {
  return index >= 0 && index < SGR_SCREENFXLEVELS ? g_fxLevels[index] : 0.0f;
}

void SGR_setFogAllowed(uint8_t flag) { g_fogAllowed = flag; }
uint8_t SGR_isFogAllowed() { return g_fogAllowed; }

void SGR_setFog(int red, int green, int blue, float start, float end, float third, int mode, int enable) {
  // Whether fog is allowed is read here, not in SGR_applyFog, so a later SGR_setFogAllowed shows
  // only at the next SGR_setFog.
  g_fogActive = g_fogAllowed && enable ? 1 : 0;
  auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  // Each channel is clamped before shifting, so 300 becomes 255 and cannot spill into its
  // neighbour. Alpha is always full.
  g_fog.colour = 0xFF000000u | byte(red) << 16 | byte(green) << 8 | byte(blue);
  g_fog.start = std::isfinite(start) ? std::clamp(start, 0.0f, 1.0f) : 0.0f;
  // The lower bound is the start just stored, so start 0.6 with end 0.4 gives 0.6 for both.
  g_fog.end = std::isfinite(end) ? std::clamp(end, g_fog.start, 1.0f) : 1.0f;
  g_fog.density = std::isfinite(third) ? std::clamp(third, 0.0f, 1.0f) : 0.0f;
  g_fog.mode = mode >= 0 && mode <= 3 ? mode : 0;
  SGR_applyFog();
}

void SGR_applyFog() {
  VORN::RenderTarget* target = VORN::GetCurrentRenderTarget();
  if (!target) return;
  const SGRState& s = SGR_state();
  // The 2-D overlays (HUD, texts) are never fogged.
  const bool on = g_fogActive && g_fog.mode != 0 && s.viewMode == 2 && s.farZ > s.nearZ;
  const float range = s.farZ - s.nearZ;
  // Divides only when fog is on, which requires farZ > nearZ, so the range is above zero here.
  // With near 1, far 101 and fraction 1 the density is 4 / 100 = 0.04, and 0.04 times the range
  // gives the exponent 4.
  const float density = on ? g_fog.density * kFogDensityAtFar / range : 0.0f;
  target->SetFog(on ? 1 : 0, on ? static_cast<uint32_t>(g_fog.mode) : 0, 0, s.nearZ + g_fog.start * range,
                 s.nearZ + g_fog.end * range, density);
  if (gpu::Device* device = target->GetGpuDevice(); device && on) {
    // Render states take 32-bit integers, so the float's bit pattern is passed, not its value
    // converted to a whole number.
    uint32_t bits;
    std::memcpy(&bits, &density, 4);
    device->SetRenderState(gpu::RS_FOGCOLOR, g_fog.colour);
    device->SetRenderState(gpu::RS_FOGDENSITY, bits);
  }
}

void SGR_getFog(SGRFog* out) {
  const VORN::RenderTarget* target = VORN::GetCurrentRenderTarget();
  *out = SGRFog{};
  out->colour = g_fog.colour;
  // Without a target only the colour is filled in; the other fields stay zero.
  if (!target) return;
  out->enable = target->GetFogEnable();
  out->vertexMode = target->GetFogVertexMode();
  out->start = target->GetFogStart();
  out->end = target->GetFogEnd();
  out->density = target->GetFogDensity();
}

int SGR_isFogActive() { return g_fogActive; }

// ---------------------------------------------------------------------------
// Text into a shape.

void SGR_clearShapeImage(Shape* shape, uint32_t colour) {
  uint8_t* pixels = LevelZero(shape);
  // A packed image's memory is no grid of pixels.
  if (!pixels || shape->Packed()) return;
  const int type = shape->Type();
  uint32_t pattern = 0;
  if (type == 19) {
    pattern = 0x00FF00FFu;
  } else if (type == SHAPE_4444) {
    // Moves the top four bits of each channel together: 0xFF8040 gives 0xF84. The pixel is then
    // doubled to 0x0F840F84 to fill a 32-bit pattern.
    const uint32_t pixel = ((colour >> 12) & 0xF00) | ((colour >> 8) & 0xF0) | ((colour >> 4) & 0xF);
    pattern = pixel | pixel << 16;
  }
  // Counts whole rows by pitch, so padding is filled too; a negative height counts as 0.
  const size_t bytes = static_cast<size_t>(SHAPE_pitch(shape)) * static_cast<size_t>(std::max(shape->Height(), 0));
  uint8_t word[4];
  for (int k = 0; k < 4; ++k) word[k] = static_cast<uint8_t>(pattern >> (8 * k));
  // Goes byte by byte, lowest byte of the pattern first, so the length need not be a multiple of
  // four.
  for (size_t i = 0; i < bytes; ++i) pixels[i] = word[i & 3];
}

void SGR_drawTextIntoShape(Shape** shape, int font, int size, int x, int y, int spacing, int widthAllowance,
                           int heightAllowance, const char16_t* text, uint32_t colour, int fitMode) {
  if (!shape || !*shape) return;
  Shape* target = *shape;
  if (target->Packed()) return;
  const int w = target->Width(), h = target->Height();
  if (w <= 0 || h <= 0) return;
  if (size < 3 || size > 120) size = 3;
  SGR_clearShapeImage(target, 0);

  // The temporary image: 8-bit indices over a palette of the colour with
  // an alpha ramp (0 transparent).
  Shape* image = SHAPE_create(w, h, 8, 32, 0, 1024, 0, 0);
  // The target has already been cleared by now, so a failure here leaves it blank rather than with
  // its old text.
  if (!image) {
    SGR_log("SGR: no memory for a text image of %d x %d\n", w, h);
    return;
  }
  if (Shape* palette = SHAPE_findpalette(image)) {
    uint8_t* entries = SHAPE_leveldata(palette);
    for (int i = 0; i < 256; ++i) {
      // Index 0 is transparent, 1 gives alpha 129, 126 gives 254, and from 127 on it is 255. Even
      // faint glyph edges are thus at least half opaque.
      const uint32_t alpha = i == 0 ? 0 : i < 127 ? 128 + i : 255;
      const uint32_t argb = i == 0 ? 0 : alpha << 24 | (colour & 0xFFFFFF);
      for (int k = 0; k < 4; ++k) entries[4 * i + k] = static_cast<uint8_t>(argb >> (8 * k));
    }
  }

  if (x == -1 && y == -1) {
    // Starts out too large for ordinary shapes, so extents that the glyph run did not write would
    // not pass as a fit.
    int tw = 99999, th = 99999;
    SGR_clearShapeImage(image, colour);
    GUI_DrawGlyphRun(font, text, size, w, h, image, &tw, &th, nullptr, spacing, 0, 0, 0, 0, 0, 0);
    // Both extents must be strictly below the limits: with w = 128 and allowance 0, a width of 128
    // still shrinks. The test on size ends the loop at 2 even if the text does not fit.
    while (!(tw < w + widthAllowance && th < h + heightAllowance) && size > 2 && fitMode == 1) {
      --size;
      SGR_clearShapeImage(image, colour);
      GUI_DrawGlyphRun(font, text, size, w, h, image, &tw, &th, nullptr, spacing, 0, 0, 0, 0, 0, 0);
    }
    SGR_clearShapeImage(image, colour);
    // The measuring passes also drew, so the image is cleared before this final one. Only x is
    // computed here: w = 128 and tw = 100 give 14.
    GUI_DrawGlyphRun(font, text, size, w, h, image, &tw, &th, nullptr, spacing, (w - tw) / 2, 0, 0, w, h, 0);
  } else {
    SGR_clearShapeImage(image, colour);
    int tw = 0, th = 0;
    GUI_DrawGlyphRun(font, text, size, w, h, image, &tw, &th, nullptr, spacing, x, y, 0, 0, 0, 0);
  }

  // Into the target by its type.
  const uint8_t* source = SHAPE_leveldata(image);
  const int sourcePitch = SHAPE_pitch(image);
  uint8_t* pixels = SHAPE_leveldata(target);
  const int pitch = SHAPE_pitch(target);
  const int type = target->Type();
  // These types hold two pixels a byte, so pairs of 8-bit indices are packed by their top four
  // bits. Type 1 puts the first pixel in the low half, type 24 in the high half: 0xA7 and 0x3C
  // become 0x3A or 0xA3.
  if (type == 1 || type == 24) {
    for (int row = 0; row < h; ++row) {
      const uint8_t* s = source + static_cast<size_t>(row) * sourcePitch;
      uint8_t* d = pixels + static_cast<size_t>(row) * pitch;
      for (int i = 0; i < pitch; ++i) {
        // The loop runs over the whole pitch, so pixels past the width, also the missing partner
        // at an odd width, read as 0.
        const uint8_t a = 2 * i < w ? s[2 * i] : 0;
        const uint8_t b = 2 * i + 1 < w ? s[2 * i + 1] : 0;
        d[i] = static_cast<uint8_t>(type == 1 ? (a >> 4) | (b & 0xF0) : (a & 0xF0) | (b >> 4));
      }
    }
  } else if (Shape* converted = SHAPE_converttype(image, type, 0, 0, 0)) {
    const uint8_t* c = SHAPE_leveldata(converted);
    const int convertedPitch = SHAPE_pitch(converted);
    // The smaller pitch and height limit the copy, so it stays inside both images when their row
    // padding differs.
    const int rowBytes = std::min(pitch, convertedPitch);
    const int rows = std::min(h, converted->Height());
    for (int row = 0; c && row < rows; ++row)
      std::memcpy(pixels + static_cast<size_t>(row) * pitch, c + static_cast<size_t>(row) * convertedPitch,
                  static_cast<size_t>(rowBytes));
    SHAPE_free(converted);
  }

  if (type == SHAPE_P8) {
    // The type is changed only while the smaller levels are built, so the bytes are handled as
    // alpha values, and it must be put back afterwards.
    target->SetType(SHAPE_A8);
    SGR_buildMipMaps(target);
    target->SetType(SHAPE_P8);
  } else if (type == SHAPE_P4) {
    SGR_buildMipMaps(target);
  }
  SHAPE_free(image);
}

// ---------------------------------------------------------------------------
// Tests and tools.

int SGR_getShapeTextureCount() { return g_cacheCount; }

// The pointer leads into the cache array itself, so after an eviction or a forget it may describe
// another shape.
const SGRShapeTexture* SGR_getShapeTextureEntry(int index) {
  return index >= 0 && index < g_cacheCount ? &g_cache[index] : nullptr;
}

VORN::TAR* SGR_getCurrentShapeTexture() { return g_current; }
const VORN::GeoPrimState* SGR_getImmediateState() { return g_primState; }
VORN::ImmediateBatch* SGR_getImmediateBatch() { return BatchInUse(); }
int SGR_getTextureClampCode() { return g_clamp; }
int SGR_getTextureFilterCode() { return g_filter; }
