#include "render/rm/standin_managercalls.h"

#include "platform/asynchloader.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "match/core/servicelog.h"

void RMFLAG_loadPlacements() { STANDINCALLS_note("RMFLAG_loadPlacements"); }
void RMSCREENFX_loadSettings() { STANDINCALLS_note("RMSCREENFX_loadSettings"); }
void RMFLAG_setup() { STANDINCALLS_note("RMFLAG_setup"); }
void RMPARTICLEFX_load() { STANDINCALLS_note("RMPARTICLEFX_load"); }
void RMPARTICLEFX_purge() { STANDINCALLS_note("RMPARTICLEFX_purge"); }
void RMTransitions_load() { STANDINCALLS_note("RMTransitions_load"); }
void RMTransitions_purge() { STANDINCALLS_note("RMTransitions_purge"); }
void RMTransitions_clearPending() { STANDINCALLS_note("RMTransitions_clearPending"); }
void RMTransitions_updateAndDraw() { STANDINCALLS_note("RMTransitions_updateAndDraw"); }
void RMSOFTSHADOW_load() { STANDINCALLS_note("RMSOFTSHADOW_load"); }

void RMINDICATOR_onHudLoaded(void* data, uint32_t, int32_t, uintptr_t) {
  STANDINCALLS_note("RMINDICATOR_onHudLoaded");
  // Nothing reads the HUD's shapes yet: the file goes back at once.
  if (data)
    if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

void RMPLAYER_assetQuery(SGSMScene*) { STANDINCALLS_note("RMPLAYER_assetQuery"); }
void RMFACE_updateMatchFaces(int) { STANDINCALLS_note("RMFACE_updateMatchFaces"); }
void RMPLAYER_applyFigureFace(int) { STANDINCALLS_note("RMPLAYER_applyFigureFace"); }
void RMPLAYER_refreshNameAndNumber(int) { STANDINCALLS_note("RMPLAYER_refreshNameAndNumber"); }
void RMPLAYER_applyFigureDirt(int) { STANDINCALLS_note("RMPLAYER_applyFigureDirt"); }
void RMINDICATOR_updateFigure(int) { STANDINCALLS_note("RMINDICATOR_updateFigure"); }
void RMSTADIUM_updatePitchRender() { STANDINCALLS_note("RMSTADIUM_updatePitchRender"); }
void RMFONT_allowQueue() { STANDINCALLS_note("RMFONT_allowQueue"); }
int RMTROPHY_isDisplayed() { return 0; }

void RMSCREENFX_drawRect(float x, float y, float width, float height, uint32_t argb) {
  STANDINCALLS_note("RMSCREENFX_drawRect");
  const bool threeD = SGR_state().viewMode == 2;
  SGR_setViewMode(true);
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SGR_setImmediateMatrix(kIdentity);
  SGR_setShapeTexture(nullptr);
  SGR_setDepthTest(0);
  SGR_beginPrimitives(2);
  const float corners[4][2] = {{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}};
  for (const auto& c : corners) {
    SGR_setVertexColour(argb);
    SGR_addVertex(c[0], c[1], 0.0f, 1.0f);
  }
  SGR_endPrimitives();
  SGR_setDepthTest(1);
  if (threeD) SGR_setViewMode(false);
}
