#include "match/core/standin_match.h"

#include "anim/seqbank.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "shell/standin_log.h"

namespace {
AiVibrationFn g_vibration = nullptr;
void* g_formationIndex = nullptr;
}  // namespace

void AI_setVibrationCallback(AiVibrationFn fn) { g_vibration = fn; }
AiVibrationFn AI_getVibrationCallback() { return g_vibration; }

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
