/*
 * Gathers per-frame rendering figures and prints them on screen. FRAMEMETRICS_update, meant to run
 * once a frame, turns the clock and the renderer's counters into samples and feeds each one to
 * three neighbouring metrics that differ only in averaging window. FRAMEMETRICS_draw reads the
 * results back through FRAMEMETRICS_value. The metrics set themselves up on the first update, but
 * samples added before that are wiped by it.
 */
#include "shell/framemetrics.h"

#include "render/sgr/debug.h"
#include "render/sgr/frame.h"
#include "shell/loop.h"
#include "vorn/gfx/statecache.h"

namespace {

// The order must follow the metric ids, in groups of three: the "a" name, the plain name and the
// "60" name, matching the windows below.
constexpr const char* kNames[FM_COUNT] = {"aFPS", "FPS",    "FPS60", "aVERT", "VERT",   "VERT60", "aPOLY",
                                          "POLY", "POLY60", "aPRIM", "PRIM",  "PRIM60", "aVS",    "VS",
                                          "VS60", "aPS",    "PS",    "PS60",  "aSTRM",  "STRM",   "STRM60"};
// Window 0 averages everything since the reset, 1 holds the latest sample, and 60 averages blocks
// of 60 samples.
constexpr int32_t kWindows[3] = {0, 1, 60};

FrameMetric g_metrics[FM_COUNT];
bool g_initialised = false;
bool g_haveFrequency = false;
uint64_t g_frequency = 0;
bool g_havePrevious = false;
uint64_t g_previous = 0;
int g_layout = 1;

bool Valid(int metric) { return metric >= 0 && metric < FM_COUNT; }

void AddGroup(int first, float value) {
  for (int i = 0; i < 3; ++i) FRAMEMETRICS_add(first + i, value);
}

}  // namespace

void FRAMEMETRICS_add(int metric, float value) {
  if (!Valid(metric)) return;
  FrameMetric& m = g_metrics[metric];
  ++m.count;
  m.sum += value;
  // A full window stores its average and starts again from nothing. Window 0 never closes, so its
  // sum keeps growing until a reset.
  if (m.window != 0 && m.count >= m.window) {
    m.average = m.sum / static_cast<float>(m.count);
    m.sum = 0.0f;
    m.count = 0;
  }
}

void FRAMEMETRICS_reset() {
  for (int i = 0; i < FM_COUNT; ++i) g_metrics[i] = FrameMetric{kWindows[i % 3], 0, 0.0f, 0.0f};
  // The first frame after a reset only takes the counter reading.
  g_havePrevious = false;
  g_initialised = true;
}

void FRAMEMETRICS_initOnce() {
  if (!g_initialised) FRAMEMETRICS_reset();
}

void FRAMEMETRICS_update() {
  FRAMEMETRICS_initOnce();
  if (!g_haveFrequency) {
    g_frequency = GameClock::SourceFrequency();
    g_haveFrequency = true;
  }
  const uint64_t now = GameClock::ReadSource();
  const uint64_t delta = g_havePrevious ? now - g_previous : 0;
  g_previous = now;
  g_havePrevious = true;
  // Skips the first frame and a clock that has not moved, either of which would divide by zero.
  if (delta > 0) {
    const float seconds = static_cast<float>(static_cast<double>(delta) / static_cast<double>(g_frequency));
    AddGroup(FM_AFPS, 1.0f / seconds);
  }
  AddGroup(FM_AVERT, static_cast<float>(VORN::GetVerticesDrawn()));
  // The POLY group counts primitives, while the PRIM group below counts draw calls.
  AddGroup(FM_APOLY, static_cast<float>(VORN::GetPrimitivesDrawn()));
  AddGroup(FM_APRIM, static_cast<float>(VORN::GetDrawCalls()));
  AddGroup(FM_AVS, static_cast<float>(VORN::GetVertexShaderChanges()));
  AddGroup(FM_APS, static_cast<float>(VORN::GetPixelShaderChanges()));
  AddGroup(FM_ASTRM, static_cast<float>(VORN::GetStreamChanges()));
}

float FRAMEMETRICS_value(int metric) {
  if (!Valid(metric)) return 0.0f;
  const FrameMetric& m = g_metrics[metric];
  // Shows the last completed window, so a 60-sample metric stays at 0 for the first 59 samples
  // after a reset.
  if (m.window != 0) return m.average;
  return m.count > 0 ? m.sum / static_cast<float>(m.count) : 0.0f;
}

void FRAMEMETRICS_draw() {
  static constexpr int kLayout0[] = {FM_FPS, FM_FPS60};
  static constexpr int kLayout1[] = {FM_FPS, FM_FPS60, FM_POLY, FM_POLY60};
  // A null list means that every metric is drawn in id order, which happens for any layout other
  // than 0 and 1.
  const int* list = nullptr;
  int count = FM_COUNT;
  if (g_layout == 0) {
    list = kLayout0;
    count = 2;
  } else if (g_layout == 1) {
    list = kLayout1;
    count = 4;
  }
  const float x = SGR_getScreenWidth() - 155.0f;
  float y = 50.0f;
  for (int i = 0; i < count; ++i) {
    const int metric = list ? list[i] : i;
    SGR_printf(x, y, "%s %.2f", kNames[metric], static_cast<double>(FRAMEMETRICS_value(metric)));
    y += 20.0f;
  }
}

const char* FRAMEMETRICS_name(int metric) { return Valid(metric) ? kNames[metric] : ""; }
const FrameMetric* FRAMEMETRICS_get(int metric) { return Valid(metric) ? &g_metrics[metric] : nullptr; }
int FRAMEMETRICS_getLayout() { return g_layout; }
void FRAMEMETRICS_setLayout(int layout) { g_layout = layout; }
