/*
 * Logs messages, queues debug texts, times frames and outlines the safe area, with all state in
 * static variables. A message is formatted into one shared buffer and then cut into log lines; a
 * debug text passes through the same buffer into a queue that drawing empties. The timer has to be
 * started before its first advance, or the first frame time counts from the clock's own zero.
 * Nothing is locked, so the callers must stay on one thread.
 */
#include "render/sgr/debug.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/font.h"
#include "platform/settings.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/sgr/state.h"
#include "render/rm/safearea.h"

namespace {

// The message log, newest first.
char g_log[SGR_LOGLINES][SGR_LOGCHARS + 1];
int g_logCount = 0;
// The formatting buffer the log and the debug texts share.
char g_format[1024];

SGRDebugText g_texts[SGR_MAXPRINTLINES];
int g_textCount = 0;

// The frame timer: the monotonic clock in nanoseconds.
struct FrameTimer {
  int64_t ticksPerSecond = 1000000000;
  int64_t last = 0, previous = 0;
  float frameTime = 0.0f;
  float totalTime = 0.0f;
  float frameRate = 0.0f;
  // With a single slot the average is simply the time of the frame before.
  float ring[1] = {0.0f};
  int ringCount = 0;
  int ringIndex = 0;
};
FrameTimer g_timer;

int g_drawSafeFrame = 0;
bool g_safeFrameBound = false;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lines move from the oldest down, so none is overwritten before it is copied; in a full log the
// oldest is lost. The text needs no terminator, but its length must not exceed SGR_LOGCHARS.
void PushLine(const char* text, int length) {
  for (int i = (g_logCount < SGR_LOGLINES ? g_logCount : SGR_LOGLINES - 1); i > 0; --i)
    std::memcpy(g_log[i], g_log[i - 1], sizeof g_log[i]);
  std::memcpy(g_log[0], text, static_cast<size_t>(length));
  g_log[0][length] = '\0';
  if (g_logCount < SGR_LOGLINES) ++g_logCount;
}

// Splits the formatted text into lines; what follows the last line end is
// dropped.
void AppendFormatted() {
  char line[SGR_LOGCHARS + 1];
  int length = 0;
  for (const char* c = g_format; *c; ++c) {
    if (*c == '\n' || *c == '\r') {
      PushLine(line, length);
      length = 0;
      continue;
    }
    // The split waits for a character beyond the limit: 80 characters and a line end give one
    // line, 81 give lines of 80 and 1.
    if (length == SGR_LOGCHARS) {
      PushLine(line, length);
      length = 0;
    }
    line[length++] = *c;
  }
}

}  // namespace

void SGR_logv(const char* format, va_list args) {
  std::vsnprintf(g_format, sizeof g_format, format, args);
  AppendFormatted();
}

void SGR_log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SGR_logv(format, args);
  va_end(args);
}

void SGR_libraryPrint(int, const char* text) {
  if (!text) return;
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  std::snprintf(g_format, sizeof g_format, "%s", text);
  AppendFormatted();
}

// The pointer names a slot, not a message: after the next logged line the same slot holds a newer
// text.
const char* SGR_getLogLine(int i) { return i >= 0 && i < g_logCount ? g_log[i] : nullptr; }
int SGR_getLogLineCount() { return g_logCount; }
void SGR_clearLog() { g_logCount = 0; }

void SGR_printf(float x, float y, const char* format, ...) {
  if (g_textCount >= SGR_MAXPRINTLINES) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_format, sizeof g_format, format, args);
  va_end(args);
  SGRDebugText& t = g_texts[g_textCount++];
  t.x = x;
  t.y = y;
  std::snprintf(t.text, sizeof t.text, "%s", g_format);
}

const SGRDebugText* SGR_getDebugText(int i) { return i >= 0 && i < g_textCount ? &g_texts[i] : nullptr; }
int SGR_getDebugTextCount() { return g_textCount; }

namespace {
SGRTextFontFn g_textFont = nullptr;
}  // namespace

void SGR_setTextFont(SGRTextFontFn font) { g_textFont = font; }

// The queue is emptied even when no font is found, so texts never pile up over frames.
void SGR_drawDebugTexts() {
  NuvelFont::Font* font = g_textFont ? g_textFont() : nullptr;
  if (!font) font = FONT_registeredbuiltin();
  if (font) {
    font->SetColour(0xFFFFFFFFu);
    for (int i = 0; i < g_textCount; ++i) FONT_print(font, g_texts[i].x, g_texts[i].y, g_texts[i].text);
  }
  g_textCount = 0;
}

void SGR_startFrameTimer() {
  g_timer = FrameTimer{};
  g_timer.last = Now();
}

// With 20 ms frames, the first call puts 0 in the ring, giving rate 0 and frame time 0.02; the
// second puts 0.02 there, giving rate 50.
void SGR_advanceFrameTimer() {
  FrameTimer& t = g_timer;
  t.previous = t.last;
  t.last = Now();
  const int64_t elapsed = t.last >= t.previous ? t.last - t.previous : 0;
  // The frame before's time goes into the ring: the rate lags one frame.
  if (t.ringCount == 0) {
    t.ring[t.ringCount++] = t.frameTime;
  } else {
    t.ring[t.ringIndex] = t.frameTime;
    if (++t.ringIndex >= t.ringCount) t.ringIndex = 0;
  }
  float sum = 0.0f;
  for (int i = 0; i < t.ringCount; ++i) sum += t.ring[i];
  // No time measured yet: rate 0 (not 1 / 0).
  t.frameRate = sum > 0.0f ? static_cast<float>(t.ringCount) / sum : 0.0f;
  t.frameTime = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(t.ticksPerSecond));
  t.totalTime += t.frameTime;
}

float SGR_getFramesPerSecond() { return g_timer.frameRate; }
float SGR_getFrameTime() { return g_timer.frameTime; }
float SGR_getTotalTime() { return g_timer.totalTime; }

void SGR_drawSafeFrame() {
  if (!g_safeFrameBound) {
    g_safeFrameBound = true;
    if (SettingsStore::Instance()->IsInitialised()) Settings_BindInt("DRAW_SAFE_FRAME", &g_drawSafeFrame);
  }
  if (!g_drawSafeFrame) return;
  // The corners' pixels: in 2-D a whole coordinate is a pixel's top-left
  // corner, and a line along pixel edges is lit on the side our device's
  // line rule picks (above and left), so the outline runs through the
  // pixels' centres.
  const float* area = RM_getSafeArea();
  // An area of (32, 24, 576, 432) gives x from 32.5 to 608.5 and y from 24.5 to 456.5.
  const float left = area[0] + 0.5f, top = area[1] + 0.5f;
  const float right = left + area[2], bottom = top + area[3];
  const float a[2] = {left, top};
  const float b[2] = {right, top};
  const float c[2] = {right, bottom};
  const float d[2] = {left, bottom};
  SGRState& s = SGR_state();
  if (s.viewMode != 2) {
    s.viewMode = 2;
    SGR_applyProjection();
  }
  s.viewMode = 1;
  SGR_applyProjection();
  SGR_setDepthWrite(0);
  SGR_setDepthTest(0);
  SGR_beginPrimitives(0);
  SGR_setVertexColour(SGR_SAFEFRAMECOLOUR);
  // Eight vertices for four separate lines: each corner ends one side and starts the next.
  const float* corners[8] = {a, b, b, c, c, d, d, a};
  for (const float* p : corners) SGR_addVertex(p[0], p[1], 0.0f, 1.0f);
  SGR_endPrimitives();
  // The caller gets both depth settings switched on, whatever they were before.
  SGR_setDepthWrite(1);
  SGR_setDepthTest(1);
}

void SGR_resetDebugState() {
  g_logCount = 0;
  g_textCount = 0;
  g_safeFrameBound = false;
  g_drawSafeFrame = 0;
}
