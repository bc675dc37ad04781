// Frame metrics: frames per second and the graphics library's per-frame
// counts, each kept as a running average, the last frame and the average of
// the last complete 60 frames, and printed on screen on request.
//
// The match render calls FRAMEMETRICS_update right after presenting a frame
// and FRAMEMETRICS_draw when "DISPLAY_SGRMETRICS" asks for it. The frame
// rate is measured on the game clock's source (GameClock::ReadSource).
#pragma once

#include <cstdint>

struct FrameMetric {
  int32_t window;  // 0: running average; 1: last value; 60: last 60 values
  int32_t count;
  float sum;
  float average;
};

// Seven groups of three (window 0, 1, 60): frames per second, vertices,
// primitives, draw calls, vertex-shader, pixel-shader and stream changes.
enum FrameMetricId {
  FM_AFPS,
  FM_FPS,
  FM_FPS60,
  FM_AVERT,
  FM_VERT,
  FM_VERT60,
  FM_APOLY,
  FM_POLY,
  FM_POLY60,
  FM_APRIM,
  FM_PRIM,
  FM_PRIM60,
  FM_AVS,
  FM_VS,
  FM_VS60,
  FM_APS,
  FM_PS,
  FM_PS60,
  FM_ASTRM,
  FM_STRM,
  FM_STRM60,
  FM_COUNT
};

void FRAMEMETRICS_add(int metric, float value);
void FRAMEMETRICS_reset();
void FRAMEMETRICS_initOnce();
// Once per rendered frame.
void FRAMEMETRICS_update();
// Prints the metrics of the display layout (0: the frame rates; 1: frame
// rates and primitives; other: all 21).
void FRAMEMETRICS_draw();

// A windowed metric shows its average; a running one sum / count (0 before
// the first value).
float FRAMEMETRICS_value(int metric);
const char* FRAMEMETRICS_name(int metric);
const FrameMetric* FRAMEMETRICS_get(int metric);
int FRAMEMETRICS_getLayout();
void FRAMEMETRICS_setLayout(int layout);
