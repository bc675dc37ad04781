#include "match/rules/standin_s6_62.h"

#include "match/core/standin_calls.h"
#include "match/rules/standin_referee.h"

MatchPlayer* RULES_getFoulOffender() {
  STANDINCALLS_note("RULES_getFoulOffender");
  return RULES_foul.fouler;
}
