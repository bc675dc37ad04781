// Match rendering services that the shell calls: the scene renderer's
// on-screen debug text and screen width, and the match start and restart
// steps of the render manager.
//
// Stand-in until match rendering is built: printed lines are kept (at most
// 32 of 80 characters per frame) for tests to read; the other calls are
// counted.
#pragma once

#include <string>
#include <vector>

constexpr int SGR_MAXPRINTLINES = 32;
constexpr int SGR_MAXPRINTCHARS = 80;

// Queues a line of on-screen debug text for this frame.
void SGR_printf(float x, float y, const char* format, ...) __attribute__((format(printf, 3, 4)));
float SGR_getScreenWidth();

void RMPLAYER_initDirt();
void RMPLAYER_resetDirtStates();
void RM_resolveStadiumConditions();

// ---- stand-in controls (tests and tools) -----------------------------------
struct RenderStandin {
  struct Line {
    float x, y;
    std::string text;
  };
  float screenWidth = 640.0f;
  std::vector<Line> lines;  // this frame's debug text
  int dirtInits = 0, dirtResets = 0, stadiumResolves = 0;
  void (*trace)(const char* name) = nullptr;
};
RenderStandin& RENDER_standin();
void RENDER_standinReset();
// Starts a new frame of debug text (drops the queued lines).
void RENDER_standinNewFrame();
