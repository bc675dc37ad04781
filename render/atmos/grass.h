// 3-D grass: a short layer of blades over the near part of the pitch.
//
// Six stacked shells of one made-up texture lie over the pitch, each a
// little higher (0.6 .. 1.6 units), fainter and shifted than the one below,
// so that a low camera sees blades. Each frame the pitch's quad (out to
// 1.1 x its half width and 1.12 x its half length) is clipped to the view's
// four sides, to a far plane 652 units beyond the near one and to the near
// plane; what is left is drawn six times, as triangles in strip order,
// through one textured batch, alpha-blended with depth writes off. A vertex fades
// with its depth beyond the near plane (gone at 652) and beyond the touch
// and goal lines (gone at the outer corner), and is greyed by the stadium's
// cover shade (RMLIGHT_getCoverShade).
//
// The side planes take the scene renderer's field of view as it is used:
// horizontal, across the screen's width, so they follow the picture at
// every aspect.
//
// The scene reaches RMGRASS_init, RMGRASS_render and RMGRASS_purge by name;
// their arguments are not read. The texture is made once per scene from the
// render side's generator (RMRAND_next), never the match's nor the input
// system's. A failed allocation of the texture or the batch leaves the
// grass undrawn for the scene, with one line in the renderer's log. Main
// thread only; a frame allocates nothing.
#pragma once

#include <cstdint>

#include "platform/shape.h"

struct SGRObject;
namespace VORN {
class ImmediateBatch;
class TAR;
}  // namespace VORN

// The module's constants.
struct RMGrassConstants {
  int shells;               // 6
  int textureSize;          // 128 texels a side
  float heightFactor;       // 0.12: shell t at 10 x 0.12 x t + 0.4
  float repeatsX, repeatsZ;  // u at the +x edge, v at the +z edge
  float shiftU, shiftV;     // texture shift per shell, times t
  float baseAlpha, topAlpha;
  float density;            // share of S x S texel draws
  float fadeDistance;       // beyond the near plane
  float base[4];            // alpha, red, green, blue
  float spread[4];          // full widths
  float outerX, outerZ;     // the drawn area over the half pitch
};
extern const RMGrassConstants RMGRASS_constants;

constexpr int RMGRASS_MAXVERTICES = 16;

struct RMGrassVertex {
  float x, z;  // on the ground
  float u, v;
  float fade;
};

struct RMGrassPolygon {
  RMGrassVertex v[RMGRASS_MAXVERTICES];
  int count = 0;
};

// A view plane: a ground point (x, z) is inside when
// n[0] x + n[2] z - d < 0.01 (the grass lies at y = 0).
struct RMGrassPlane {
  float n[3];
  float d;
};

struct RMGrass {
  int32_t enabled = 1;  // RMGRASS_ENABLED where set; kept where absent
  // Set-up made the texture and the batch: drawn while set.
  int32_t ready = 0;
  float halfX = 0, halfZ = 0, outerX = 0, outerZ = 0;
  RMGrassPolygon pitch;
  NuvelShape::Shape* texture = nullptr;
  VORN::TAR* tar = nullptr;
  VORN::ImmediateBatch* batch = nullptr;
  // The last frame's planes and the vertices it drew (tests read them).
  RMGrassPlane planes[6];
  RMGrassPolygon drawn;
};

// The one grass object (tests read and steer it).
RMGrass& RMGRASS_state();

// Applies "RMGRASS_ENABLED" (1 on, any other value off, absent keeps the
// flag) and, when on, sets up.
void RMGRASS_init(SGRObject* object, void* argument);
// When set up: the shells of this frame (RMGRASS_drawShells).
void RMGRASS_render(SGRObject* object, void* argument);
// Releases the texture resource, the texture and the batch.
void RMGRASS_purge(SGRObject* object, void* argument);

// Releases what an earlier set-up made, sets the extents from the world
// view's pitch (half width and half length) and the pitch quad, makes the
// texture and the batch.
void RMGRASS_setup();
// Fills the S x S 32-bit shape: background 0, then truncate(S x S x 0.36)
// draws of a texel's place and colour from RMRAND_next.
void RMGRASS_buildTexture(NuvelShape::Shape* shape);

// The six planes of the scene renderer's current view: sides 0 (left),
// 1 (right), 2 (top), 3 (bottom), 4 far, 5 near. A side keeps a ground
// point while any shell over it (up to the top shell's height) is inside.
void RMGRASS_viewPlanes(RMGrassPlane planes[6]);
// One polygon clipped by one plane into `out` (the edge rule with the
// 0.01 / -0.01 margins); out's count may be below 3.
void RMGRASS_clip(const RMGrassPolygon& in, const RMGrassPlane& plane, RMGrassPolygon* out);
// The fade of a ground point at `depth` beyond the near plane: by depth
// over the fade distance, then by how far it lies beyond the touch and goal
// lines towards the outer edge (may be negative at the outer corners).
float RMGRASS_fade(float x, float z, float depth);
// A shell vertex's colour: alpha (base to top alpha by t, times the fade,
// clamped to 0..1) in the top byte, grey from the cover shade in the rest.
uint32_t RMGRASS_shellColour(float t, float fade, float shade);
// The height of shell t (= s / N).
float RMGRASS_shellHeight(float t);

// The frame: state, clip, fades, then the shells through the batch.
void RMGRASS_drawShells();
