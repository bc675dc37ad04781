#include "audio/standin_pbp.h"

#include "match/core/servicelog.h"

namespace {
PbpStandin g_pbp;
}  // namespace

void PBP_resetState() {
  STANDINCALLS_note("PBP_resetState");
  ++g_pbp.resets;
}
void PBP_trackPossession() {
  STANDINCALLS_note("PBP_trackPossession");
  ++g_pbp.possessionTicks;
}
void PBP_analyserTick() { ++g_pbp.analyserTicks; }
void EXCITE_init() { ++g_pbp.exciteInits; }

PbpStandin& PBP_standin() { return g_pbp; }
void PBP_standinReset() { g_pbp = PbpStandin{}; }
