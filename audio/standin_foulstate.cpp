/*
 * Logs the query, then derives the foul state from the rules' shared foul record.
 */
#include "audio/standin_foulstate.h"

#include "match/core/servicelog.h"
#include "match/rules/fouls.h"

int PBP_getFoulState() {
  STANDINCALLS_note("PBP_getFoulState");
  const FoulRecord& f = RULES_foul;
  const bool pending = f.offender != nullptr;
  // Red gives 2 even without an offender.
  if ((pending && f.card == CARD_NONE) || f.card == CARD_RED) return 2;
  return f.card == CARD_YELLOW ? 1 : 0;
}
