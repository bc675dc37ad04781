// The data set's match scene entered as the shell's back-end enter does, for
// the render manager's benchmarks that draw its figures: the PC's high
// render configuration, the render-method module, the broadcast camera and
// a match (not the front end's figure), then the load run to its end. The
// figures are then spread over the half in front of the camera and shown.
#pragma once

#include <unistd.h>

#include <string>

#include "anim/vornanim/manager/manager.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/shipped_anim.h"
#include "platform/filedevice.h"
#include "platform/settings.h"
#include "platform/math.h"
#include "platform/asynchloader.h"
#include "presentation/standin_camera.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/loader.h"
#include "render/sgr/scene.h"
#include "shell/feloop.h"

namespace benchrm {

// What every bench of the data set's match scene starts from: the shipped
// skeleton in the animation manager (this starts the heap), the pose
// buffers, the file system, the build folder as the working folder with
// its data set, and the settings store. On failure `error` says which.
inline bool StartDataSet(std::string* error) {
  if (!benchanim::LoadShippedKit(KIVO_BINARY_DIR)) return *error = "no shipped animation kit", false;
  Animation::InitPoseBuffers();
  if (!FILESYS_init(0, 0, 0)) return *error = "no file system", false;
  if (chdir(KIVO_BINARY_DIR) != 0 || access("data/BEscene.cs", R_OK) != 0)
    return *error = "no built data set (data/BEscene.cs)", false;
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  return true;
}

// Starts the renderer and enters the scene over a loader of the data set's
// archive, the load run to its end; `entered` is set once the back end is
// entered (it must then be left). On failure `error` says which step failed.
inline bool EnterMatchScene(benchgl::SgrRenderer& renderer, bool* entered, std::string* error) {
  AsynchLoader* loader = AsynchLoader::CreateInstance(nullptr, 500);
  loader->InitFat("data/kivo.fat", 500);
  if (!renderer.Start()) return *error = renderer.error, false;
  // The PC's high render configuration (the start-up default): the
  // figures' level bands among its values.
  RM_loadRenderConfig(6);
  if (!SGR_loadRenderMethodModule()) return *error = "the render-method module did not load", false;
  CAMERA_createSystem();
  // A match, not the front end's figure: the figures take their levels of
  // detail and the posing throttle (the shell clears this when the front
  // end hands over).
  FE_setRunning(false);
  loader->InitRequests(1999);
  WV_init();
  RM_enterBE();
  RM_clearMenuActive();
  loader->Flush(nullptr, false);
  loader->FreeRequests();
  RM_completeSceneLoad();
  *entered = true;
  if (!RM_state.scene) return *error = "the match scene did not load", false;
  return true;
}

// The figures' pose: every bone at rest.
inline void RestPose(int, void* buffer, int) {
  Animation::GetAnimationManager()->ResetBoneRecords(static_cast<Animation::PoseRecord*>(buffer));
}

// Five rows of five, 600 apart, from the halfway line towards the camera's
// side, each figure on the field.
inline void PlaceFigures(int count) {
  for (int i = 0; i < count; ++i) {
    RMPlayerRecord& r = RM_vars.player[i];
    const float x = -1200.0f + 600.0f * static_cast<float>(i % 5), z = -1500.0f + 600.0f * static_cast<float>(i / 5);
    r.position = MathVec3{x, 0.0f, z};
    r.transform = MathMat4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, z, 1}}};
    r.bOnField = 1;
  }
}

// The scene loaded with every player off the field (no match fields them
// here) and the first frame spends itself on the load's appearance refresh:
// the scene's variables are read again, as the live game's frames do while
// the presentation holds the screen, so the placed figures' objects follow
// bOnField and draw.
inline void ShowPlacedFigures() {
  RM_renderBE(true);
  SGSM_refreshScene(RM_state.scene);
}

}  // namespace benchrm
