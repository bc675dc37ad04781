// Match rendering services that the phase changes, the start-up, the
// shutdown and the diagnostics call: the render manager's match entry and
// leave steps, the match frame, the font slots, the scene renderer's pools
// and frames, and its 2-D drawing.
//
// Stand-in until match rendering is built: every call is counted in the
// shared stand-in log (shell/standin_log.h). A frame dispatches the pending
// window messages as the screen render target does, so the window stays
// alive; nothing is drawn here (an installed device draws the texts and the
// match's plan view: render/standin_device.h), but the texts and panels of
// the last frame are kept for tests. RM_initRenderer marks the scene renderer initialised and
// RM_shutdown clears the mark (render/render_services.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- start-up and shutdown -------------------------------------------------
void RM_readProductID();
void RM_initRenderer();
void RMFONT_init();
void RM_selectActiveConfig();
void RMFONT_shutdown();
void RM_shutdown();
void SGR_createPools();
void SGR_freePools();
// Switches the renderer's video playback on.
void RM_enableVideoPlayback();

// ---- font slots --------------------------------------------------------------
void RMFONT_freeAll();
void RMFONT_resetSlots();
// Loads a scene font into a slot (name null: the slot's default font).
void RMFONT_load(const char* name, int slot);
void RMFONT_freeUnlocked();

// ---- phase steps -------------------------------------------------------------
void RM_loadColourTable();
void SGR_flushShapeTextures();
void RM_setupMatchKits();
int RM_getStadiumModel();
void RM_enterBE();
void RM_clearMenuActive();
void RM_completeSceneLoad();
void RMPARTICLEFX_setup();
void RMINDICATOR_setupTeams();
void RM_refreshPlayerAppearances();
void WV_init();
void RM_leaveBE();
// Name shapes for saved highlights (team -1: both).
void RM_buildPlayerNameShapes(int team);
void RM_setInMatch(uint8_t flag);

// The scene-effects sketch pad of the match.
class SketchPad {
 public:
  static void Create();
  static void Destroy();
};

// ---- the match frame ---------------------------------------------------------
void RM_setPlayerFrameFlag(uint8_t flag);
void RM_updateBEScene();
// A frame of the match: with a device open, its plan view of the match
// (render/standin_device.h) until the scene renderer draws the match.
void RM_renderBE(bool firstRender);

// ---- frames and 2-D drawing --------------------------------------------------
// Begins a frame unless one is open (dispatching the pending window
// messages); clear non-zero clears the screen.
void SGR_beginFrame(int clear);
// Ends and presents the open frame. With pacing on, the stand-in device
// presents at its display's rate (SGR_STANDIN_REFRESHHZ): with vertical sync
// on it waits for the next refresh, without it until a refresh period has
// passed since the previous present (what drawing a frame would take).
void SGR_endFrame();
constexpr int SGR_STANDIN_REFRESHHZ = 60;
// Pacing is off until the program turns it on (tests run unpaced).
void SGR_setPresentPacing(int on);
// Nanoseconds left before the open frame's paced present is let through (0
// when it is late already); -1 when presents are not paced.
int64_t SGR_presentSlackNanos();
bool SGR_isInFrame();
void SGR_selectFont(int slot);
void SGR_drawText(float x, float y, const char* text, uint32_t colour);
void SGR_fillRect(float x, float y, float width, float height, uint32_t colour);

// ---- stand-in controls (tests and tools) -----------------------------------
struct SceneStandin {
  struct Text {
    float x, y;
    std::string text;
    uint32_t colour;
  };
  struct Rect {
    float x, y, width, height;
    uint32_t colour;
  };
  int stadiumModel = 0;
  bool inFrame = false;
  int framesBegun = 0;
  int framesPresented = 0;
  int vsyncPresents = 0;  // presents made with vertical sync on
  bool pacePresents = false;
  int64_t lastPresentNanos = -1;
  int font = -1;
  uint8_t inMatch = 0;
  uint8_t playerFrameFlag = 0;
  int lastFirstRender = -1;
  int fontSlotsLoaded = 0;
  // Drawing of the frame being built and of the last presented one.
  std::vector<Text> texts, lastTexts;
  std::vector<Rect> rects, lastRects;
};
SceneStandin& SCENE_standin();
void SCENE_standinReset();
