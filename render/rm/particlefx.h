// The stadium's particle effects for a match: six effect pools with fixed
// render settings, the stadium's effect archive whose effect files become
// emitters (render/fx/emitter.h), the floodlight flares, rain-only twins,
// ball splashes in the rain, and the two passes a frame that update, spawn
// and draw.
//
// Load at back-end enter, set-up after the scene, a pass 1 from the scene
// (a render function) and a pass 2 after it every frame, purge at back-end
// leave. The emitters live in a fixed table of 250 a pool, so nothing of
// this allocates after set-up; effects past a full table are dropped (one
// message a set-up). Every random draw is the render side's (RMRAND).
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/fx/emitter.h"
#include "render/fx/flares.h"

struct SGRObject;

constexpr int RMFX_POOLS = 6;
constexpr int RMFX_EMITTERS = 250;
constexpr int RMFX_SPLASHES = 5;

enum RMParticlePoolIndex { RMFX_ATMOS, RMFX_STADIUM, RMFX_PINS, RMFX_FLARES, RMFX_FLASHES, RMFX_SPLASH };

struct RMParticlePool {
  // Fixed.
  const char* name;
  int32_t depthTest;  // device compare: 8 always, 4 less-or-equal
  int32_t blendMode;  // VORN::ABM_ADD or ABM_BLEND
  uint32_t option;    // the particle system's link mode
  int32_t defaultSize;
  int32_t pass;     // 1 or 2
  bool frozen;      // no update or spawn after the warm-up
  bool offInShots;  // off in camera shots 0 and 32
  bool zoom;        // sized by the view's field of view
  bool replayHide;  // hidden while the replay panel's hide switch is set
  float colourScale, alphaScale, sizeScale, lifeAdd;
  bool fadeA, fadeB;
  bool cameraCull;
  float tuneScale;

  // Per match.
  int32_t size;
  int32_t drawAllowed;
  ZILMParticle particles;
  bool update, spawn, draw;
  bool shot0or32;
  int32_t emitterCount;
  uint32_t peakLive;
  RMParticleEmitter* emitters[RMFX_EMITTERS];
  uint8_t select[RMFX_EMITTERS];
  uint8_t disable[RMFX_EMITTERS];
  // The tuner's own switch per emitter: the pass's camera-side test
  // rewrites the disable bytes every frame, so a switch kept there would
  // not hold.
  uint8_t tuneOff[RMFX_EMITTERS];
};

RMParticlePool& RMPARTICLEFX_pool(int index);

// The pool an effect's name routes to: the last table entry whose text the
// name contains; 0 when none.
int RMPARTICLEFX_poolOf(const char* effectName);
// Pools 0, 1 and 2's sizes for a stadium number; false when the table has
// no row for it.
bool RMPARTICLEFX_stadiumSizes(int stadium, int32_t sizes[3]);

// Back-end enter: the flare file and the effect archive of the stadium.
void RMPARTICLEFX_load();
// Back-end start, after the scene: sizes, the pools' systems, the effects,
// the fades, the splash handler.
void RMPARTICLEFX_setup();
// The scene's render function: pass 1 (when enabled).
void RMPARTICLEFX_renderPass1(SGRObject* object, void* argument);
// Pass 2: the splash pool (and every other pass-2 pool), after the scene,
// from the screen effects' render (which skips it when particles are
// disabled, as this does too).
void RMPARTICLEFX_renderPass2();
// One pass (1 or 2).
void RMPARTICLEFX_pass(int type);
// Back-end leave: every emitter, the pools' systems, the texture, the
// archive.
void RMPARTICLEFX_purge();
// The statistics overlay (only while its switch is on).
void RMPARTICLEFX_printStats();

// Tests and tools: the archive image to use as if loaded (taken over: it
// must come from MEM_alloc; null drops the current one), the flare
// positions, the module's state.
void RMPARTICLEFX_useArchive(void* image, uint32_t size);
struct RMParticleFxState {
  bool pass1Enabled = true;
  bool warmedUp = false;
  bool setUp = false;
  bool rain = false;
  bool stats = false;
  int32_t frameCounter = 0;
  const ZilmLayerDef* rainLayer = nullptr;
  int splashTemplates = 0;
  int effectsDropped = 0;
  FlarePositions flares;
};
const RMParticleFxState& RMPARTICLEFX_state();
void RMPARTICLEFX_setFlares(const FlarePositions& flares);
// Creates one effect from an archive member by name (tests); false when the
// member is missing or makes no emitter.
bool RMPARTICLEFX_createEffect(const char* memberName, const float position[3], const float rotation[3],
                               bool eventCreated);
// The splash handler (event 67).
void RMPARTICLEFX_onBallBounce(int id, const void* payload);
