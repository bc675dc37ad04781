// Match rendering services that the shell calls: the match start and
// restart steps of the render manager.
//
// Stand-in until match rendering is built: the calls are counted.
#pragma once

void RMPLAYER_initDirt();
void RMPLAYER_resetDirtStates();

// ---- stand-in controls (tests and tools) -----------------------------------
struct RenderStandin {
  int dirtInits = 0, dirtResets = 0;
  void (*trace)(const char* name) = nullptr;
};
RenderStandin& RENDER_standin();
void RENDER_standinReset();
