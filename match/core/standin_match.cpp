#include "match/core/standin_match.h"

#include "anim/seqbank.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "shell/standin_log.h"

namespace {
MatchInitStandin* g_init = new MatchInitStandin;
void* g_formationIndex = nullptr;
}  // namespace

void AI_setHooks(AiPresentationStepFn presentation, AiHookFn audio, AiHookFn render) {
  STANDIN_call("AI_setHooks");
  g_init->presentationHook = presentation;
  g_init->audioHook = audio;
  g_init->renderHook = render;
}

void AI_init(void* animation, void* skeleton, void* skinSkeleton, int adboardFile, bool online,
             void* animationList) {
  STANDIN_call("AI_init");
  g_init->animation = animation;
  g_init->skeleton = skeleton;
  g_init->skinSkeleton = skinSkeleton;
  g_init->adboardFile = adboardFile;
  g_init->online = online;
  g_init->animationList = animationList;
  // The bodies' sequences: without them no kick or trap finds its contact
  // frame, so a missing bank is reported.
  char error[160];
  if (!Animation::SequenceBank::LoadFile(Animation::SEQBANK_PATH, error, sizeof error))
    PRINT_alert("AI_init - %s\n", error);
}

void AI_setVibrationCallback(AiVibrationFn fn) { g_init->vibration = fn; }

void EVENT_registerMatchHandlers() { STANDIN_call("EVENT_registerMatchHandlers"); }

void FORMATION_allocIndex() {
  STANDIN_call("FORMATION_allocIndex");
  if (g_formationIndex == nullptr)
    g_formationIndex = MEM_alloc("AI::FormationIndex", FORMATION_INDEXBYTES, 0);
}

void FORMATION_freeIndex() {
  STANDIN_call("FORMATION_freeIndex");
  if (g_formationIndex) MEM_free(g_formationIndex);
  g_formationIndex = nullptr;
}

void FORMATION_loadIndex() { STANDIN_call("FORMATION_loadIndex"); }
void FORMATION_reloadNames() { STANDIN_call("FORMATION_reloadNames"); }
void* FORMATION_getIndex() { return g_formationIndex; }
void STATS_publish() { STANDIN_call("STATS_publish"); }

MatchInitStandin& MATCHINIT_standin() { return *g_init; }
