#include "render/small/ballshadow.h"

#include "platform/math.h"
#include "render/rm/rmlight.h"
#include "render/rm/rmplayer.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/sgr/lighting.h"

namespace {
// The ball is lit a little darker than the figures: a small sphere takes
// less of the sky than a standing body.
constexpr float kBallIrradianceScale = 0.76f;
}  // namespace

void RMBALLSHADOW_render(SGRObject* object, void*) {
  const float* p = RM_scene.ballPosition;
  const MathVec3 position = {p[0], p[1], p[2]};
  for (int k = 0; k < RM_SHADOWS; ++k)
    if (RM_vars.ball.bDrawShadow[k]) RM_computeShadowMatrix(k, position, &RM_vars.ball.shadowTransform[k]);
  if (object) SGR_setObjectIrradiance(object, RMLIGHT_getLighting(p, -1.0f, 1), kBallIrradianceScale, -1);
}
