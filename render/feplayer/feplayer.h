// The render manager's front-end 3-D player: the footballer the front end's
// player screens show in a box of the menu, figure record player[0] in kit
// record 0, turned by the mouse or a pad and zooming between a full view
// and a close view, with the game face and kit edits applied live.
//
// Controls, each frame (RM_updateFEPlayer): every present input device's
// frame byte 2 turns the figure by (byte x 10 - 1270) / 255 degrees (127
// holds it); a mouse drag that starts inside the box turns it by the drag's
// share of the box's width times a full turn; the angle stays in 0..359.
// The mouse's position (0..2047 on each axis) is scaled by the window's
// size. The zoom index runs towards 0 (full view) or 24 (close view) by one
// a frame through a curve of 25 values; in the full view the figure walks
// between five idle targets, a new one (and a new speed, 3 or 4) after a
// countdown of 120..420 frames drawn from the render side's generator.
//
// The box on a virtual screen of W x H: x = trunc(0.5333333 W), y =
// trunc(0.13 H), w = trunc(0.39 W), h = trunc(0.6 H) (widescreen pulls x
// towards the middle and narrows w by 0.7494145, 2 more); the view port
// is (x - w / 2, y - h / 4, 2 w, 2 h).
//
// Init reads the view's own scene ("data/FEscene.cs") at once when the
// loader is idle and asks for its files in a batch of its own; the updates
// serve the batch (up to 1/30 s a frame) and the first one after it ends
// finishes the scene: only then is the view loaded and drawn, in the box's
// view port. Init starts the animation system as the scene does
// (Animation::Init with "data\cmn\be\dress0.big|anmstruc.txt" and the
// match preload's "ai.ebo", "skl.ebo" and "skin_skl.ebo"; nothing without
// the preloaded skeleton) and makes the view's walking body; free purges
// the scene and shuts the animation system down, which gives the blocks
// back to the preload in their stored form for the match's own start.
// The loader's mode word is 1 (the index first) from init to free, which
// gives the caller's back; init clears corner flag 0's position (there is
// no pitch here); free lets 50 timer ticks pass, when a timer runs, before
// the body and scene go.
// With "DIAG_TRACE" the start writes "FE_PLAYER figure=F flag=G" (1 when
// the figure and the corner flag stood up). Main thread only.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

constexpr int RM_FE_ZOOM_STEPS = 25;
constexpr int RM_FE_IDLE_TARGETS = 5;
constexpr int RM_FE_KITS = 5;
constexpr int RM_FE_POSE_BYTES = 2448;

struct RMFEPlayerState {
  uint8_t loaded, finished, leaving, facePending, refreshPending;
  int32_t widescreen;
  int32_t angle;  // whole degrees, 0..359
  int32_t dragStartX;  // -1: no drag
  int32_t dragBaseAngle;
  int32_t viewMode;  // 1 full view, 0 close view
  int32_t zoomIndex;  // 0..24
  float zoomCurve[RM_FE_ZOOM_STEPS];
  float zoom[2];  // current zoom position
  int32_t idleTarget, idleCountdown;
  float idleSpeed;
  int32_t lastTick;  // -1 before the first time step
  int32_t savedLoaderMode;  // the loader's mode word before init, back at free
  RMPlayerRecord savedRecord;
  KitRecord savedKits[RM_FE_KITS];
};

// ---- the front end's calls ---------------------------------------------------------
void RM_initFEPlayer();
void RM_updateFEPlayer();
void RM_freeFEPlayer();
// Kit record 0 and the figure's look for the view (game face, collar,
// socks, number 1, the name of language text 5778); the saved copies.
void RM_setupFEPlayerKit();
// Kit type = RM_getTeamKit(kit, asset id, 2 for a goalkeeper else 0); a kit
// id 5000..5015 becomes 5000 + asset id mod 16; dry.
void RM_setFEPlayerKit(uint8_t goalkeeper, int32_t teamAssetId, KitRecord* kit);
// The figure's face now when loaded, else at the next update.
void RM_setFEPlayerFace(RMPlayerRecord* record, int figure);
void RM_refreshFEPlayer();
void RM_requestFEPlayerRefresh();
bool RM_isFEPlayerLoaded();
RMPlayerRecord* RM_getFEPlayerCopy();
KitRecord* RM_getFEKitCopy();
void RM_setFEViewMode(int mode);
// The pose callback while the view runs: the view body's pose, 2448 bytes.
void RM_poseFEPlayer(int figure, void* poseBuffer, int full);

// ---- the steps, for tests ------------------------------------------------------------
RMFEPlayerState& RM_fePlayerState();
// The box and the view port on a W x H virtual screen.
void RM_getFEPlayerBox(int width, int height, bool widescreen, int box[4]);
void RM_getFEPlayerViewPort(const int box[4], int viewPort[4]);
// curve[i] for a = 0.08 i - 1: 1 - sqrt(-a) below 0, else 1 + sqrt(a).
void RM_buildFEZoomCurve(float curve[RM_FE_ZOOM_STEPS]);
// One frame of the zoom towards the view mode's end.
void RM_stepFEZoom(RMFEPlayerState* s);
// One frame's turn: pad bytes (of present devices; -1 for an absent one),
// the mouse at (mx, my) in 0..2047 with its button state (1 ends a drag, 2
// starts or holds one), the box and the window's size.
void RM_turnFEPlayer(RMFEPlayerState* s, const int padBytes[8], int mx, int my, int button, const int box[4],
                     int windowWidth, int windowHeight);
// The idle countdown and the time step: dt 0.01 at first, else the ticks
// since the last step / frequency x 50.
float RM_stepFEIdle(RMFEPlayerState* s, int32_t ticksNow, int32_t frequency);
// player[0].transform from the zoom, the angle and widescreen.
void RM_buildFEPlayerTransform(const RMFEPlayerState& s, MathMat4* out);
