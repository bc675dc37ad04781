// Services of the rules module's state machine that the clock, the
// shoot-out and the officials call, standing in until that module lands.
// Each counts its call in the stand-in log (match/core/standin_calls.h).
// - RULES_setFlowPhase keeps the flow phase (RULES_getFlowPhase reads it);
// - RULES_enterPeriodEnd enters the end-of-period game state of the
//   match-end record for the ending team and sends the referee to it.
#pragma once

#include <cstdint>

void RULES_setFlowPhase(int32_t phase);
int32_t RULES_getFlowPhase();
void RULES_enterPeriodEnd();
