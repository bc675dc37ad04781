/*
 * Holds the one vibration callback, which is null until a caller sets it, so users test it before
 * calling.
 */
#include "match/core/standin_match.h"

#include "anim/seqbank.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "shell/standin_log.h"

namespace {
AiVibrationFn g_vibration = nullptr;
}  // namespace

void AI_setVibrationCallback(AiVibrationFn fn) { g_vibration = fn; }
AiVibrationFn AI_getVibrationCallback() { return g_vibration; }

