// The stadium and pitch sub-modules of the render manager, reached by name
// from the scene (the render-method symbol table): the stadium object's
// set-up and frame step (advertising boards, part culling, the clear colour
// when no sky is drawn, the stadium models' light multipliers and blend
// states) and the pitch's detail variables.
//
// Part culling: the stadium model's parts tagged "STDCULL" and a group code
// gather into ten groups ("NE", "NW", "SE", "SW", "N", "S", "E", "W", "L",
// "X", by prefix after the tag, so "STDCULLNE" joins NE and N); every frame
// each group's box is tested against the view and all its parts drawn or
// skipped together, "X" always drawn, "L" (the low advertising ring) never
// in camera shot 0. Our models' parts are their named groups: a part's draw
// flag is its group's visibility, its box the model's "Box::NAME" variable
// (eight floats: minimum x, y, z, a pad, maximum x, y, z, a pad), or the
// model's own box when it has none.
#pragma once

#include <cstdint>

#include "vorn/gfx/frustum.h"

struct SGRObject;
namespace VORN {
struct ModelGroup;
}

void RMSTADIUM_init(SGRObject* object, void* argument);
void RMSTADIUM_render(SGRObject* object, void* argument);
void RMSTADIUM_purge(SGRObject* object, void* argument);
void RMPITCH_init(SGRObject* object, void* argument);
// Every back-end frame: the pitch's detail transform and switch value.
void RMPITCH_updateDetail();

// The stadium models' light multipliers: "Coordinate4::LightMul0" =
// (a, b, c, 1), "Coordinate4::LightMul1" = (d, e, f, 0) on the first two
// models bound at set-up.
void RMSTADIUM_setLightMultipliers(float a, float b, float c, float d, float e, float f);
// The clear colour for a lighting condition when no sky is drawn.
void RMSTADIUM_clearColour(int condition, float out[3]);

// ---- part culling ---------------------------------------------------------------
constexpr int RMSTADIUM_CULLGROUPS = 10;
// A group keeps this many parts; parts past it are left as the model set
// them (one line says so).
constexpr int RMSTADIUM_CULLPARTS = 19;

struct StadiumCullGroup {
  int32_t count;
  VORN::ModelGroup* parts[RMSTADIUM_CULLPARTS];
  float min[3], max[3];
};

// The group code of group k ("NE" .. "X").
const char* RMSTADIUM_cullCode(int group);
void RMSTADIUM_buildCullGroups(SGRObject* object);
// Rebuilds the frustum when the view port changed (with hysteresis on the
// field of view, near and far distances); true when it rebuilt.
bool RMSTADIUM_updateCullFrustum();
void RMSTADIUM_applyCullGroups();
const StadiumCullGroup& RMSTADIUM_cullGroup(int group);
const VORN::Frustum& RMSTADIUM_cullFrustum();
// The three hysteresis bounds (field of view, near, far), for tests.
void RMSTADIUM_cullBounds(float out[3]);
// Tests: forget the cache, as at program start (the next update rebuilds).
void RMSTADIUM_resetCullCache();
// The state read at set-up: culling enabled, models with bound multipliers.
bool RMSTADIUM_cullEnabled();
int RMSTADIUM_boundMultiplierModels();
