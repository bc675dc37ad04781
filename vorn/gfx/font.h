// Bitmap fonts on the device: the graphics library's side of the platform's
// font host table (platform/font.h). A registered font's page shape becomes
// a texture; a text run (BeginDraw, DrawGlyph per glyph, EndDraw) collects
// one screen-space quad per glyph in buffers shared by every font and draws
// them with one indexed draw from memory (pre-transformed vertices, format
// XYZRHW | DIFFUSE | TEX1).
//
// The font record's host words (bytes 108 to 127) hold, as 32-bit words:
// 0 the current page shape, 1 the texture (a TAR), 2 the converted shape
// block, 3 1 / page height, 4 1 / page width. Fonts, their pages and the
// library's blocks lie below 2 GiB (the game heaps).
//
// A run holds at most the context's glyph capacity (1024); a longer run
// draws what it holds when the buffers are full and goes on collecting.
#pragma once

#include <cstdint>

#include "platform/font.h"
#include "platform/shape.h"

namespace VORN {

class TAR;

// A pre-transformed glyph vertex: 28 bytes.
struct FontVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(FontVertex) == 28);

constexpr uint32_t kFontVertexFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1

namespace Font {

// Called when a font is loaded: the page shape becomes the font's texture
// (directly when it is a device texture format with a power-of-two height,
// else through FONT_convertshapetype); the drawing defaults (colour 0, z 0,
// rhw 1, biases 0, scales 1); the shared state and buffers.
void Register(NuvelFont::Font* font);
// Called when a font is unloaded: its texture and converted block freed;
// the shared buffers with the last font.
void Unregister(NuvelFont::Font* font);
// One text run.
void BeginDraw(NuvelFont::Font* font);
void DrawGlyph(NuvelFont::Font* font, const NuvelFont::Glyph* glyph, float x, float y);
// Draws what the run collected; returns the number of glyphs of the run.
int EndDraw();

// The shape type FONT_convertshapetype converts to; 0 derives it again
// from the current render target's back buffer at the next conversion.
void SetTargetShapeType(int type);

// The host table the scene renderer installs with FONT_sethostcallbacks.
const FontHostCallbacks* HostCallbacks();

// For tests and tools: fonts registered and not yet unregistered, and what
// the current run has collected so far (not yet drawn).
int RegisteredFonts();
uint32_t CollectedVertices();
uint32_t CollectedIndices();
const FontVertex* VertexArray();
const uint16_t* IndexArray();
// The font's texture and converted block (null: none).
TAR* TextureOf(const NuvelFont::Font* font);
const NuvelShape::Shape* ConvertedShapeOf(const NuvelFont::Font* font);

}  // namespace Font
}  // namespace VORN

// A copy of a page shape in the device's format with a power-of-two height:
// a shape header, the pixel rows, "CSHP"; the allocation starts with a word
// holding its size (FONT_freeconvertedshape frees it).
NuvelShape::Shape* FONT_convertshapetype(const NuvelShape::Shape* page);
void FONT_freeconvertedshape(NuvelShape::Shape* block);
