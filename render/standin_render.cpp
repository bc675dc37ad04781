#include "render/standin_render.h"

#include <cstdarg>
#include <cstdio>

namespace {

RenderStandin* g_render = new RenderStandin;

void Trace(const char* name) {
  if (g_render->trace) g_render->trace(name);
}

}  // namespace

void SGR_printf(float x, float y, const char* format, ...) {
  if (static_cast<int>(g_render->lines.size()) >= SGR_MAXPRINTLINES) return;
  char text[SGR_MAXPRINTCHARS + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  g_render->lines.push_back({x, y, text});
}

float SGR_getScreenWidth() { return g_render->screenWidth; }

void RMPLAYER_initDirt() {
  Trace("RMPLAYER_initDirt");
  ++g_render->dirtInits;
}
void RMPLAYER_resetDirtStates() {
  Trace("RMPLAYER_resetDirtStates");
  ++g_render->dirtResets;
}
void RM_resolveStadiumConditions() {
  Trace("RM_resolveStadiumConditions");
  ++g_render->stadiumResolves;
}

RenderStandin& RENDER_standin() { return *g_render; }
void RENDER_standinReset() { *g_render = RenderStandin{}; }
void RENDER_standinNewFrame() { g_render->lines.clear(); }
