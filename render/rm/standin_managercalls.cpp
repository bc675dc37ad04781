#include "render/rm/standin_managercalls.h"

#include "platform/asynchloader.h"
#include "match/core/servicelog.h"

void RMFLAG_loadPlacements() { STANDINCALLS_note("RMFLAG_loadPlacements"); }
void RMFLAG_setup() { STANDINCALLS_note("RMFLAG_setup"); }

void RMFACE_updateMatchFaces(int) { STANDINCALLS_note("RMFACE_updateMatchFaces"); }
void RMPLAYER_applyFigureFace(int) { STANDINCALLS_note("RMPLAYER_applyFigureFace"); }
void RMINDICATOR_updateFigure(int) { STANDINCALLS_note("RMINDICATOR_updateFigure"); }
int RMTROPHY_isDisplayed() { return 0; }

int RMINDICATOR_isLocalSide(int) {
  STANDINCALLS_note("RMINDICATOR_isLocalSide");
  return 1;
}
void RMINDICATOR_getFreeKickBallAnchor(float* x, float* y) {
  STANDINCALLS_note("RMINDICATOR_getFreeKickBallAnchor");
  if (x) *x = 0.0f;
  if (y) *y = 0.0f;
}
