// The "particles" scene's layout, shared with its tests and the particle
// bench: smoke from three chimneys through a particle system of the
// graphics library. Camera at (0, 1.5, 8) looking down -z, field of view 60
// degrees; the chimneys stand at x -2, 0 and 2 with their tops at y 0.
// Each chimney puffs every kSmokeEvery frames (a frame is 1/60 s); a puff
// rises (about 1 unit a second, drifting right), grows from 0.25 to 1.25
// units, turns slowly and fades from light grey to nothing, and expires
// kSmokeLifetime seconds after it was puffed. The library draws no random
// numbers: the scene's own generator (the classic 15-bit one, seeded 1)
// picks each puff's speed, spin and texture corner.
#pragma once

#include <cstdint>

#include "tools/vorndemo/scene.h"

namespace VORN {
class ParticleSystem;
}

namespace vorndemo {

constexpr uint32_t kSmokeChimneys = 3;
constexpr uint32_t kSmokeEvery = 4;
constexpr float kSmokeLifetime = 3.0f;
constexpr uint32_t kSmokeClear = 0xFF304058u;
constexpr float kSmokeChimneyX[kSmokeChimneys] = {-2.0f, 0.0f, 2.0f};
constexpr float kSmokeFov = 60.0f;
constexpr float kSmokeEye[3] = {0.0f, 1.5f, 8.0f};

// `puffs` in the pool (the bench fills 3000); 0: what the chimneys need.
Scene* MakeParticlesScene(uint32_t puffs = 0);
// The scene's particle system (null for another scene).
VORN::ParticleSystem* ParticlesOf(Scene* scene);
// Puffs with ages spread over their lifetime until the pool is full (the
// bench's steady load); the chimneys go on puffing into what frees.
void FillParticles(Scene* scene);

}  // namespace vorndemo
