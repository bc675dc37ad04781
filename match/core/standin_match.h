// Match simulation services that the start-up, the shutdown and the match
// entry and leave call: the controller vibration callback, the formation
// index and the statistics publication.
//
// Stand-in until the controller, formation and statistics issues land: the
// calls are counted in the shared stand-in log (shell/standin_log.h); the
// formation index is a 480-byte block of the main heap.
#pragma once

#include <cstdint>

// The controller vibration the match asks for (controller, strength 0..5,
// direction, duration in fifteenths of a second).
using AiVibrationFn = void (*)(int controller, int strength, int direction, int duration);
void AI_setVibrationCallback(AiVibrationFn fn);
AiVibrationFn AI_getVibrationCallback();

constexpr int FORMATION_INDEXBYTES = 480;
void FORMATION_allocIndex();
void FORMATION_freeIndex();
// Loads "formindex.kpr" and the formations it lists (the preload is done).
void FORMATION_loadIndex();
void FORMATION_reloadNames();
void* FORMATION_getIndex();

void STATS_publish();
