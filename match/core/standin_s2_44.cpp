#include "match/core/standin_s2_44.h"

#include "match/core/standin_calls.h"

MatchPlayer* PASS_getPassTargetPlayer() {
  STANDINCALLS_note("PASS_getPassTargetPlayer");
  return nullptr;
}
