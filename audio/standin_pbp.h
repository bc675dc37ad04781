// Commentary and crowd-excitement services that the match frame calls.
//
// Stand-in until the commentary is built: each call is counted.
#pragma once

// Clears the commentary state (AI_startMatch).
void PBP_resetState();
// Per-tick possession tracking (the tick body, after the possession
// statistics).
void PBP_trackPossession();
// The commentary analysers' per-tick update (the end-of-tick hook).
void PBP_analyserTick();
// Subscribes the crowd-excitement model to its match events.
void EXCITE_init();

struct PbpStandin {
  int resets = 0, possessionTicks = 0, analyserTicks = 0, exciteInits = 0;
};
PbpStandin& PBP_standin();
void PBP_standinReset();
