// The render manager: it owns the match scene.
//
// At program start RM_initRenderer starts the scene renderer and has it load
// the render-method module. At back-end enter RM_enterBE subscribes the menu
// events, makes the texture pool, builds the symbol table and queues the
// scene image ("data/BEscene.cs", or the setting "USER_DEFINED_SCENE") with
// the asynchronous loader; when the file arrives (inside the enter
// sequence's flush) RM_onSceneResolve loads it with the symbol table's
// resolver and asks for its files, and RM_completeSceneLoad runs its second
// pass and frees the table. Every back-end frame RM_renderBE sets the view
// and projection from RM_cameraBlock (which RM_updateBEScene fills),
// refreshes the figures' looks when asked, ends the frame the previous call
// left open (so that presenting it overlaps this call's scene update),
// draws the scene (unless an in-game menu covers it), the transitions, the
// UI and the debug texts, and leaves its own frame open. RM_leaveBE ends
// that frame and purges the scene and the sub-modules.
//
// A scene file that does not arrive, or that the loader refuses, is logged
// once; the back end then draws the clear colour and the UI. After the scene
// has loaded a frame allocates nothing. Main thread only.
#pragma once

#include <cstdint>

struct SGSMScene;

// Camera position, heading (about y), pitch (about x), roll (about z) in
// radians, field of view in radians, near and far distances. The view matrix
// moves a point by minus the position, then turns it by minus the heading,
// the pitch and the roll; the graphics library's views look along their -z,
// so the camera looks along (-sin h cos p, sin p, -cos h cos p).
struct RMCameraBlock {
  float position[3];
  float heading, pitch, roll;
  float fov;
  float nearZ, farZ;
};
static_assert(sizeof(RMCameraBlock) == 9 * sizeof(float));

struct RenderManagerState {
  SGSMScene* scene = nullptr;  // from RM_onSceneResolve to RM_leaveBE
  const char* sceneFileName = "data/BEscene.cs";
  int32_t appearanceRefresh = 0;
  int32_t menuActive = 0;
  float guardBand = 0.0f;
  int32_t guardBandRead = 0;  // the setting is read once, at the first frame
  int32_t statsDisabled = 0;
  int32_t statsBound = 0;
  int32_t pitchShadowCapture = 0;
  int32_t blueScreenMode = 0;
  float safeArea[4] = {20.0f, 20.0f, 600.0f, 440.0f};
  float viewMatrix[16] = {};
  // Ours: the scene file's block while the scene lives (released at leave),
  // and whether its failure has been told.
  void* sceneFile = nullptr;
  int32_t sceneFailureLogged = 0;
  int32_t lastFrameFlag = -1;  // the flag of the last RM_renderBE (tests)
  // The renderer's in-match byte, which the match leave clears.
  uint8_t inMatch = 0;
};
// Ours: back-end frames drawn (not the director's black ones) since the
// program started, told at the shutdown on a display.
extern int32_t RM_framesDrawn;

extern RenderManagerState RM_state;
extern RMCameraBlock RM_cameraBlock;
// The scene-font slot of the indicators: 0 for "jpn" and "kor", else 1.
extern int32_t RM_indicatorFontIndex;

// ---- start-up and shutdown ---------------------------------------------------
// general.nProductID = the setting "PRODUCT_ID" (0 when missing).
void RM_readProductID();
// SGR_init, the render-method module's load (on a display; see
// render/rm/screen.h), the safe area.
void RM_initRenderer();
// The stage hook, the module given back, the scene renderer shut down.
void RM_shutdown();

// ---- the match scene -----------------------------------------------------------
void RM_enterBE();
// The scene file's completion callback (the asynchronous loader's form).
void RM_onSceneResolve(void* data, uint32_t bytes, int32_t request, uintptr_t user);
void RM_completeSceneLoad();
// One back-end frame; the flag goes to the scene update (loads when set).
void RM_renderBE(bool flag);
void RM_leaveBE();

// ---- flags -----------------------------------------------------------------------
void RM_setMenuActive();
void RM_clearMenuActive();
void RM_setInMatch(uint8_t flag);
void RM_requestAppearanceRefresh();
// Events 175 (a menu opens: the scene is left out on a slow machine) and 176
// (it closes).
void RM_onMenuEvent(int id, const void* payload);

// Matches entered so far (the frame's "Game: %i" text; 1 for the first).
int RM_gamesEntered();

// The game's stage marker: an empty function handed a label.
void RM_stage(const char* label);

// The whole state back to its start (tests).
void RM_resetState();
