// The "textures" scene's layout and texels, shared with its tests: a 4 x 3
// grid of tiles, one per shape type a TAR takes (DXT1, DXT3, DXT5, A8, V8U8
// from AL88, A4R4G4B4, R5G6B5, P8, A8R8G8B8, A1R5G5B5, R8G8B8) and the
// default shape, each drawn through the graphics library's TARs and
// GeoPrimStates with point filtering over a grey background. Each shape is
// 8 x 8 texels in four quadrants (red, green, blue and white where the type
// has colour); the P8 tile shows 64 palette entries whose palette turns by
// one entry a frame (the shape's palette rewritten, then TAR::Refresh).
#pragma once

#include <cstdint>

namespace vorndemo {

constexpr int kTextureTiles = 12;
constexpr uint32_t kTexturesBackground = 0xFF808080u;

struct TextureTile {
  float x, y, size;  // the quad, in pixels; `size` is a multiple of 8
};
// Tile `i` (row by row) for a target of width x height.
TextureTile TexturesTile(uint32_t width, uint32_t height, int i);
// The shape type of tile `i`; 0 for the default shape (the last tile).
int TexturesTileType(int i);
// The colour drawn for texel (tx, ty) of tile `i`'s 8 x 8 grid (the default
// shape: its 8-texel squares) at frame `frame`, and how far each channel
// may be from it.
uint32_t TexturesExpected(int i, int tx, int ty, uint32_t frame);
int TexturesTolerance(int i);
// Palette entry `entry` of the P8 shape at frame `frame` (entries past 63
// are black).
uint32_t TexturesPaletteColour(int entry, uint32_t frame);

}  // namespace vorndemo
