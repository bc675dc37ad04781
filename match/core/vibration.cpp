/*
 * Holds one callback, null until set; a later set replaces it.
 */
#include "match/core/vibration.h"

namespace {
AiVibrationFn g_vibration = nullptr;
}  // namespace

void AI_setVibrationCallback(AiVibrationFn fn) { g_vibration = fn; }
AiVibrationFn AI_getVibrationCallback() { return g_vibration; }
