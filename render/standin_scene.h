// Match rendering services that the phase changes, the start-up, the
// shutdown and the diagnostics call beside the render manager's own
// (render/rm/manager.h): the indicators' set-up and the renderer's 2-D text
// and panel drawing.
//
// Stand-in until those sub-modules are built: every call is counted in the
// shared stand-in log (shell/standin_log.h). Texts are drawn with the
// selected scene font (render/font/scenefont.h) into the open frame; the
// texts and panels drawn are kept for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/font/scenefont.h"
#include "render/rm/manager.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"

// ---- start-up and shutdown -------------------------------------------------
// Whether the mode being set is one of the front end's full-screen kind.
void SGR_setFrontEndDisplay(int flag);

// ---- phase steps -------------------------------------------------------------
void RM_setInMatch(uint8_t flag);

// ---- 2-D text and panels -----------------------------------------------------
// The scene font slot for the texts that follow (RMFONT_select).
void SGR_selectFont(int slot);
// Drawn (or queued) with the selected scene font; outside a frame nothing
// is drawn.
void SGR_drawText(float x, float y, const char* text, uint32_t colour);
// Panels are kept, not drawn.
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
  int font = -1;
  uint8_t inMatch = 0;
  int frontEndDisplay = -1;
  // Texts and panels drawn since the last reset (at most 64 each).
  std::vector<Text> texts;
  std::vector<Rect> rects;
};
SceneStandin& SCENE_standin();
void SCENE_standinReset();
