/*
 * Defines the zero-initialised globals for the match record, clock and period table.
 */
#include "match/core/standin_matchstate.h"

MatchState AI_state;
MatchClockState AI_clock;
PeriodEntry AI_periods[PERIOD_COUNT];
