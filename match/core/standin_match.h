// Match simulation services that the start-up, the shutdown and the match
// entry and leave call: the AI's initialisation and hooks, the match event
// handlers and the statistics publication.
//
// Stand-in until the match simulation core is built: the calls are counted
// in the shared stand-in log (shell/standin_log.h); AI_init keeps what it
// was given for tests to read.
#pragma once

#include <cstdint>

// The AI's hooks: the presentation step (runs the presentation script
// player and answers whether it runs), an audio hook and a render hook.
using AiPresentationStepFn = bool (*)();
using AiHookFn = void (*)();
void AI_setHooks(AiPresentationStepFn presentation, AiHookFn audio, AiHookFn render);
void AI_init(void* animation, void* skeleton, void* skinSkeleton, int adboardFile, bool online,
             void* animationList);
void EVENT_registerMatchHandlers();
// The controller vibration the match asks for (controller, strength 0..5,
// direction, duration in fifteenths of a second).
using AiVibrationFn = void (*)(int controller, int strength, int direction, int duration);
void AI_setVibrationCallback(AiVibrationFn fn);

// The formation index and names (match/core/formation.h).
#include "match/core/formation.h"

void STATS_publish();

// ---- stand-in controls (tests and tools) -----------------------------------
struct MatchInitStandin {
  void* animation = nullptr;
  void* skeleton = nullptr;
  void* skinSkeleton = nullptr;
  void* animationList = nullptr;
  int adboardFile = -1;
  bool online = false;
  AiPresentationStepFn presentationHook = nullptr;
  AiHookFn audioHook = nullptr;
  AiHookFn renderHook = nullptr;
  AiVibrationFn vibration = nullptr;
};
MatchInitStandin& MATCHINIT_standin();
