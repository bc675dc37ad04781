// matchrun's presentation harness (--pres): around every match tick it makes
// the calls the game's back-end step makes (shell/matchstep.cpp, BE_simulate
// and its stepper), in that order, on whatever stands behind them today,
// stand-in or real: the play mode's flow commands, DIRECTOR_update,
// AUDIO_update(0) and EXCITE_update, the replay controls, then in live play
// the tick followed by CAMERA_update and REPLAY_update, and in replay play
// CAMERA_update(1/60) alone (no tick runs while a replay plays, as in the
// game). Camera, replay, audio and drawing calls run inside an
// EventPresentationScope, as in the game.
//
// Presentation and audio only read the match: the hash stream per tick of a
// --pres run equals the plain run's, which is how each later presentation
// or audio module shows it changes no play.
#pragma once

#include <cstdint>

// Back-end entry: the generators seeded from the match seed
// (PRESRAND_seed(seed), AUDRAND_seed(seed ^ 0x5A5A)), the camera view
// reset, the director and the presentation scripts started, the replay
// manager opened with its flow handlers (event 139, 133), the comm
// in-match flag set; then the subscription audit over the bus as it now
// stands, printed.
void PRESSTEP_beginMatch(int32_t seed);
// One back-end step up to the stepper. True when the step runs a match
// tick (live play): the caller ticks, then calls PRESSTEP_afterTick. False
// while a replay plays: the step is done, the caller steps again (it stops
// after PRESSTEP_MAXREPLAYSTEPS such steps in a row).
bool PRESSTEP_beforeTick();
constexpr int PRESSTEP_MAXREPLAYSTEPS = 60 * 60;
void PRESSTEP_afterTick();
// Back-end leave: the replay manager closed, the in-match flag cleared.
void PRESSTEP_endMatch();

struct PresStepCounts {
  int steps = 0;        // back-end steps
  int replaySteps = 0;  // steps in replay play (no tick)
  int replays = 0;      // replays entered
  int auditIdsOver = 0;
  int auditWorstId = -1, auditWorstCount = 0;
};
const PresStepCounts& PRESSTEP_counts();
