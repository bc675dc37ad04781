// The render manager's screen effects (RMSCREENFX): the full-screen layers
// of a match picture and the 2-D quad services.
//
// Layers: distance fog (handed to the renderer's fog set-up), a sky
// gradient behind the stadium, film grain (the scene's "noiz" texture
// shifted by two random numbers every frame), a colour tint that
// presentation scripts switch on, a flat transparent pass over the pitch
// while screen-effect level 0 is set, and the transform of the spinning
// ball in the free-kick panel (the variable block's `ball.transformHUD`).
//
// Settings come per stadium from a small text file (render/screenfx/
// settings.h), read at back-end enter through the asynchronous loader;
// before it arrives (and when there is none) the lighting condition's
// defaults hold.
//
// Quads are two triangles over the corners top-left, top-right,
// bottom-left, bottom-right: (0, 1, 2) and (1, 2, 3), drawn through the
// renderer's immediate drawing with an identity world matrix.
//
// The grain's numbers come from the render side's generator (RMRAND_next),
// two every frame whether the grain shows or not, so the generator's
// sequence does not depend on the settings. Nothing here reads or writes
// match state but the free-kick aiming block, which it only reads. Main
// thread only; a frame allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"
#include "render/screenfx/settings.h"

struct SGRObject;
struct SGRTextureRecord;

// Four-character code of the grain texture in the object's first page set.
constexpr uint32_t RMSCREENFX_GRAINCODE = 0x6E6F697A;  // "noiz"

// Back-end enter: the defaults of the match's lighting condition, then the
// stadium's file is asked of the loader (its callback applies it), or the
// defaults stay at once when there is none.
void RMSCREENFX_loadSettings();
// The loader's callback: parses and clamps, then gives the file back.
void RMSCREENFX_onSettingsLoaded(void* data, uint32_t bytes, int32_t request, uintptr_t user);

// The scene's functions (bound by name).
void RMSCREENFX_init(SGRObject* object, void* argument);
void RMSCREENFX_render(SGRObject* object, void* argument);
void RMSCREENFX_renderSkyFog(SGRObject* object, void* argument);

// Presentation scripts' tint: the colour packs the four bytes in the order
// given, the first the most significant.
void RMSCREENFX_setTintEnabled(int flag);
void RMSCREENFX_setTintColour(uint8_t a, uint8_t r, uint8_t g, uint8_t b);

// 2-D drawing: projection 2-D, depth test off, point filtering; and back
// (depth test on, 3-D projection, bilinear filtering).
void RMSCREENFX_begin2D();
void RMSCREENFX_end2D();

// Texture coordinates of a quad's corners: top-left, top-right,
// bottom-left, bottom-right.
struct RMScreenFxUV {
  float uv[4][2];
};
// A sub-image's place in its texture, as fractions of its width and
// height.
struct RMSubImageRect {
  float left, right, top, bottom;
};

// A rectangle in virtual-screen pixels at z 0 (`depth` is not used), in
// one colour or four corner colours (top-left, top-right, bottom-left,
// bottom-right), with the image made a device texture by the renderer's
// shape-texture cache (null: no texture). Without a texture rectangle
// every corner has (0, 0).
void RMSCREENFX_drawRect(float x, float y, float width, float height, float depth, uint32_t colour,
                         const RMScreenFxUV* uv, const NuvelShape::Shape* image);
void RMSCREENFX_drawRectColours(float x, float y, float width, float height, float depth,
                                const uint32_t colours[4], const RMScreenFxUV* uv,
                                const NuvelShape::Shape* image);
// The same with a texture page, coordinates (0, 0) to (1, 1), one colour.
void RMSCREENFX_drawTexturedRect(float x, float y, float width, float height, uint32_t colour,
                                 const SGRTextureRecord* texture);
// False (and the rectangle untouched) when the page has no such member.
bool RMSCREENFX_subImageRect(const SGRTextureRecord* texture, uint32_t id, RMSubImageRect* out);

// ---- ours, for tests and tools ------------------------------------------------
struct ScreenFxState {
  ScreenFxSettings settings;
  int32_t condition;       // the lighting condition the defaults came from
  char file[64];           // the settings file asked for ("" without one)
  int32_t loaded;          // 1 once a file has been applied
  const SGRTextureRecord* grain;
  uint8_t tintEnabled;
  uint32_t tintColour;
  float spin;              // the free-kick ball's spin accumulator (degrees)
  float grainShift[2];     // this frame's du, dv
};
ScreenFxState& RMSCREENFX_state();
// Start values: condition 0's defaults, no texture, tint off, spin 0.
void RMSCREENFX_reset();
