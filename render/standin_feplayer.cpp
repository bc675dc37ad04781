/*
 * Starts and stops the animation system for the front end's player, with the loaded flag guarding
 * both ways so that a start is matched by one shutdown at most.
 */
#include "render/standin_feplayer.h"

#include "anim/body.h"
#include "anim/startup.h"
#include "anim/vornanim/manager/manager.h"
#include "shell/diag.h"
#include "shell/gamemain.h"

namespace {

constexpr const char* kAnimationStructure = "data\\cmn\\be\\dress0.big|anmstruc.txt";
FEPlayerStandin g_player;

}  // namespace

void RM_initFEPlayer() {
  if (g_player.loaded) return;
  void* skeleton = BE_getPreloadedBlock(PRELOAD_SKL_EBO);
  // Returning before loaded is set leaves a later call free to try again once the block is there.
  if (!skeleton) return;
  Animation::Init(BE_getPreloadedBlock(PRELOAD_AI_EBO), skeleton, BE_getPreloadedBlock(PRELOAD_SKIN_SKL_EBO),
                  kAnimationStructure, nullptr);
  g_player.loaded = true;
  ++g_player.inits;
  const Animation::AnimationManager* m = Animation::GetAnimationManager();
  DIAG_trace("FE_PLAYER figure=%d flag=%d", Animation::BodiesUseFigure() ? 1 : 0, m && m->HasFlag() ? 1 : 0);
}

void RM_freeFEPlayer() {
  // A free without a start neither shuts down nor counts.
  if (!g_player.loaded) return;
  Animation::Shutdown();
  g_player.loaded = false;
  ++g_player.frees;
}

bool RM_isFEPlayerLoaded() { return g_player.loaded; }

FEPlayerStandin& RENDER_feplayerStandin() { return g_player; }
