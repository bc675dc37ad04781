/*
 * Keeps the flow phase in one file-local number that starts at 0, and ends a period by setting the
 * game state before the referee is moved for that same state.
 */
#include "match/rules/standin_s5_51.h"

#include "match/core/matchstate.h"
#include "match/core/standin_calls.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"

namespace {
int32_t g_flowPhase = 0;
}

void RULES_setFlowPhase(int32_t phase) {
  STANDINCALLS_note("RULES_setFlowPhase");
  g_flowPhase = phase;
}

int32_t RULES_getFlowPhase() { return g_flowPhase; }

void RULES_enterPeriodEnd() {
  STANDINCALLS_note("RULES_enterPeriodEnd");
  AI_setGameState(AI_matchEnd.endState, RULES_clock.endingTeam);
  REFEREE_moveForRestart(AI_matchEnd.endState);
}
