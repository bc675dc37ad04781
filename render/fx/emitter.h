// Particle emitters: one effect instance owns a copy of its layer and its
// emission points, spawns particles into its pool's particle system once a
// frame, and moves them through the pool's update callback.
//
// Particles find their emitter through a 32-bit owner word: the emitter's
// slot in a fixed registry (1 + slot; 0 none), never its address. Each
// emitter counts its living particles (the pool's expiry function takes
// one off), so an effect that has stopped spawning is removed only when
// none of its particles still refers to it.
//
// Every random draw comes from the render side's generator (RMRAND), never
// from the match's. Nothing here allocates: emitters live in their owner's
// storage, and the points are transformed as they are read.
#pragma once

#include <cstdint>

#include "render/fx/zilmlayer.h"

namespace VORN {
class ParticleSystem;
struct Particle;
struct ParticleOwnerData;
}  // namespace VORN

// Distance fades and the zoom strength that every pool's emitters read. A
// fade applies only once a setter stored it (far above near).
struct ZilmFades {
  float aNear = 0.0f, aFar = 0.0f, aRange = 0.0f;
  float bNear = 0.0f, bFar = 0.0f, bRange = 0.0f;
  float zoomStrength = 0.7f;

  // Stores near, far and their range only when far > near.
  void SetFadeA(float nearDistance, float farDistance);
  void SetFadeB(float nearDistance, float farDistance);
};
ZilmFades& ZILM_fades();

// One pool's particle system with what its emitters read of the pool.
struct ZILMParticle {
  VORN::ParticleSystem* system = nullptr;
  float zoomValue = 0.0f;  // 1 - the view's field of view for the zoom pool, else 0

  // A particle system of `capacity` particles in the link mode, driven by
  // the emitters' update and expiry functions; false (nothing made) when
  // the library refuses it.
  bool Create(uint32_t capacity, uint32_t linkMode = 0);
  void Destroy();
};

// The unit draw u = rand / 32768 and the signed draw s (-u below 0.5, else
// u), both from RMRAND.
float ZILM_unit();
float ZILM_signed();
// x varied by v: x + s * x * v (x itself unless v > 0).
float ZILM_vary(float x, float v);

// The emitter core.
struct ZilmEmitter {
  const float* points = nullptr;  // count (a float), then count points of 3 floats
  bool transformPoints = false;   // points are in the placement's space
  bool active = false;
  const float* matrix = nullptr;  // its owner's 4 x 4 placement, row vectors
  float cameraPosition[3] = {0, 0, 0};
  float cameraDirection[3] = {0, 0, 1};
  ZilmLayerDef layer;
  ZILMParticle* pool = nullptr;
  bool distanceEffects = true;
  bool velocityCached = false;
  float velocity[3] = {0, 0, 0};
  bool colourCached = false;
  uint32_t startColour = 0, endColour = 0;
  bool angleCached = false;
  float angle = 0.0f;
  bool spinCached = false;
  float spin = 0.0f;
  float remainder = 0.0f;
  bool fadeB = false;
  bool fadeA = false;

  int PointCount() const;
  void ClearCaches() { velocityCached = colourCached = angleCached = spinCached = false; }
};

// What a new emitter is made from.
struct ZilmEmitterSetup {
  float lifeAdd = 0.0f;
  float sizeScale = 1.0f;
  float alphaScale = 1.0f;
  float colourScale = 1.0f;
  const ZilmLayerDef* layer = nullptr;
  const float* points = nullptr;     // an emission-point list, or none
  const float* placement = nullptr;  // a "WRLD" record (22 floats), or none
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // radians about x, y, z
  bool fadeB = false;
  bool fadeA = false;
  bool eventCreated = false;
  bool transformPoints = false;
};

// The render manager's effect instance.
struct RMParticleEmitter {
  static constexpr int kNameSize = 132;  // up to 131 characters

  ZilmEmitter core;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool eventCreated = false;
  char name[kNameSize] = {};
  ZILMParticle* pool = nullptr;
  int32_t life = 0;
  // Our own: its registry slot (-1: none) and its living particles.
  int32_t slot = -1;
  int32_t liveParticles = 0;

  // Sets the emitter up in place and takes a registry slot; false (nothing
  // taken) when the registry is full, or no layer or one with key or
  // frame counts out of range is given.
  bool Create(const char* effectName, ZILMParticle* particles, const ZilmEmitterSetup& setup);
  // Gives the registry slot back. Its particles' owner words must be gone
  // (or their system destroyed) by then.
  void Destroy();
  // One frame: spawns while its life lasts, then counts the wind-down.
  void Update(const float cameraPosition[3], const float cameraDirection[3]);
  // Scales acceleration, size change, size boost, start size, speed and
  // wind.
  void ScaleLayer(float factor);
  // Whether the pool may drop it: its wind-down is over and no particle of
  // it lives.
  bool Finished() const { return life == -1 && liveParticles == 0; }
};

// The registry the particles' owner words index.
constexpr int kZilmRegistrySlots = 1536;
RMParticleEmitter* ZILM_ownerOf(uint32_t ownerWord);

// One frame's spawning of the core (its life counter is its owner's).
void ZILM_spawn(RMParticleEmitter* emitter);

// The pools' particle update: moves every particle of an owner by its old
// velocity, then speeds it up (acceleration and wind), then turns it.
void ZILM_updateParticles(VORN::Particle* particles, VORN::Particle* same, uint32_t live,
                          VORN::ParticleSystem* system);
// A particle's end: its emitter counts it off. It is never renewed.
float ZILM_expireParticle(VORN::ParticleOwnerData* copy, VORN::ParticleSystem* system);
