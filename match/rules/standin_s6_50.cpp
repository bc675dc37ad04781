/*
 * Turns the foul record into a number: 2 for a red card or an offender with no card yet, 1 for a
 * yellow, otherwise 0.
 */
#include "match/rules/standin_s6_50.h"

#include "match/core/standin_calls.h"
#include "match/rules/fouls.h"

int PBP_getFoulState() {
  STANDINCALLS_note("PBP_getFoulState");
  const FoulRecord& f = RULES_foul;
  const bool pending = f.offender != nullptr;
  if ((pending && f.card == CARD_NONE) || f.card == CARD_RED) return 2;
  return f.card == CARD_YELLOW ? 1 : 0;
}
