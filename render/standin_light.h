// The render manager's light manager as far as the scene renderer's lighting
// reads it: the cover shade at a point of the stadium.
//
// Stand-in until the light manager is built: every point has the same shade,
// 0 (in the stand's shade) unless a test sets another, so models lit by
// light blocks take the second light colour set. The first call is noted in
// the shared stand-in log (shell/standin_log.h).
#pragma once

// 0 (in the stand's shade) .. 1 (in the open) at the point (x, y, z).
float RMLIGHT_getCoverShade(const float position[3]);

// ---- stand-in controls (tests and tools) -----------------------------------
// The shade every point answers (0 at start); calls so far.
void RMLIGHT_setStandinShade(float shade);
int RMLIGHT_coverShadeCalls();
