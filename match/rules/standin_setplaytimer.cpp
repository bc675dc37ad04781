/*
 * Holds one timer block, handed out read-only or writable.
 */
#include "match/rules/standin_setplaytimer.h"

namespace {
SetPlayTimerState g_timer;
}  // namespace

const SetPlayTimerState& SETPLAY_getTimer() { return g_timer; }
SetPlayTimerState& SETPLAY_standinTimer() { return g_timer; }
