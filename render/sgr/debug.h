// Small services of the scene renderer that every frame touches: the
// message log, the queue of debug texts, the frame timer and the safe-frame
// outline.
//
// The message log keeps the renderer's (and the graphics library's)
// warnings: 16 lines of at most 80 characters, newest first. A message is
// split into lines at "\n" or "\r" (dropped) or after 80 characters; text
// after a message's last line end is not logged, so messages end in "\n".
//
// Debug texts are queued during a frame (at most 32, each cut at 80
// characters) and drawn at its end with the platform's font printer, in the
// font SGR_setTextFont names (else the built-in font), in queue order; the
// queue is then empty.
//
// The frame timer reads the monotonic clock at each frame end; the frame
// rate is 1 / the average of its sample ring and lags the frame time by one
// frame.
//
// The safe frame: with the setting "DRAW_SAFE_FRAME" (bound once, at the
// first frame end) non-zero, each frame end outlines the render manager's
// safe area in magenta (0xFFFF00FF) in 2-D; the view mode stays 2-D after.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int SGR_LOGLINES = 16;
constexpr int SGR_LOGCHARS = 80;
constexpr int SGR_MAXPRINTLINES = 32;
constexpr int SGR_MAXPRINTCHARS = 80;
constexpr uint32_t SGR_SAFEFRAMECOLOUR = 0xFFFF00FFu;

// Formats and appends to the message log.
void SGR_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SGR_logv(const char* format, va_list args);
// The graphics library's print hook: its messages go to the log.
void SGR_libraryPrint(int level, const char* text);
// Line i of the log (0 newest), null past the lines held; and their count.
const char* SGR_getLogLine(int i);
int SGR_getLogLineCount();
// Empties the log (tests).
void SGR_clearLog();

// Queues a text at (x, y) for the end of this frame; a 33rd is dropped.
void SGR_printf(float x, float y, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Draws the queued texts and empties the queue.
void SGR_drawDebugTexts();
// The font the queued texts draw in, prepared with the font host: the render
// manager's scene font once it is set (null, or a null answer: the built-in
// font).
namespace NuvelFont {
struct Font;
}
using SGRTextFontFn = NuvelFont::Font* (*)();
void SGR_setTextFont(SGRTextFontFn font);
struct SGRDebugText {
  float x, y;
  char text[SGR_MAXPRINTCHARS + 1];
};
// The queue (tests): text i, null past the count.
const SGRDebugText* SGR_getDebugText(int i);
int SGR_getDebugTextCount();

// The frame timer.
void SGR_startFrameTimer();
void SGR_advanceFrameTimer();
// 0 until a frame has been timed.
float SGR_getFramesPerSecond();
float SGR_getFrameTime();
float SGR_getTotalTime();

void SGR_drawSafeFrame();

// The log and the queue emptied, "DRAW_SAFE_FRAME" to be bound again at the
// next safe frame (tests).
void SGR_resetDebugState();
