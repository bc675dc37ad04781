// The "skin" scene's layout, shared with its tests: a square tube drawn by a
// render method assembled at build time (tools/vorndemo/pcode/demoskin.pcode)
// that skins it in software. Camera at the origin looking down -z, field of
// view 60 degrees, z from 1 to 30.
//   - The tube runs up the model's y axis from 0 to 2 (half-width 0.4, rings
//     every 0.25), turned about y by kSkinTurn (its right side in view) and
//     standing at (0, -1, -5).
//   - Bone 0 holds the lower arm still; bone 1 turns the upper arm about z
//     by the bend angle around the elbow (0, 1, 0); bone 2 turns it by half
//     the angle. Rings up to 0.5 follow bone 0, the ring at 0.75 blends bones
//     0 and 1 (0.75, 0.25), the elbow ring at 1.0 bones 0, 2 and 1 (0.3, 0.4,
//     0.3), the ring at 1.25 bones 0 and 1 (0.25, 0.75), the rest bone 1.
//   - Three directional lights and an ambient colour light it; bending about
//     the model's z keeps the front faces' normal where the turn puts it.
#pragma once

#include <cstdint>

namespace vorndemo {

constexpr float kSkinFov = 60.0f, kSkinNear = 1.0f, kSkinFar = 30.0f;
constexpr float kSkinHalfWidth = 0.4f;
constexpr float kSkinPosition[3] = {0.0f, -1.0f, -5.0f};
constexpr float kSkinTurn = -0.5f;  // radians about y: x' = x cos + z sin, z' = z cos - x sin
constexpr uint32_t kSkinClear = 0xFF101820u;
constexpr uint32_t kSkinColour = 0xFFE6D9CCu;  // the tube's diffuse colour
// The lighting record: x, y and z of four directions (the fourth unused),
// the diffuse colours of lights 0 to 2, the ambient colour.
constexpr float kSkinLighting[28] = {
    0.0f, -0.6f, 0.8f, 0.0f,                  // x
    0.6f, 0.0f, 0.0f, 0.0f,                   // y
    0.8f, 0.8f, -0.6f, 0.0f,                  // z
    0.5f, 0.4f, 0.3f, 1.0f,                   // light 0
    0.2f, 0.3f, 0.4f, 1.0f,                   // light 1
    0.6f, 0.6f, 0.6f, 1.0f,                   // light 2 (behind the front faces)
    0.1f, 0.08f, 0.05f, 1.0f,                 // ambient
};

// The bend angle (radians) at demo frame `frame`.
float SkinBendAngle(uint32_t frame);

}  // namespace vorndemo
