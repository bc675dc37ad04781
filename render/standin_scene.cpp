#include "render/standin_scene.h"

#include "render/font/scenefont.h"
#include "render/sgr/frame.h"
#include "shell/standin_log.h"

namespace {

SceneStandin* g_scene = new SceneStandin;

// Texts and rectangles are kept up to this many (a frame drawn in a loop
// never grows the lists without end).
constexpr size_t kMaxDrawn = 64;

}  // namespace



void SGR_setFrontEndDisplay(int flag) { g_scene->frontEndDisplay = flag; }


void RM_setInMatch(uint8_t flag) {
  STANDIN_call("RM_setInMatch");
  g_scene->inMatch = flag;
}

void SGR_selectFont(int slot) {
  g_scene->font = slot;
  RMFONT_select(slot);
}

void SGR_drawText(float x, float y, const char* text, uint32_t colour) {
  if (g_scene->texts.size() < kMaxDrawn) g_scene->texts.push_back({x, y, text ? text : "", colour});
  if (!text || !SGR_isInFrame()) return;
  RMFONT_drawText(x, y, colour, text);
}

void SGR_fillRect(float x, float y, float width, float height, uint32_t colour) {
  if (g_scene->rects.size() < kMaxDrawn) g_scene->rects.push_back({x, y, width, height, colour});
}

SceneStandin& SCENE_standin() { return *g_scene; }
void SCENE_standinReset() { *g_scene = SceneStandin{}; }
