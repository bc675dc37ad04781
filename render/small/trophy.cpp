/*
 * Rebuilds the trophy's shared transform from the identity at each shown render, so no earlier
 * position carries over, then lights the object from the same ball position.
 */
#include "render/small/trophy.h"

#include "platform/tweaker.h"
#include "render/rm/rmlight.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/lighting.h"

namespace {

int32_t g_tweakSwap = 0, g_tweakEnable = 0;

// The Find test keeps a repeated init from adding a toggle twice. The lambdas hold the pointer, so
// the value must outlive the toggle; writes are reduced to 0 or 1, so 5 is stored as 1.
void AddToggleOnce(const char* path, const char* name, int32_t* value) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddToggle(path, name, TweakFunction<int32_t>([value](int32_t& v) { *value = v != 0; }),
                     TweakFunction<int32_t>([value](int32_t& v) { v = *value; }));
}

void Identity(MathMat4& m) {
  m = MathMat4{};
  for (int k = 0; k < 4; ++k) m.m[k][k] = 1.0f;
}

}  // namespace

void RMTROPHY_init(SGRObject*, void*) {
  Identity(RM_vars.trophy.transform);
  AddToggleOnce("Rendering/Trophy", "Swap", &g_tweakSwap);
  AddToggleOnce("Rendering/Trophy", "Enable", &g_tweakEnable);
}

void RMTROPHY_render(SGRObject* object, void*) {
  if (!RM_vars.trophy.bRender) return;
  const float* ball = RM_scene.ballPosition;
  MathMat4& t = RM_vars.trophy.transform;
  Identity(t);
  // The fourth row holds the translation.
  for (int k = 0; k < 3; ++k) t.m[3][k] = ball[k];
  if (object) SGR_setObjectIrradiance(object, RMLIGHT_getLighting(ball, -1.0f, 1), RMLIGHT_getIrradianceScale(), -1);
}

int RMTROPHY_isDisplayed() { return WV_state.trophyDisplay; }
