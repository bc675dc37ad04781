// The back-end frame (RM_renderBE).
#include <cmath>

#include "frontend/standin_fe.h"
#include "platform/asynchloader.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "render/face/gameface.h"
#include "render/rm/manager.h"
#include "render/rm/particlefx.h"
#include "render/rm/playerhair.h"
#include "render/rm/playerkit.h"
#include "render/rm/rmplayer.h"
#include "render/rm/shottrace.h"
#include "render/rm/stadium.h"
#include "render/small/trophy.h"
#include "render/transition/transitions.h"
#include "render/rm/varblock.h"
#include "render/font/scenefont.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "render/sgr/scene.h"
#include "shell/diag.h"
#include "shell/framemetrics.h"
#include "vorn/gfx/matrix.h"

namespace {

constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr float kNearest = 5.0f;
constexpr float kFarthest = 25000.0f;
// A depth buffer of fewer bits keeps the near plane this far out.
constexpr float kNearestShallowDepth = 40.0f;
constexpr int kRefreshRequests = 500;

// The figures' looks rebuilt: their heads' assets asked for, the files the
// new looks name loaded at once (the loader's own batch), the faces put on.
void RefreshAppearances(SGSMScene* scene) {
  // Most refreshes are asked for by a figure shown or hidden (a substitute
  // on, a player sent off): the frame that runs one draws the figures as
  // they now stand, not as the last scene refresh left them.
  SGSM_applySceneVisibility(scene);
  RMPLAYER_queryHeadAssets(scene);
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) GAMEFACE_buildNow(&RM_vars.player[i], i);
  AsynchLoader* loader = AsynchLoader::Instance();
  const bool requests = loader && loader->InitRequests(kRefreshRequests);
  SGSM_reloadScene(scene, true);
  if (requests) {
    loader->Flush(nullptr, false);
    loader->FreeRequests();
  }
  SGSM_updateScene(scene);
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) RMPLAYER_applyFigureFace(&RM_vars.player[i], i);
  // The kits the refreshed looks name (a new goalkeeper's, say).
  RMPLAYER_applyKits(RMPLAYER_getModels());
  RMPLAYER_applyHairs(RMPLAYER_getModels());
}

}  // namespace

void RM_renderBE(bool flag) {
  RenderManagerState& rm = RM_state;
  rm.lastFrameFlag = flag ? 1 : 0;
  // 1, 2.
  if (!rm.guardBandRead) {
    rm.guardBand = Settings_HasKey("NIS_GUARDBAND") ? SettingsStore::Instance()->GetFloat("NIS_GUARDBAND") : 0.0f;
    rm.guardBandRead = 1;
  }
  if (CAMERA_getShot() != 0) SGR_setGuardBand(rm.guardBand);
  // 3.
  if (DIRECTOR_isScreenBlack()) {
    SGR_beginFrame(true);
    RMSCREENFX_begin2D();
    RMSCREENFX_drawRect(0.0f, 0.0f, SGR_getScreenWidth(), SGR_getScreenHeight(), 0.0f, 0xFF000000u, nullptr,
                        nullptr);
    RMSCREENFX_end2D();
    SGR_endFrame();
    return;
  }
  // 4, 5.
  SGR_setWidescreen(Settings_GetInt("OPTIONS/WIDESCREEN") != 0);
  const RMCameraBlock& camera = RM_cameraBlock;
  float nearZ = std::fmax(camera.nearZ, kNearest);
  const float farZ = std::fmin(camera.farZ, kFarthest);
  if (SGR_getDepthBits() < 24) nearZ = std::fmax(nearZ, kNearestShallowDepth);
  // 6, 7.
  VORN::Matrix44 view;
  DEBUGCAM_buildMatrix(&view.m[0][0], camera.roll * kRadToDeg, camera.pitch * kRadToDeg,
                       camera.heading * kRadToDeg, camera.position);
  for (int i = 0; i < 16; ++i) rm.viewMatrix[i] = view.m[i / 4][i % 4];
  SGR_setViewMatrix(view);
  SGR_setPerspective(camera.fov * kRadToDeg, nearZ, farZ);
  // 8, 9.
  RMPITCH_updateDetail();
  if (rm.scene) {
    if (rm.appearanceRefresh)
      RefreshAppearances(rm.scene);
    else if (flag)
      SGSM_refreshScene(rm.scene);
    else
      SGSM_updateScene(rm.scene);
  }
  rm.appearanceRefresh = 0;
  // 10: the frame the previous call left open is presented now.
  SGR_endFrame();
  FRAMEMETRICS_update();
  RM_traceScreenshotFrame();
  // 11, 12.
  ++RM_framesDrawn;
  SGR_selectViewPort(0);
  SGR_beginFrame(true);
  RMFONT_allowQueue();
  RMPLAYER_beginFrame();
  // 13.
  if (!rm.menuActive) {
    // The previous frame's end drew its overlays (safe frame, texts) in
    // 2-D and left that mode: the scene is drawn in the 3-D projection set
    // above.
    SGR_setViewMode(false);
    if (rm.scene) SGSM_renderScene(rm.scene);
    RMPARTICLEFX_printStats();
    RM_stage("RM_renderBE: scene");
    if (RMTROPHY_isDisplayed()) {
      SGR_setViewMode(true);
      SGR_setViewMode(false);
    }
    DIRECTOR_drawDebugTicker();
  }
  // 14.
  RMTransitions_update();
  SGR_selectViewPort(0);
  GUI_Render(0);
  // 15, 16.
  if (!rm.statsBound) {
    if (!Settings_HasKey("SGR_DISABLE_PERFORMANCE_STATS")) Settings_SetInt("SGR_DISABLE_PERFORMANCE_STATS", 0);
    Settings_BindInt("SGR_DISABLE_PERFORMANCE_STATS", &rm.statsDisabled);
    rm.statsBound = 1;
  }
  if (!rm.statsDisabled) SGR_printf(SGR_getScreenWidth() - 255.0f, 30.0f, "Game: %i", RM_gamesEntered());
  // 17, 18.
  RM_stage("RM_renderBE: statistics");
  SGR_setShowFrameRate(!rm.statsDisabled);
  if (Settings_GetInt("DISPLAY_SGRMETRICS") == 1) FRAMEMETRICS_draw();
}
