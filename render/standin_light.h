// The render manager's light manager as the scene renderer's lighting and
// the render manager's sub-modules read it: the cover shade at a point of
// the stadium, the irradiance record that lights an object at a point, and
// the scale renderers hand on with it.
//
// Stand-in until the light manager is built: every point has the same shade,
// 0 (in the stand's shade) unless a test sets another, so models lit by
// light blocks take the second light colour set; every point's irradiance
// record is the light manager's default grid record (what it answers before
// any lighting file has loaded: the fourth, rim, channel 0), and the scale
// is 1.0. The first call of each is noted in the shared stand-in log
// (shell/standin_log.h).
#pragma once

constexpr int RMLIGHT_RECORD_FLOATS = 40;  // 10 rows of red, green, blue, rim

// 0 (in the stand's shade) .. 1 (in the open) at the point (x, y, z).
float RMLIGHT_getCoverShade(const float position[3]);
// The irradiance record (10 rows of 4 floats) for an object at the point;
// `height` and `rim` as the light manager takes them. The record stays valid
// until the next call.
const float* RMLIGHT_getLighting(const float position[3], float height, int rim);
float RMLIGHT_getIrradianceScale();

// ---- stand-in controls (tests and tools) -----------------------------------
// The shade every point answers (0 at start); calls so far.
void RMLIGHT_setStandinShade(float shade);
int RMLIGHT_coverShadeCalls();
int RMLIGHT_lightingCalls();
