// The controller vibration callback the shell installs and the controllers
// forward the match's rumble requests to.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

// The controller vibration the match asks for (controller, strength 0..5,
// direction, duration in fifteenths of a second).
using AiVibrationFn = void (*)(int controller, int strength, int direction, int duration);
void AI_setVibrationCallback(AiVibrationFn fn);
AiVibrationFn AI_getVibrationCallback();

// The formation index and names (match/core/formation.h).
#include "match/core/formation.h"

