#include "render/sgr/texpool.h"

namespace {
int g_unpackPacked = 0;
int g_convert32Bit = 0;
int g_halfSize = 0;
}  // namespace

void SGR_setTextureConversions(int unpackPacked, int convert32Bit) {
  g_unpackPacked = unpackPacked != 0;
  g_convert32Bit = convert32Bit != 0;
}
int SGR_mustUnpackTextures() { return g_unpackPacked; }
int SGR_mustConvert32BitTextures() { return g_convert32Bit; }
void SGR_setHalfSizeTextures(int flag) { g_halfSize = flag != 0; }
int SGR_getHalfSizeTextures() { return g_halfSize; }

void SGR_freeTexturePages() {}
void SGR_freeTexturePool() {}
