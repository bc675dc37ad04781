/*
 * Wraps each match tick in the presentation and audio calls of a back-end step and counts what
 * happened. After the match is begun, the caller asks before each tick whether the play mode is
 * live; only then does it tick and make the after-tick call, otherwise the step has already moved
 * the replay camera. Ending the match closes replay playback and puts the mode back to live.
 */
#include "tools/matchrun/presstep.h"

#include <cstdio>

#include "audio/audrand.h"
#include "audio/standin_audio.h"
#include "frontend/standin_gui.h"
#include "match/core/eventbus.h"
#include "net/standin_flow.h"
#include "presentation/ports/subscriptions.h"
#include "presentation/presrand.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_presentation.h"
#include "shell/matchstep.h"

namespace {
PresStepCounts g_counts;
}  // namespace

void PRESSTEP_beginMatch(int32_t seed) {
  g_counts = PresStepCounts{};
  const uint32_t s = static_cast<uint32_t>(seed);
  PRESRAND_seed(s);
  AUDRAND_seed(s ^ AUDRAND_SEEDXOR);
  BE_resetPlayControl();
  CAMERA_resetView();
  PRES_init();
  DIRECTOR_init();
  BE_resetReplayPlayback(BE_REPLAYBUFFERBYTES);
  COMM_setInMatch(1);
  char report[1024];
  const SubscriptionAudit audit = PORTS_auditSubscriptions(nullptr, 0, report, sizeof report);
  g_counts.auditIdsOver = audit.idsOver;
  g_counts.auditWorstId = audit.worstId;
  g_counts.auditWorstCount = audit.worstCount;
  std::printf("  subscription audit: %d planned rows joined, %d ids over %d handlers, most %d on event %d\n",
              audit.joinedRows, audit.idsOver, EVENT_MAXHANDLERS, audit.worstCount, audit.worstId);
  if (audit.idsOver > 0) std::printf("%s", report);
  std::printf("  refused subscriptions: %d\n", EVENT_refusedSubscriptions());
}

bool PRESSTEP_beforeTick() {
  ++g_counts.steps;
  // Read before the flow commands run, so an entry counts once: live to replay adds one, a step
  // already in replay adds none.
  const int modeBefore = BE_getPlayMode();
  BE_applyFlowCommands();
  if (BE_getPlayMode() == PLAYMODE_REPLAY && modeBefore != PLAYMODE_REPLAY) ++g_counts.replays;
  DIRECTOR_update();
  {
    const EventPresentationScope sound;
    AUDIO_update(0);
    EXCITE_update();
  }
  ReplayPanel::Instance()->Update();
  // The mode is read again because the commands above may have changed it, and the current one
  // decides whether the match ticks.
  switch (BE_getPlayMode()) {
    case PLAYMODE_LIVE:
      return true;
    case PLAYMODE_SAVED_HIGHLIGHTS: {
      const EventPresentationScope replay;
      BE_advanceReplayPlayback();
      CAMERA_update(1.0f / 60.0f);
      break;
    }
    default: {
      const EventPresentationScope replay;
      CAMERA_update(1.0f / 60.0f);
      break;
    }
  }
  ++g_counts.replaySteps;
  return false;
}

void PRESSTEP_afterTick() {
  const EventPresentationScope presentation;
  CAMERA_update(1.0f / 50.0f);
  REPLAY_update();
}

void PRESSTEP_endMatch() {
  // Commands still waiting are applied before playback shuts down, and live mode is set after
  // both, so it has the last word.
  BE_applyFlowCommands();
  BE_shutdownReplayPlayback();
  BE_setPlayMode(PLAYMODE_LIVE);
  COMM_setInMatch(0);
}

const PresStepCounts& PRESSTEP_counts() { return g_counts; }
