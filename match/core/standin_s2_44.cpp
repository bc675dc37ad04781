#include "match/core/standin_s2_44.h"

#include "match/core/standin_calls.h"

MatchPlayer* PASS_getPassTargetPlayer() {
  STANDINCALLS_note("PASS_getPassTargetPlayer");
  return nullptr;
}

int32_t GOALIE_getActionTick(const MatchPlayer*) {
  STANDINCALLS_note("GOALIE_getActionTick");
  return -1;
}
