#include "render/standin_scene.h"

#include "platform/font.h"
#include "render/sgr/frame.h"
#include "shell/standin_log.h"

namespace {

SceneStandin* g_scene = new SceneStandin;

// Texts and rectangles are kept up to this many (a frame drawn in a loop
// never grows the lists without end).
constexpr size_t kMaxDrawn = 64;

}  // namespace

void RMFONT_init() { STANDIN_call("RMFONT_init"); }
void RMFONT_shutdown() { STANDIN_call("RMFONT_shutdown"); }

void RM_enableVideoPlayback() { STANDIN_call("RM_enableVideoPlayback"); }

void SGR_setFrontEndDisplay(int flag) { g_scene->frontEndDisplay = flag; }

void RMFONT_freeAll() { STANDIN_call("RMFONT_freeAll"); }
void RMFONT_resetSlots() {
  STANDIN_call("RMFONT_resetSlots");
  g_scene->fontSlotsLoaded = 0;
}
void RMFONT_load(const char*, int) {
  STANDIN_call("RMFONT_load");
  ++g_scene->fontSlotsLoaded;
}
void RMFONT_freeUnlocked() { STANDIN_call("RMFONT_freeUnlocked"); }

void RMINDICATOR_setupTeams() { STANDIN_call("RMINDICATOR_setupTeams"); }
void RM_buildPlayerNameShapes(int) { STANDIN_call("RM_buildPlayerNameShapes"); }
void RM_setInMatch(uint8_t flag) {
  STANDIN_call("RM_setInMatch");
  g_scene->inMatch = flag;
}

void SketchPad::Create() { STANDIN_call("SketchPad::Create"); }
void SketchPad::Destroy() { STANDIN_call("SketchPad::Destroy"); }

void SGR_selectFont(int slot) { g_scene->font = slot; }

void SGR_drawText(float x, float y, const char* text, uint32_t colour) {
  if (g_scene->texts.size() < kMaxDrawn) g_scene->texts.push_back({x, y, text ? text : "", colour});
  NuvelFont::Font* font = FONT_registeredbuiltin();
  if (!text || !font || !SGR_isInFrame()) return;
  font->SetColour(colour);
  FONT_print(font, x, y, text);
}

void SGR_fillRect(float x, float y, float width, float height, uint32_t colour) {
  if (g_scene->rects.size() < kMaxDrawn) g_scene->rects.push_back({x, y, width, height, colour});
}

SceneStandin& SCENE_standin() { return *g_scene; }
void SCENE_standinReset() { *g_scene = SceneStandin{}; }
