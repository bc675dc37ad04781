/*
 * Counts the dirt calls, reporting each by name to the trace hook before counting it.
 */
#include "render/standin_render.h"

namespace {

RenderStandin* g_render = new RenderStandin;

void Trace(const char* name) {
  if (g_render->trace) g_render->trace(name);
}

}  // namespace

void RMPLAYER_initDirt() {
  Trace("RMPLAYER_initDirt");
  ++g_render->dirtInits;
}
void RMPLAYER_resetDirtStates() {
  Trace("RMPLAYER_resetDirtStates");
  ++g_render->dirtResets;
}

RenderStandin& RENDER_standin() { return *g_render; }
// Clears the trace hook along with the counts.
void RENDER_standinReset() { *g_render = RenderStandin{}; }
