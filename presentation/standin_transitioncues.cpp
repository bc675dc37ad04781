/*
 * Compares the game state and the score with what the previous call left in one file-wide record,
 * and starts transitions from the differences. Entering or leaving a period start acts at once,
 * while a rise in the summed score only sets a due tick that a later call fires. A reset puts the
 * record's defaults back.
 */
#include "presentation/standin_transitioncues.h"

#include <cstdint>

#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/servicelog.h"
#include "presentation/standin_replayplay.h"
#include "presentation/ports/render.h"

namespace {

constexpr int kKickOffFadeIn = 1, kHalfTimeFadeOut = 2, kRestartFadeIn = 14, kGoalSweep = 11;
constexpr float kFadeSeconds = 0.5f, kSweepSeconds = 1.0f;

struct Cues {
  int32_t lastState = -1;
  int32_t goalsSeen = -1;
  int32_t sweepDueTick = -1;  // a goal's sweep waits for the cut to its replay
  int sweepsCued = 0;
  int32_t lastSweepTick = -1;
  int32_t periodStarts = 0;
  bool heldBlack = false;
};
Cues g_cues;

}  // namespace

void DIRECTOR_resetTransitionCues() { g_cues = Cues{}; }

void DIRECTOR_cueTransitions() {
  const int32_t state = AI_state.gameState;
  if (state != g_cues.lastState) {
    STANDINCALLS_note("DIRECTOR_cueTransitions");
    if (state == GAMESTATE_PERIODSTART) {
      if (g_cues.periodStarts++ == 0) {
        port::Render().playTransition(kKickOffFadeIn, kFadeSeconds, 0);
      } else {
        port::Render().playTransition(kHalfTimeFadeOut, kFadeSeconds, 1);
        // Leaving the first period start plays nothing, because only this branch sets the flag
        // that the fade-in asks for.
        g_cues.heldBlack = true;
      }
    } else if (g_cues.lastState == GAMESTATE_PERIODSTART && g_cues.heldBlack) {
      port::Render().playTransition(kRestartFadeIn, kFadeSeconds, 0);
      g_cues.heldBlack = false;
    }
    g_cues.lastState = state;
  }
  const int32_t goals = STATS_block.scores[0] + STATS_block.scores[1];
  const int32_t tick = AI_getCurrentTick();
  // After a reset goalsSeen is -1, so goals already on the board cue nothing. A second goal before
  // the sweep is due overwrites the tick, and the two share one sweep.
  if (g_cues.goalsSeen >= 0 && goals > g_cues.goalsSeen) g_cues.sweepDueTick = tick + REPLAY_GOALDELAYTICKS;
  g_cues.goalsSeen = goals;
  if (g_cues.sweepDueTick >= 0 && tick >= g_cues.sweepDueTick) {
    port::Render().playTransition(kGoalSweep, kSweepSeconds, 0);
    g_cues.sweepDueTick = -1;
    ++g_cues.sweepsCued;
    g_cues.lastSweepTick = tick;
  }
}

int DIRECTOR_goalSweepsCued(int32_t* lastTick) {
  if (lastTick) *lastTick = g_cues.lastSweepTick;
  return g_cues.sweepsCued;
}
