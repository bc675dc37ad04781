// The scene renderer's texture pool, as far as start-up, the card check and
// shut-down reach it: the conversion flags the card check sets and the
// shell's half-size choice. The pool's pages come with scene loading; until
// then there is nothing to free.
#pragma once

// From the card check: unpack packed shapes (no DXT1 textures), convert
// 32-bit shapes to 16 bits (no 32-bit ARGB textures).
void SGR_setTextureConversions(int unpackPacked, int convert32Bit);
int SGR_mustUnpackTextures();
int SGR_mustConvert32BitTextures();
void SGR_setHalfSizeTextures(int flag);
int SGR_getHalfSizeTextures();

// Frees the texture pages of the scene (SGR_deleteObjects) and the pool
// (SGR_shutdown).
void SGR_freeTexturePages();
void SGR_freeTexturePool();
