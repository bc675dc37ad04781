// Rain: short coloured line streaks falling around the pitch.
//
// One set of drops lives in a unit cube (block units 0..1); the same lines
// are drawn again in every visible block of a grid that covers the pitch,
// from 0 up to half the pitch's grid width in height, so a few hundred lines
// fill the whole view. Each drop is a base point and a tip point up-wind of
// it; every frame the active drops move by their fall speed along one of 16
// slightly tilted wind directions and wrap back into the cube. The number of
// active drops (5% of the drop count) is reached, up or down, by at most 50
// a frame, and survives rebuilds.
//
// The scene reaches RMRAIN_init, RMRAIN_render and RMRAIN_purge by name;
// their arguments are not read. The switches come from the render
// configuration ("RMCONFIG_DATA/RMRAIN_ENABLED", "_NUM_DROPS",
// "_REGIONS_X/Y/Z", bound, missing keys created as 0) and the colours from
// "RMCONFIG_DATA/RMRAIN_BASE0_*", "_BASE1_*", "_TIP0_*", "_TIP1_*" (read at
// every build). Every random value is the render side's own generator
// (RMRAND_next), never the match's. Main thread only; a frame allocates
// nothing.
#pragma once

#include <cstdint>

struct SGRObject;
class SGRDrawArray;

// One block of the grid: its centre and whether the last frame drew it.
struct RMRainBlock {
  float centre[3];
  float one;  // 1.0
  int32_t visible;
};
static_assert(sizeof(RMRainBlock) == 20);

struct RMRain {
  // Bound settings.
  int32_t enabled = 0;
  int32_t dropCount = 0;
  int32_t regions[3] = {0, 0, 0};

  int32_t built = 0;
  // The drop count the arrays were made for (the bound count may move
  // before the next rebuild).
  int32_t builtDrops = 0;
  float density = 0.05f;
  float speedLow = 0.03f, speedHigh = 0.05f;
  float lengthLow = 0.14f, lengthHigh = 0.16f;
  float speedSpread = 0.1f, lengthSpread = 0.1f;
  uint32_t baseColour[2] = {0, 0}, tipColour[2] = {0, 0};
  int32_t activeCount = 0;  // kept across builds
  int32_t blockCount = 0;
  RMRainBlock* blocks = nullptr;
  float blockSize[3] = {0, 0, 0};
  float blockRadius = 0;
  float* coords = nullptr;      // builtDrops x (base x, y, z, 1, tip x, y, z, 1)
  uint32_t* colours = nullptr;  // builtDrops x (base, tip)
  float halfAreaX = 0, halfAreaZ = 0;
  float lastTime = -1.0f;
  uint32_t baseColours[32] = {}, tipColours[32] = {};
  float fallSpeeds[8] = {};
  float streakLengths[8] = {};
  float windDirections[16][3] = {};
  SGRDrawArray* drawArray = nullptr;
};

// The one rain object (tests read and steer it).
RMRain& RMRAIN_state();

// Registers RMRAIN_rebuild as a render-configuration reload callback, binds
// the five switches, and builds when rain is enabled and the integer setting
// "OPTIONS/WEATHER" is 1.
void RMRAIN_init(SGRObject* object, void* argument);
// When built: moves the drops; when any are active, draws them in every
// block the view sees.
void RMRAIN_render(SGRObject* object, void* argument);
// When built: frees the drops and the blocks (the draw array goes with the
// scene renderer's draw arrays).
void RMRAIN_purge(SGRObject* object, void* argument);
// Purges, then builds whatever the weather. A grid of fewer than one block
// on an axis, no drops, or a failed allocation leaves rain unbuilt (one
// line in the renderer's log).
void RMRAIN_rebuild();

// The frame's update (RMRAIN_render's first half): returns whether any drop
// is active. The time is the replay's playback time while a replay plays,
// the timer's ticks in 50ths of a second under camera shot 28, else the
// match tick count.
bool RMRAIN_update();
// The update with a given time (tests).
bool RMRAIN_updateAt(float time);
// RMRAIN_render's second half: the sphere test per block, then one draw of
// the active lines per visible block.
void RMRAIN_draw();

// The pack and blend of two ARGB colours by weights s and t, channel by
// channel truncated and clamped to 0..255 (each sum clamped at 255).
uint32_t RMRAIN_mixColours(uint32_t a, float s, uint32_t b, float t);
