#include "render/sgr/immediate.h"

#include <new>

#include "render/sgr/state.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"

namespace {

// The library's numbers.
constexpr int32_t kGouraud = 1;
constexpr int32_t kBlend = 1;
constexpr int32_t kLessEqual = 4;
constexpr int32_t kAlways = 8;
constexpr int32_t kAlphaTransparency = 1;
constexpr uint32_t kPrimitiveTypes[3] = {2, 4, 5};  // line list, triangle list, triangle strip

VORN::GeoPrimState* g_primState = nullptr;
VORN::ColourBatch* g_batch = nullptr;
uint32_t g_colour = 0xFFFFFFFFu;
uint8_t g_fogAllowed = 1;

template <class T>
T* Make(const char* tag) {
  void* block = VORN::Alloc(sizeof(T), tag);
  return block ? ::new (block) T : nullptr;
}

template <class T>
void Destroy(T*& object) {
  if (!object) return;
  object->~T();
  VORN::Free(object, sizeof(T));
  object = nullptr;
}

}  // namespace

void SGR_initImmediate() {
  if (!g_primState) g_primState = Make<VORN::GeoPrimState>("SGR::ImmediateState");
  if (g_primState) {
    g_primState->SetShading(kGouraud);
    g_primState->SetAlphaBlendMode(kBlend);
    g_primState->SetDepthTestMethod(kLessEqual);
    g_primState->SetTextureEnable(false);
    g_primState->SetTransparencyMethod(kAlphaTransparency);
  }
  if (!g_batch) {
    g_batch = Make<VORN::ColourBatch>("SGR::ImmediateBatch");
    if (g_batch && !g_batch->Init()) {
      g_batch->Release();
      Destroy(g_batch);
    }
  }
  g_colour = 0xFFFFFFFFu;
}

void SGR_freeImmediate() {
  if (g_batch) g_batch->Release();
  Destroy(g_batch);
  Destroy(g_primState);
}

void SGR_setDepthWrite(int flag) {
  VORN::RenderTarget* target = SGR_state().target;
  const uint8_t on = flag != 0;
  if (!target || target->GetZWriteEnable() == on) return;
  target->SetZWriteEnable(on);
  if (g_primState) g_primState->SetZWriteEnable(static_cast<int8_t>(on));
}

void SGR_setDepthTest(int flag) {
  if (g_primState) g_primState->SetDepthTestMethod(flag ? kLessEqual : kAlways);
}

void SGR_beginPrimitives(int type) {
  if (!g_batch) return;
  if (g_primState) g_batch->SetGeoPrimState(*g_primState);
  if (type >= 0 && type < 3) g_batch->SetPrimitiveType(kPrimitiveTypes[type]);
}

void SGR_setVertexColour(uint32_t argb) { g_colour = argb; }

void SGR_addVertex(float x, float y, float z, float w) {
  if (g_batch) g_batch->AddVertex(x, y, z, w, g_colour);
}

void SGR_endPrimitives() {
  if (!g_batch) return;
  g_batch->FlushIfFull();
  g_batch->Flush();
}

void SGR_setFogAllowed(uint8_t flag) { g_fogAllowed = flag; }
uint8_t SGR_isFogAllowed() { return g_fogAllowed; }
void SGR_flushShapeTextures() {}
