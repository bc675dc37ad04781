// The "pcode" scene's layout, shared with its tests: everything is drawn by
// render methods assembled at build time (tools/vorndemo/pcode/). Camera at
// the origin looking down -z, field of view 60 degrees, z from 1 to 30; fog
// from 8 to 20 in the fog colour.
//   - a cube from a static stream of two frames (colours change with the
//     frame), left;
//   - an indexed, textured quad (the default shape's checker), right;
//   - a quad of 0.25 grey drawn in two passes, the second additive: 0.5 grey,
//     bottom middle;
//   - a wall at depth 25, wholly in the fog.
#pragma once

#include <cstdint>

#include "vorn/gfx/matrix.h"

namespace vorndemo {

constexpr float kPcodeFov = 60.0f, kPcodeNear = 1.0f, kPcodeFar = 30.0f;
constexpr float kPcodeFogStart = 8.0f, kPcodeFogEnd = 20.0f;
constexpr uint32_t kPcodeClear = 0xFF182030u;
constexpr uint32_t kPcodeFogColour = 0xFF8098B0u;
constexpr uint32_t kPcodeGrey = 0xFF404040u;  // 0.25 in each channel
// The cube's front face colour in frame 0 and frame 1 of its stream.
constexpr uint32_t kPcodeCubeFront[2] = {0xFFE04030u, 0xFF30C060u};

// The cube's world matrix (a translation: the front face looks at the camera).
VORN::Matrix44 PcodeCubeWorld();
// The data frame drawn at demo frame `frame`.
uint32_t PcodeCubeFrame(uint32_t frame);
// Points in camera space whose pixels show: the cube's front face centre,
// the two-pass quad's centre, a point of the fogged wall.
void PcodeProbePoints(float cube[3], float twoPass[3], float wall[3]);

}  // namespace vorndemo
