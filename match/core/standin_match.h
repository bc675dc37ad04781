// Match simulation services that the start-up, the shutdown and the match
// entry and leave call: the AI's initialisation and hooks, the match event
// handlers, the formation index and the statistics publication.
//
// Stand-in until the match simulation core is built: the calls are counted
// in the shared stand-in log (shell/standin_log.h); AI_init keeps what it
// was given for tests to read, and the formation index is a 480-byte block
// of the main heap.
#pragma once

#include <cstdint>

// The AI's hooks: the presentation step (runs the presentation script
// player and answers whether it runs), an audio hook and a render hook.
using AiPresentationStepFn = bool (*)();
using AiHookFn = void (*)();
void AI_setHooks(AiPresentationStepFn presentation, AiHookFn audio, AiHookFn render);
void AI_init(void* animation, void* skeleton, void* skinSkeleton, int adboardFile, bool online,
             void* animationList);
// The controller vibration the match asks for (controller, strength 0..5,
// direction, duration in fifteenths of a second).
using AiVibrationFn = void (*)(int controller, int strength, int direction, int duration);
void AI_setVibrationCallback(AiVibrationFn fn);

constexpr int FORMATION_INDEXBYTES = 480;
void FORMATION_allocIndex();
void FORMATION_freeIndex();
// Loads "formindex.kpr" and the formations it lists (the preload is done).
void FORMATION_loadIndex();
void FORMATION_reloadNames();
void* FORMATION_getIndex();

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
