#include "render/standin_light.h"

#include "shell/standin_log.h"

namespace {
float g_shade = 0.0f;
int g_calls = 0;
int g_lightingCalls = 0;

// The light manager's default grid record: red, green, blue of rows 0-9,
// the rim channel 0.
const float kDefaultRecord[RMLIGHT_RECORD_FLOATS] = {
    1.083373f,  1.165696f,  1.232657f,  0.0f, 0.055184f,  0.045014f,  0.057963f,  0.0f,
    -0.055184f, -0.045014f, -0.057963f, 0.0f, 0.258974f,  0.305228f,  0.520740f,  0.0f,
    -0.275740f, -0.283856f, -0.258306f, 0.0f, -0.038711f, -0.043221f, -0.072610f, 0.0f,
    0.108117f,  0.133604f,  0.232334f,  0.0f, 0.128387f,  0.075271f,  -0.093406f, 0.0f,
    0.590283f,  0.708094f,  1.045206f,  0.0f, 0.333611f,  0.407260f,  0.721652f,  0.0f};
}  // namespace

float RMLIGHT_getCoverShade(const float position[3]) {
  (void)position;
  // Noted once: the log's key is text, and a draw allocates nothing.
  if (g_calls++ == 0) STANDIN_call("RMLIGHT_getCoverShade");
  return g_shade;
}

const float* RMLIGHT_getLighting(const float position[3], float, int) {
  (void)position;
  if (g_lightingCalls++ == 0) STANDIN_call("RMLIGHT_getLighting");
  return kDefaultRecord;
}

float RMLIGHT_getIrradianceScale() { return 1.0f; }

void RMLIGHT_setStandinShade(float shade) { g_shade = shade; }
int RMLIGHT_coverShadeCalls() { return g_calls; }
int RMLIGHT_lightingCalls() { return g_lightingCalls; }
