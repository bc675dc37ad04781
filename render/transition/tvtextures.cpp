/*
 * Keeps borrowed pointers to the texture sets that the two init functions hand over, and answers
 * lookups in them with null until a set is there and again after RMTV_forgetTextures.
 */
#include "render/transition/tvtextures.h"

#include <cstdint>

#include "platform/filename.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"

namespace {

SGRPageSet* g_tvSet = nullptr;
SGRPageSet* g_transitionSets[2] = {};  // first (side non-zero), second

}  // namespace

void RMTransitions_Init_Textures(SGRObject* object, void* argument) {
  const bool first = reinterpret_cast<uintptr_t>(argument) != 0;
  g_transitionSets[first ? 0 : 1] = object ? SGR_getObjectPageSet(object, 0) : nullptr;
}

void RMTV_Init_Textures(SGRObject* object, void*) { g_tvSet = object ? SGR_getObjectPageSet(object, 0) : nullptr; }

SGRTextureRecord* RMTV_findTexture(const char* name) {
  if (!g_tvSet || !name) return nullptr;
  const char* file = PATH_filename(name);
  uint32_t code = 0;
  // A name shorter than four characters is padded with zero bytes.
  for (int k = 0; k < 4; ++k) {
    const uint8_t c = *file ? static_cast<uint8_t>(*file++) : 0;
    // The first character ends up in the highest byte: "ABCD" gives 0x41424344 and "AB" gives
    // 0x41420000.
    code = code << 8 | c;
  }
  return SGRTEX_getTexture(g_tvSet, code);
}

SGRTextureRecord* RMTransitions_getCaptionTexture(int which) {
  const SGRPageSet* set = g_transitionSets[which ? 0 : 1];
  // The count is tested first, as an empty set has no page 0 to return.
  return set && set->count > 0 ? set->pages[0] : nullptr;
}

void RMTV_forgetTextures() {
  g_tvSet = nullptr;
  g_transitionSets[0] = g_transitionSets[1] = nullptr;
}
