/*
 * Counts the call and refuses the stumble, whatever the arguments.
 */
#include "match/players/standin_s5_46.h"

#include "match/core/standin_calls.h"

bool STUMBLE_tryStart(MatchPlayer*, int32_t*, bool) {
  STANDINCALLS_note("STUMBLE_tryStart");
  return false;
}
