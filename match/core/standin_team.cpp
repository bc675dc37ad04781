#include "match/core/standin_team.h"

#include "match/core/standin_calls.h"

void TEAM_resetChallengeMargins() { STANDINCALLS_note("TEAM_resetChallengeMargins"); }
bool CPU_isGoalLineCrossingPredicted() { return false; }

