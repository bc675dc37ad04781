// The render manager's front-end 3-D player scene: the footballer the front
// end's player screens show, animated by the animation system.
//
// Stand-in until match rendering is built: no scene is loaded, posed or
// drawn. RM_initFEPlayer starts the animation system as the scene does:
// Animation::Init with the structure file "data\cmn\be\dress0.big|
// anmstruc.txt" and the animation kit the match preload holds ("ai.ebo",
// "skl.ebo", "skin_skl.ebo"), so the figure, the manager's graph and the
// corner flag stand up as for a match; RM_freeFEPlayer shuts it down, which
// gives the blocks back to the preload in their stored form for the match's
// own start. Without the preloaded skeleton block (no data set) nothing
// starts. The front end's player screen pairs the two. With "DIAG_TRACE"
// the start writes "FE_PLAYER figure=F flag=G" (1 when the figure and the
// corner flag stood up).
#pragma once

void RM_initFEPlayer();
void RM_freeFEPlayer();
bool RM_isFEPlayerLoaded();

// ---- stand-in controls (tests and tools) -----------------------------------
struct FEPlayerStandin {
  int inits = 0;  // scenes started (the animation system with them)
  int frees = 0;
  bool loaded = false;
};
FEPlayerStandin& RENDER_feplayerStandin();
