// The light manager as the rest of the program reaches it (RM::LightMan,
// render/rm/lightman.h, one instance for the whole run).
//
// The answers that need no scene (the cover shade, the scale, the script
// record and the multiplier) live in the light manager's own library, so the
// scene renderer's lighting reads the cover shade without the render
// manager; the load and the answer at a position, which read the loader, the
// scene renderer's view and light sets and the camera, live in the render
// manager's.
#pragma once

#include <cstdint>

constexpr int RMLIGHT_RECORD_FLOATS = 40;  // 10 rows of red, green, blue, rim

// Starts the loads of the stadium's cover map, light colours and irradiance
// for the render manager's stadium and lighting condition (WV_state), then
// marks the lighting requested. Files arrive through the loader's callbacks;
// until they do, answers use what is in place.
void RMLIGHT_loadLighting();
// The stadium and condition given (the front end's player view: -1111, 6).
void RMLIGHT_loadLightingFor(int stadium, int condition);
// True once a load has been asked for (never cleared).
bool RMLIGHT_isLoaded();
// Gives the cover map's file back to the loader (no shade after it).
void RMLIGHT_freeCoverMap();

// The irradiance record (10 rows of 4 floats) for an object at the point,
// the cover map's shade taken when `useCover` is non-zero; the second
// argument is not read. The record is shared and stays valid until the next
// call: a caller copies it.
const float* RMLIGHT_getLighting(const float position[3], float unused, int useCover);
float RMLIGHT_getIrradianceScale();
void RMLIGHT_setLightMultiplier(float multiplier);
// A presentation script's fixed record, answered at every position until
// cleared.
void RMLIGHT_setScriptLights(const float record[RMLIGHT_RECORD_FLOATS]);
void RMLIGHT_clearScriptLights();
// 0 (open) .. 1 (in the stands' shade) at the point; 0 without a cover map.
float RMLIGHT_getCoverShade(const float position[3]);

// Records worked out so far (tests and benches count them).
int RMLIGHT_lightingCalls();
