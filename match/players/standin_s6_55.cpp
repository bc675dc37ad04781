#include "match/players/standin_s6_55.h"

#include "match/core/standin_calls.h"

bool PLAYER_hasFakeShotFlag(const MatchPlayer*) { return false; }

void RECEIVE_resetChallengerAnimation(MatchPlayer*) { STANDINCALLS_note("RECEIVE_resetChallengerAnimation"); }
