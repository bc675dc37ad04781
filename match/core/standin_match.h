// Match simulation services that the start-up, the shutdown and the match
// entry and leave call: the controller vibration callback and the
// statistics publication.
//
// Stand-in until the controller and statistics issues land: the calls are
// counted in the shared stand-in log (shell/standin_log.h).
#pragma once

#include <cstdint>

// The controller vibration the match asks for (controller, strength 0..5,
// direction, duration in fifteenths of a second).
using AiVibrationFn = void (*)(int controller, int strength, int direction, int duration);
void AI_setVibrationCallback(AiVibrationFn fn);
AiVibrationFn AI_getVibrationCallback();

// The formation index and names (match/core/formation.h).
#include "match/core/formation.h"

void STATS_publish();
