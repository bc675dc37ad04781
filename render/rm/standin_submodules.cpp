#include "render/rm/standin_submodules.h"

#include "platform/math.h"
#include "platform/settings.h"
#include "render/rm/lightman.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/lighting.h"
#include "render/rm/rmlight.h"
#include "shell/standin_log.h"

void RMFLAG_init(SGRObject*, void*) { STANDIN_call("RMFLAG_init"); }
void RMFLAG_render(SGRObject*, void*) { STANDIN_call("RMFLAG_render"); }
void RMTROPHY_init(SGRObject*, void*) { STANDIN_call("RMTROPHY_init"); }
void RMTROPHY_render(SGRObject*, void*) { STANDIN_call("RMTROPHY_render"); }
void RMINDICATOR_init(SGRObject*, void*) { STANDIN_call("RMINDICATOR_init"); }
void RMINDICATOR_render(SGRObject*, void*) { STANDIN_call("RMINDICATOR_render"); }
void RMINDICATOR_purge(SGRObject*, void*) { STANDIN_call("RMINDICATOR_purge"); }
void RMSOFTSHADOW_init(SGRObject*, void*) { STANDIN_call("RMSOFTSHADOW_init"); }
void RMSOFTSHADOW_render(SGRObject*, void*) { STANDIN_call("RMSOFTSHADOW_render"); }
void RMSOFTSHADOW_purge(SGRObject*, void*) { STANDIN_call("RMSOFTSHADOW_purge"); }
void RMGRASS_init(SGRObject*, void*) { STANDIN_call("RMGRASS_init"); }
void RMGRASS_render(SGRObject*, void*) { STANDIN_call("RMGRASS_render"); }
void RMGRASS_purge(SGRObject*, void*) { STANDIN_call("RMGRASS_purge"); }
void RMRAIN_init(SGRObject*, void*) { STANDIN_call("RMRAIN_init"); }
void RMRAIN_render(SGRObject*, void*) { STANDIN_call("RMRAIN_render"); }
void RMRAIN_purge(SGRObject*, void*) { STANDIN_call("RMRAIN_purge"); }
void RMCORNER_init(SGRObject*, void*) {
  STANDIN_call("RMCORNER_init");
  // Only the placement, from the pitch's measures: the light manager's cover
  // map spans the pitch by corner flag 0. Disabled flags are not placed.
  SettingsStore* settings = SettingsStore::Instance();
  if (settings->IsInitialised() && settings->GetInt("RMCONFIG_DATA/CORNERFLAGS_DISABLED") != 0) return;
  const float hw = WV_state.pitchDims[0] * 0.5f, hl = WV_state.pitchDims[1] * 0.5f;
  static const float kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 4; ++i) {
    MathMat4 identity = {}, turned;
    for (int k = 0; k < 4; ++k) identity.m[k][k] = 1.0f;
    MATH_mat4rotatex(&identity, -0.25f, &turned);
    const MathVec4 at = {hw * kSigns[i][0], 0.0f, hl * kSigns[i][1], 1.0f};
    MATH_mat4translate(&turned, &at, &RM_vars.cornerFlags[i].transform);
    RM_vars.cornerFlags[i].nAnimationFrame = RM_fourCC('f', 'l', 'g', 'a');
  }
  RM::TheLightMan().SetCoverExtent(hw + 300.0f, hl);
}
void RMCORNER_render(SGRObject*, void*) { STANDIN_call("RMCORNER_render"); }
// Noted once each: the advance runs every frame, and the log's key is text.
void RM_startAdBoards() { STANDIN_call("RM_startAdBoards"); }
void RM_advanceAdBoards() {
  static bool noted = false;
  if (!noted) STANDIN_call("RM_advanceAdBoards");
  noted = true;
}
void RM_purgeAdBoards() { STANDIN_call("RM_purgeAdBoards"); }
void RMCLOCK_init(SGRObject*, void*) { STANDIN_call("RMCLOCK_init"); }
void RMCLOCK_render(SGRObject*, void*) { STANDIN_call("RMCLOCK_render"); }
void RMLINE_init(SGRObject*, void*) { STANDIN_call("RMLINE_init"); }
void RMLINE_render(SGRObject*, void*) { STANDIN_call("RMLINE_render"); }
void RMTV_Init_Textures(SGRObject*, void*) { STANDIN_call("RMTV_Init_Textures"); }
void RMTransitions_Init_Textures(SGRObject*, void*) { STANDIN_call("RMTransitions_Init_Textures"); }
void RMBALLSHADOW_render(SGRObject* object, void*) {
  STANDIN_call("RMBALLSHADOW_render");
  // The lighting half: the ball lit at its place as the figures are.
  const MathMat4& ball = RM_vars.ball.transform;
  const float position[3] = {ball.m[3][0], ball.m[3][1], ball.m[3][2]};
  if (object) SGR_setObjectIrradiance(object, RMLIGHT_getLighting(position, -1.0f, 1), 0.76f, -1);
}
void RMDRAWONFIELD_init(SGRObject*, void*) { STANDIN_call("RMDRAWONFIELD_init"); }
void RMDRAWONFIELD_cleanup(SGRObject*, void*) { STANDIN_call("RMDRAWONFIELD_cleanup"); }
void RMINDICATORONFIELD_init(SGRObject*, void*) { STANDIN_call("RMINDICATORONFIELD_init"); }
void RMINDICATORONFIELD_render(SGRObject*, void*) { STANDIN_call("RMINDICATORONFIELD_render"); }
void RMCAMERAOP_setForPitch(SGRObject*, void*) { STANDIN_call("RMCAMERAOP_setForPitch"); }
void RMCAMERAOP_resetToDefault(SGRObject*, void*) { STANDIN_call("RMCAMERAOP_resetToDefault"); }
