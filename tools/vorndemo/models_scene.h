// The "models" scene's layout, shared with its tests and the drawing bench:
// models that vornobj writes from a description, linked by the loader over
// an object holding the render-method module's unlit colour method, drawn
// with their matrices; immediate batches draw a frame of lines around the
// floor and a textured quad (the default checker). Camera at (0, 1, 8)
// looking down -z, field of view 60 degrees.
//   - a floor grid, green;
//   - figures on a row of `figures` places (three in the picture): a red
//     torso and blue legs (group "body"), a yellow hat (group "hat",
//     hidden), a green head drawn as a child with its own scale under the
//     figure's matrix;
//   - a purple block stretched to twice its width by a morph target;
//   - a cyan arm (a tube on two bones, skinned on the processor and lit)
//     whose upper bone leans it over, left.
#pragma once

#include <cstdint>

#include "tools/vorndemo/scene.h"

namespace vorndemo {

constexpr float kModelsFov = 60.0f;
constexpr uint32_t kModelsClear = 0xFF101820u;
constexpr uint32_t kModelsTorso = 0xFFC03020u;
constexpr uint32_t kModelsHat = 0xFFE0E020u;
constexpr uint32_t kModelsBlock = 0xFF8040C0u;

// The scene with `figures` figures (3 in the picture; the bench draws 25).
Scene* MakeModelsScene(uint32_t figures = 3);

// Camera-space points whose pixels show: the middle figure's torso, where
// its hidden hat would be, the stretched block's left end (beyond its
// unstretched width).
void ModelsProbePoints(float torso[3], float hat[3], float block[3]);

}  // namespace vorndemo
