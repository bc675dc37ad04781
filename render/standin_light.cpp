#include "render/standin_light.h"

#include "shell/standin_log.h"

namespace {
float g_shade = 0.0f;
int g_calls = 0;
}  // namespace

float RMLIGHT_getCoverShade(const float position[3]) {
  (void)position;
  // Noted once: the log's key is text, and a draw allocates nothing.
  if (g_calls++ == 0) STANDIN_call("RMLIGHT_getCoverShade");
  return g_shade;
}

void RMLIGHT_setStandinShade(float shade) { g_shade = shade; }
int RMLIGHT_coverShadeCalls() { return g_calls; }
