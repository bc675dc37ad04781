// Render states and immediate 2-D drawing of the scene renderer.
//
// The render manager's sub-modules draw lines, quads and strips without
// models of their own through one global primitive state (the "2-D state"),
// changed by the small wrappers below, a current vertex colour and texture
// coordinate, and a begin / add vertex / end protocol over two of the
// graphics library's batches: the colour batch when no shape texture is
// current, the textured batch when one is. Platform shapes become device
// textures through a 50-entry cache. Besides: the projection of world
// points to the virtual screen, the screen-effect levels, the fog flags and
// a service that renders a line of text into an existing shape.
//
// Calling order for a primitive: the states, the matrix and the texture,
// then SGR_beginPrimitives, then per vertex SGR_setVertexColour /
// SGR_setVertexTexCoord as needed and SGR_addVertex, then
// SGR_endPrimitives. Colour and texture coordinate persist between
// primitives. Main thread only, between SGR_beginFrame and SGR_endFrame
// except set-up and release.
#pragma once

#include <cstdint>

#include "platform/shape.h"

namespace VORN {
class GeoPrimState;
class ImmediateBatch;
class TAR;
}  // namespace VORN

// Set-up (from SGR_init) and release (from SGR_shutdown): the 2-D state
// (Gouraud, alpha blend, depth test less-or-equal, texture off, alpha
// transparency), the colour batch, the textured batch, the empty cache.
void SGR_initImmediate();
void SGR_freeImmediate();

// --- Render-state wrappers. Unknown codes leave the state as it was.
// 0 blend, 1 add, 3 off.
void SGR_setBlendMode(int mode);
// Clamp code for the shape texture at the next begin: 0 clamp, 1 wrap,
// 2 mirror.
void SGR_setTextureClamp(int code);
// Filter code for the shape texture at the next begin: 0 point, 1 bilinear,
// 2 anisotropic.
void SGR_setTextureFilter(int code);
// Depth writing: changes the render target's setting and the 2-D state
// only when it differs from the flag.
void SGR_setDepthWrite(int flag);
// Non-zero: less-or-equal; zero: always.
void SGR_setDepthTest(int flag);
void SGR_setAlphaTest(int flag);
// 0 never, 1 always, 2 less, 3 less-or-equal, 4 equal, 5 greater-or-equal,
// 6 greater, 7 not equal; any other code: never.
void SGR_setAlphaTestMethod(int code);
void SGR_setAlphaCompareValue(int value);
void SGR_setCullEnable(int flag);
// 0 culls clockwise faces, 1 counter-clockwise ones (when culling is on).
void SGR_setCullDirection(int flag);

// --- Immediate drawing.
// The world transform the next begin copies into the batch (16 floats,
// row-major, row vectors).
void SGR_setImmediateMatrix(const float matrix[16]);
// Null: texture off, no shape texture. Else the shape's cache entry (made
// when missing) becomes current and texturing goes on.
void SGR_setShapeTexture(const NuvelShape::Shape* shape);
// A null reference as SGR_setShapeTexture(null), else the shape it points
// to (which may be null).
void SGR_setShapeTextureRef(NuvelShape::Shape* const* shape);
// Texture on with the last screen grab's texture current; without a grab
// texture, drawing goes on untextured.
void SGR_setGrabTexture();
// Releases every cache entry.
void SGR_flushShapeTextures();
// Releases the shape's cache entry, if it has one: called before a shape
// that was drawn is freed (its texture's record may lie in the shape).
void SGR_forgetShapeTexture(const NuvelShape::Shape* shape);

// Type 0 line list, 1 triangle list, 2 triangle strip; any other type keeps
// the batch's type.
void SGR_beginPrimitives(int type);
void SGR_setVertexColour(uint32_t argb);
// s, t, q and a fourth value that is not read; the batch stores s/q, t/q.
void SGR_setVertexTexCoord(float s, float t, float q, float unused);
void SGR_addVertex(float x, float y, float z, float w);
// Draws and empties what the batch in use holds.
void SGR_endPrimitives();

// World points (x, y, z each) to the virtual screen: out (x, y, z, 1) per
// point with x, y in pixels and z the clip-space depth, not divided.
void SGR_projectToScreen(const float* points, float* out, int count);

// --- Screen effects and fog.
constexpr int SGR_SCREENFXLEVELS = 8;
// Entry `index` of the level table; an index outside it is ignored (reads
// give 0).
void SGR_setScreenFxLevel(int index, float level);
float SGR_getScreenFxLevel(int index);
// Fog is allowed unless the card check finds no hardware lights.
void SGR_setFogAllowed(uint8_t flag);
uint8_t SGR_isFogAllowed();
// Fog active = allowed and enable. The screen effects' values go on to the
// render target's fog (SGR_applyFog): colour 0..255 a channel, start and
// end fractions of the view range (near to far), third the density as a
// fraction (1 leaves exp(-4) of the scene at the far plane), mode the
// device's vertex fog mode (0 none, 1 exp, 2 exp2, 3 linear). Values out of
// range are clamped; a mode outside 0..3 or a value that is not finite
// draws no fog.
void SGR_setFog(int red, int green, int blue, float start, float end, float third, int mode, int enable);
int SGR_isFogActive();
// Hands the fog to the current render target for the view set now: on in
// the 3-D perspective when active and its mode is not 0, off in 2-D; the
// fog colour and density go to the device. The projection calls it.
void SGR_applyFog();
// What the current render target was handed (tests).
struct SGRFog {
  uint8_t enable;
  uint32_t vertexMode;
  float start, end, density;
  uint32_t colour;
};
void SGR_getFog(SGRFog* out);

// Renders a line of text into the shape (*shape): size outside 3..120
// gives 3; x and y both -1 fit (fit mode 1: the size shrinks until the
// text's extent is below the shape's size plus the allowances, down to 2)
// and centre it; the text is drawn through the front end's glyph run in
// the colour (24-bit RGB) and converted to the shape's type, mip-maps
// built for types 0x7B and 0x79. Nothing for a null reference or shape.
void SGR_drawTextIntoShape(NuvelShape::Shape** shape, int font, int size, int x, int y, int spacing,
                           int widthAllowance, int heightAllowance, const char16_t* text, uint32_t colour,
                           int fitMode);
// Fills the shape's level-0 pixel memory with the clearing pattern of its
// type for `colour` (type 19: 0x00FF00FF; type 109: the colour's top four
// bits of red, green and blue with alpha 0; others: 0).
void SGR_clearShapeImage(NuvelShape::Shape* shape, uint32_t colour);

// --- Ours, for tests and tools.
constexpr int SGR_SHAPETEXTURECACHE = 50;
struct SGRShapeTexture {
  const NuvelShape::Shape* shape;  // what the texture was made from
  VORN::TAR* tar;
};
int SGR_getShapeTextureCount();
const SGRShapeTexture* SGR_getShapeTextureEntry(int index);  // null past the count
VORN::TAR* SGR_getCurrentShapeTexture();
const VORN::GeoPrimState* SGR_getImmediateState();
// The batch the next vertex goes to: the textured one with a shape texture
// current, else the colour batch (null before set-up).
VORN::ImmediateBatch* SGR_getImmediateBatch();
int SGR_getTextureClampCode();   // the library's CM_ value
int SGR_getTextureFilterCode();  // the library's FM_ value
